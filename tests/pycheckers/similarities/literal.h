// The duplicate-code matcher in its plain form: every pair of files, every couple of
// equal windows in one insertion-ordered map, the chains merged with a removed set.
// The indexed matcher must give exactly its results; the benchmarks time it as the
// baseline.
#pragma once

#include <algorithm>
#include <cstdint>
#include <span>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include <tsl/ordered_map.h>
#include <tsl/ordered_set.h>

#include "pycheckers/common/pyset.h"
#include "pycheckers/similarities/checker.h"

namespace vexorin::literal {

// For files this is a range of line indices with an exclusive end; merged_chains uses window
// positions instead, with an inclusive end.
struct Span {
    std::uint64_t start, end;
};
struct Limits {
    Span first, second;
    // Counts kept lines, not lines of the file. One window has 4 and each further joined window
    // adds 1, so a run of w windows has w + 3.
    std::uint64_t common_lines;
};
using Couple = std::pair<std::uint64_t, std::uint64_t>;
struct CoupleHash {
    // Multiplying only the first position makes the hash depend on the order, so that (1, 2) and
    // (2, 1) need not collide.
    std::size_t operator()(const Couple& c) const noexcept {
        return std::hash<std::uint64_t>()(c.first * 0x9E3779B97F4A7C15ULL ^ c.second);
    }
};

// hashes and spans are parallel, with one entry per window position, and must have the same
// length.
struct Windows {
    std::vector<std::uint64_t> hashes;
    std::vector<Span> spans;
    tsl::ordered_map<std::uint64_t, std::vector<std::uint64_t>> index; // hash -> positions
};

inline Windows windows_of(std::vector<std::uint64_t> hashes, std::vector<Span> spans) {
    Windows w{std::move(hashes), std::move(spans), {}};
    // Going through the positions in order gives ascending lists, with the hashes in order of
    // first appearance. The order of the couples rests on both.
    for (std::uint64_t p = 0; p < w.hashes.size(); ++p)
        w.index[w.hashes[p]].push_back(p);
    return w;
}

// Steps "common hashes", "couples" and "merge" for one pair of files.
inline std::vector<std::pair<Couple, Limits>> merged_couples(const Windows& a, const Windows& b) {
    std::vector<std::uint64_t> common;
    // The side with fewer distinct hashes drives, and b does on a tie. This choice affects the
    // result, because the driver's order becomes the order of the common hashes and so of the
    // chains.
    const bool b_drives = b.index.size() <= a.index.size();
    const Windows& driver = b_drives ? b : a;
    const Windows& other = b_drives ? a : b;
    for (const auto& [h, _] : driver.index)
        if (other.index.contains(h))
            common.push_back(h);
    tsl::ordered_map<Couple, Limits, CoupleHash> couples;
    // A hash that occurs m times in a and n times in b gives m * n couples, which is what makes
    // this form slow on repetitive files.
    for (std::uint64_t h : common)
        for (std::uint64_t p1 : a.index.at(h))
            for (std::uint64_t p2 : b.index.at(h))
                couples.insert({{p1, p2}, {a.spans[p1], b.spans[p2], 4}});
    // Absorbed couples are only marked, since erasing them would disturb the iteration and break
    // the lookups of a head visited later.
    std::unordered_set<Couple, CoupleHash> removed;
    for (auto it = couples.begin(); it != couples.end(); ++it) {
        if (removed.contains(it->first))
            continue;
        Couple next{it->first.first + 1, it->first.second + 1};
        Limits& limits = it.value();
        // Follows the diagonal for as long as both files go on matching. From (0, 0), with (1, 1)
        // and (2, 2) present, the count grows from 4 to 6 and both followers are marked. If (1, 1)
        // was visited first, (0, 0) still finds it and marks it, so only the true head is left.
        for (auto found = couples.find(next); found != couples.end(); found = couples.find(next)) {
            limits.first.end = found->second.first.end;
            limits.second.end = found->second.second.end;
            ++limits.common_lines;
            removed.insert(next);
            next = {next.first + 1, next.second + 1};
        }
    }
    std::vector<std::pair<Couple, Limits>> kept;
    for (const auto& [couple, limits] : couples)
        if (!removed.contains(couple))
            kept.emplace_back(couple, limits);
    return kept;
}

// The chains of two window-hash sequences, spans counted in window positions.
inline std::vector<WindowChain> merged_chains(std::span<const std::uint64_t> a,
                                              std::span<const std::uint64_t> b) {
    auto positions = [](std::size_t n) {
        std::vector<Span> spans;
        for (std::uint64_t p = 0; p < n; ++p)
            spans.push_back({p, p});
        return spans;
    };
    Windows wa = windows_of({a.begin(), a.end()}, positions(a.size()));
    Windows wb = windows_of({b.begin(), b.end()}, positions(b.size()));
    std::vector<WindowChain> chains;
    for (const auto& [couple, limits] : merged_couples(wa, wb)) {
        // The chain's last window must be where the count says it is.
        const std::uint64_t windows = limits.common_lines - 3;
        // Example: a chain of 3 windows from (2, 5) has 6 common lines and must end at 4 and 7. On
        // a mismatch the result is empty, which makes a comparison with any real chain fail.
        if (limits.first.end != couple.first + windows - 1 ||
            limits.second.end != couple.second + windows - 1)
            return {};
        chains.push_back({couple.first, couple.second, windows});
    }
    return chains;
}

inline Windows line_set_windows(const LineSet& set) {
    const auto& lines = set.stripped;
    std::vector<std::int64_t> line_hash;
    for (const StrippedLine& l : lines)
        line_hash.push_back(python_str_hash(set.text(l)));
    std::vector<std::uint64_t> hashes;
    std::vector<Span> spans;
    // A file with fewer than four kept lines has no windows.
    for (std::size_t p = 0; p + 4 <= lines.size(); ++p) {
        hashes.push_back(std::uint64_t(
            python_tuple_hash(std::span<const std::int64_t>(line_hash).subspan(p, 4))));
        // The span ends where the next kept line begins, so dropped lines after the window belong
        // to it. With kept lines at 0, 1, 4, 5 and 9, the first window spans 0 to 9 and the last
        // spans 1 to 10, one past the final kept line.
        spans.push_back({lines[p].line_index, p + 4 < lines.size() ? lines[p + 4].line_index
                                                                   : lines.back().line_index + 1});
    }
    return windows_of(std::move(hashes), std::move(spans));
}

inline std::uint64_t effective_count(const LineSet& a, std::uint64_t p1, const LineSet& b,
                                     std::uint64_t p2, std::uint64_t common_lines) {
    // Takes the lines of the run that have content, stopping at the end of the file.
    auto kept = [&](const LineSet& s, std::uint64_t p) {
        std::vector<std::string_view> out;
        for (std::uint64_t k = p; k < std::min<std::uint64_t>(s.stripped.size(), p + common_lines);
             ++k)
            if (line_has_content(s.text(s.stripped[k])))
                out.push_back(s.text(s.stripped[k]));
        return out;
    };
    auto ka = kept(a, p1), kb = kept(b, p2);
    std::uint64_t count = 0;
    // Compares by place after contentless lines are dropped on each side. The texts themselves are
    // compared, so windows that merely share a hash add nothing to the count.
    for (std::size_t k = 0; k < std::min(ka.size(), kb.size()); ++k)
        count += ka[k] == kb[k];
    return count;
}

inline std::vector<DuplicateGroup> find_similar_windows(const std::vector<LineSet>& sets) {
    std::vector<Windows> windows;
    for (const LineSet& s : sets)
        windows.push_back(line_set_windows(s));
    struct Commonality {
        std::uint64_t common_lines;
        DuplicateLocation a, b;
    };
    std::vector<Commonality> all;
    // Each pair of files is taken once, and a file is never compared with itself.
    for (std::uint64_t i = 0; i < sets.size(); ++i)
        for (std::uint64_t j = i + 1; j < sets.size(); ++j)
            for (const auto& [c, l] : merged_couples(windows[i], windows[j]))
                if (effective_count(sets[i], c.first, sets[j], c.second, l.common_lines) >= 5)
                    all.push_back({l.common_lines,
                                   {i, l.first.start, l.first.end},
                                   {j, l.second.start, l.second.end}});
    struct PerLength {
        std::vector<DuplicateLocation> used;
        std::vector<std::vector<DuplicateLocation>> lists;
    };
    tsl::ordered_map<std::uint64_t, PerLength> by_length;
    for (const Commonality& c : all) {
        PerLength& g = by_length[c.common_lines];
        auto used = [&](const DuplicateLocation& l) {
            return std::find(g.used.begin(), g.used.end(), l) != g.used.end();
        };
        // A location serves only one group per length. If files 0, 1 and 2 share the same range,
        // the pair 0-1 forms a group and the pairs 0-2 and 1-2 are dropped.
        if (used(c.a) || used(c.b))
            continue;
        g.used.push_back(c.a);
        g.used.push_back(c.b);
        g.lists.push_back({c.a, c.b});
    }
    std::vector<DuplicateGroup> groups;
    for (const auto& [length, g] : by_length)
        for (const auto& list : g.lists)
            groups.push_back({length, list});
    // Longest first; the stable sort keeps groups of equal length in the order they were found,
    // which the indexed matcher has to reproduce.
    std::stable_sort(groups.begin(), groups.end(),
                     [](const auto& x, const auto& y) { return x.common_lines > y.common_lines; });
    return groups;
}

} // namespace vexorin::literal
