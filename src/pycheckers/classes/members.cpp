// The end-of-class checks: unused private members, members read before their
// assignment, and attributes defined outside the defining methods.
#include "pycheckers/classes/members.h"

#include <algorithm>
#include <array>
#include <unordered_map>
#include <variant>

#include "pycheckers/classes/helpers.h"
#include "pycheckers/classes/methods.h"
#include "pycheckers/common/class_members.h"
#include "pycheckers/common/guards.h"
#include "pycheckers/common/tree_queries.h"
#include "pyinfer/base/state/graph.h"
#include "pyinfer/base/state/node_lookup.h"
#include "pyinfer/base/treeutil.h"
#include "pyinfer/getattr/ancestors.h"
#include "pyinfer/getattr/class_getattr.h"
#include "pyinfer/getattr/instattr.h"
#include "pyinfer/infer/infer.h"

namespace vexorin {
namespace {

using K = NodeKind;

bool is_def(const ModuleGraph& graph, GNode g) {
    const NodeKind k = node_lookup::node_kind(graph, g);
    return k == K::FunctionDef || k == K::AsyncFunctionDef;
}

std::string_view atom_at(const ModuleGraph& graph, ModId m, Atom a) {
    return atom_view(module_tree(graph, m), a);
}

// Serves AssignName nodes as well as Name nodes; scan_private_class_variables passes the former.
std::string_view name_of_name_node(const ModuleGraph& graph, GNode g) {
    return atom_at(graph, g.m, node_lookup::graph_node(graph, g).as<nodes::Name>().name);
}

// Serves Attribute reads and AssignAttr stores alike, as does attribute_owner, which lets the
// scans compare a store with its reads directly.
std::string_view attribute_name(const ModuleGraph& graph, GNode g) {
    return atom_at(graph, g.m, node_lookup::graph_node(graph, g).as<nodes::Attribute>().attrname);
}

GNode attribute_owner(const ModuleGraph& graph, GNode g) {
    return {g.m, node_lookup::graph_node(graph, g).as<nodes::Attribute>().value};
}

// Whether the attribute is taken from a plain name that is either the class's own name or one of
// the listed ones. With the list {cls, self} and a class Foo, `self.x` and `Foo.x` pass, while
// `other.x` and `self.y.x` do not.
bool owner_name_in(const ModuleGraph& graph, GNode attr, std::initializer_list<std::string_view> a,
                   std::string_view cname) {
    const GNode owner = attribute_owner(graph, attr);
    if (node_lookup::node_kind(graph, owner) != K::Name)
        return false;
    const std::string_view text = name_of_name_node(graph, owner);
    return text == cname || std::find(a.begin(), a.end(), text) != a.end();
}

// The nearest statement at or above the node.
std::optional<GNode> statement_at_or_above(const ModuleGraph& graph, GNode node) {
    std::optional<GNode> at = node;
    while (at && !node_is_statement(graph, *at)) {
        std::optional<GNode> up = node_lookup::node_parent(graph, *at);
        // A node that is its own parent ends the climb, which would otherwise loop for good.
        at = up && *up != *at ? up : std::nullopt;
    }
    return at;
}

// The class's nodes, and its Name and Attribute uses, collected once per class end.
struct ClassNodes {
    std::vector<GNode> all;
    std::vector<GNode> uses;
};

// One walk serves all three private-member scans. Stores are AssignName and AssignAttr nodes and
// so stay out of `uses`; assigning a member therefore does not count as using it.
ClassNodes collect_class_nodes(const ModuleGraph& graph, GNode cls) {
    ClassNodes out;
    out.all = node_descendants(graph, cls);
    for (GNode g : out.all) {
        const NodeKind k = node_lookup::node_kind(graph, g);
        if (k == K::Name || k == K::Attribute)
            out.uses.push_back(g);
    }
    return out;
}

void report_unused(CheckerCtx& ctx, GNode node, std::string_view cname, std::string_view member) {
    report(ctx, msg::unused_private_member, node, Where::Reported, {cname, member});
}

// Looks for a read of the function's name, first among the names in the enclosing function `ps`
// when there is one, then among the class's collected uses. The match is by name, with the owner
// of an attribute deciding whether it refers to this class.
bool function_used(CheckerCtx& ctx, const ClassNodes& nodes, GNode fn, GNode ps,
                   std::string_view cname) {
    ModuleGraph& graph = ctx.graph;
    const std::string name = node_name_or_empty(graph, fn);
    if (is_def(graph, ps)) {
        for (GNode d : node_descendants(graph, ps))
            if (node_lookup::node_kind(graph, d) == K::Name && name_of_name_node(graph, d) == name)
                return true;
    }
    for (GNode use : nodes.uses) {
        if (node_lookup::node_kind(graph, use) == K::Name) {
            if (name_of_name_node(graph, use) == name)
                return true;
            continue;
        }
        // An attribute read in the function's own scope is a self-reference, so a method that is
        // reached only through its own recursion still counts as unused.
        if (attribute_name(graph, use) != name || node_scope(graph, use) == fn)
            continue;
        const GNode owner = attribute_owner(graph, use);
        // A call as owner is inferred, and it counts when it evaluates to a class of the same
        // name, as in `type(self).__m()`. An instance is a different kind of value and does not
        // match.
        if (node_lookup::node_kind(graph, owner) == K::Call) {
            std::optional<Value> v = infer_single_value_cached(graph, ctx.cache, owner);
            if (v && v->kind() == ValueKind::NodeRef && is_classdef(graph, v->node()) &&
                node_name_or_empty(graph, v->node()) == cname)
                return true;
        } else if (owner_name_in(graph, use, {"cls", "self"}, cname)) {
            return true;
        }
    }
    return false;
}

// Builds the label shown in the message: the enclosing functions from the outside in, then the
// name and its parameters. For `__inner(x)` defined in method `run` it gives `run.__inner(x)`, and
// for a method `__m(self)` directly in the class it gives `__m(self)`.
std::string function_member_text(const ModuleGraph& graph, GNode fn, GNode ps, GNode cls) {
    std::vector<std::string> outer;
    GNode at = ps;
    // Scopes are gathered from the innermost outwards and joined in reverse below. The counter and
    // the self-parent test both bound the climb in case the class is not met on the way up.
    for (std::size_t guard = 0; at != cls && guard < 100000; ++guard) {
        outer.push_back(node_name_or_empty(graph, at));
        std::optional<GNode> up = node_lookup::node_parent(graph, at);
        if (!up || *up == at)
            break;
        at = node_scope(graph, *up);
    }
    std::string text;
    for (auto it = outer.rbegin(); it != outer.rend(); ++it) {
        if (it != outer.rbegin())
            text += ".";
        text += *it;
    }
    // Callers pass nodes accepted by is_def, so an async def is read through the same FunctionDef
    // payload.
    const auto& def = node_lookup::graph_node(graph, fn).as<nodes::FunctionDef>();
    text += "." + node_name_or_empty(graph, fn) + "(" +
            graph_node_as_string(graph, {fn.m, def.args}) + ")";
    // With no enclosing function the text starts with the joining dot, as in `.__m(self)`, and
    // unnamed scopes can add more; the leading dots are stripped here.
    const std::size_t start = text.find_first_not_of('.');
    return start == std::string::npos ? std::string() : text.substr(start);
}

void scan_private_functions(CheckerCtx& ctx, const ClassNodes& nodes, GNode cls,
                            std::string_view cname) {
    const ModuleGraph& graph = ctx.graph;
    for (GNode fn : nodes.all) {
        if (!is_def(graph, fn) || !is_private_member_name(node_name_or_empty(graph, fn)))
            continue;
        // The scope is taken from the def's parent, since function_used and the label both need
        // the scope around the function and not the function's own.
        const GNode ps = node_scope(graph, node_lookup::node_parent(graph, fn).value_or(fn));
        if (!function_used(ctx, nodes, fn, ps, cname))
            report_unused(ctx, fn, cname, function_member_text(graph, fn, ps, cls));
    }
}

// Candidates are all the AssignName nodes collected below the class, so names assigned inside its
// methods are examined along with those in the class body.
void scan_private_class_variables(CheckerCtx& ctx, const ClassNodes& nodes,
                                  std::string_view cname) {
    const ModuleGraph& graph = ctx.graph;
    // An attribute whose owner is no plain name uses every private class variable.
    const bool any_complex_owner = std::any_of(nodes.uses.begin(), nodes.uses.end(), [&](GNode u) {
        return node_lookup::node_kind(graph, u) == K::Attribute &&
               node_lookup::node_kind(graph, attribute_owner(graph, u)) != K::Name;
    });
    for (GNode an : nodes.all) {
        if (node_lookup::node_kind(graph, an) != K::AssignName)
            continue;
        const std::optional<GNode> parent = node_lookup::node_parent(graph, an);
        // A name directly under an Arguments node is a parameter and not a variable, and a node
        // without a name id has nothing to match against.
        if ((parent && node_lookup::node_kind(graph, *parent) == K::Arguments) ||
            !node_name_id(graph, an))
            continue;
        const std::string_view v = name_of_name_node(graph, an);
        if (!is_private_member_name(v) || any_complex_owner)
            continue;
        // A plain read of the name anywhere in the class counts, as does an attribute read through
        // `cls`, `self` or the class's name.
        const bool used = std::any_of(nodes.uses.begin(), nodes.uses.end(), [&](GNode u) {
            if (node_lookup::node_kind(graph, u) == K::Name)
                return name_of_name_node(graph, u) == v;
            return attribute_name(graph, u) == v && owner_name_in(graph, u, {"cls", "self"}, cname);
        });
        if (!used)
            report_unused(ctx, an, cname, v);
    }
}

// The names that stand for the instance where the assignment is made. In `__new__` the instance
// usually has a local name, so with `obj.__x = 1` followed by `return obj` the result is {self,
// obj}; elsewhere it is {self}.
std::vector<std::string> acceptable_owners(const ModuleGraph& graph, GNode aa) {
    std::vector<std::string> owners{"self"};
    const GNode scope = node_scope(graph, aa);
    if (!is_def(graph, scope) || node_name_view(graph, scope) != "__new__")
        return owners;
    for (GNode d : node_descendants(graph, scope)) {
        if (node_lookup::node_kind(graph, d) != K::Return)
            continue;
        const std::optional<NodeId> value =
            node_lookup::graph_node(graph, d).as<nodes::OptValue>().value;
        // A bare `return` has no value, and a returned expression that is not a plain name gives
        // no owner to add.
        if (value && node_lookup::node_kind(graph, {d.m, *value}) == K::Name)
            owners.emplace_back(name_of_name_node(graph, {d.m, *value}));
    }
    return owners;
}

// Pairs each private attribute store with reads of the same attribute. The name the store goes
// through decides which readers count, so both sides need a plain name as owner.
void scan_private_instance_attributes(CheckerCtx& ctx, const ClassNodes& nodes,
                                      std::string_view cname) {
    const ModuleGraph& graph = ctx.graph;
    for (GNode aa : nodes.all) {
        if (node_lookup::node_kind(graph, aa) != K::AssignAttr)
            continue;
        const std::string_view a = attribute_name(graph, aa);
        const GNode owner_node = attribute_owner(graph, aa);
        if (!is_private_member_name(a) || node_lookup::node_kind(graph, owner_node) != K::Name)
            continue;
        const std::string_view owner = name_of_name_node(graph, owner_node);
        const std::vector<std::string> owners = acceptable_owners(graph, aa);
        const bool owner_is_class = owner == "cls" || owner == cname;
        const bool owner_acceptable =
            std::find(owners.begin(), owners.end(), owner) != owners.end();
        bool used = false;
        for (GNode u : nodes.uses) {
            if (node_lookup::node_kind(graph, u) != K::Attribute || attribute_name(graph, u) != a)
                continue;
            const GNode reader_node = attribute_owner(graph, u);
            if (node_lookup::node_kind(graph, reader_node) != K::Name)
                continue;
            const std::string_view reader = name_of_name_node(graph, reader_node);
            // A store on the class is visible through the class and its instances, so `cls`,
            // `self` and the class name all count as readers. A store on the instance is matched
            // with reads through `self` alone: after `obj.__x = 1` in a `__new__` that returns
            // `obj`, a later `self.__x` marks it used.
            if ((owner_is_class && (reader == "cls" || reader == "self" || reader == cname)) ||
                (owner_acceptable && reader == "self")) {
                used = true;
                break;
            }
        }
        if (!used)
            report_unused(ctx, aa, cname, a);
    }
}

// ---- Attributes defined outside the defining methods -------------------------------

constexpr std::array<std::string_view, 5> kDefiningMethods = {"__init__", "__new__", "setUp",
                                                              "asyncSetUp", "__post_init__"};

// A frame without a name gives false, and the name has to match a listed one exactly.
bool is_defining_method(const ModuleGraph& graph, GNode frame) {
    const std::optional<std::string> name = node_name_string(graph, frame);
    return name && std::find(kDefiningMethods.begin(), kDefiningMethods.end(), *name) !=
                       kDefiningMethods.end();
}

// Whether a defining method of the class calls the frame as a bound method;
// memoised per frame within one class end.
class DefiningCalls {
  public:
    DefiningCalls(ModuleGraph& graph, GNode cls) : graph_(graph), cls_(cls) {}

