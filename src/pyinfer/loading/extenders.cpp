#include "pyinfer/loading/extenders.h"

#include <string>
#include <utility>
#include <vector>

#include "pyast/build.h"
#include "pyast/embedded_data.h"
#include "pyast/source.h"
#include "pyinfer/base/state/graph.h"
#include "pyinfer/base/treeutil.h"
#include "pyinfer/infer/infer.h"
#include "pyinfer/loading/finish.h"
#include "pyinfer/transforms/wipe.h"

namespace vexorin {
namespace {

constexpr std::string_view kTextLabel = "<?>";

// The stubs selected by name in code rather than through the table.
constexpr ModuleExtender kInlineExtenders[] = {
    {"typing", "stubs/typing.py"},
    {"datetime", "stubs/datetime.py"},
    {"collections", "stubs/collections.py"},
};
constexpr std::string_view kMultiprocessingStub = "stubs/multiprocessing.py";
constexpr std::string_view kMultiprocessingContext = "stubs/multiprocessing_context.py";

// The tree of a text built as the module `name`; null when it does not decode or parse.
SharedTree build_text_tree(std::string_view source, std::string_view name) {
    auto decoded = read_source(source, kTextLabel);
    auto* text = std::get_if<SourceText>(&decoded);
    if (!text)
        return nullptr;
    BuildOutcome built =
        parse_and_build(text->text, ModuleFacts{std::string(name), std::string(kTextLabel), false});
    if (!built.tree)
        return nullptr;
    return std::make_shared<const Tree>(std::move(*built.tree));
}

// The text's tree, built on its first use only.
SharedTree text_tree(ModuleGraph& graph, std::string_view source, std::string_view name) {
    std::string key;
    key.reserve(name.size() + 1 + source.size());
    key.append(name).push_back('\0');
    key.append(source);
    {
        auto known = graph.loading.text_trees.read();
        if (auto it = known->find(key); it != known->end())
            return it->second;
    }
    SharedTree tree = build_text_tree(source, name);
    graph.loading.text_trees.write()->try_emplace(std::move(key), tree);
    return tree;
}

// Decodes, parses and registers a text build; none on a decoding or parse failure.
std::optional<ModId> register_text_module(ModuleGraph& graph, std::string_view source,
                                          std::string_view name) {
    count_text_build(source);
    SharedTree tree = text_tree(graph, source, name);
    if (!tree)
        return std::nullopt;
    return register_module_tree(graph, name, kTextLabel, std::move(tree), false, true);
}

std::optional<std::string_view> selected_stub(std::string_view module) {
    for (const ModuleExtender& row : MODULE_EXTENDERS)
        if (row.module == module)
            return row.stub_file;
    for (const ModuleExtender& row : kInlineExtenders)
        if (row.module == module)
            return row.stub_file;
    return std::nullopt;
}

// The instance that the first binding of `name` in the module scope of `m` infers
// to first; none when the name is unbound or its first value is no instance.
std::optional<Value> first_instance_of(ModuleGraph& graph, ModId m, std::string_view name) {
    const GNode binding = module_global_first_def(graph, m, name);
    if (binding == GNode{m, 0})
        return std::nullopt;
    InferredValues found = infer_all_values(graph, binding, new_inference_context(graph));
    if (found.values.empty() || found.values.front().kind() != ValueKind::Instance)
        return std::nullopt;
    return std::move(found.values.front());
}

using NameEntries = tsl::ordered_map<SymId, std::vector<ValueEntry>>;

// Each public name of the instance's class body, as a method bound to the instance
// (for a function) or as its first binding node.
void add_instance_members(ModuleGraph& graph, const Value& instance, NameEntries& names) {
    const GNode cls = instance.node();
    for (const auto& [sym, defs] : scope_entries(graph, cls).value_or(ScopeEntries{})) {
        if (defs.empty() || graph.interner.read()->view(sym).starts_with('_'))
            continue;
        const GNode first = defs.front();
        if (is_functiondef(graph, first))
            names[sym].push_back(Value::bound_method(first, make_rc<Value>(instance)));
        else
            names[sym].push_back(first);
    }
}

// multiprocessing builds its public API from the default context's methods at
// import time: after the stub merge, every public member of DefaultContext and
// BaseContext becomes a module attribute, methods bound to a context instance.
void extend_multiprocessing(ModuleGraph& graph, ModId target) {
    const auto stub = merge_stub_source(graph, target, stub_source_text(kMultiprocessingStub));
    if (!stub)
        return;
    const auto context =
        build_module_from_source(graph, stub_source_text(kMultiprocessingContext), "");
    if (!context)
        return;
    std::vector<Value> instances;
    for (std::string_view name : {"default", "base"}) {
        auto instance = first_instance_of(graph, *context, name);
        if (!instance)
            return;
        instances.push_back(std::move(*instance));
    }
    NameEntries names;
    if (auto scope = scope_entries(graph, {*stub, 0}))
        for (const auto& [sym, defs] : *scope)
            for (GNode d : defs)
                names[sym].push_back(d);
    for (const Value& instance : instances)
        add_instance_members(graph, instance, names);

    Rc<GraphModule> mod = module_by_id(graph, target);
    auto scopes = mod->scope_locals.write();
    auto attributes = mod->write_value_attributes();
    ScopeNames& module_scope = scopes->edit(0);
    for (const auto& [sym, entries] : names) {
        std::vector<GNode> nodes;
        for (const ValueEntry& e : entries)
            if (const GNode* n = std::get_if<GNode>(&e))
                nodes.push_back(*n);
        module_scope[sym] = std::move(nodes);
        (*attributes)[sym] = entries;
    }
}

} // namespace

std::string_view stub_source_text(std::string_view stub_file) {
    return embedded_file(stub_file).value_or("");
}

std::optional<ModId> build_module_from_source(ModuleGraph& graph, std::string_view source,
                                              std::string_view name) {
    const auto id = register_text_module(graph, source, name);
    if (!id)
        return std::nullopt;
    // Finishing is the post-build steps, the finished flag and the transforms; a
    // text build is never extended.
    finish_module(graph, *id);
    return id;
}

std::optional<ModId> build_template_module(ModuleGraph& graph, std::string_view source,
                                           std::string_view name) {
    const auto id = register_text_module(graph, source, name);
    if (id)
        run_post_build_steps(graph, *id);
    return id;
}

void apply_module_extender(ModuleGraph& graph, ModId id) {
    std::string name;
    {
        Rc<GraphModule> mod = module_by_id(graph, id);
        if (mod->path == kTextLabel)
            return;
        name = mod->name;
    }
    if (name == "multiprocessing") {
        extend_multiprocessing(graph, id);
        return;
    }
    if (auto stub = selected_stub(name))
        merge_stub_source(graph, id, stub_source_text(*stub));
}

std::optional<ModId> merge_stub_source(ModuleGraph& graph, ModId target, std::string_view stub) {
    const auto built = build_module_from_source(graph, stub, "");
    if (!built)
        return std::nullopt;
    const ModId m = *built;
    auto stub_scope = scope_entries(graph, {m, 0});
    if (!stub_scope)
        return built;
    Rc<GraphModule> stub_mod = module_by_id(graph, m);
    Rc<GraphModule> target_mod = module_by_id(graph, target);
    auto scopes = target_mod->scope_locals.write();
    auto overrides = graph.overlays.parent_overrides.write();
    ScopeNames& module_scope = scopes->edit(0);
    for (const auto& [sym, defs] : *stub_scope) {
        module_scope[sym] = defs;
        for (GNode d : defs)
            if (d.m == m && d.n != 0 && stub_mod->tree.node(d.n).parent == 0)
                overrides->insert_or_assign(d, GNode{target, 0});
    }
    return built;
}

} // namespace vexorin
