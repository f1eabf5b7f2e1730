// A function scope's end: the names of its signature type comment, then one
// judgement per binding that no use consumed (unused variables, arguments and
// imports).
#include <algorithm>
#include <unordered_set>

#include "pycheckers/common/abstract_classes.h"
#include "pycheckers/common/builtin_names.h"
#include "pycheckers/common/singledispatch.h"
#include "pycheckers/common/tree_queries.h"
#include "pycheckers/variables/checker.h"
#include "pycheckers/variables/ends.h"
#include "pycheckers/variables/nodes.h"
#include "pycheckers/variables/scope.h"
#include "pycheckers/variables/use.h"
#include "pyinfer/base/ctx.h"
#include "pyinfer/base/intern.h"
#include "pyinfer/base/state/node_lookup.h"
#include "pyinfer/getattr/ancestors.h"
#include "pyinfer/getattr/binding.h"
#include "pyinfer/getattr/funckind.h"
#include "pyinfer/getattr/instattr.h"
#include "pyinfer/getattr/mro.h"
#include "pyinfer/getattr/signature.h"
#include "pyinfer/infer/infer.h"

namespace vexorin {
namespace {

using namespace vars;
using NameSet = std::unordered_set<SymId>;

// Gathered once per function end and then shared by the judgement of each unused name. The frame
// in `cls` can be a module or another function as well as a class, so code that needs a class must
// test it with is_classdef first.
struct FunctionFacts {
    GNode function;
    std::string name;
    GNode cls; // the frame around the function
    bool is_method = false;
    std::vector<SymId> parameters;
};

// Starts the search at the parent because a function is a frame itself: asked about the function
// node, node_frame would answer the function and not what surrounds it. A node without a parent
// falls back to itself.
GNode frame_from_parent(const ModuleGraph& graph, GNode node) {
    std::optional<GNode> parent = node_lookup::node_parent(graph, node);
    return node_frame(graph, parent ? *parent : node);
}

FunctionFacts function_facts(ModuleGraph& graph, GNode f) {
    FunctionFacts facts{f, node_name_string(graph, f).value_or(""), frame_from_parent(graph, f)};
    // Static and class methods count as methods here too, since the test only rules out the plain
    // function kind. judge_argument separates the static ones again when it looks at the first
    // parameter.
    facts.is_method = function_type(graph, f) != FunctionKind::Function &&
                      node_lookup::node_parent(graph, f) && is_classdef(graph, facts.cls);
    facts.parameters = parameter_name_ids(graph, f);
    return facts;
}

// These are the characters that Python's str.isspace accepts. The test needs a decoded code point
// and not a raw byte: byte 0xa0 also occurs as the second byte of "à" (0xc3 0xa0), which is no
// white space.
bool is_white_space(std::u32string_view::value_type c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f' || c == 0x1c ||
           c == 0x1d || c == 0x1e || c == 0x1f || c == 0x85 || c == 0xa0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200a) || c == 0x2028 || c == 0x2029 || c == 0x202f ||
           c == 0x205f || c == 0x3000;
}

// Decodes one UTF-8 character at `i`, answering its code point and length.
std::pair<char32_t, std::size_t> char_at(std::string_view s, std::size_t i) {
    const auto b = static_cast<unsigned char>(s[i]);
    std::size_t len = b < 0x80 ? 1 : b < 0xe0 ? 2 : b < 0xf0 ? 3 : 4;
    // A character cut off by the end of the text is clipped to the bytes that are left, so the
    // loop below cannot read past the view. The caller must pass an `i` below the size.
    len = std::min(len, s.size() - i);
    // The shift leaves just the payload bits of the lead byte. For 0xc2 0xa0 the length is 2 and
    // the mask 0x7f >> 2 = 0x1f, which gives 2; the next byte adds six bits, (2 << 6) | 0x20 =
    // 0xa0, a no-break space.
    char32_t c = len == 1 ? b : b & (0x7f >> len);
    for (std::size_t k = 1; k < len; ++k)
        c = (c << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3f);
    return {c, len};
}

// Returns a view into the given text, so the result lives no longer than that text. Text made up
// of white space alone gives an empty view, because `start` then reaches the end and the backward
// loop does not run.
std::string_view trim_white(std::string_view s) {
    std::size_t start = 0;
    while (start < s.size()) {
        auto [c, len] = char_at(s, start);
        if (!is_white_space(c))
            break;
        start += len;
    }
    std::size_t end = s.size();
    while (end > start) {
        std::size_t back = end - 1;
        // Steps back over UTF-8 continuation bytes (binary 10xxxxxx) to the lead byte, so that a
        // multibyte space is tested and removed as one character.
        while (back > start && (static_cast<unsigned char>(s[back]) & 0xc0) == 0x80)
            --back;
        if (!is_white_space(char_at(s, back).first))
            break;
        end = back;
    }
    return s.substr(start, end - start);
}

// The three bracket kinds share one counter, so this tracks nesting depth but does not check that
// an opening bracket is closed by its own kind.
int bracket_step(char c) {
    if (c == '(' || c == '[' || c == '{')
        return 1;
    if (c == ')' || c == ']' || c == '}')
        return -1;
    return 0;
}

// Reads a comment of the form `(int, Dict[str, int]) -> bool`. The closing parenthesis and the
// arrow are found before anything is recorded, so text that does not have this shape leaves the
// state untouched. The return type is collected first, then the argument types from left to right.
void record_signature_comment(VariablesState& state, std::string_view text) {
    const std::size_t open = text.find('(');
    if (open == std::string_view::npos)
        return;
    // The search starts after the opening parenthesis, which is already counted here. Nested ones
    // as in `(Callable[[int], str], int)` raise and lower the depth, and just the parenthesis that
    // brings it back to 0 ends the argument list.
    int depth = 1;
    std::size_t close = std::string_view::npos;
    for (std::size_t i = open + 1; i < text.size(); ++i) {
        depth += bracket_step(text[i]);
        if (depth == 0 && text[i] == ')') {
            close = i;
            break;
        }
    }
    if (close == std::string_view::npos)
        return;
    std::size_t at = close + 1;
    while (at < text.size()) {
        auto [c, len] = char_at(text, at);
        if (!is_white_space(c))
            break;
        at += len;
    }
    // `at` is at most the text's size, so substr is valid even when nothing follows the
    // parenthesis; it then yields an empty view and the comment is dropped.
    if (text.substr(at, 2) != "->")
        return;
    collect_annotation_names(state, trim_white(text.substr(at + 2)));
    const std::string_view inner = text.substr(open + 1, close - open - 1);
    int level = 0;
    std::size_t start = 0;
    // Removes the stars of variadic arguments, so `*str` and `**Any` are collected as `str` and
    // `Any`. Trimming again afterwards handles a space between star and type, and an empty piece,
    // as from `()`, is ignored.
    auto piece = [&](std::string_view p) {
        p = trim_white(p);
        while (!p.empty() && p.front() == '*')
            p.remove_prefix(1);
        p = trim_white(p);
        if (!p.empty())
            collect_annotation_names(state, p);
    };
    for (std::size_t i = 0; i < inner.size(); ++i) {
        level += bracket_step(inner[i]);
        // Only commas outside brackets separate arguments: `int, Dict[str, int]` splits into `int`
        // and `Dict[str, int]`, because the second comma is met at level 1.
        if (inner[i] == ',' && level == 0) {
            piece(inner.substr(start, i - start));
            start = i + 1;
        }
    }
    // The last argument has no comma after it, so the loop has not handed it over yet.
    piece(inner.substr(start));
}

// Unpacks nested targets by recursion: `a, (b, c)` adds a, b and c. Target kinds other than names,
// lists, tuples and sets add nothing, so `obj.x` or `d[k]` does not exempt a name.
void add_target_names(const ModuleGraph& graph, GNode target, NameSet& out) {
    const Node& node = node_lookup::graph_node(graph, target);
    if (node.kind == NodeKind::AssignName) {
        if (std::optional<SymId> id = node_name_id(graph, target))
            out.insert(*id);
    } else if (node.kind == NodeKind::List || node.kind == NodeKind::Tuple ||
               node.kind == NodeKind::Set) {
        for (NodeId e : node.as<nodes::Elts>().elts)
            add_target_names(graph, {target.m, e}, out);
    }
}

// Names for which the absence of a recorded use proves little. The sets are built once per
// function and consulted at different points: globals and comprehension targets in
// report_unused_names for both arguments and variables, nonlocals later in the two judge
// functions.
struct NameSets {
    NameSet globals, nonlocals, comprehension_targets;
};

NameSets function_name_sets(const ModuleGraph& graph, GNode f) {
    NameSets sets{collect_global_names(graph, f), {}, {}};
    for_each_descendant(graph, f, [&](GNode d) {
        const Node& node = node_lookup::graph_node(graph, d);
        if (node.kind == NodeKind::Nonlocal) {
            for (Atom a : node.as<nodes::Names>().names)
                sets.nonlocals.insert(atom_sym(graph, d.m, a));
        } else if (is_comprehension_scope_kind(node.kind)) {
            // A dict comprehension is stored as its own record type, so its generators must be
            // read through that type; the other comprehension kinds share one.
            const IdList& gens = node.kind == NodeKind::DictComp
                                     ? node.as<nodes::DictComp>().generators
                                     : node.as<nodes::Comp>().generators;
            for (NodeId g : gens)
                if (kind_of(graph, {d.m, g}) == NodeKind::Comprehension)
                    add_target_names(graph,
                                     {d.m, node_lookup::graph_node(graph, {d.m, g})
                                               .as<nodes::Comprehension>()
                                               .target},
                                     sets.comprehension_targets);
        }
    });
    return sets;
}

// True when `def` is the very name bound by `except E as name` and the handler contains a read of
// that name. judge_variable then stays silent.
bool is_used_except_handler_name(const ModuleGraph& graph, GNode def, SymId name) {
    std::optional<GNode> parent = node_lookup::node_parent(graph, def);
    if (!parent || kind_of(graph, *parent) != NodeKind::ExceptHandler)
        return false;
    const OptNodeId bound = node_lookup::graph_node(graph, *parent).as<nodes::ExceptHandler>().name;
    // A handler can be the parent of other nodes, so the definition has to be the bound name
    // itself. Node ids are compared together with the module id because an id alone does not
    // identify a node across modules.
    if (!bound || *bound != def.n || parent->m != def.m)
        return false;
    return find_descendant(graph, *parent,
                           [&](GNode d) {
                               return kind_of(graph, d) == NodeKind::Name &&
                                      node_name_id(graph, d) == name;
                           })
        .has_value();
}

struct ImportEntry {
    std::string name;
    std::optional<std::string> alias;
};

// The statement must be an Import or an ImportFrom; whatever is not the first is read as the
// second. `import a.b as c` gives the name `a.b` with alias `c`, and without `as` the alias is
// empty.
std::vector<ImportEntry> import_entries(const ModuleGraph& graph, GNode stmt) {
    const Node& node = node_lookup::graph_node(graph, stmt);
    const Tree& tree = module_tree(graph, stmt.m);
    const std::vector<nodes::Alias>& aliases = node.kind == NodeKind::Import
                                                   ? node.as<nodes::Import>().names
                                                   : node.as<nodes::ImportFrom>().names;
    std::vector<ImportEntry> out;
    for (const nodes::Alias& a : aliases)
        out.push_back({atom_text(tree, a.name),
                       a.asname ? std::optional(atom_text(tree, *a.asname)) : std::nullopt});
    return out;
}

// The base method that the function overrides names the parameter too.
bool overridden_method_names(ModuleGraph& graph, const FunctionFacts& f, SymId param) {
    const SymId method = intern_name(graph, f.name);
    std::optional<GNode> ancestor;
    MroResult mro = compute_mro(graph, f.cls, ContextRef{}, 0);
    // The order begins with the class itself, so the search starts at index 1 to find an inherited
    // definition. If no order can be computed, the ancestors are walked instead. Both ways stop at
    // the first ancestor that defines the method, and later ones are not consulted.
    if (auto* order = std::get_if<std::vector<GNode>>(&mro)) {
        for (std::size_t i = 1; i < order->size(); ++i)
            if (has_local_name_definitions(graph, (*order)[i], method)) {
                ancestor = (*order)[i];
                break;
            }
    } else {
        walk_class_ancestors_traced(graph, f.cls, true, ContextRef{}, [&](ModId m, NodeId n) {
            if (!has_local_name_definitions(graph, {m, n}, method))
                return Flow::Go;
            ancestor = GNode{m, n};
            return Flow::Stop;
        });
    }
    if (!ancestor)
        return false;
    const std::vector<GNode> defs = local_name_definitions(graph, *ancestor, method);
    // The nearest ancestor may bind the method's name to something that is no function, such as a
    // plain assignment. There is then no signature to compare with and the answer is no.
    if (defs.empty() || !is_function(graph, defs.front()))
        return false;
    const std::vector<SymId> names = parameter_name_ids(graph, defs.front());
    return std::find(names.begin(), names.end(), param) != names.end();
}

bool any_is_init_method(const ModuleGraph& graph, GNode parent) {
    for (NodeId c : node_child_ids(module_tree(graph, parent.m), parent.n))
        if (node_name_view(graph, {parent.m, c}) == "__init__")
            return true;
    return false;
}

// Matches by position of the marker: `cb_done` and `on_cb` count, `callback` does not. Callbacks
// get their arguments from the caller, so an unused one says little about the function.
bool callback_like_name(std::string_view name) {
    return name.size() > 2 && (name.starts_with("cb_") || name.ends_with("cb_") ||
                               name.starts_with("_cb") || name.ends_with("_cb"));
}

// Runs through the cases in which a signature is dictated from outside the function body, and
// reports the argument if none applies. The order is free as far as the result goes, since each
// case just ends the judgement.
void judge_argument(CheckerCtx& ctx, const FunctionFacts& f, const NameSets& sets, SymId name,
                    GNode d) {
    ModuleGraph& graph = ctx.graph;
    // Calling a class passes the same arguments to `__new__` and `__init__`, so `__new__` has to
    // accept parameters that just `__init__` reads.
    if (f.name == "__new__")
        if (std::optional<GNode> parent = node_lookup::node_parent(graph, f.function);
            parent && any_is_init_method(graph, *parent))
            return;
    if (f.is_method) {
        // The first parameter is the instance or class that Python passes by itself. A static
        // method gets no such argument, so its first parameter is judged like the others.
        if (!f.parameters.empty() &&
            function_type(graph, f.function) != FunctionKind::StaticMethod &&
            f.parameters.front() == name)
            return;
        if (overridden_method_names(graph, f, name))
            return;
        // The interpreter fixes what it passes to special methods, for example the three exception
        // arguments of `__exit__`. `__init__` and `__new__` choose their own parameters and stay
        // subject to the report.
        if (is_special_method_name(f.name) && f.name != "__init__" && f.name != "__new__")
            return;
    }
    if (callback_like_name(f.name) ||
        is_singledispatch_registration(graph, f.function.m, f.function.n) ||
        is_typing_overload(ctx.cache, graph, f.function))
        return;
    if (is_classdef(graph, f.cls) && class_is_typing_protocol(graph, f.cls))
        return;
    if (sets.nonlocals.contains(name))
        return;
    report_in_node_module(ctx, msg::unused_argument, d, {name_text(graph, name)});
}

// The calls of a function's body (nested definitions and imports left out), in walk
// order, and how far their callees have been inferred.  Callees are inferred in that
// order and only as far as a question needs, once for every unused name of the body.
struct LocalsCallScan {
    GNode function;
    std::optional<std::vector<GNode>> calls; // collected at the first question
    std::size_t inferred = 0;
    std::optional<std::uint32_t> last_locals_line; // the latest `locals()` call so far
};

std::vector<GNode> body_calls(const ModuleGraph& graph, GNode f) {
    std::vector<GNode> calls;
    const Tree& tree = module_tree(graph, f.m);
    walk_subtree(tree, f.n, [&](NodeId at) {
        const NodeKind k = tree.node(at).kind;
        // The walk begins at the function itself, which is of a skipped kind, so the root has to
        // be let through or the list would stay empty. Calls inside another call's arguments are
        // still found, since a Call is descended into.
        if (at != f.n && (is_function_kind(k) || k == NodeKind::ClassDef || k == NodeKind::Import ||
                          k == NodeKind::ImportFrom))
            return WalkStep::Skip;
        if (k == NodeKind::Call)
            calls.push_back({f.m, at});
        return WalkStep::Descend;
    });
    return calls;
}

// Decides by the callee's inferred value and not by its spelling, so a function of the user's own
// named `locals` does not count. The kind test has to come first because node() is read only for a
// node reference.
bool calls_builtin_locals(CheckerCtx& ctx, GNode call) {
    ModuleGraph& graph = ctx.graph;
    const GNode callee{call.m, node_lookup::graph_node(graph, call).as<nodes::Call>().func};
    std::optional<Value> v = infer_single_value_cached(graph, ctx.cache, callee);
    return v && v->kind() == ValueKind::NodeRef &&
           module_by_id(graph, v->node().m)->name == "builtins" &&
           node_name_view(graph, v->node()) == "locals";
}

// A `locals()` call of the function's body after the definition's first line.
bool locals_called_after(CheckerCtx& ctx, LocalsCallScan& scan, GNode d) {
    const std::uint32_t first_line = definition_first_line(ctx.graph, d);
    if (!scan.calls)
        scan.calls = body_calls(ctx.graph, scan.function);
    auto after = [&] { return scan.last_locals_line && first_line < *scan.last_locals_line; };
    while (!after() && scan.inferred < scan.calls->size()) {
        const GNode call = (*scan.calls)[scan.inferred++];
        if (calls_builtin_locals(ctx, call))
            scan.last_locals_line = std::max(scan.last_locals_line.value_or(0),
                                             node_lookup::node_lineno(ctx.graph, call));
    }
    return after();
}

// Chooses between three messages: unused import, unused variable, and possibly unused variable
// when a later `locals()` call may read the binding.
void judge_variable(CheckerCtx& ctx, const FunctionFacts& f, LocalsCallScan& locals_calls,
                    const NameSets& sets, SymId name, GNode d) {
    ModuleGraph& graph = ctx.graph;
    // A nonlocal name belongs to an enclosing function, which may read the value after this one
    // has run.
    if (std::optional<GNode> parent = node_lookup::node_parent(graph, d)) {
        const NodeKind k = kind_of(graph, *parent);
        if ((k == NodeKind::Assign || k == NodeKind::AnnAssign || k == NodeKind::For ||
             k == NodeKind::Tuple) &&
            sets.nonlocals.contains(name))
            return;
    }
    std::string reported = name_text(graph, name);
    const NodeKind dk = kind_of(graph, d);
    const bool is_import = dk == NodeKind::Import || dk == NodeKind::ImportFrom;
    std::optional<ImportEntry> chosen;
    if (is_import) {
        const std::vector<ImportEntry> entries = import_entries(graph, d);
        // A single entry is taken without comparing names, because `import os.path` binds `os`
        // while the entry says `os.path`, and the message should show the latter. With several
        // entries a name that matches none keeps its own text.
        if (entries.size() == 1) {
            chosen = entries.front();
        } else {
            for (const ImportEntry& e : entries)
                if (e.name == reported || (e.alias && *e.alias == reported)) {
                    chosen = e;
                    break;
                }
        }
        if (chosen)
            reported = chosen->alias ? *chosen->alias : chosen->name;
    }
    const bool locals_call = locals_called_after(ctx, locals_calls, d);
    // An import followed by a `locals()` call skips this branch and goes on to be reported as
    // possibly unused. Otherwise `import a.b as c` reads "a.b imported as c" and `from m import x
    // as y` reads "x imported from m as y".
    if (!locals_call && is_import) {
        std::string text;
        const bool aliased = chosen && chosen->alias;
        if (dk == NodeKind::Import) {
            text = aliased ? chosen->name + " imported as " + *chosen->alias : "import " + reported;
        } else {
            const std::string modname =
                atom_text(module_tree(graph, d.m),
                          node_lookup::graph_node(graph, d).as<nodes::ImportFrom>().modname);
            text = aliased ? chosen->name + " imported from " + modname + " as " + *chosen->alias
                           : reported + " imported from " + modname;
        }
        report_in_node_module(ctx, msg::unused_import, d, node_lookup::node_lineno(graph, d),
                              plain_column(graph, d), {text});
        return;
    }
    // A decorator receives the function object and may register it somewhere, so a decorated
    // nested function can be in use without its name being read.
    if (is_function_kind(dk) &&
        node_lookup::graph_node(graph, d).as<nodes::FunctionDef>().decorators)
        return;
    if (is_typing_overload(ctx.cache, graph, f.function))
        return;
    if (is_used_except_handler_name(graph, d, name))
        return;
    report_in_node_module(ctx, locals_call ? msg::possibly_unused_variable : msg::unused_variable,
                          d, {reported});
}

// Covers two kinds of definition: a `global` statement that lists a global name, and an import
// that binds one. Such an import sets the module's variable, so this function's uses do not decide
// whether it is needed. Other definitions answer false.
bool global_statement_covers(const ModuleGraph& graph, GNode d, const NameSet& globals) {
    const Node& node = node_lookup::graph_node(graph, d);
    if (node.kind == NodeKind::Global) {
        for (Atom a : node.as<nodes::Names>().names)
            if (globals.contains(atom_sym(graph, d.m, a)))
                return true;
        return false;
    }
    if (node.kind != NodeKind::Import && node.kind != NodeKind::ImportFrom)
        return false;
    const std::vector<nodes::Alias>& aliases = node.kind == NodeKind::Import
                                                   ? node.as<nodes::Import>().names
                                                   : node.as<nodes::ImportFrom>().names;
    for (const nodes::Alias& a : aliases)
        if (globals.contains(atom_sym(graph, d.m, alias_bound_atom(a))))
            return true;
    return false;
}

// Applies the exemptions common to arguments and variables, cheap set and text tests first, before
// either judge function starts to infer anything.
void report_unused_names(const std::vector<std::string>& annotation_names, CheckerCtx& ctx,
                         SymId name, const FunctionFacts& f, LocalsCallScan& locals_calls, GNode d,
                         const NameSets& sets) {
    const ModuleGraph& graph = ctx.graph;
    if (is_ignored_name(graph, d, name))
        return;
    if (!sets.globals.empty() && global_statement_covers(graph, d, sets.globals))
        return;
    if (sets.comprehension_targets.contains(name))
        return;
    const std::string_view text = name_view(graph, name);
    if (std::find(annotation_names.begin(), annotation_names.end(), text) != annotation_names.end())
        return;
    // The choice goes by name and not by the definition node, so a name that is also a parameter
    // is judged as an argument.
    if (std::find(f.parameters.begin(), f.parameters.end(), name) != f.parameters.end())
        judge_argument(ctx, f, sets, name, d);
    else
        judge_variable(ctx, f, locals_calls, sets, name, d);
}

bool body_is_single_raise(const ModuleGraph& graph, GNode f) {
    const IdList& body = node_lookup::graph_node(graph, f).as<nodes::FunctionDef>().body;
    return body.size() == 1 && kind_of(graph, {f.m, body.front()}) == NodeKind::Raise;
}

} // namespace

