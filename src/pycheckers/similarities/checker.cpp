#include "pycheckers/similarities/checker.h"

#include <algorithm>
#include <bit>
#include <iterator>
#include <tuple>
#include <unordered_map>
#include <utility>

#include "pyast/regex.h"
#include "pyast/tree.h"
#include "pyast/unicode.h"
#include "pycheckers/common/pyset.h"

namespace vexorin {

// ---------------------------------------------------------------------------
// Line collection

namespace {

void add_line_range(LineNumberSet& out, std::uint32_t first, std::uint32_t end) {
    for (std::uint32_t line = first; line < end; ++line)
        out.insert(line);
}

} // namespace

std::vector<std::uint32_t> LineNumberSet::sorted() const {
    std::vector<std::uint32_t> out;
    for (std::size_t word = 0; word < words_.size(); ++word)
        for (std::uint32_t bit = 0; bit < kBits; ++bit)
            if ((words_[word] >> bit) & 1)
                out.push_back(static_cast<std::uint32_t>(word) * kBits + bit);
    return out;
}

std::string_view rstrip_white_space(std::string_view text) {
    return unicode::rstrip_white_space(text);
}

std::string_view strip_white_space(std::string_view text) {
    return unicode::strip_white_space(text);
}

LineNumberSet import_line_ranges(const Tree& tree) {
    LineNumberSet lines;
    for (NodeId id = 0; id < tree.nodes.size(); ++id) {
        const NodeKind kind = tree.nodes[id].kind;
        if (kind != NodeKind::Import && kind != NodeKind::ImportFrom)
            continue;
        const NodePosition at = tree.position(id);
        add_line_range(lines, at.lineno, std::max(at.end_lineno, at.lineno) + 1);
    }
    return lines;
}

LineNumberSet signature_line_set(const Tree& tree) {
    LineNumberSet lines;
    if (tree.nodes.empty() || tree.nodes[0].kind != NodeKind::Module)
        return lines;
    std::vector<const IdList*> bodies{&tree.nodes[0].as<nodes::Module>().body};
    while (!bodies.empty()) {
        const IdList& body = *bodies.back();
        bodies.pop_back();
        for (NodeId id : body) {
            const Node& n = tree.node(id);
            if (n.kind == NodeKind::ClassDef) {
                bodies.push_back(&n.as<nodes::ClassDef>().body);
                continue;
            }
            if (n.kind != NodeKind::FunctionDef && n.kind != NodeKind::AsyncFunctionDef)
                continue;
            const nodes::FunctionDef& f = n.as<nodes::FunctionDef>();
            const NodePosition at = tree.position(id);
            std::uint32_t first = f.decorators ? tree.position(*f.decorators).lineno : at.lineno;
            std::uint32_t end =
                f.body.empty() ? at.block_end_line + 1 : tree.position(f.body.front()).lineno;
            add_line_range(lines, first, end);
            bodies.push_back(&f.body);
        }
    }
    return lines;
}

namespace {

// The docstring state of the line scan: closed, or open with its 3-quote delimiter.
struct DocstringState {
    std::string_view delimiter; // empty: closed

