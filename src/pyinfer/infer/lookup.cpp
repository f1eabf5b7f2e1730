/*
 * Resolves a name used at a node to the scope that supplies it and to the definitions there that
 * can reach the use. lookup_scope_rule chooses by scope kind whether the search starts in the
 * scope itself or in the frame around its header; locals_or_outer then filters the scope's
 * recorded definitions and, when none survive, climbs to the next non-class scope and at last to
 * the builtins. One ScopeTrail is passed along the whole climb, so it ends even when parents form
 * a loop. The filtering is a single ordered walk by DefinitionFilter, started from a late entry
 * when the definition index shows that earlier ones cannot matter. cached_name_lookup stores
 * finished results under module, node and name.
 */
#include "pyinfer/infer/lookup.h"

#include <algorithm>
#include <string>
#include <string_view>

#include "platform/small_vec.h"
#include "pyinfer/base/intern.h"
#include "pyinfer/base/state/graph.h"
#include "pyinfer/base/state/node_lookup.h"
#include "pyinfer/base/synthetic.h"
#include "pyinfer/base/treeutil.h"
#include "pyinfer/getattr/getattr.h"
#include "pyinfer/infer/definition_index.h"

namespace vexorin {
namespace {

using K = NodeKind;

// The scopes one lookup climbed through, so that parent overrides looping back to
// a scope already searched end the climb as at a root.
struct ScopeTrail {
    SmallVec<GNode, 8> met;
    // False means the scope was met before. Callers that climb take that as the end of the chain;
    // callers that merely record their starting scope ignore the result.
    bool enter(GNode scope) {
        if (std::find(met.begin(), met.end(), scope) != met.end())
            return false;
        met.push_back(scope);
        return true;
    }
};

LookupResult lookup_scope_rule(ModuleGraph& graph, GNode scope, GNode node, SymId name,
                               ScopeTrail& trail);
LookupResult locals_or_outer(ModuleGraph& graph, GNode scope, GNode node, SymId name,
                             std::int32_t offset, ScopeTrail& trail);

// Keeps the order of the nodes. With no nodes the result still names the scope, which callers can
// read.
LookupResult node_result(GNode scope, std::span<const GNode> nodes) {
    LookupResult out{scope, {}};
    for (GNode d : nodes)
        out.definitions.push_back(Definition::node(d));
    return out;
}

bool is_module_special_name(std::string_view text) {
    return text == "__name__" || text == "__doc__" || text == "__file__" || text == "__path__" ||
           text == "__package__";
}

// Tells whether the scope records the name at all, not whether a definition reaches some use. The
// local handle on the module keeps it alive while its scope table is being read.
bool scope_has_entry(const ModuleGraph& graph, GNode scope, SymId name) {
    Rc<GraphModule> mod = module_by_id(graph, scope.m);
    auto scopes = mod->scope_locals.read();
    auto s = scopes->find(scope.n);
    return s && s->contains(name);
}

bool contains_id(std::span<const NodeId> list, NodeId n) {
    return std::find(list.begin(), list.end(), n) != list.end();
}

// Whether `node` is one of the parameter defaults of `args` (the node itself).
bool is_default_of(const ModuleGraph& graph, GNode args, GNode node) {
    // Node ids have meaning within one module, so the module must match before ids are compared.
    // The kind check must also come before the node is read as Arguments.
    if (args.m != node.m || node_lookup::node_kind(graph, args) != K::Arguments)
        return false;
    const auto& a = node_lookup::graph_node(graph, args).as<nodes::Arguments>();
    if (contains_id(a.defaults, node.n))
        return true;
    // A keyword-only parameter without a default leaves an empty slot in this list, so each slot
    // is tested before it is read.
    return std::any_of(a.kw_defaults.begin(), a.kw_defaults.end(),
                       [&](OptNodeId d) { return d && *d == node.n; });
}

// The `Arguments` node of a function or lambda.
GNode arguments_of(const ModuleGraph& graph, GNode owner) {
    // The owner must be a lambda or a function: any kind but Lambda is read as FunctionDef, which
    // serves async functions too.
    const Node& node = node_lookup::graph_node(graph, owner);
    if (node.kind == K::Lambda)
        return {owner.m, node.as<nodes::Lambda>().args};
    return {owner.m, node.as<nodes::FunctionDef>().args};
}

// Searches the frame around `scope` from its header (defaults, bases): the frame's
// own definitions, one line above the header's statement.
std::optional<LookupResult> lookup_from_header(ModuleGraph& graph, GNode scope, GNode node,
                                               SymId name, ScopeTrail& trail) {
    auto parent = node_lookup::node_parent(graph, scope);
    // Without a parent there is no frame to move out to; the callers then search the scope itself.
    if (!parent)
        return std::nullopt;
    GNode frame = node_frame(graph, *parent);
    if (!trail.enter(frame))
        return builtins_lookup(graph, name);
    return locals_or_outer(graph, frame, node, name, -1, trail);
}

// Handles the uses that a function does not resolve through its own locals. An empty result tells
// lookup_scope_rule to go on with the ordinary search of the function's scope.
std::optional<LookupResult> function_rule(ModuleGraph& graph, GNode scope, GNode node, SymId name,
                                          ScopeTrail& trail) {
    if (node_lookup::node_kind(graph, scope) != K::Lambda &&
        name_view(graph, name) == "__class__") {
        if (auto p = node_lookup::node_parent(graph, scope)) {
            GNode frame = node_frame(graph, *p);
            // The class must be the frame directly around the function. For a function nested in a
            // method this fails, but the climb then reaches the method and applies the same rule
            // there. The result names the function as the scope while its definition is the class
            // node.
            if (node_lookup::node_kind(graph, frame) == K::ClassDef)
                return node_result(scope, std::span<const GNode>(&frame, 1));
        }
    }
    // A default is evaluated when the function is defined, so its names belong to the frame around
    // the function and not to the parameters or locals.
    if (is_default_of(graph, arguments_of(graph, scope), node))
        return lookup_from_header(graph, scope, node, name, trail);
    return std::nullopt;
}

// Whether the class is searched from the frame around it: decorators naming a
// builtin, and the base list (the bases of a generic class see its type params).
bool class_lookup_moves_out(ModuleGraph& graph, GNode cls, GNode node, SymId name) {
    if (auto p = node_lookup::node_parent(graph, node);
        p && node_lookup::node_kind(graph, *p) == K::Decorators)
        if (scope_has_entry(graph, GNode{graph.builtins_mod, 0}, name))
            return true;
    // The base ids belong to the class's own module, so a use from another module cannot be one of
    // them.
    if (node.m != cls.m)
        return false;
    const auto& c = node_lookup::graph_node(graph, cls).as<nodes::ClassDef>();
    if (contains_id(c.bases, node.n))
        return true;
    // In a class with type parameters, a name nested inside a base expression is looked up in the
    // class scope, where those parameters are visible. A base that is itself the name has already
    // moved out above.
    if (!c.type_params.empty())
        return false;
    // Covers names deeper in a base expression: in `class A(Base[x])` the base list holds the
    // subscript, and `x` is found to lie within it.
    return std::any_of(c.bases.begin(), c.bases.end(), [&](NodeId b) {
        return node_within(graph, GNode{cls.m, b}, node);
    });
}

// A special name that the module does not define itself is answered by module_getattr. That answer
// is final even when it is empty: neither the climb nor the builtins are tried after it.
LookupResult module_rule(ModuleGraph& graph, GNode scope, GNode node, SymId name,
                         ScopeTrail& trail) {
    if (is_module_special_name(name_text(graph, name)) && !scope_has_entry(graph, scope, name)) {
        AttributeLookup found = module_getattr(graph, scope.m, name, false);
        LookupResult out{scope, {}};
        if (found.found())
            for (Definition& d : found.definitions)
                out.definitions.push_back(std::move(d));
        return out;
    }
    return locals_or_outer(graph, scope, node, name, 0, trail);
}

LookupResult lookup_scope_rule(ModuleGraph& graph, GNode scope, GNode node, SymId name,
                               ScopeTrail& trail) {
    switch (node_lookup::node_kind(graph, scope)) {
    case K::Module:
        return module_rule(graph, scope, node, name, trail);
    case K::FunctionDef:
    case K::AsyncFunctionDef:
    case K::Lambda:
        if (auto r = function_rule(graph, scope, node, name, trail))
            return std::move(*r);
        break;
    case K::ClassDef:
        if (class_lookup_moves_out(graph, scope, node, name))
            if (auto r = lookup_from_header(graph, scope, node, name, trail))
                return std::move(*r);
        break;
    default:
        break;
    }
    return locals_or_outer(graph, scope, node, name, 0, trail);
}

// The first scope above `scope` that is not a class body; none at a root.
std::optional<GNode> outer_non_class_scope(const ModuleGraph& graph, GNode scope,
                                           ScopeTrail& trail) {
    auto p = node_lookup::node_parent(graph, scope);
    if (!p)
        return std::nullopt;
    // The scope returned is not yet on the trail; locals_or_outer enters it and treats a repeat as
    // a root. The class bodies passed on the way are entered here, so that a loop made of classes
    // ends too.
    GNode up = node_scope(graph, *p);
    while (node_lookup::node_kind(graph, up) == K::ClassDef) {
        if (!trail.enter(up))
            return std::nullopt;
        auto above = node_lookup::node_parent(graph, up);
        if (!above)
            return std::nullopt;
        up = node_scope(graph, *above);
    }
    return up;
}

ReachingDefinitions reaching_definitions(const ModuleGraph& graph, GNode node, GNode scope,
                                         std::span<const CandidateEntry> entries,
                                         std::int32_t offset);

LookupResult locals_or_outer(ModuleGraph& graph, GNode scope, GNode node, SymId name,
                             std::int32_t offset, ScopeTrail& trail) {
    // The result is ignored because the scope may already be on the trail, entered by
    // lookup_in_scope or on the climb that led here.
    trail.enter(scope);
    ReachingDefinitions kept;
    if (DefinitionIndexRef index = definition_index(graph, scope, name)) {
        kept = filter_indexed_definitions(graph, node, *index, scope, offset);
    } else {
        // Read in place: the filter only reads the trees.
        read_scope_definitions(graph, scope, name, [&](std::span<const GNode> candidates) {
            if (!candidates.empty())
                kept = filter_definitions(graph, node, candidates, scope, offset);
        });
    }
    if (!kept.empty())
        return node_result(scope, kept);
    auto outer = outer_non_class_scope(graph, scope, trail);
    if (!outer || !trail.enter(*outer))
        return builtins_lookup(graph, name);
    // The outer scope gets the rule of its own kind, with the same use node and a line offset of
    // 0.
    return lookup_scope_rule(graph, *outer, node, name, trail);
}

using Entry = CandidateEntry;

std::optional<GNode> statement_of(const ModuleGraph& graph, GNode g) {
    return enclosing_statement(graph, g);
}

// A root stands for its own block, so each entry has a block to compare by.
GNode parent_or_self(const ModuleGraph& graph, GNode g) {
    return node_lookup::node_parent(graph, g).value_or(g);
}

bool has_decorators_ancestor(const ModuleGraph& graph, GNode g) {
    node_lookup::LocalClimb up(graph, g);
    for (GNode at = g; up.step_up(at);)
        if (up.node(at).kind == K::Decorators)
            return true;
    return false;
}

// The handlers' names reach only the uses inside their handler.
std::vector<Entry> handlers_around(const ModuleGraph& graph, GNode node,
                                   std::span<const Entry> entries) {
    std::vector<Entry> out;
    for (const Entry& e : entries)
        if (node_within(graph, e.s, node))
            out.push_back(e);
    return out;
}

// For these kinds, step() lets a definition made by the use's own statement replace the earlier
// ones. For other kinds, such as a plain assignment, the same situation ends the walk without
// adding it.
bool opens_definition(NodeKind k) {
    return k == K::FunctionDef || k == K::AsyncFunctionDef || k == K::ClassDef || k == K::Import ||
           k == K::ImportFrom || k == K::Lambda;
}

// These bindings may never take place, as when a loop runs over nothing, so in the same block they
// do not push out an earlier definition as an assignment does. A use inside the binding construct
// is the exception, handled in step().
bool binds_optionally(NodeKind k) {
    return k == K::For || k == K::AsyncFor || k == K::NamedExpr || k == K::Comprehension;
}

bool is_base_of(const ModuleGraph& graph, GNode cls, GNode node) {
    return cls.m == node.m && node_lookup::node_kind(graph, cls) == K::ClassDef &&
           contains_id(node_lookup::graph_node(graph, cls).as<nodes::ClassDef>().bases, node.n);
}

// The lookup frame of the filter: the frame of the use, moved out of a header.
GNode filter_frame(const ModuleGraph& graph, GNode node, std::int32_t offset) {
    GNode q = node_frame(graph, node);
    if (offset == -1) {
        if (auto p = node_lookup::node_parent(graph, q))
            return node_frame(graph, *p);
        return q;
    }
    // When the use's statement is also its frame, the use stands in the header of a definition.
    // The frame around that definition is then the one whose lines matter.
    if (node_lookup::node_parent(graph, node) && statement_of(graph, node) == q)
        if (auto p = node_lookup::node_parent(graph, q))
            return node_frame(graph, *p);
    return q;
}

// How the first entry of a walk set the two lists: not at all, both replaced with
// what that entry alone gives, or both emptied after a step that may have skipped
// the entry, depending on what they held.
enum class FirstReset : std::uint8_t { None, Replaced, Cleared };

// The walk over the entries: DEFS (the answer) and PARENTS (the block of each
// definition), which an empty node can put out of step.
class DefinitionFilter {
  public:
    DefinitionFilter(const ModuleGraph& graph, GNode node, std::optional<GNode> my_statement)
        : g_(graph), node_(node), t_(my_statement) {}

