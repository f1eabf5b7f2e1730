/*
 * Rewrites an enum class in the inference graph so that its assigned names infer to member
 * instances instead of their raw values. For a class with a computable MRO, the entry point copies
 * the locals, then turns each plain assignment into a small generated class whose source holds the
 * enum's bases and the value's text. An instance of that class is bound to a placeholder node,
 * which replaces the assignment in the class's locals. The member maps and the `name` property
 * come last, because they read the members and target names gathered during the rewriting. The
 * recorded member names answer later queries about which names became members.
 */
#include "pyinfer/transforms/enum_class.h"

#include <algorithm>
#include <cstdio>
#include <optional>
#include <string>
#include <unordered_set>
#include <utility>
#include <variant>
#include <vector>

#include "pyast/pyrepr.h"
#include "pyast/tree.h"
#include "pyinfer/base/intern.h"
#include "pyinfer/base/state/graph.h"
#include "pyinfer/base/synthetic.h"
#include "pyinfer/base/treeutil.h"
#include "pyinfer/getattr/getattr.h"
#include "pyinfer/getattr/mro.h"
#include "pyinfer/loading/extenders.h"
#include "pyinfer/loading/settings.h"
#include "pyinfer/transforms/class_chain.h"
#include "pyinfer/transforms/class_queries.h"
#include "pyinfer/transforms/node_source.h"

namespace vexorin {
namespace {

using LocalsSnapshot = std::vector<std::pair<SymId, std::vector<GNode>>>;

// The module's file lines, read at most once per enum class.
class LazySource {
  public:
    LazySource(const ModuleGraph& graph, ModId m) : graph_(graph), m_(m) {}
    std::optional<std::string> segment(GNode node) {
        // The flag is separate from the optional lines, so a read that yields nothing is
        // remembered too and not tried again for the next node.
        if (!loaded_) {
            lines_ = read_module_source_lines(graph_, m_);
            loaded_ = true;
        }
        if (!lines_)
            return std::nullopt;
        return node_source_segment(*lines_, graph_position(graph_, node));
    }

