// The one-name suggestion of the no-member message: candidates from the owner's
// names, the first one exactly one edit away.
#include <algorithm>
#include <cstdint>

#include "pycheckers/common/code_points.h"
#include "pycheckers/typecheck/member.h"
#include "pyinfer/base/intern.h"
#include "pyinfer/base/state/graph.h"
#include "pyinfer/getattr/ancestors.h"
#include "pyinfer/getattr/instattr.h"
#include "pyinfer/getattr/mro.h"
#include "pyinfer/loading/settings.h"

namespace vexorin {

namespace {

// Keeps two rows of the edit table: prev has the distances for the first i - 1 points of a, next
// those for i. For "ab" against "b" the rows run 0 1, then 1 1, then 2 1, so the answer is 1.
std::size_t distance_of_points(const std::u32string& a, const std::u32string& b) {
    if (a.empty())
        return b.size();
    if (b.empty())
        return a.size();
    std::vector<std::size_t> prev(b.size() + 1), next(b.size() + 1);
    for (std::size_t j = 0; j <= b.size(); ++j)
        prev[j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        next[0] = i;
        for (std::size_t j = 1; j <= b.size(); ++j) {
            const std::size_t subst = prev[j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1);
            next[j] = std::min({subst, next[j - 1] + 1, prev[j] + 1});
        }
        // After the swap prev is the row just finished, so the result is read from prev. The old
        // row left in next is overwritten from index 0 on.
        std::swap(prev, next);
    }
    return prev[b.size()];
}

// Distance at most one, in one pass: lengths more than one apart never are; past
// the common prefix, what is left must match after one substitution, insertion or
// deletion.
bool points_within_one(const std::u32string& a, const std::u32string& b) {
    const std::size_t la = a.size(), lb = b.size();
    // The larger size is put first because these are unsigned: 3 - 4 would wrap to a huge number.
    if ((la > lb ? la - lb : lb - la) > 1)
        return false;
    std::size_t i = 0;
    while (i < la && i < lb && a[i] == b[i])
        ++i;
    // Equal lengths leave a substitution as the one possible edit. The i == la test must come
    // first, since for identical strings begin() + i + 1 would lie past the end.
    if (la == lb)
        return i == la || std::equal(a.begin() + i + 1, a.end(), b.begin() + i + 1);
    const std::u32string& longer = la > lb ? a : b;
    const std::u32string& shorter = la > lb ? b : a;
    // Skips one point of the longer string. For "nme" and "name" the common prefix is 1 long, and
    // "me" is then compared with "me".
    return std::equal(shorter.begin() + i, shorter.end(), longer.begin() + i + 1);
}

void append_scope_names(const ModuleGraph& graph, GNode scope, std::vector<std::string>& out) {
    Rc<GraphModule> mod = module_by_id(graph, scope.m);
    std::vector<SymId> names;
    {
        // The symbols are copied out inside this block, so the table handle is released before
        // name_text is called on them.
        auto tables = mod->scope_locals.read();
        auto scope_names = tables->find(scope.n);
        if (!scope_names)
            return;
        for (const auto& [sym, defs] : *scope_names)
            names.push_back(sym);
    }
    for (SymId sym : names)
        out.push_back(name_text(graph, sym));
}

} // namespace

std::size_t edit_distance(std::string_view a, std::string_view b) {
    return distance_of_points(code_points_of(a), code_points_of(b));
}

bool within_one_edit(std::string_view a, std::string_view b) {
    return points_within_one(code_points_of(a), code_points_of(b));
}

// The order of candidates decides, as the first match is returned. Distances count code points,
// not bytes, so swapping "e" for a precomposed "é" is one edit although the UTF-8 lengths differ.
std::string member_hint_suffix(const std::vector<std::string>& candidates,
                               std::string_view missing) {
    const std::u32string want = code_points_of(missing);
    for (const std::string& candidate : candidates) {
        if (candidate == missing)
            continue;
        if (points_within_one(want, code_points_of(candidate)))
            return "; maybe '" + candidate + "'?";
    }
    return {};
}

void collect_member_names(const ModuleGraph& graph, GNode cls, std::vector<std::string>& out) {
    // Instance attributes go in ahead of the class body's names, so they win when both hold a name
    // one edit away.
    for (const auto& [sym, nodes] : class_instance_attributes(graph, cls))
        out.push_back(name_text(graph, sym));
    append_scope_names(graph, cls, out);
}

std::string member_name_suggestions(ModuleGraph& graph, GNode cls, std::string_view missing) {
    std::vector<std::string> names;
    collect_member_names(graph, cls, names);
    std::vector<GNode> ancestors;
    MroResult mro = compute_mro(graph, cls, ContextRef(), 0);
    if (auto* order = std::get_if<std::vector<GNode>>(&mro)) {
        // The order starts with the class itself, whose names are already collected, so its first
        // entry is dropped. The empty test keeps begin() + 1 in range.
        ancestors.assign(order->begin() + (order->empty() ? 0 : 1), order->end());
    } else {
        trace_node(graph, "ANC", cls);
        // Without a linear order the names still come from a plain walk of the ancestors, so a
        // hint stays possible.
        ancestors = collect_ancestors(graph, cls, true, new_inference_context(graph));
    }
    for (GNode ancestor : ancestors)
        collect_member_names(graph, ancestor, names);
    return member_hint_suffix(names, missing);
}

} // namespace vexorin