    // Good for one walk per filter object, since the answer is moved out at the end. first_reset()
    // has its meaning after this returns.
    ReachingDefinitions run(std::span<const Entry> entries, std::uint32_t line_limit) {
        const bool decorated = t_ && has_decorators_ancestor(g_, node_);
        for (const Entry& e : entries) {
            at_first_ = &e == entries.data();
            if (line_limit > 0 && node_lookup::node_lineno(g_, e.s) > line_limit)
                break;
            // While a decorator is evaluated, the decorated name is not yet rebound: in
            // `@x.setter` above `def x`, the `x` in the decorator is the earlier one. The entry is
            // skipped and the walk goes on.
            if (t_ && e.s == *t_ && decorated)
                continue;
            // A class is not bound yet while its bases are evaluated, so in `class A(A)` the base
            // means an earlier A. This entry and all after it are left out.
            if (e.r.m == node_.m && is_base_of(g_, e.r, node_))
                break;
            // This adds a definition without a block, so from here on the positions in defs_ and
            // parents_ need not match.
            if (node_lookup::node_kind(g_, e.r) == K::EmptyNode) {
                defs_.push_back(e.d);
                continue;
            }
            if (!step(e))
                break;
        }
        return std::move(defs_);
    }

    FirstReset first_reset() const { return first_reset_; }