  private:
    const ModuleGraph& graph_;
    ModId m_;
    bool loaded_ = false;
    std::optional<ModuleSourceLines> lines_;
};

// `local` is the class-body name being rewritten and `target` the name assigned in its statement.
// The two can differ when one statement has several targets, as in `a, b = 1, 2`.
struct Member {
    SymId local;
    std::string target;
    GNode placeholder;
};

// Members keyed by local name: a key met again keeps its place.
void set_member(std::vector<Member>& members, Member member) {
    auto it = std::find_if(members.begin(), members.end(),
                           [&](const Member& m) { return m.local == member.local; });
    if (it == members.end())
        members.push_back(std::move(member));
    else
        *it = std::move(member);
}

// Replaces the whole node list of the name in that scope, or adds the name if it is new. Earlier
// bindings of the name are dropped, not extended.
void set_local(ModuleGraph& graph, GNode scope, SymId name, std::vector<GNode> nodes) {
    const Rc<GraphModule> mod = module_by_id(graph, scope.m);
    auto tables = mod->scope_locals.write();
    tables->edit(scope.n).insert_or_assign(name, std::move(nodes));
}

// Returns a copy by value, empty when the scope has no entries, so a caller can loop over it while
// `set_local` changes the class's real table.
LocalsSnapshot snapshot_locals(const ModuleGraph& graph, GNode cls) {
    return scope_entries(graph, cls).value_or(LocalsSnapshot{});
}

bool is_function_def(const ModuleGraph& graph, GNode g) {
    const NodeKind k = graph_node(graph, g).kind;
    return k == NodeKind::FunctionDef || k == NodeKind::AsyncFunctionDef;
}

// Keeps a name only if its first binding is a function, and keeps just that first node. A name
// bound first by an assignment and later by a `def` is left out.
LocalsSnapshot methods_of(const ModuleGraph& graph, const LocalsSnapshot& locals) {
    LocalsSnapshot out;
    for (const auto& [name, nodes] : locals)
        if (!nodes.empty() && is_function_def(graph, nodes.front()))
            out.push_back({name, {nodes.front()}});
    return out;
}

// The first dotted base name over the classes of the order; only the IntFlag test
// reads it.
std::optional<std::string> first_dotted_base(const ModuleGraph& graph,
                                             const std::vector<GNode>& mro) {
    for (GNode cls : mro) {
        if (graph_node(graph, cls).kind != NodeKind::ClassDef)
            continue;
        for (GNode base : class_bases(graph, cls))
            if (std::optional<std::string> dotted = dotted_name_of_node(graph, base.m, base.n))
                return dotted;
    }
    return std::nullopt;
}

// Joins the bases as they are written, so `class Color(str, Enum)` gives "str, Enum". A base
// without source text falls back to its dotted name, and one with neither is skipped without
// leaving a stray comma.
std::string bases_text(const ModuleGraph& graph, GNode cls, LazySource& source) {
    std::string out;
    for (GNode base : class_bases(graph, cls)) {
        std::optional<std::string> text = source.segment(base);
        if (!text)
            text = dotted_name_of_node(graph, base.m, base.n);
        if (!text)
            continue;
        if (!out.empty())
            out += ", ";
        out += *text;
    }
    return out;
}

// A constant member value as the member template writes it: its repr, except the
// ellipsis by name and fixed stand-ins for complex numbers, bytes and strs that hold
// surrogates.
std::string const_value_text(const ConstValue& c) {
    switch (c.tag()) {
    case ConstTag::Ellipsis:
        return "Ellipsis";
    case ConstTag::Complex:
        return "0j";
    case ConstTag::StrCodePoints:
        return "";
    case ConstTag::Bytes:
        return "b''";
    default:
        return const_repr(c);
    }
}

// Constants are written from the tree and need no source file. Other expressions, such as `1 <<
// 2`, are copied from the source, with a fixed fallback text when no segment is available.
std::string member_value_text(const ModuleGraph& graph, GNode value, LazySource& source) {
    const Node& node = graph_node(graph, value);
    if (node.kind == NodeKind::Const)
        return const_value_text(node.as<nodes::Const>().value);
    return source.segment(value).value_or(std::string(kEnumUnparseFallback));
}

// The targets and value of the statement that binds a class-body local; none for
// statements other than an assignment.
struct Binding {
    std::vector<GNode> targets;
    std::optional<GNode> value;
};

std::optional<Binding> binding_of(const ModuleGraph& graph, GNode stmt) {
    const Node& node = graph_node(graph, stmt);
    Binding out;
    if (node.kind == NodeKind::Assign) {
        const auto& assign = node.as<nodes::Assign>();
        std::vector<NodeId> ids(assign.targets.begin(), assign.targets.end());
        // Unpacking looks only at the first target: `a, b = 1, 2` yields targets a and b, both
        // paired with the whole value `1, 2`. A chained `a = b = 1` keeps both of its targets as
        // they are.
        if (!ids.empty() && graph_node(graph, {stmt.m, ids.front()}).kind == NodeKind::Tuple) {
            const auto& elts = graph_node(graph, {stmt.m, ids.front()}).as<nodes::Elts>().elts;
            ids.assign(elts.begin(), elts.end());
        }
        for (NodeId id : ids)
            out.targets.push_back({stmt.m, id});
        out.value = GNode{stmt.m, assign.value};
        return out;
    }
    if (node.kind == NodeKind::AnnAssign) {
        const auto& ann = node.as<nodes::AnnAssign>();
        out.targets.push_back({stmt.m, ann.target});
        // A bare annotation such as `x: int` still counts as a binding, but with no value, which
        // `rewrite_local` tells apart from an assigned one.
        if (ann.value)
            out.value = GNode{stmt.m, *ann.value};
        return out;
    }
    return std::nullopt;
}

// One enum class's transform state.
struct EnumRewrite {
    // `transform_enum_class` fills these fields by position, so their order here must match its
    // initializer list. The last two start empty and grow as locals are rewritten.
    ModuleGraph& graph;
    GNode cls;
    std::string bases;
    std::string module_name; // the class's qualified name
    bool int_flag = false;
    LocalsSnapshot methods;
    // Filled before a member class is built, so a target whose build fails is still listed;
    // `add_name_property` depends on that.
    std::unordered_set<std::string> target_names;
    std::vector<Member> members;