    // Whether the trimmed line belongs to a docstring (and is dropped); updates the state.
    bool consume(std::string_view line) {
        if (!delimiter.empty()) {
            if (line.size() >= 3 && line.ends_with(delimiter))
                delimiter = {};
            return true;
        }
        std::string_view rest;
        if (line.starts_with(R"(""")") || line.starts_with("'''")) {
            delimiter = line.substr(0, 3);
            rest = line.substr(3);
        } else if (line.starts_with(R"(r""")") || line.starts_with("r'''")) {
            delimiter = line.substr(1, 3);
            rest = line.substr(4);
        } else {
            return false;
        }
        if (rest.size() >= 3 && rest.ends_with(delimiter))
            delimiter = {};
        return true;
    }
};

} // namespace

std::vector<StrippedLine>
stripped_lines_of(std::string_view source, const LineNumberSet& import_lines,
                  const LineNumberSet& signature_lines,
                  const std::function<bool(std::uint32_t)>& enabled_at_line) {
    std::vector<StrippedLine> stripped;
    const char* const text = source.data();
    const std::vector<std::string_view> source_lines = line_views_keepends(source);
    DocstringState docstring;
    for (std::size_t i = 0; i < source_lines.size(); ++i) {
        const auto line_number = static_cast<std::uint32_t>(i + 1);
        if (!enabled_at_line(line_number))
            continue;
        std::string_view line = strip_white_space(source_lines[i]);
        if (line.empty() || docstring.consume(line))
            continue;
        line = strip_white_space(line.substr(0, line.find('#')));
        if (line.empty() || import_lines.contains(line_number) ||
            signature_lines.contains(line_number))
            continue;
        stripped.push_back({static_cast<std::uint32_t>(i),
                            static_cast<std::uint32_t>(line.data() - text),
                            static_cast<std::uint32_t>(line.size())});
    }
    return stripped;
}

void build_stripped_lines(std::vector<LineSet>& linesets, std::string_view name, std::string source,
                          const LineNumberSet& import_lines, const LineNumberSet& signature_lines,
                          const std::function<bool(std::uint32_t)>& enabled_at_line) {
    std::vector<StrippedLine> stripped =
        stripped_lines_of(source, import_lines, signature_lines, enabled_at_line);
    // Kept to the end of the run: no spare capacity.
    stripped.shrink_to_fit();
    linesets.push_back({std::string(name), std::move(source), std::move(stripped)});
}

bool line_has_content(std::string_view text) {
    bool non_ascii = false;
    for (unsigned char c : text) {
        if (c == '_' || (c >= '0' && c <= '9') || ((c | 0x20) >= 'a' && (c | 0x20) <= 'z'))
            return true;
        non_ascii = non_ascii || c >= 0x80;
    }
    if (!non_ascii)
        return false;
    // Letters and numbers from the interpreter's own tables; the Alphabetic
    // characters of other categories (combining vowel signs, circled letters) from
    // the regex engine's.
    static const Regex other_alphabetic(R"(\p{Alphabetic})");
    for (std::size_t at = 0; at < text.size();) {
        unicode::Utf8Char c = unicode::decode_utf8(text, at);
        using unicode::Category;
        Category cat = unicode::general_category(c.cp);
        if (c.valid && (unicode::is_alpha(c.cp) || cat == Category::Nd || cat == Category::Nl ||
                        cat == Category::No ||
                        (c.cp >= 0x80 && other_alphabetic.match_at(text.substr(at, c.len), 0))))
            return true;
        at += c.len;
    }
    return false;
}

// ---------------------------------------------------------------------------
// Matcher
//
// Two windows (positions p1 of file i, p2 of file j) with equal hashes make a couple.
// Consecutive couples (p1, p2), (p1 + 1, p2 + 1), ... merge into one chain, kept at
// its first couple, its head: a couple is a head exactly when p1 = 0, p2 = 0 or the
// windows before it differ.  Listing the heads hash by hash (in rank order of the
// driving file), then by p1 and p2, gives the chains in the order in which an
// all-couples merge leaves them, without holding a x b couples for a window that
// repeats a and b times.  A hash index over all files yields only the pairs of files
// that share a window.
//
// The matcher runs once, over every file of the run at the same time, so what it holds
// per window and per line is kept to a few dense arrays; texts stay in the LineSets.

namespace {

using Pos = std::uint32_t; // a window position; a file has far fewer than 2^32 lines

struct FileWindows {
    std::vector<std::uint64_t> hashes; // per position
    std::vector<Pos> run_end;          // end of the run of equal hashes from this position
    // The distinct hashes, ranked by their first position: rank r is held at
    // positions[rank_begin[r] .. rank_begin[r + 1]).
    std::vector<Pos> rank_begin;
    std::vector<Pos> positions; // ascending within a rank
    // Aligned with `positions`: the next index of the same rank whose window has a
    // different predecessor window.
    std::vector<Pos> skip;

