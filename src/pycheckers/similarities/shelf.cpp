/*
 * Keeps file texts out of memory between checking and the duplicate report. Adding a set appends
 * its text to an unlinked temporary file, or keeps a copy when that fails, and packs its line
 * positions into variable-length differences. Taking the shelf unpacks the positions and moves the
 * file into a text source that reads texts back by set index through a small cache. Packing and
 * unpacking must agree on the order of the numbers and on how the running positions advance.
 */
#include "pycheckers/similarities/shelf.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <system_error>
#include <unistd.h>
#include <utility>

#include "platform/fatal.h"

namespace vexorin {

namespace {

// The directory the temporary file goes to; empty when the system names none.
std::string temporary_directory() {
    std::error_code ec;
    // The `error_code` overload reports failure through `ec` rather than throwing, which lets the
    // caller fall back to memory.
    const std::filesystem::path dir = std::filesystem::temp_directory_path(ec);
    return ec ? std::string() : dir.string();
}

// A file of this process alone in `dir`, already without a name; -1 when none can be made.
int anonymous_file(const std::string& dir) {
    if (dir.empty())
        return -1;
#ifdef O_TMPFILE
    const int fd = ::open(dir.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd >= 0)
        return fd;
#endif
    // A file system without unnamed files: a named one, unlinked at once.
    std::string name = dir + "/vexorin-lines-XXXXXX";
    // `mkostemp` writes the chosen name over the X's in `name`, so the `unlink` below removes the
    // file really made; its data lives until the descriptor is closed.
    const int named = ::mkostemp(name.data(), O_CLOEXEC);
    if (named >= 0)
        ::unlink(name.c_str());
    return named;
}

} // namespace

// The descriptor has one owner: the source is left with -1, so its destructor closes nothing.
SpillFile::SpillFile(SpillFile&& o) noexcept
    : directory_(std::move(o.directory_)), fd_(std::exchange(o.fd_, -1)), failed_(o.failed_),
      size_(o.size_) {}

SpillFile& SpillFile::operator=(SpillFile&& o) noexcept {
    if (this != &o) {
        if (fd_ >= 0)
            ::close(fd_);
        directory_ = std::move(o.directory_);
        fd_ = std::exchange(o.fd_, -1);
        failed_ = o.failed_;
        size_ = o.size_;
    }
    return *this;
}

SpillFile::~SpillFile() {
    if (fd_ >= 0)
        ::close(fd_);
}

// Opens on first use. A failure is remembered, so later calls return false without trying the
// directory again.
bool SpillFile::open() {
    if (fd_ >= 0 || failed_)
        return fd_ >= 0;
    fd_ = anonymous_file(directory_.empty() ? temporary_directory() : directory_);
    failed_ = fd_ < 0;
    return !failed_;
}

// Returns where the bytes lie, or nothing when they could not be written. `size_` is the next free
// offset and moves only after a full write: texts of 100 and 40 bytes get {0, 100} and {100, 40},
// leaving it at 140.
std::optional<SpillFile::Extent> SpillFile::append(std::string_view bytes) {
    if (!open())
        return std::nullopt;
    const Extent at{size_, bytes.size()};
    std::size_t done = 0;
    while (done < bytes.size()) {
        // May write fewer bytes than asked, hence the loop; the explicit offset makes the
        // descriptor's own position irrelevant.
        const ssize_t n = ::pwrite(fd_, bytes.data() + done, bytes.size() - done,
                                   static_cast<off_t>(at.offset + done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            // A full disk or a failing device: this text and every later one stay in memory.
            failed_ = true;
            ::close(fd_);
            fd_ = -1;
            return std::nullopt;
        }
        done += static_cast<std::size_t>(n);
    }
    size_ += bytes.size();
    return at;
}

// An empty result means success; a string is the reason for failure, and `bytes` is then not to be
// used.
std::optional<std::string> SpillFile::read(Extent at, std::string& bytes) const {
    bytes.resize(at.size);
    std::size_t done = 0;
    while (done < at.size) {
        const ssize_t n = fd_ < 0 ? -1
                                  : ::pread(fd_, bytes.data() + done, at.size - done,
                                            static_cast<off_t>(at.offset + done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return std::string(fd_ < 0 ? "the file is gone" : std::strerror(errno));
        // Zero means end of file; without this exit the loop would never finish.
        if (n == 0)
            return std::string("the file is shorter than what was written to it");
        done += static_cast<std::size_t>(n);
    }
    return std::nullopt;
}

namespace {

// Bytes `put_number` will use, at 7 bits each: 127 takes 1, 128 takes 2, 16384 takes 3.
std::size_t number_size(std::uint64_t n) {
    std::size_t size = 1;
    for (; n >= 0x80; n >>= 7)
        ++size;
    return size;
}

// Lowest 7 bits first, with the top bit set on all bytes but the last: 300 becomes 0xAC, 0x02.
void put_number(std::vector<std::uint8_t>& out, std::uint64_t n) {
    while (n >= 0x80) {
        out.push_back(static_cast<std::uint8_t>(n | 0x80));
        n >>= 7;
    }
    out.push_back(static_cast<std::uint8_t>(n));
}

// Moves `at` past one number; 0xAC, 0x02 gives 44 + (2 << 7) = 300. No end is checked, so callers
// must take exactly as many numbers as were put.
std::uint64_t take_number(const std::uint8_t*& at) {
    std::uint64_t n = 0;
    for (unsigned shift = 0;; shift += 7) {
        const std::uint8_t byte = *at++;
        n |= std::uint64_t{byte & 0x7Fu} << shift;
        if (byte < 0x80)
            return n;
    }
}

// Calls `f` with the three numbers of each line, in order.
template <class F> void each_line_number(const std::vector<StrippedLine>& stripped, F&& f) {
    // The numbers are lines skipped, bytes skipped and size, kept small by ascending order. Lines
    // {4, 120, 10} and {6, 140, 5} give 4, 120, 10, then 1, 10, 5, since the first leaves
    // `next_index` 5 and `end` 130.
    std::uint64_t next_index = 0, end = 0;
    for (const StrippedLine& line : stripped) {
        f(line.line_index - next_index);
        f(line.begin - end);
        f(line.size);
        next_index = line.line_index + std::uint64_t{1};
        end = std::uint64_t{line.begin} + line.size;
    }
}

} // namespace

void LineSetShelf::add(std::string_view name, std::string_view source,
                       const std::vector<StrippedLine>& stripped) {
    Shelved entry{std::string(name), file_.append(source), {}, {}, stripped.size()};
    if (!entry.spilled)
        entry.source = std::string(source);
    // Sized first: the shelf keeps each set to the end of the run, in one block.
    std::size_t bytes = 0;
    each_line_number(stripped, [&](std::uint64_t n) { bytes += number_size(n); });
    entry.lines.reserve(bytes);
    each_line_number(stripped, [&](std::uint64_t n) { put_number(entry.lines, n); });
    shelved_.push_back(std::move(entry));
}

LineSetShelf::Taken LineSetShelf::take() {
    std::vector<Shelved> shelved = std::exchange(shelved_, {});
    std::vector<LineSet> sets;
    std::vector<std::optional<SpillFile::Extent>> spilled;
    std::vector<std::string> kept;
    sets.reserve(shelved.size());
    spilled.reserve(shelved.size());
    kept.reserve(shelved.size());
    for (Shelved& entry : shelved) {
        // `source` stays empty here: readers must get the text from the `ShelvedTexts` returned
        // with the sets.
        LineSet set{std::move(entry.name), {}, {}};
        set.stripped.reserve(entry.line_count);
        const std::uint8_t* at = entry.lines.data();
        std::uint64_t next_index = 0, end = 0;
        for (std::size_t k = 0; k < entry.line_count; ++k) {
            // Each call advances `at`, so the three reads stay separate statements in the order
            // they were put.
            const std::uint64_t index = next_index + take_number(at);
            const std::uint64_t begin = end + take_number(at);
            const std::uint64_t size = take_number(at);
            set.stripped.push_back({static_cast<std::uint32_t>(index),
                                    static_cast<std::uint32_t>(begin),
                                    static_cast<std::uint32_t>(size)});
            next_index = index + 1;
            end = begin + size;
        }
        // `at` points into these bytes, so they go only after the last line is unpacked.
        entry.lines = {};
        sets.push_back(std::move(set));
        spilled.push_back(entry.spilled);
        kept.push_back(std::move(entry.source));
    }
    // The extents are mere offsets, so the file they refer to must travel with them; the shelf
    // gets a new `SpillFile` in its place.
    return {std::move(sets),
            std::make_unique<const ShelvedTexts>(std::exchange(file_, SpillFile()),
                                                 std::move(spilled), std::move(kept))};
}

ShelvedTexts::ShelvedTexts(SpillFile file, std::vector<std::optional<SpillFile::Extent>> spilled,
                           std::vector<std::string> kept)
    : file_(std::move(file)), spilled_(std::move(spilled)), kept_(std::move(kept)) {
    cache_.reserve(kCached); // entries never move: the views handed out stay valid
}

// Although const, this updates the cache and `uses_`, so calls on one object must not run at the
// same time.
std::string_view ShelvedTexts::source(std::size_t k) const {
    if (!spilled_[k])
        return kept_[k];
    ++uses_;
    for (Cached& c : cache_)
        if (c.set == k) {
            c.last_use = uses_;
            return c.text;
        }
    Cached* slot = nullptr;
    if (cache_.size() < kCached) {
        slot = &cache_.emplace_back(Cached{k, uses_, {}});
    } else {
        // With the cache full, the entry used longest ago is replaced, which ends the views of its
        // text: of last uses 7 and 9, the one at 7 goes.
        slot =
            &*std::min_element(cache_.begin(), cache_.end(), [](const Cached& a, const Cached& b) {
                return a.last_use < b.last_use;
            });
        *slot = Cached{k, uses_, {}};
    }
    if (std::optional<std::string> error = file_.read(*spilled_[k], slot->text))
        fatal_exit("cannot read back the lines kept for duplicate-code detection from a "
                   "temporary file: " +
                       *error,
                   kInternalErrorExit);
    return slot->text;
}

} // namespace vexorin