  private:
    // One entry past the early checks; false ends the walk.
    bool step(const Entry& e) {
        const GNode a = binding_statement(g_, e.d);
        const NodeKind ak = node_lookup::node_kind(g_, a);
        const bool same_statement = statement_of(g_, a) == t_;
        if (opens_definition(ak) || ak == K::Comprehension) {
            if (same_statement) {
                defs_ = {e.d};
                noted(FirstReset::Replaced);
                return false;
            }
        } else {
            // In `x = x + 1` the right side reads the value from before the statement, so the walk
            // ends with what it has gathered and leaves this binding out.
            if (t_ && a == *t_)
                return false;
            // The binding sits inside the use's statement without being that statement, as a
            // walrus in the condition that also reads the name. It alone is the answer.
            if (same_statement) {
                defs_ = {e.d};
                noted(FirstReset::Replaced);
                return false;
            }
        }
        bool optional = binds_optionally(ak);
        const GNode block = parent_or_self(g_, e.s);
        // In the body of `for x in xs`, the loop has bound `x` by the time it is read, so earlier
        // definitions are dropped. The walk goes on, as a later entry may still change the answer.
        if (optional && node_within(g_, a, node_)) {
            only(e.d, block);
            return true;
        }
        if (ak == K::NamedExpr) {
            // Under an If that is itself inside another If, the binding joins the earlier
            // definitions; otherwise it replaces them all. In both cases the steps below still run
            // for this entry.
            auto i = enclosing_if(g_, a);
            if (i && enclosing_if(g_, *i)) {
                optional = false;
                defs_.push_back(e.d);
                parents_.push_back(block);
            } else {
                only(e.d, block);
            }
        }
        auto at = std::find(parents_.begin(), parents_.end(), block);
        if (at != parents_.end()) {
            // defs_ is never shorter than parents_ at this point: both grow and shrink together,
            // and an empty node lengthens defs_ alone. The index is therefore within range, though
            // after an empty node it may point at another definition.
            const auto i = static_cast<std::size_t>(at - parents_.begin());
            // When the earlier binding statement encloses this one, the earlier definition stays
            // and this entry is not added.
            if (node_within(g_, binding_statement(g_, defs_[i]), a))
                return true;
            // A later binding in the same block replaces the earlier one. The branches of an If
            // share that If as their parent, so definitions in exclusive branches match here too,
            // and both must stay.
            if (!optional && !in_exclusive_branches(g_, defs_[i], e.d)) {
                defs_.erase(defs_.begin() + static_cast<std::ptrdiff_t>(i));
                parents_.erase(parents_.begin() + i);
            }
        }
        // If the use is in one branch and the entry in the opposite one, control cannot pass from
        // one to the other, so the entry is not added.
        if (in_exclusive_branches(g_, node_, e.r))
            return true;
        const NodeKind rk = node_lookup::node_kind(g_, e.r);
        if (rk == K::AssignName || rk == K::NamedExpr) {
            if (node_lookup::node_kind(g_, e.s) == K::ExceptHandler) {
                if (!node_within(g_, e.s, node_))
                    return true; // the handler's name is local to it
                // Inside the handler its name is certainly bound, so nothing earlier can reach the
                // use.
                clear();
            } else if (!optional && t_ && same_parent(e.s, *t_)) {
                clear();
            }
        } else if (rk == K::DelName) {
            // After a `del` the earlier bindings are gone, and the deletion is no definition
            // itself, so the lists are left empty for later entries to fill.
            clear();
            return true;
        }
        defs_.push_back(e.d);
        const bool parameter = rk == K::Arguments || [&] {
            auto p = node_lookup::node_parent(g_, e.r);
            return p && node_lookup::node_kind(g_, *p) == K::Arguments;
        }();
        // A parameter is filed under e.s itself and not its parent. A later binding whose parent
        // is that node then finds the parameter in the search above and can replace it.
        parents_.push_back(parameter ? e.s : block);
        return true;
    }