    std::size_t size() const { return hashes.size(); }
    std::size_t ranks() const { return rank_begin.size() - 1; }
    std::uint64_t rank_hash(Pos rank) const { return hashes[positions[rank_begin[rank]]]; }
};

FileWindows file_windows(std::vector<std::uint64_t> hashes) {
    FileWindows w;
    const std::size_t n = hashes.size();
    w.run_end.resize(n);
    for (std::size_t p = n; p-- > 0;)
        w.run_end[p] = p + 1 < n && hashes[p + 1] == hashes[p] ? w.run_end[p + 1] : Pos(p + 1);

    // Positions grouped by hash (sorting, not hashing: no table of nodes), the groups
    // then ranked by their first position.
    std::vector<Pos> by_hash(n);
    for (std::size_t p = 0; p < n; ++p)
        by_hash[p] = Pos(p);
    std::sort(by_hash.begin(), by_hash.end(),
              [&](Pos x, Pos y) { return hashes[x] != hashes[y] ? hashes[x] < hashes[y] : x < y; });
    std::vector<std::pair<Pos, Pos>> groups; // (begin, end) in by_hash
    for (std::size_t k = 0; k < n; ++k)
        if (k == 0 || hashes[by_hash[k]] != hashes[by_hash[k - 1]])
            groups.emplace_back(Pos(k), Pos(k));
        else
            groups.back().second = Pos(k);
    std::sort(groups.begin(), groups.end(),
              [&](const auto& x, const auto& y) { return by_hash[x.first] < by_hash[y.first]; });
    w.positions.reserve(n);
    w.rank_begin.reserve(groups.size() + 1);
    w.rank_begin.push_back(0);
    for (auto [begin, last] : groups) {
        w.positions.insert(w.positions.end(), by_hash.begin() + begin, by_hash.begin() + last + 1);
        w.rank_begin.push_back(Pos(w.positions.size()));
    }

    w.skip.resize(n);
    for (std::size_t r = 0; r < w.ranks(); ++r) {
        for (Pos k = w.rank_begin[r + 1]; k-- > w.rank_begin[r];) {
            const Pos p = w.positions[k];
            const bool same_next = k + 1 < w.rank_begin[r + 1] && p > 0 &&
                                   hashes[w.positions[k + 1] - 1] == hashes[p - 1];
            w.skip[k] = same_next ? w.skip[k + 1] : k + 1;
        }
    }
    w.hashes = std::move(hashes);
    return w;
}

// The number of windows of the chain that starts at (x, y).
std::uint64_t chain_length(const FileWindows& a, const FileWindows& b, Pos x, Pos y) {
    std::uint64_t length = 0;
    while (x < a.size() && y < b.size() && a.hashes[x] == b.hashes[y]) {
        const Pos step = std::min(a.run_end[x] - x, b.run_end[y] - y);
        x += step;
        y += step;
        length += step;
    }
    return length;
}

// Calls `head(p1, p2)` for every chain head of the two ranks' windows, by p1 then p2.
template <class Head>
void each_head(const FileWindows& a, Pos rank_a, const FileWindows& b, Pos rank_b, Head&& head) {
    const Pos begin_b = b.rank_begin[rank_b], end_b = b.rank_begin[rank_b + 1];
    for (Pos ka = a.rank_begin[rank_a]; ka < a.rank_begin[rank_a + 1]; ++ka) {
        const Pos p1 = a.positions[ka];
        Pos kb = begin_b;
        if (p1 == 0) {
            for (; kb < end_b; ++kb)
                head(p1, b.positions[kb]);
            continue;
        }
        const std::uint64_t before = a.hashes[p1 - 1];
        if (b.positions[kb] == 0)
            head(p1, b.positions[kb++]);
        while (kb < end_b) {
            const Pos p2 = b.positions[kb];
            if (b.hashes[p2 - 1] == before) {
                kb = b.skip[kb];
            } else {
                head(p1, p2);
                ++kb;
            }
        }
    }
}

// Common hashes of a pair as (rank in the first file, rank in the second).
using CommonRanks = std::vector<std::pair<Pos, Pos>>;

// Puts the common hashes in rank order of the driving file: the second file when it
// has no more distinct hashes than the first.
void order_by_driving_file(const FileWindows& a, const FileWindows& b, CommonRanks& common) {
    if (b.ranks() <= a.ranks())
        std::sort(common.begin(), common.end(),
                  [](const auto& x, const auto& y) { return x.second < y.second; });
    else
        std::sort(common.begin(), common.end());
}

template <class Chain>
void each_chain(const FileWindows& a, const FileWindows& b, const CommonRanks& common,
                Chain&& chain) {
    for (auto [ra, rb] : common)
        each_head(a, ra, b, rb, [&](Pos p1, Pos p2) {
            chain(WindowChain{p1, p2, chain_length(a, b, p1, p2)});
        });
}

// What the matcher holds of one LineSet, beside the LineSet itself.
struct MatchFile {
    FileWindows windows;
    std::vector<std::uint64_t> content; // bit k: stripped line k holds a word character
};

MatchFile match_file(const LineSet& set, std::string_view source) {
    const std::vector<StrippedLine>& lines = set.stripped;
    const std::size_t n = lines.size();
    MatchFile f;
    f.content.resize((n + 63) / 64);
    std::vector<std::int64_t> line_hash(n);
    for (std::size_t k = 0; k < n; ++k) {
        const std::string_view text = source.substr(lines[k].begin, lines[k].size);
        line_hash[k] = python_str_hash(text);
        if (line_has_content(text))
            f.content[k / 64] |= std::uint64_t(1) << (k % 64);
    }
    std::vector<std::uint64_t> hashes;
    hashes.reserve(n < 4 ? 0 : n - 3);
    for (std::size_t p = 0; p + 4 <= n; ++p)
        hashes.push_back(static_cast<std::uint64_t>(
            python_tuple_hash(std::span<const std::int64_t>(line_hash).subspan(p, 4))));
    f.windows = file_windows(std::move(hashes));
    return f;
}

// Whether `wanted` of stripped lines [begin, end) have content; counts no further.
bool has_content_lines(const std::vector<std::uint64_t>& bits, std::size_t begin, std::size_t end,
                       std::size_t wanted) {
    std::size_t count = 0;
    while (begin < end && count < wanted) {
        const std::size_t take = std::min<std::size_t>(64 - begin % 64, end - begin);
        std::uint64_t word = bits[begin / 64] >> (begin % 64);
        if (take < 64)
            word &= (std::uint64_t(1) << take) - 1;
        count += static_cast<std::size_t>(std::popcount(word));
        begin += take;
    }
    return count >= wanted;
}

// The first line with content among stripped lines [from, end), or `end`.
std::size_t next_content(const std::vector<std::uint64_t>& bits, std::size_t from,
                         std::size_t end) {
    while (from < end) {
        const std::uint64_t word = bits[from / 64] >> (from % 64);
        if (word != 0)
            return std::min<std::size_t>(end, from + std::countr_zero(word));
        from = (from / 64 + 1) * 64;
    }
    return end;
}

// One side of a run: the file, its matcher data and the run's stripped lines.
struct RunSide {
    const LineSet& set;
    std::string_view source;
    const MatchFile& file;
    std::size_t begin;
    std::size_t end;