    // The member instance's class for one target; none when its source does not
    // build or define the name.
    std::optional<GNode> member_class(const std::string& target, const std::string& value_text) {
        std::string source = format_enum_template(kEnumMemberTemplate, target, bases, value_text);
        // The extra methods are appended to the same source text, so they are parsed together with
        // the member class and must follow on from the end of its template.
        if (int_flag)
            source += format_enum_template(kEnumIntFlagMethods, target);
        const std::optional<ModId> module = build_template_module(graph, source, module_name);
        if (!module)
            return std::nullopt;
        return first_root_binding(graph, *module, intern_name(graph, target));
    }

    // Gives the generated class the parent of the assignment target, so that walking up from it
    // leads into the enum's own tree. The enum's methods are then set as its locals, replacing any
    // the template defined under the same names. The method nodes are shared, not cloned.
    void adopt(GNode member, GNode target, const std::string& target_name) {
        if (const std::optional<GNode> parent = node_parent(graph, target)) {
            if (trace_infer_enabled()) {
                const std::string line =
                    "REPARENT fake " + target_name + " -> " + gnode_trace_text(*parent) + "\n";
                std::fwrite(line.data(), 1, line.size(), stderr);
            }
            graph.overlays.parent_overrides.write()->insert_or_assign(member, *parent);
        }
        for (const auto& [name, nodes] : methods)
            set_local(graph, member, name, nodes);
    }

    void rewrite_local(SymId local, const std::vector<GNode>& nodes, LazySource& source) {
        const std::string_view name = name_view(graph, local);
        if (name == "_ignore_" || nodes.empty())
            return;
        // One binding of another kind, such as a `def` or an import, leaves the whole local
        // untouched.
        for (GNode g : nodes)
            if (graph_node(graph, g).kind != NodeKind::AssignName)
                return;
        // Only the first binding supplies the value: with `A = 1` followed by `A = 2`, the member
        // is built from 1.
        const std::optional<GNode> stmt = enclosing_statement(graph, nodes.front());
        if (!stmt)
            return;
        const std::optional<Binding> binding = binding_of(graph, *stmt);
        if (!binding)
            return;
        const bool value_less = !binding->value;
        // A target without a value still gets a member class, built with `None`, but it is kept
        // out of `members` below and so out of `__members__`.
        const std::string value_text =
            value_less ? std::string("None") : member_value_text(graph, *binding->value, source);
        const std::vector<GNode> placeholders =
            new_placeholder_nodes(graph, static_cast<std::uint32_t>(binding->targets.size()));
        // Advances only when a member was built, so skipped targets leave unused placeholders at
        // the end rather than gaps in the middle.
        std::size_t next = 0;
        std::vector<GNode> new_targets;
        for (GNode target : binding->targets) {
            if (graph_node(graph, target).kind != NodeKind::AssignName)
                continue;
            const std::string target_name = node_name_string(graph, target).value_or("");
            target_names.insert(target_name);
            const std::optional<GNode> member = member_class(target_name, value_text);
            if (!member)
                continue;
            adopt(*member, target, target_name);
            Value instance = instance_of_class(graph, *member);
            const GNode placeholder = placeholders[next++];
            graph.overlays.bound_values.write()->insert_or_assign(placeholder,
                                                                  ValueEntry(std::move(instance)));
            graph.overlays.bound_value_marks.write()->insert(placeholder);
            new_targets.push_back(placeholder);
            if (!value_less)
                set_member(members, Member{local, target_name, placeholder});
        }
        // Done once after the loop, so the placeholders replace all old bindings together. If no
        // target produced a member, the local is left with an empty list.
        set_local(graph, cls, local, std::move(new_targets));
    }