    // Several attributes are often assigned in the same frame, and each miss costs an inference of
    // the calls in the defining methods, so the answer is kept for the life of this object.
    bool called_in_defining_method(GNode frame) {
        auto it = memo_.find(frame);
        if (it != memo_.end())
            return it->second;
        const bool answer = compute(frame);
        memo_.emplace(frame, answer);
        return answer;
    }

  private:
    // Finds each defining method through the class, infers the callee of every call inside it, and
    // compares the bound method's name with the frame's. If `__init__` runs `self._setup()`, the
    // frame `_setup` gives true.
    bool compute(GNode frame) {
        // A class body or a module cannot be called as a bound method, so the inference is
        // skipped.
        if (!is_def(graph_, frame))
            return false;
        const std::string name = node_name_or_empty(graph_, frame);
        for (std::string_view method : kDefiningMethods) {
            AttributeLookup found =
                class_getattr(graph_, cls_, intern_name(graph_, method), ContextRef(), true);
            if (!found.found())
                continue;
            for (const Definition& def : found.definitions) {
                const GNode* node = def.as_node();
                // A definition given as a value has no body to search.
                if (!node)
                    continue;
                for (GNode d : node_descendants(graph_, *node)) {
                    if (node_lookup::node_kind(graph_, d) != K::Call)
                        continue;
                    const GNode callee{d.m,
                                       node_lookup::graph_node(graph_, d).as<nodes::Call>().func};
                    FirstValue first = first_value_fresh_context(graph_, callee);
                    // Both forms of bound method are accepted, and the comparison is by name, not
                    // by node.
                    if (first.value &&
                        (first.value->kind() == ValueKind::BoundMethod ||
                         first.value->kind() == ValueKind::BoundMethodDeferred) &&
                        node_name_or_empty(graph_, first.value->node()) == name)
                        return true;
                }
            }
        }
        return false;
    }

