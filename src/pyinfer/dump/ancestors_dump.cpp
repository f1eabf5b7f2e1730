/*
 * Compares two ways of finding the ancestors of each admitted class in the target modules and
 * prints one line with both counts. `dump_ancestors` builds one graph, loads all targets into it,
 * and only then goes through their class nodes in preorder; `class_line` does the walks and
 * formats the result. The walks share that graph, but each starts under a new context. A target
 * that fails to load keeps its place as an empty slot, so `targets` and `loaded` stay matched by
 * index. The first failed write ends the dump with code 1.
 */
#include "pyinfer/dump/ancestors_dump.h"

#include <cstdio>
#include <memory>
#include <optional>
#include <unordered_set>

#include "platform/debug_switches.h"
#include "platform/env.h"
#include "platform/paths.h"
#include "platform/thread.h"
#include "pyast/unicode.h"
#include "pyinfer/base/state/graph.h"
#include "pyinfer/base/treeutil.h"
#include "pyinfer/dump/dump.h"
#include "pyinfer/getattr/ancestors.h"
#include "pyinfer/loading/boot.h"
#include "pyinfer/loading/loader.h"
#include "pyinfer/loading/settings.h"

namespace vexorin {

namespace {

// An unset switch, an unreadable file and a file with no usable entry all give an empty list,
// which `filter_admits` takes as no limit.
std::vector<AncestorTarget> read_filter() {
    const std::optional<std::string>& file = debug_switches().value(DebugSwitch::AncestorTargets);
    if (!file)
        return {};
    std::optional<std::string> text = read_utf8_file(*file);
    return text ? parse_ancestor_targets(*text) : std::vector<AncestorTarget>{};
}

bool filter_admits(const std::vector<AncestorTarget>& filter, std::string_view path,
                   std::uint32_t line) {
    if (filter.empty())
        return true;
    for (const AncestorTarget& t : filter)
        if (t.line == line && path.ends_with(t.path_suffix))
            return true;
    return false;
}

// One walk of the class under a new context, its reports in order.
std::vector<GNode> walk_once(ModuleGraph& graph, GNode cls, bool recursive, const ContextRef& ctx) {
    std::vector<GNode> out;
    CollectGNode collect{out};
    trace_node(graph, "ANC", cls);
    walk_ancestors(graph, cls, recursive, ctx, 0, NodeCallback(collect));
    return out;
}

// The classes reached by repeating one-level walks from the class.
std::size_t closure_size(ModuleGraph& graph, GNode cls) {
    // The work list starts with the class's parents, not the class, so the class is counted only
    // when a cycle leads back to it. With D(B, C), B(A), C(A) and A without bases the result is 4:
    // B, C, A and builtins.object.
    std::vector<GNode> work = walk_once(graph, cls, false, new_inference_context(graph));
    std::unordered_set<GNode, FxHash> seen;
    while (!work.empty()) {
        const GNode next = work.back();
        work.pop_back();
        // A class met twice is walked once, which also ends the loop on cyclic bases.
        if (!seen.insert(next).second)
            continue;
        std::vector<GNode> more = walk_once(graph, next, false, new_inference_context(graph));
        work.insert(work.end(), more.begin(), more.end());
    }
    return seen.size();
}

std::string class_line(ModuleGraph& graph, const DumpTarget& target, GNode cls) {
    const std::uint32_t line = node_lineno(graph, cls);
    // `first` serves the recursive walk alone, as `closure_size` makes contexts of its own; its
    // counter is read after that walk.
    ContextRef first = new_inference_context(graph);
    const std::size_t recursive = walk_once(graph, cls, true, first).size();
    const std::size_t parents = closure_size(graph, cls);
    return target.path + ":" + std::to_string(line) + ": " + node_qualified_name(graph, cls) +
           " recurs_ancestors=" + std::to_string(recursive) +
           " ni=" + std::to_string(*first->value_counter) +
           " count_parents=" + std::to_string(parents) + "\n";
}

bool put_stdout(const std::string& text) {
    return std::fwrite(text.data(), 1, text.size(), stdout) == text.size();
}

} // namespace

std::vector<AncestorTarget> parse_ancestor_targets(std::string_view text) {
    std::vector<AncestorTarget> out;
    for_each_text_line(text, [&](std::string_view raw) {
        const std::string_view line = unicode::strip_white_space(raw);
        const std::size_t colon = line.rfind(':');
        if (line.empty() || colon == std::string_view::npos)
            return;
        if (std::optional<std::uint32_t> n = parse_unsigned_switch_u32(line.substr(colon + 1)))
            out.push_back({std::string(line.substr(0, colon)), *n});
    });
    return out;
}

int dump_ancestors(const std::string& target_path) {
    std::unique_ptr<ModuleGraph> graph = new_module_graph(current_dir_now());
    TextRead read = read_text_file(target_path);
    // An unreadable file is reported and then taken as an empty one: there are no targets, and the
    // code rests on standard output alone.
    if (!read.text)
        std::fprintf(stderr, "vexorin: cannot read %s: %s\n", target_path.c_str(),
                     read.error.c_str());
    const std::vector<DumpTarget> targets = read_dump_targets(read.text.value_or(std::string()));
    std::vector<std::optional<ModId>> loaded;
    for (const DumpTarget& t : targets) {
        LoadOutcome o = load_module_by_name(*graph, t.path, t.name, true);
        const Loaded* ok = std::get_if<Loaded>(&o);
        loaded.push_back(ok ? std::optional<ModId>(ok->id) : std::nullopt);
    }
    const std::vector<AncestorTarget> filter = read_filter();
    for (std::size_t i = 0; i < targets.size(); ++i) {
        if (!loaded[i])
            continue;
        for (NodeId n : module_nodes_preorder(*graph, *loaded[i])) {
            const GNode cls{*loaded[i], n};
            if (!node_is_classdef(*graph, cls) ||
                !filter_admits(filter, targets[i].path, node_lineno(*graph, cls)))
                continue;
            if (!put_stdout(class_line(*graph, targets[i], cls)))
                return 1;
        }
    }
    // `fwrite` may only have filled the stream's buffer, so a write error can first show here.
    return std::fflush(stdout) == 0 ? 0 : 1;
}

int spawn_dump_ancestors_thread(std::string_view target_path) {
    int code = 1;
    BigStackThread thread(
        kEngineStackBytes,
        [&code, path = std::string(target_path)] { code = dump_ancestors(path); },
        "spawn dump ancestors thread");
    thread.join();
    return code;
}

} // namespace vexorin