    // Must run after all locals are rewritten, since `members` supplies the entries. `__members__`
    // maps each local name to its placeholder, in insertion order, while `_value2member_map_` is
    // bound to an empty dict.
    void add_member_maps() {
        const std::vector<GNode> maps = new_placeholder_nodes(graph, 2);
        auto entries = make_rc<DictEntries>();
        std::vector<std::string> names;
        for (const Member& member : members) {
            entries->emplace_back(Value::constant(make_rc<ConstValue>(
                                      ConstValue::str(name_text(graph, member.local)))),
                                  Value::node_ref(member.placeholder));
            names.push_back(member.target);
        }
        {
            auto bound = graph.overlays.bound_values.write();
            bound->insert_or_assign(maps[0], ValueEntry(Value::dict(make_rc<DictEntries>())));
            bound->insert_or_assign(maps[1], ValueEntry(Value::dict(std::move(entries))));
        }
        // Stored even when the list is empty. It holds target names, whereas the dict keys above
        // are local names.
        graph.transforms.enum_member_names.write()->insert_or_assign(cls, std::move(names));
        set_local(graph, cls, intern_name(graph, "_value2member_map_"), {maps[0]});
        set_local(graph, cls, intern_name(graph, "__members__"), {maps[1]});
    }

    // Adds the stub's `name` binding unless the enum assigns a `name` of its own, which would
    // otherwise be overwritten. If the stub does not build, the class stays as it is.
    void add_name_property() {
        if (target_names.contains("name"))
            return;
        const std::optional<ModId> stub = build_module_from_source(graph, kEnumNameStub, "");
        if (!stub)
            return;
        const SymId name = intern_name(graph, "name");
        if (const std::optional<GNode> property = first_root_binding(graph, *stub, name))
            set_local(graph, cls, name, {*property});
    }
};

} // namespace

// Replaces {0}, {1} and {2} with the arguments: "{0}({1})" with "RED" and "Enum" gives
// "RED(Enum)". Other braces are copied unchanged. Inserted text is not scanned again, so a value
// that itself contains "{0}" survives intact.
std::string format_enum_template(std::string_view template_text, std::string_view arg0,
                                 std::string_view arg1, std::string_view arg2) {
    std::string out;
    out.reserve(template_text.size() + 64);
    for (std::size_t i = 0; i < template_text.size(); ++i) {
        if (template_text[i] == '{' && i + 2 < template_text.size() &&
            template_text[i + 2] == '}' && template_text[i + 1] >= '0' &&
            template_text[i + 1] <= '2') {
            const char which = template_text[i + 1];
            out += which == '0' ? arg0 : which == '1' ? arg1 : arg2;
            // Together with the loop's own increment this steps over all three characters of the
            // marker.
            i += 2;
            continue;
        }
        out += template_text[i];
    }
    return out;
}

void transform_enum_class(ModuleGraph& graph, ModId m, NodeId n) {
    const GNode cls{m, n};
    const MroResult mro = compute_mro(graph, cls, ContextRef(), 0);
    // Without a computable MRO the class is left exactly as it was.
    const auto* order = std::get_if<std::vector<GNode>>(&mro);
    if (!order)
        return;
    const std::optional<std::string> basename = first_dotted_base(graph, *order);
    // Classes defined in the `enum` module itself are left alone, as are classes where no base in
    // the order has a dotted name.
    if (!basename || module_by_id(graph, m)->name == "enum")
        return;
    LazySource source(graph, m);
    const LocalsSnapshot locals = snapshot_locals(graph, cls);
    EnumRewrite rewrite{graph,
                        cls,
                        bases_text(graph, cls, source),
                        node_qualified_name(graph, cls),
                        basename->find("IntFlag") != std::string::npos,
                        methods_of(graph, locals),
                        {},
                        {}};
    // Walks the snapshot, not the live table, because each call may replace the entry of the name
    // it handles.
    for (const auto& [name, nodes] : locals)
        rewrite.rewrite_local(name, nodes, source);
    rewrite.add_member_maps();
    rewrite.add_name_property();
}

// False for a class that was never transformed, and for names whose target had no value or whose
// member class did not build.
bool enum_transform_made_member(const ModuleGraph& graph, GNode cls, std::string_view name) {
    auto table = graph.transforms.enum_member_names.read();
    auto it = table->find(cls);
    return it != table->end() &&
           std::find(it->second.begin(), it->second.end(), name) != it->second.end();
}

} // namespace vexorin