// Closes the scope and judges what is left in it. The metaclass check comes first because it reads
// the scope stack, which still has to hold this function's record. The signature comment is also
// handled before the early returns, so it is recorded whichever messages are enabled.
void check_function_end(VariablesState& state, CheckerCtx& ctx, NodeId n) {
    const ModId m = ctx.module_id;
    ModuleGraph& graph = ctx.graph;
    const GNode f{m, n};
    check_undefined_metaclasses(state.scopes, ctx, m, n);
    std::optional<std::string> comment;
    for (const TypeComment& c : module_tree(graph, m).type_comments())
        if (c.node == n && c.kind == TypeCommentKind::SignatureComment) {
            comment = c.text;
            break;
        }
    if (comment)
        record_signature_comment(state, *comment);
    ScopeNameMap pending;
    // The map is moved out before pop_back destroys the record that owns it. The pop must stay
    // ahead of the returns below, or a function that is not judged would leave its record on the
    // stack for the enclosing scope's end.
    if (!state.scopes.empty()) {
        pending = std::move(state.scopes.back().pending_names);
        state.scopes.pop_back();
    }
    if (!ctx.callbacks.enabled(msg::unused_variable) &&
        !ctx.callbacks.enabled(msg::possibly_unused_variable) &&
        !ctx.callbacks.enabled(msg::unused_argument))
        return;
    if (body_is_single_raise(graph, f))
        return;
    const FunctionFacts facts = function_facts(graph, f);
    if (facts.is_method && is_abstract_method_def(graph, f))
        return;
    const NameSets sets = function_name_sets(graph, f);
    // One scan serves all names of this function, so no callee is inferred twice for `locals()`.
    LocalsCallScan locals_calls{f, std::nullopt};
    // Each name is reported at most once, at its first pending definition; an empty list has no
    // front() and is passed over.
    for (const auto& [name, defs] : pending)
        if (!defs.empty())
            report_unused_names(state.annotation_names, ctx, name, facts, locals_calls,
                                defs.front(), sets);
}