    RunSide(const LineSet& s, std::string_view text, const MatchFile& f, Pos p,
            std::uint64_t common_lines)
        : set(s), source(text), file(f), begin(p),
          end(std::min<std::size_t>(s.stripped.size(), p + common_lines)) {}
    bool holds_content_lines(std::size_t wanted) const {
        return has_content_lines(file.content, begin, end, wanted);
    }
    std::size_t next(std::size_t from) const { return next_content(file.content, from, end); }
    std::string_view text(std::size_t k) const {
        return source.substr(set.stripped[k].begin, set.stripped[k].size);
    }
};

// Whether at least 5 of the two runs' content lines, paired in order, hold equal texts.
bool enough_equal_content(const RunSide& a, const RunSide& b) {
    if (!a.holds_content_lines(5) || !b.holds_content_lines(5))
        return false;
    int equal = 0;
    for (std::size_t ka = a.next(a.begin), kb = b.next(b.begin); ka < a.end && kb < b.end;
         ka = a.next(ka + 1), kb = b.next(kb + 1))
        if (a.text(ka) == b.text(kb) && ++equal == 5)
            return true;
    return false;
}

// The source lines of the run of `windows` windows from window p of the file.
DuplicateLocation run_location(const LineSet& set, std::uint64_t lineset, Pos p,
                               std::uint64_t windows) {
    const std::vector<StrippedLine>& lines = set.stripped;
    const std::uint64_t after = p + windows + 3; // the first stripped line past the run
    const std::uint64_t end =
        after < lines.size() ? lines[after].line_index : std::uint64_t(lines.back().line_index) + 1;
    return {lineset, lines[p].line_index, end};
}

struct LocationKey {
    std::uint64_t common_lines;
    DuplicateLocation location;
    bool operator==(const LocationKey&) const = default;
};
struct LocationKeyHash {
    std::size_t operator()(const LocationKey& k) const noexcept {
        std::uint64_t h = k.common_lines * 0x9E3779B97F4A7C15ULL;
        for (std::uint64_t v : {k.location.lineset, k.location.start, k.location.end})
            h = (h ^ v) * 0x100000001B3ULL + (h >> 29);
        return static_cast<std::size_t>(h);
    }
};

// The accepted runs, first come first kept per location and run length.
class GroupCollector {
  public:
    void add(std::uint64_t common_lines, DuplicateLocation first, DuplicateLocation second) {
        if (used_.contains({common_lines, first}) || used_.contains({common_lines, second}))
            return;
        used_.insert({common_lines, first});
        used_.insert({common_lines, second});
        groups_.push_back({common_lines, {first, second}});
    }
    std::vector<DuplicateGroup> take_sorted() {
        std::stable_sort(groups_.begin(), groups_.end(), [](const auto& x, const auto& y) {
            return x.common_lines > y.common_lines;
        });
        return std::move(groups_);
    }