    ModuleGraph& graph_;
    GNode cls_;
    std::unordered_map<GNode, bool, FxHash> memo_;
};

// Picks the stores that count as defining an attribute. Those made from another module are left
// out, as are `del self.x` and `self.x += 1`, which need the attribute to exist already.
bool retained_assignment(const ModuleGraph& graph, GNode node, ModId module) {
    if (node.m != module)
        return false;
    const std::optional<GNode> st = statement_at_or_above(graph, node);
    // With no statement around the node there is nothing to disqualify it, so it is kept.
    if (!st)
        return true;
    const NodeKind k = node_lookup::node_kind(graph, *st);
    return k != K::Delete && k != K::AugAssign;
}

} // namespace

// The class is walked once and the three scans share the result. They run one after the other, so
// messages come out grouped as functions, variables and attributes and not in source order.
void check_unused_private_members(CheckerCtx& ctx, GNode cls) {
    const ClassNodes nodes = collect_class_nodes(ctx.graph, cls);
    const std::string cname = node_name_or_empty(ctx.graph, cls);
    scan_private_functions(ctx, nodes, cls, cname);
    scan_private_class_variables(ctx, nodes, cname);
    scan_private_instance_attributes(ctx, nodes, cname);
}

// Narrows each accessed name step by step: it must not be provided by the class or an ancestor,
// its assignments must lie in a single scope, and the access must stand on an earlier line of the
// same frame as the first assignment.
void check_access_before_definition(CheckerCtx& ctx, GNode cls,
                                    const tsl::ordered_map<SymId, std::vector<GNode>>& accesses) {
    ModuleGraph& graph = ctx.graph;
    const std::vector<GNode> ancestors = method_resolution_ancestors(graph, cls);
    static const std::vector<std::string> kGuards = {"AttributeError", "Exception",
                                                     "BaseException"};
    for (const auto& [attr, nodes] : accesses) {
        const std::string_view name = name_view(graph, attr);
        // A class-level member of that name can be read before the instance has its own, so the
        // order does not matter.
        if (!class_member_lookup(graph, cls, name).empty())
            continue;
        // An ancestor that sets the attribute on instances may have done so before this method
        // runs.
        if (std::any_of(ancestors.begin(), ancestors.end(), [&](GNode a) {
                return class_instance_attributes(graph, a).contains(attr);
            }))
            continue;
        auto found = instance_attribute_definitions(graph, cls, std::nullopt, attr, ContextRef());
        // The result holds either the list of definitions or another outcome; without a list there
        // is nothing to compare with.
        const auto* all = std::get_if<std::vector<GNode>>(&found);
        if (!all)
            continue;
        std::vector<GNode> defs;
        for (GNode d : *all)
            if (std::find(nodes.begin(), nodes.end(), d) == nodes.end())
                defs.push_back(d);
        if (defs.empty())
            continue;
        // Counts the first definition plus those in other scopes. Two assignments in `run` give 1
        // and the check goes on; one in `run` and one in `reset` give 2, and as the order in which
        // methods run is unknown, the name is dropped.
        const GNode s = node_scope(graph, defs.front());
        std::size_t retained = 0;
        for (GNode d : defs)
            if (d == defs.front() || node_scope(graph, d) != s)
                ++retained;
        if (retained > 1)
            continue;
        const GNode d = defs.front();
        const GNode f = node_frame(graph, d);
        const std::uint32_t lno = node_lookup::node_lineno(graph, d);
        for (GNode a : nodes) {
            if (node_frame(graph, a) != f || !(node_lookup::node_lineno(graph, a) < lno))
                continue;
            const std::optional<GNode> st = statement_at_or_above(graph, a);
            // Reading an attribute in a `try` and assigning it in the handler for AttributeError
            // is a deliberate way to set it on first use, so that pair is left alone.
            if (!st || in_try_body_and_handler(graph, *st, d, kGuards))
                continue;
            report(ctx, msg::access_member_before_definition, a, Where::Stored,
                   {name, std::to_string(lno)});
        }
    }
}

void check_attributes_defined_outside_init(CheckerCtx& ctx, GNode cls) {
    ModuleGraph& graph = ctx.graph;
    const AttributeNames attributes = class_instance_attributes(graph, cls);
    DefiningCalls calls(graph, cls);
    // Filled on first need, since a class whose attributes are all set in defining methods gets by
    // without the ancestor walk.
    std::optional<std::vector<GNode>> ancestors;
    for (const auto& [attr, all_nodes] : attributes) {
        const std::string_view name = name_view(graph, attr);
        if (name == "__dict__")
            continue;
        std::vector<GNode> kept;
        for (GNode n : all_nodes)
            if (retained_assignment(graph, n, cls.m))
                kept.push_back(n);
        // Nothing but deletions, augmented assignments or stores from other modules leaves no
        // assignment to report.
        if (kept.empty())
            continue;
        // One assignment in a defining method or a property setter clears the attribute as a
        // whole, however many others there are.
        if (std::any_of(kept.begin(), kept.end(), [&](GNode n) {
                const GNode frame = node_frame(graph, n);
                return is_defining_method(graph, frame) ||
                       has_decorator_named(graph, frame, {"setter"});
            }))
            continue;
        if (!ancestors)
            ancestors = collect_ancestors(graph, cls, true, new_inference_context(graph));
        bool defined_above = false;
        for (GNode a : *ancestors) {
            // Kept in a local because `it` points into it and is used until the end of this pass.
            const AttributeNames theirs = class_instance_attributes(graph, a);
            auto it = theirs.find(attr);
            if (it == theirs.end())
                continue;
            if (std::any_of(it->second.begin(), it->second.end(), [&](GNode n) {
                    return is_defining_method(graph, node_frame(graph, n));
                })) {
                defined_above = true;
                break;
            }
        }
        // A definition in an ancestor's defining method, or a class-level member of the same name,
        // means the attribute exists before these assignments run.
        if (defined_above || !class_member_lookup(graph, cls, name).empty())
            continue;
        // From here each assignment is judged by its own frame. If `__init__` calls
        // `self._setup()`, an assignment in `_setup` is passed over while one in `reset` is still
        // reported.
        for (GNode n : kept) {
            if (calls.called_in_defining_method(node_frame(graph, n)))
                continue;
            report(ctx, msg::attribute_defined_outside_init, n, Where::Own, {name});
        }
    }
}

} // namespace vexorin