bool is_ignored_name(const ModuleGraph& graph, GNode def, SymId name) {
    const std::string_view text = name_view(graph, name);
    const NodeKind k = kind_of(graph, def);
    std::optional<GNode> parent = node_lookup::node_parent(graph, def);
    // Parameters have a prefix rule of their own: `_x`, `ignored_x` and `unused_x` are ignored,
    // while other names go by the general dummy name test. The definition may be the Arguments
    // node itself, not just a name below it.
    if (k == NodeKind::Arguments ||
        (k == NodeKind::AssignName && parent && kind_of(graph, *parent) == NodeKind::Arguments))
        return (!text.empty() && text.front() == '_') || text.starts_with("ignored_") ||
               text.starts_with("unused_");
    return is_dummy_variable_name(text);
}

// Keeps the order of the signature: `def f(a, /, b, *c, d, **e)` gives a, b, c, d, e.
// judge_argument relies on this when it takes the front as the instance or class. A node without a
// signature gives an empty list.
std::vector<SymId> parameter_name_ids(const ModuleGraph& graph, GNode function) {
    std::vector<SymId> out;
    const std::optional<Signature> sig = signature_of_node(graph, function.m, function.n);
    if (!sig)
        return out;
    auto add = [&](std::span<const GNode> params) {
        for (GNode p : params)
            if (std::optional<SymId> id = assign_name_id(graph, p))
                out.push_back(*id);
    };
    add(sig->posonlyargs);
    add(sig->args);
    if (sig->vararg)
        out.push_back(*sig->vararg);
    add(sig->kwonlyargs);
    if (sig->kwarg)
        out.push_back(*sig->kwarg);
    return out;
}

std::uint32_t definition_first_line(const ModuleGraph& graph, GNode node) {
    const Node& record = node_lookup::graph_node(graph, node);
    OptNodeId decorators;
    if (is_function_kind(record.kind))
        decorators = record.as<nodes::FunctionDef>().decorators;
    else if (record.kind == NodeKind::ClassDef)
        decorators = record.as<nodes::ClassDef>().decorators;
    if (decorators) {
        const IdList& list =
            node_lookup::graph_node(graph, {node.m, *decorators}).as<nodes::Decorators>().nodes;
        if (!list.empty())
            return node_lookup::node_lineno(graph, {node.m, list.front()});
    }
    return node_lookup::node_lineno(graph, node);
}

} // namespace vexorin