    bool same_parent(GNode a, GNode b) const {
        return node_lookup::node_parent(g_, a) == node_lookup::node_parent(g_, b);
    }
    void clear() {
        defs_.clear();
        parents_.clear();
        // Noted even if the lists were already empty. walk_from() starts from empty lists and must
        // know that the step would have emptied fuller ones.
        noted(FirstReset::Cleared);
    }
    // Both lists replaced with one definition and its block.
    void only(GNode def, GNode block) {
        defs_ = {def};
        parents_.clear();
        parents_.push_back(block);
        noted(FirstReset::Replaced);
    }
    // The first way the first entry reset the lists is the one that counts.
    void noted(FirstReset how) {
        if (at_first_ && first_reset_ == FirstReset::None)
            first_reset_ = how;
    }

    const ModuleGraph& g_;
    GNode node_;
    std::optional<GNode> t_;
    // Few definitions reach a use, so they and their blocks nearly always stand inline.
    ReachingDefinitions defs_;
    SmallVec<GNode, 4> parents_;
    bool at_first_ = false;
    FirstReset first_reset_ = FirstReset::None;
};

// The statement of the use, and the line the walk may not pass (0: none).
struct UseBounds {
    std::optional<GNode> statement;
    std::uint32_t line_limit = 0;
};

UseBounds use_bounds(const ModuleGraph& graph, GNode node, GNode scope, std::int32_t offset) {
    const GNode frame = filter_frame(graph, node, offset);
    UseBounds out;
    out.statement =
        node_lookup::node_parent(graph, node) ? statement_of(graph, node) : std::nullopt;
    if (out.statement && frame == scope)
        out.line_limit = static_cast<std::uint32_t>(std::max<std::int64_t>(
            0, std::int64_t{node_lookup::node_lineno(graph, *out.statement)} + offset));
    return out;
}

ReachingDefinitions reaching_definitions(const ModuleGraph& graph, GNode node, GNode scope,
                                         std::span<const Entry> entries, std::int32_t offset) {
    const UseBounds bounds = use_bounds(graph, node, scope, offset);
    DefinitionFilter filter(graph, node, bounds.statement);
    // When all entries are exception handlers, those that do not enclose the use are removed
    // first. In a mixed list, step() makes the same test entry by entry.
    if (all_handler_entries(graph, entries))
        return filter.run(handlers_around(graph, node, entries), bounds.line_limit);
    return filter.run(entries, bounds.line_limit);
}

// A walk begun at `start` gives what the full walk gives when the full walk reaches
// that entry and the entry leaves both lists as they would be from empty ones.
std::optional<ReachingDefinitions> walk_from(const ModuleGraph& graph, GNode node,
                                             const DefinitionIndex& index, const UseBounds& bounds,
                                             std::size_t start) {
    DefinitionFilter filter(graph, node, bounds.statement);
    std::span<const Entry> rest(index.entries());
    ReachingDefinitions kept = filter.run(rest.subspan(start), bounds.line_limit);
    const FirstReset how = filter.first_reset();
    // After Replaced, the lists hold what the entry alone gives, whatever came before. After
    // Cleared, the full walk might have left the entry out because an earlier binding encloses it,
    // so the index must rule that out. Otherwise the result is empty, meaning undecided, and the
    // caller must try another way.
    if (how == FirstReset::Replaced ||
        (how == FirstReset::Cleared && !index.below_earlier_binding(start)))
        return kept;
    return std::nullopt;
}

// Start entries tried per use before the full walk: the latest one in the use's block
// nearly always resets; an earlier one is a second chance for a branch in between.
constexpr int kStartAttempts = 2;

} // namespace

std::vector<GNode> scope_definitions(const ModuleGraph& graph, GNode scope, SymId name) {
    std::vector<GNode> out;
    read_scope_definitions(graph, scope, name, [&](std::span<const GNode> defs) {
        out.assign(defs.begin(), defs.end());
    });
    return out;
}

void read_scope_definitions(const ModuleGraph& graph, GNode scope, SymId name,
                            FunctionRef<void(std::span<const GNode>)> read) {
    Rc<GraphModule> mod = module_by_id(graph, scope.m);
    auto scopes = mod->scope_locals.read();
    auto s = scopes->find(scope.n);
    // The reader is called exactly once, with an empty span when the scope or the name has no
    // record. builtins_lookup needs that call to set the scope of its result.
    read(s ? s->find(name).value_or(std::span<const GNode>()) : std::span<const GNode>());
}

LookupResultRef cached_name_lookup(ModuleGraph& graph, ModId m, NodeId n, SymId name) {
    // The stamp is taken before the lookup and used again at the insert, so an entry's age counts
    // from when its use began, not from when the result was ready.
    const std::uint64_t stamp = ++graph.infer.lookup_clock;
    const LookupKey key{m, n, name};
    // The cache is borrowed for the probe and again for the insert, not across the lookup between
    // them.
    if (auto hit = graph.infer.lookup_cache.write()->hit(key, stamp))
        return std::move(*hit);
    const GNode node{m, n};
    LookupResult found = lookup_in_scope(graph, node_scope(graph, node), node, name);
    // The result carries the handle of the pool that its own block is allocated from. It has to be
    // set before the result is moved into that block.
    found.block_pool = graph.infer.lookup_blocks;
    auto result = make_rc_in<LookupResult>(*graph.infer.lookup_blocks, std::move(found));
    graph.infer.lookup_cache.write()->insert(key, result, stamp);
    return result;
}

void synthetic_scope_lookup(ModuleGraph& graph, SymId name) {
    // The node is new, so its key cannot match an earlier entry. The node also serves as the scope
    // of the empty result.
    const GNode x = new_synthetic_node(graph, NodeKind::Unknown, nodes::Empty{});
    const std::uint64_t stamp = ++graph.infer.lookup_clock;
    auto result = LookupResultRef::make(LookupResult{x, {}});
    graph.infer.lookup_cache.write()->insert({x.m, x.n, name}, std::move(result), stamp);
}

LookupResult lookup_in_scope(ModuleGraph& graph, GNode scope, GNode node, SymId name) {
    ScopeTrail trail;
    // Recording the start lets a climb that comes back to it end at the builtins instead of going
    // round again.
    trail.enter(scope);
    return lookup_scope_rule(graph, scope, node, name, trail);
}

// Skips the special rules of the starting scope's kind; the scopes reached by climbing get theirs
// as usual.
LookupResult lookup_locals_or_outer(ModuleGraph& graph, GNode scope, GNode node, SymId name,
                                    std::int32_t offset) {
    ScopeTrail trail;
    return locals_or_outer(graph, scope, node, name, offset, trail);
}

ReachingDefinitions filter_definitions(const ModuleGraph& graph, GNode node,
                                       std::span<const GNode> candidates, GNode scope,
                                       std::int32_t offset) {
    return reaching_definitions(graph, node, scope, candidate_entries(graph, candidates), offset);
}

ReachingDefinitions filter_indexed_definitions(const ModuleGraph& graph, GNode node,
                                               const DefinitionIndex& index, GNode scope,
                                               std::int32_t offset) {
    const UseBounds bounds = use_bounds(graph, node, scope, offset);
    std::optional<GNode> block =
        bounds.statement ? node_lookup::node_parent(graph, *bounds.statement) : std::nullopt;
    // A list made up of handlers must first be narrowed to those around the use, which a walk from
    // a late start does not do, so it takes the full path below.
    if (block && !index.all_handlers()) {
        const std::size_t bound =
            index.walk_bound(graph, node, bounds.statement, bounds.line_limit);
        std::span<const std::uint32_t> starts = index.block_entries(*block);
        // The search relies on ascending start positions. With starts 1, 4 and 9 and a bound of 6,
        // it points at 9; the loop then tries 4, then 1, and if neither settles the answer the
        // full walk runs.
        auto end = std::lower_bound(starts.begin(), starts.end(), bound);
        for (int tries = 0; tries < kStartAttempts && end != starts.begin(); ++tries)
            if (auto kept = walk_from(graph, node, index, bounds, *--end))
                return std::move(*kept);
    }
    return reaching_definitions(graph, node, scope, index.entries(), offset);
}

LookupResult builtins_lookup(ModuleGraph& graph, SymId name) {
    const GNode root{graph.builtins_mod, 0};
    // The name is reported as undefined, with the builtins as its scope, before any record is
    // read.
    if (name_view(graph, name) == "__dict__")
        return {root, {}};
    LookupResult out;
    read_scope_definitions(graph, root, name,
                           [&](std::span<const GNode> defs) { out = node_result(root, defs); });
    return out;
}

std::optional<GNode> enclosing_if(const ModuleGraph& graph, GNode node) {
    // The climb starts at the parent, so a node that is itself an If is not returned for itself.
    ParentClimb up(graph, node);
    for (auto at = node_lookup::climb_parent(up, node); at; at = node_lookup::climb_parent(up, *at))
        if (node_lookup::node_kind(graph, *at) == K::If)
            return at;
    return std::nullopt;
}

} // namespace vexorin