  private:
    std::unordered_set<LocationKey, LocationKeyHash> used_;
    std::vector<DuplicateGroup> groups_;
};

// Every window hash of the run with the files (and ranks) that hold it, sorted by hash,
// then file, and where each file's ranks sit in it.  The postings are split by the top
// bits of their hash into buckets of a few thousand: matching runs at the end of the
// run, when the memory freed before it is in pieces, and one array of every window
// would need fresh memory of its own.  The run holds fewer than 2^32 distinct windows
// of files (each costs the texts of its lines).
struct WindowIndex {
    struct Posting {
        std::uint64_t hash;
        Pos file;
        Pos rank;
    };
    using Bucket = std::vector<Posting>; // a hash's postings adjacent, files ascending
    std::vector<Bucket> buckets;
    int bucket_bits = 0;
    std::vector<std::vector<Pos>> own_posting; // per file and rank: its posting in its bucket

    static constexpr std::size_t kBucketPostings = 4096;

    std::size_t bucket_number(std::uint64_t hash) const {
        return bucket_bits == 0 ? 0 : static_cast<std::size_t>(hash >> (64 - bucket_bits));
    }
    Bucket& bucket_of(std::uint64_t hash) { return buckets[bucket_number(hash)]; }
    const Bucket& bucket_of(std::uint64_t hash) const { return buckets[bucket_number(hash)]; }
};

WindowIndex window_index(const std::vector<MatchFile>& files) {
    WindowIndex index;
    std::size_t total = 0;
    for (const MatchFile& f : files)
        total += f.windows.ranks();
    while ((std::size_t(1) << index.bucket_bits) * WindowIndex::kBucketPostings < total &&
           index.bucket_bits < 32)
        ++index.bucket_bits;
    index.buckets.resize(std::size_t(1) << index.bucket_bits);
    std::vector<std::size_t> sizes(index.buckets.size(), 0);
    for (const MatchFile& f : files)
        for (Pos rank = 0; rank < f.windows.ranks(); ++rank)
            ++sizes[index.bucket_number(f.windows.rank_hash(rank))];
    for (std::size_t b = 0; b < sizes.size(); ++b)
        index.buckets[b].reserve(sizes[b]);
    for (Pos file = 0; file < files.size(); ++file) {
        const FileWindows& w = files[file].windows;
        for (Pos rank = 0; rank < w.ranks(); ++rank)
            index.bucket_of(w.rank_hash(rank)).push_back({w.rank_hash(rank), file, rank});
    }
    // A file holds each of its hashes once: (hash, file) orders the postings fully.
    index.own_posting.resize(files.size());
    for (Pos file = 0; file < files.size(); ++file)
        index.own_posting[file].resize(files[file].windows.ranks());
    for (WindowIndex::Bucket& bucket : index.buckets) {
        std::sort(bucket.begin(), bucket.end(), [](const auto& x, const auto& y) {
            return x.hash != y.hash ? x.hash < y.hash : x.file < y.file;
        });
        for (std::size_t k = 0; k < bucket.size(); ++k)
            index.own_posting[bucket[k].file][bucket[k].rank] = Pos(k);
    }
    return index;
}

} // namespace

std::vector<WindowChain> window_chains(std::span<const std::uint64_t> first,
                                       std::span<const std::uint64_t> second) {
    FileWindows a = file_windows(std::vector<std::uint64_t>(first.begin(), first.end()));
    FileWindows b = file_windows(std::vector<std::uint64_t>(second.begin(), second.end()));
    std::unordered_map<std::uint64_t, Pos> rank_in_b;
    for (Pos r = 0; r < b.ranks(); ++r)
        rank_in_b.emplace(b.rank_hash(r), r);
    CommonRanks common;
    for (Pos r = 0; r < a.ranks(); ++r)
        if (auto it = rank_in_b.find(a.rank_hash(r)); it != rank_in_b.end())
            common.emplace_back(r, it->second);
    order_by_driving_file(a, b, common);
    std::vector<WindowChain> chains;
    each_chain(a, b, common, [&](WindowChain c) { chains.push_back(c); });
    return chains;
}

std::vector<DuplicateGroup> find_similar_windows(const std::vector<LineSet>& linesets,
                                                 const LineSetTexts& texts) {
    std::vector<MatchFile> files;
    files.reserve(linesets.size());
    for (std::size_t k = 0; k < linesets.size(); ++k)
        files.push_back(match_file(linesets[k], texts.source(k)));
    const WindowIndex index = window_index(files);

    GroupCollector groups;
    std::vector<CommonRanks> common(files.size());
    std::vector<Pos> partners;
    for (Pos i = 0; i < files.size(); ++i) {
        partners.clear();
        const std::vector<Pos>& own_postings = index.own_posting[i];
        for (Pos rank = 0; rank < own_postings.size(); ++rank) {
            const std::uint64_t hash = files[i].windows.rank_hash(rank);
            const WindowIndex::Bucket& postings = index.bucket_of(hash);
            for (std::size_t at = own_postings[rank] + 1;
                 at < postings.size() && postings[at].hash == hash; ++at) {
                const Pos j = postings[at].file;
                if (common[j].empty())
                    partners.push_back(j);
                common[j].emplace_back(rank, postings[at].rank);
            }
        }
        std::sort(partners.begin(), partners.end());
        for (Pos j : partners) {
            const MatchFile &a = files[i], &b = files[j];
            order_by_driving_file(a.windows, b.windows, common[j]);
            each_chain(a.windows, b.windows, common[j], [&](WindowChain c) {
                const Pos p1 = Pos(c.first), p2 = Pos(c.second);
                const std::uint64_t common_lines = c.windows + 3;
                const std::string_view text_i = texts.source(i), text_j = texts.source(j);
                if (enough_equal_content(RunSide(linesets[i], text_i, a, p1, common_lines),
                                         RunSide(linesets[j], text_j, b, p2, common_lines)))
                    groups.add(common_lines, run_location(linesets[i], i, p1, c.windows),
                               run_location(linesets[j], j, p2, c.windows));
            });
            common[j].clear();
        }
    }
    return groups.take_sorted();
}

// ---------------------------------------------------------------------------
// Report

namespace {

// The start of the line that holds byte `at` of the text: no line holds a line end
// before its own.
std::size_t line_start_before(std::string_view text, std::size_t at) {
    while (at > 0 && text[at - 1] != '\n' && text[at - 1] != '\r')
        --at;
    return at;
}

// Where source line `line` of the set starts, found from the nearest stripped line at
// or before it: a walk over that stretch of the text alone.
std::size_t source_line_start(const LineSet& set, std::string_view source, std::uint64_t line) {
    const std::vector<StrippedLine>& lines = set.stripped;
    auto after =
        std::upper_bound(lines.begin(), lines.end(), line,
                         [](std::uint64_t l, const StrippedLine& s) { return l < s.line_index; });
    std::size_t at = 0;
    std::uint64_t at_line = 0;
    if (after != lines.begin()) {
        const StrippedLine& known = *std::prev(after);
        at = line_start_before(source, known.begin);
        at_line = known.line_index;
    }
    for (; at_line < line && at < source.size(); ++at_line)
        at = line_end_from(source, at);
    return at;
}

} // namespace

DuplicateReport duplicate_report(const std::vector<LineSet>& linesets, const LineSetTexts& texts,
                                 const DuplicateGroup& group) {
    std::vector<std::string> headers;
    const DuplicateLocation* shown = nullptr;
    for (const DuplicateLocation& loc : group.locations) {
        const std::string& name = linesets[loc.lineset].name;
        headers.push_back("==" + name + ":[" + std::to_string(loc.start) + ":" +
                          std::to_string(loc.end) + "]");
        auto key = [&](const DuplicateLocation& l) {
            return std::tuple(std::string_view(linesets[l.lineset].name), l.start, l.end);
        };
        if (!shown || key(loc) < key(*shown))
            shown = &loc;
    }
    std::stable_sort(headers.begin(), headers.end());
    std::string text;
    for (const std::string& h : headers)
        text += h + "\n";
    const LineSet& set = linesets[shown->lineset];
    const std::string_view source = texts.source(shown->lineset);
    std::size_t at = source_line_start(set, source, shown->start);
    for (std::uint64_t k = shown->start; k < shown->end && at < source.size(); ++k) {
        const std::size_t end = line_end_from(source, at);
        text += rstrip_white_space(source.substr(at, end - at));
        text += '\n';
        at = end;
    }
    text.pop_back();
    return {group.locations.size(), std::move(text)};
}

void close_similarities(const std::vector<LineSet>& linesets,
                        const std::function<void(DuplicateReport)>& report_sink) {
    const OwnTexts texts(linesets);
    for (const DuplicateGroup& group : find_similar_windows(linesets, texts))
        report_sink(duplicate_report(linesets, texts, group));
}

} // namespace vexorin
