// Build-time passes over a finished module: attribute assignments as class members, the
// members that some library idioms add, and (in build.cpp) the block-end lines.
#include <algorithm>
#include <map>
#include <set>

#include "pyast/build.h"
#include "pyast/embedded_data.h"
#include "pyast/lexer.h"
#include "pyast/pytok.h"
#include "pyast/unicode.h"
#include "pyast/utf8.h"

namespace vexorin {

namespace {

// Says what the first parameter of a function in a class body stands for: the instance, the class,
// or nothing bound by the call. NotFirstParam also covers nodes that are not parameters at all,
// such as a plain assigned name.
enum class FirstParamKind { Method = 1, ClassMethod = 2, StaticMethod = 3, NotFirstParam = 4 };
// `cls` has a meaning just when `kind` is not NotFirstParam. Its default 0 is also the id of the
// module node, so test `kind` before using it.
struct FirstParam {
    FirstParamKind kind = FirstParamKind::NotFirstParam;
    NodeId cls = 0;
};

// Read-only queries over the builder's nodes and scope locals.
class PassView {
  public:
    // Keeps a reference to the builder, which must outlive the view.
    explicit PassView(TreeBuilder& b) : b_(b) {}

    const Node& node(NodeId id) const { return b_.nodes.at(id); }
    std::string_view text(Atom a) const { return b_.atoms.text(a); }
    // Looks the text up without adding it, so an empty result means that no atom has this text
    // yet; `intern` adds it when needed.
    std::optional<Atom> atom(std::string_view s) const { return find_atom(b_.atoms, s); }
    Atom intern(std::string_view s) { return intern_atom(b_.atoms, s); }

    // Climbs from the node itself to the nearest one with an entry in scope_locals, so a node
    // counts as a scope by having a map, whatever its kind. Calling scope_map on a node therefore
    // makes it a scope for later calls.
    NodeId scope_of(NodeId id) const {
        for (;;) {
            const Node& n = node(id);
            // Comprehensions are passed over even when they have a map of their own, so the result
            // is the function, class or module around them.
            if (!is_comprehension_scope_kind(n.kind) && b_.scope_locals.count(id))
                return id;
            // The root is its own parent; without this test the climb would not end.
            if (n.parent == id)
                return id;
            id = n.parent;
        }
    }
    // Starts at the parent, so for a class or function it gives the scope the definition stands
    // in, not the one it opens.
    NodeId enclosing_scope(NodeId id) const { return scope_of(node(id).parent); }
    // Climbs to the nearest statement and stops at an except handler too, so a name bound by
    // `except E as e` gives the handler and not the whole try. With neither above the node, the
    // result is the root.
    NodeId statement_of(NodeId id) const {
        for (;;) {
            const Node& n = node(id);
            if (is_statement_kind(n.kind) || n.kind == NodeKind::ExceptHandler || n.parent == id)
                return id;
            id = n.parent;
        }
    }

    // Searches `scope` and then each scope around it, and returns the bindings of the first one
    // that has some. The list is a copy, so callers may change the scope maps while they go
    // through it.
    NodeList lookup_bindings(NodeId scope, Atom name) const {
        for (;;) {
            auto s = b_.scope_locals.find(scope);
            if (s != b_.scope_locals.end()) {
                auto it = s->second.find(name);
                // A name with an empty list counts as absent here. Names added by `ensure` are of
                // this kind, so they do not hide a binding further out.
                if (it != s->second.end() && !it->second.empty())
                    return NodeList(it->second.begin(), it->second.end());
            }
            // Node 0 is the module, the outermost scope, so a name not found there is unbound in
            // this tree.
            if (scope == 0)
                return {};
            scope = scope_of(node(scope).parent);
        }
    }
    NodeList name_bindings(NodeId name_node) const {
        return lookup_bindings(enclosing_scope(name_node), node(name_node).as<nodes::Name>().name);
    }

    // Spells a chain of attributes on a plain name, so `a.b.c` gives "a.b.c". Anything else in the
    // chain, such as the call in `f().x`, makes the whole result empty. The text is as written;
    // imports are not followed.
    std::optional<std::string> dotted_name(NodeId id) const {
        const Node& n = node(id);
        if (n.kind == NodeKind::Name)
            return std::string(text(n.as<nodes::Name>().name));
        if (n.kind == NodeKind::Attribute) {
            const auto& a = n.as<nodes::Attribute>();
            auto inner = dotted_name(a.value);
            if (!inner)
                return std::nullopt;
            return *inner + "." + std::string(text(a.attrname));
        }
        return std::nullopt;
    }
    // Strips one call, so that `@deco` and `@deco(...)` both lead to `deco`.
    NodeId call_callee(NodeId id) const {
        const Node& n = node(id);
        return n.kind == NodeKind::Call ? n.as<nodes::Call>().func : id;
    }
    // Returns a shared empty list when there are no decorators, so callers can loop over the
    // result without a test.
    const IdList& decorators_of(const OptNodeId& d) const {
        static const IdList kNone;
        return d ? node(*d).as<nodes::Decorators>().nodes : kNone;
    }

    // Makes the name known in the scope with no binding nodes. A name that is already there keeps
    // its bindings.
    void ensure(NodeId scope, Atom name) { scope_map(b_, scope).try_emplace(name); }

    // A memoized test of a class through its bases: `test(base, scope)` for each base in
    // order, the class's enclosing scope given; a class met again while it is being
    // examined counts as false, so cyclic bases end.
    template <class F>
    bool any_base(std::unordered_map<NodeId, bool>& memo, NodeId cls, F test) const {
        auto it = memo.find(cls);
        if (it != memo.end())
            return it->second;
        memo[cls] = false;
        if (node(cls).kind != NodeKind::ClassDef)
            return false;
        // Bases are evaluated before the class body exists, so their names must be looked up from
        // the scope around the class. Starting at the class itself could find a member of the same
        // name.
        NodeId scope = enclosing_scope(cls);
        bool result = false;
        for (NodeId base : node(cls).as<nodes::ClassDef>().bases)
            if ((result = test(base, scope)))
                break;
        // Indexes the memo afresh because `test` may recurse into this method and insert other
        // classes, which can invalidate iterators taken before the loop.
        memo[cls] = result;
        return result;
    }

    // The passes also change the tree and the scope maps through this reference.
    TreeBuilder& b_;
};

// Both kinds share the nodes::FunctionDef payload, so a node that passes this test can be read as
// one. Lambdas do not pass.
bool is_function(NodeKind k) {
    return k == NodeKind::FunctionDef || k == NodeKind::AsyncFunctionDef;
}

// Files attribute assignments such as `Foo.x = 1` under the class they set the member on. `run`
// first learns which classes are stored in instance attributes, then resolves the target of each
// assignment and adds the attribute node to that scope's map.
class AttributePass {
  public:
    explicit AttributePass(TreeBuilder& b) : v_(b) {}

    // Classifies a parameter node by climbing from it to its argument list, function and class,
    // and gives up with NotFirstParam at the first step that does not fit. The checks after that
    // are ordered: a rebinding in the class body wins over the special method names, and those win
    // over decorators.
    FirstParam first_param_method_kind(NodeId a) const {
        const Node& an = v_.node(a);
        if (an.kind != NodeKind::AssignName)
            return {};
        const Node& args = v_.node(an.parent);
        if (args.kind != NodeKind::Arguments)
            return {};
        const auto& ap = args.as<nodes::Arguments>();
        // Positional-only parameters come first in a signature: in `def f(self, /, x)` the first
        // one is in posonlyargs, and `args` starts with `x`.
        const IdList& first_group = ap.posonlyargs.empty() ? ap.args : ap.posonlyargs;
        if (first_group.empty() || first_group.front() != a)
            return {};
        // A lambda has an argument list too, but it is not a method, so its first parameter is
        // turned down here.
        NodeId func = args.parent;
        if (!is_function(v_.node(func).kind))
            return {};
        NodeId cls = v_.enclosing_scope(func);
        if (v_.node(cls).kind != NodeKind::ClassDef)
            return {};
        const auto& f = v_.node(func).as<nodes::FunctionDef>();
        if (auto rebound = class_body_rebinding(cls, f.name))
            return {*rebound, cls};
        const std::string_view name = v_.text(f.name);
        // Python passes the class as first argument to these three without a decorator. `__new__`
        // is a static method by the language's rules, yet it counts as ClassMethod here because
        // what matters is that its first parameter holds a class.
        if (name == "__new__" || name == "__init_subclass__" || name == "__class_getitem__")
            return {FirstParamKind::ClassMethod, cls};
        // The first decorator that matches decides. A decorator without a dotted name, such as a
        // call, gives an empty optional, which compares unequal to both spellings.
        for (NodeId d : v_.decorators_of(f.decorators)) {
            auto dn = v_.dotted_name(d);
            if (dn == "classmethod" || dn == "builtins.classmethod")
                return {FirstParamKind::ClassMethod, cls};
            if (dn == "staticmethod" || dn == "builtins.staticmethod")
                return {FirstParamKind::StaticMethod, cls};
        }
        return {FirstParamKind::Method, cls};
    }

    // Finds the older way of making a class or static method, `f = classmethod(f)` after the
    // `def`. Gives nothing when the class's first binding of the name is not a function, or when
    // no such assignment is found.
    std::optional<FirstParamKind> class_body_rebinding(NodeId cls, Atom fname) const {
        auto scope = v_.b_.scope_locals.find(cls);
        if (scope == v_.b_.scope_locals.end())
            return std::nullopt;
        auto it = scope->second.find(fname);
        if (it == scope->second.end() || it->second.empty() ||
            !is_function(v_.node(it->second.front()).kind))
            return std::nullopt;
        // The list is used as a stack, so statements are taken from last to first and blocks are
        // pushed in source order to keep it so. With `f = classmethod(f)` followed by `f =
        // staticmethod(f)`, the later one is met first and the answer is StaticMethod, as it would
        // be at run time.
        NodeList work = v_.node(cls).as<nodes::ClassDef>().body;
        auto push = [&](std::span<const NodeId> l) { work.insert(work.end(), l.begin(), l.end()); };
        while (!work.empty()) {
            NodeId s = work.back();
            work.pop_back();
            const Node& n = v_.node(s);
            switch (n.kind) {
            case NodeKind::Assign: {
                const auto& a = n.as<nodes::Assign>();
                for (NodeId t : a.targets) {
                    const Node& tn = v_.node(t);
                    if (tn.kind != NodeKind::AssignName || tn.as<nodes::Name>().name != fname)
                        continue;
                    const Node& val = v_.node(a.value);
                    if (val.kind == NodeKind::Call) {
                        const Node& callee = v_.node(val.as<nodes::Call>().func);
                        if (callee.kind == NodeKind::Name) {
                            const std::string_view c = v_.text(callee.as<nodes::Name>().name);
                            if (c == "classmethod")
                                return FirstParamKind::ClassMethod;
                            if (c == "staticmethod")
                                return FirstParamKind::StaticMethod;
                        }
                    }
                    // All targets of one assignment share the same value, so once this name has
                    // matched the others cannot change the answer.
                    break;
                }
                break;
            }
            case NodeKind::For:
            case NodeKind::AsyncFor:
                push(n.as<nodes::For>().body);
                push(n.as<nodes::For>().orelse);
                break;
            case NodeKind::While:
            case NodeKind::If:
                push(n.as<nodes::Branch>().body);
                push(n.as<nodes::Branch>().orelse);
                break;
            case NodeKind::With:
            case NodeKind::AsyncWith:
                push(n.as<nodes::With>().body);
                break;
            case NodeKind::Try:
            case NodeKind::TryStar: {
                const auto& t = n.as<nodes::Try>();
                push(t.body);
                push(t.handlers);
                push(t.orelse);
                push(t.finalbody);
                break;
            }
            case NodeKind::ExceptHandler:
                push(n.as<nodes::ExceptHandler>().body);
                break;
            // Nested functions and classes are not entered, since an assignment there binds a name
            // in their own scope and not in this class.
            default:
                break;
            }
        }
        return std::nullopt;
    }

    // Follows a name to the parameter it refers to. Bindings that are not first parameters are
    // passed over, so in a method where `self` is also assigned again the parameter still decides.
    FirstParam resolve_first_param(NodeId id) const {
        if (v_.node(id).kind != NodeKind::Name)
            return {};
        for (NodeId b : v_.name_bindings(id)) {
            if (v_.node(b).kind != NodeKind::AssignName)
                continue;
            FirstParam fp = first_param_method_kind(b);
            if (fp.kind != FirstParamKind::NotFirstParam)
                return fp;
        }
        return {};
    }

    // Tells whether a class is a metaclass, whose instances are themselves classes. It accepts
    // `builtins.type`, the bare name `type`, and names bound to a class that itself passes this
    // test.
    bool derives_from_type(NodeId cls) {
        return v_.any_base(type_memo_, cls, [&](NodeId base, NodeId scope) {
            const Node& bn = v_.node(base);
            if (bn.kind == NodeKind::Attribute) {
                const auto& a = bn.as<nodes::Attribute>();
                const Node& val = v_.node(a.value);
                return v_.text(a.attrname) == "type" && val.kind == NodeKind::Name &&
                       v_.text(val.as<nodes::Name>().name) == "builtins";
            }
            if (bn.kind != NodeKind::Name)
                return false;
            Atom name = bn.as<nodes::Name>().name;
            NodeList bindings = v_.lookup_bindings(scope, name);
            // `type` is taken for the builtin just when nothing in the tree binds it; a module
            // with its own `type` falls through to the loop below.
            if (bindings.empty() && v_.text(name) == "type")
                return true;
            for (NodeId b : bindings)
                if (v_.node(b).kind == NodeKind::ClassDef && derives_from_type(b))
                    return true;
            return false;
        });
    }

    // Appends the class definitions among the bindings to `out` and keeps what it already holds,
    // so several lookups can gather into one list.
    void classes_among(const NodeList& bindings, NodeList& out) const {
        for (NodeId b : bindings)
            if (v_.node(b).kind == NodeKind::ClassDef)
                out.push_back(b);
    }

    // Works in two rounds because `self.kind.x = 1` can stand before the `self.kind = Foo` that
    // explains it. The table of attribute classes must be complete before the first target is
    // resolved.
    void run() {
        const NodeList& attrs = v_.b_.assign_attrs;
        // Maps a class and an attribute name to the classes assigned to that attribute. In class
        // A, `self.kind = Foo` gives the entry (A, kind) with Foo in its list.
        std::map<std::pair<NodeId, Atom>, NodeList> attribute_classes;
        for (NodeId x : attrs) {
            const auto& a = v_.node(x).as<nodes::Attribute>();
            if (v_.node(a.value).kind != NodeKind::Name)
                continue;
            FirstParam fp = resolve_first_param(a.value);
            if (fp.kind != FirstParamKind::Method)
                continue;
            const Node& parent = v_.node(v_.node(x).parent);
            // The attribute has to be a direct target of the assignment. In `self.a, b = Foo, 1`
            // its parent is the tuple, and which value goes to it is not worked out.
            if (parent.kind != NodeKind::Assign)
                continue;
            const auto& assign = parent.as<nodes::Assign>();
            if (std::find(assign.targets.begin(), assign.targets.end(), x) == assign.targets.end())
                continue;
            if (v_.node(assign.value).kind != NodeKind::Name)
                continue;
            classes_among(v_.name_bindings(assign.value), attribute_classes[{fp.cls, a.attrname}]);
        }
        for (NodeId x : attrs) {
            const auto& a = v_.node(x).as<nodes::Attribute>();
            NodeList targets = assignment_targets(a, attribute_classes);
            for (NodeId t : targets) {
                auto& list = scope_map(v_.b_, t)[a.attrname];
                // Two bindings of one name can lead to the same class, so the targets may repeat;
                // this keeps the node from being listed twice.
                if (std::find(list.begin(), list.end(), x) == list.end())
                    list.push_back(x);
            }
        }
    }

    // Gives the scopes on which an assignment to `a` sets a member; an empty list means that the
    // assignment is not recorded. It tells apart `name.attr.x = ...` and `name.x = ...`, and does
    // not resolve longer chains.
    NodeList
    assignment_targets(const nodes::Attribute& a,
                       const std::map<std::pair<NodeId, Atom>, NodeList>& attribute_classes) {
        NodeList targets;
        const Node& value = v_.node(a.value);
        if (value.kind == NodeKind::Attribute) {
            const auto& inner = value.as<nodes::Attribute>();
            if (v_.node(inner.value).kind != NodeKind::Name)
                return targets;
            bool is_class_attr = v_.text(inner.attrname) == "__class__";
            FirstParam fp = resolve_first_param(inner.value);
            // Inside a method of A, `self.__class__.x = 1` sets a member of A, while `self.kind.x
            // = 1` goes to the classes that the first round of `run` found for `kind`.
            if (fp.kind == FirstParamKind::Method) {
                if (is_class_attr) {
                    targets.push_back(fp.cls);
                } else {
                    auto it = attribute_classes.find({fp.cls, inner.attrname});
                    if (it != attribute_classes.end())
                        targets = it->second;
                }
            } else if (is_class_attr) {
                // Handles `obj.__class__.x = 1` by way of the statement that bound `obj`: after
                // `obj = Foo()` the called name leads to class Foo. A value that is not a call of
                // a plain name adds nothing.
                for (NodeId p : v_.name_bindings(inner.value)) {
                    if (v_.node(p).kind != NodeKind::AssignName)
                        continue;
                    const Node& s = v_.node(v_.statement_of(p));
                    if (s.kind != NodeKind::Assign)
                        continue;
                    const Node& call = v_.node(s.as<nodes::Assign>().value);
                    if (call.kind != NodeKind::Call)
                        continue;
                    NodeId f = call.as<nodes::Call>().func;
                    if (v_.node(f).kind == NodeKind::Name)
                        classes_among(v_.name_bindings(f), targets);
                }
            }
            return targets;
        }
        if (value.kind != NodeKind::Name)
            return targets;
        for (NodeId p : v_.name_bindings(a.value)) {
            const Node& pn = v_.node(p);
            // The plain case `Foo.x = 1`, where the name itself is bound to a class.
            if (pn.kind == NodeKind::ClassDef) {
                targets.push_back(p);
                continue;
            }
            if (pn.kind != NodeKind::AssignName)
                continue;
            FirstParam fp = first_param_method_kind(p);
            switch (fp.kind) {
            case FirstParamKind::ClassMethod:
                targets.push_back(fp.cls);
                break;
            // `self.x = 1` in an ordinary method sets an instance attribute, so the class gets no
            // member. In a metaclass `self` is itself a class, and the assignment is recorded on
            // the metaclass.
            case FirstParamKind::Method:
                if (derives_from_type(fp.cls))
                    targets.push_back(fp.cls);
                break;
            case FirstParamKind::StaticMethod:
                break;
            case FirstParamKind::NotFirstParam:
                not_first_param_targets(p, targets);
                break;
            }
        }
        return targets;
    }

    // Handles names that are not first parameters, by the statement that binds them: a name
    // assigned a lambda, and the value variable of a loop over a dict's items.
    void not_first_param_targets(NodeId p, NodeList& targets) {
        const Node& s = v_.node(v_.statement_of(p));
        if (s.kind == NodeKind::Assign) {
            NodeId value = s.as<nodes::Assign>().value;
            // Functions can carry attributes, so after `f = lambda: 0` the assignment `f.x = 1` is
            // filed under the lambda node itself.
            if (v_.node(value).kind == NodeKind::Lambda)
                targets.push_back(value);
            return;
        }
        if (s.kind != NodeKind::For)
            return;
        // From here the loop must have the form `for key, cls in TABLE.items()` with `cls` as the
        // assigned name. With `TABLE = {"a": Foo, "b": Bar}`, the assignment `cls.x = 1` is then
        // recorded on both Foo and Bar.
        const auto& f = s.as<nodes::For>();
        const Node& target = v_.node(f.target);
        if (target.kind != NodeKind::Tuple)
            return;
        const auto& elts = target.as<nodes::Elts>().elts;
        // `p` must be the second element, which receives the dict's values; the first receives the
        // keys.
        if (elts.size() != 2 || elts[1] != p)
            return;
        const Node& iter = v_.node(f.iter);
        if (iter.kind != NodeKind::Call)
            return;
        const auto& call = iter.as<nodes::Call>();
        if (!call.args.empty() || !call.keywords.empty())
            return;
        const Node& callee = v_.node(call.func);
        if (callee.kind != NodeKind::Attribute)
            return;
        const auto& attr = callee.as<nodes::Attribute>();
        if (v_.text(attr.attrname) != "items" || v_.node(attr.value).kind != NodeKind::Name)
            return;
        // A set, so that a class stored under several keys becomes a target once. It also hands
        // the classes over in order of node id.
        std::set<NodeId> found;
        for (NodeId d : v_.name_bindings(attr.value)) {
            if (v_.node(d).kind != NodeKind::AssignName)
                continue;
            const Node& ds = v_.node(v_.statement_of(d));
            if (ds.kind != NodeKind::Assign)
                continue;
            const Node& dict = v_.node(ds.as<nodes::Assign>().value);
            if (dict.kind != NodeKind::Dict)
                continue;
            for (const auto& item : dict.as<nodes::Dict>().items)
                dict_value_classes(item.value, found);
        }
        targets.insert(targets.end(), found.begin(), found.end());
    }

    // Adds the classes a dict value can stand for: those a name is bound to, or those returned by
    // a function defined in the tree. For `{"a": make()}`, where `make` defines class A and ends
    // in `return A`, that is A.
    void dict_value_classes(NodeId value, std::set<NodeId>& found) {
        const Node& v = v_.node(value);
        NodeList classes;
        if (v.kind == NodeKind::Name) {
            classes_among(v_.name_bindings(value), classes);
        } else if (v.kind == NodeKind::Call) {
            NodeId callee = v.as<nodes::Call>().func;
            if (v_.node(callee).kind != NodeKind::Name)
                return;
            for (NodeId fdef : v_.name_bindings(callee)) {
                if (v_.node(fdef).kind != NodeKind::FunctionDef)
                    continue;
                // Looks at the statements directly in the function's body, so returns inside
                // nested blocks do not count. A bare `return` has no value and is skipped.
                for (NodeId s : v_.node(fdef).as<nodes::FunctionDef>().body) {
                    const Node& r = v_.node(s);
                    if (r.kind != NodeKind::Return || !r.as<nodes::OptValue>().value)
                        continue;
                    NodeId rv = *r.as<nodes::OptValue>().value;
                    // The name is looked up from the function's own scope, since the class is
                    // often local to it and cannot be seen from the dict.
                    if (v_.node(rv).kind == NodeKind::Name)
                        classes_among(v_.lookup_bindings(fdef, v_.node(rv).as<nodes::Name>().name),
                                      classes);
                }
            }
        }
        found.insert(classes.begin(), classes.end());
    }

  private:
    PassView v_;
    // Results of derives_from_type by class, kept for one run of the pass.
    std::unordered_map<NodeId, bool> type_memo_;
};

// Compared with the decorator's spelling in the source, after a call is stripped. Imports are not
// followed, so another alias for the module does not match.
constexpr std::string_view kAttrsDecorators[] = {
    "attrs",       "attr.s",       "attr.attrs",   "attr.attributes", "attr.define",
    "attr.frozen", "attr.mutable", "attrs.define", "attrs.frozen",    "attrs.mutable"};
// Names as the `enum` module exports them. is_enum_class compares them with the imported name and
// not the local alias.
constexpr std::string_view kEnumBases[] = {"Enum", "IntEnum", "StrEnum",
                                           "Flag", "IntFlag", "ReprEnum"};
constexpr std::string_view kCompositeDecorators[] = {
    "composite", "st.composite", "strategies.composite", "hypothesis.strategies.composite"};

template <std::size_t N> bool one_of(std::string_view s, const std::string_view (&set)[N]) {
    return std::find(std::begin(set), std::end(set), s) != std::end(set);
}
// An empty optional, which dotted_name gives for an expression it cannot spell, is in no set.
template <std::size_t N>
bool one_of(const std::optional<std::string>& s, const std::string_view (&set)[N]) {
    return s && one_of(std::string_view(*s), set);
}

// Adds the class members that library code creates at run time, and drops the `draw` parameter of
// composite strategies. Members are added as names without binding nodes, so lookup_bindings does
// not return them and later lookups in the pass give the same results as before.
class TransformPass {
  public:
    explicit TransformPass(TreeBuilder& b) : v_(b) {}

    // Does an import alias bind `name` (as its asname, or its name without one)?
    bool alias_binds(const nodes::Alias& a, Atom name) const {
        return (a.asname ? *a.asname : a.name) == name;
    }

    // Accepts three forms of base: an attribute of the imported module, a name imported from
    // `enum`, and a class in this tree that is itself an enum.
    bool is_enum_class(NodeId cls) {
        return v_.any_base(enum_memo_, cls, [&](NodeId base, NodeId scope) {
            const Node& bn = v_.node(base);
            if (bn.kind == NodeKind::Attribute) {
                const auto& a = bn.as<nodes::Attribute>();
                const Node& mod = v_.node(a.value);
                if (!one_of(v_.text(a.attrname), kEnumBases) || mod.kind != NodeKind::Name)
                    return false;
                Atom m = mod.as<nodes::Name>().name;
                for (NodeId b : v_.lookup_bindings(scope, m)) {
                    if (v_.node(b).kind != NodeKind::Import)
                        continue;
                    // The local name must lead back to `enum`: after `import enum as e` the base
                    // `e.Enum` counts, but `e.Enum` after `import other as e` does not.
                    for (const auto& al : v_.node(b).as<nodes::Import>().names)
                        if (alias_binds(al, m) && v_.text(al.name) == "enum")
                            return true;
                }
                return false;
            }
            if (bn.kind != NodeKind::Name)
                return false;
            Atom n = bn.as<nodes::Name>().name;
            for (NodeId b : v_.lookup_bindings(scope, n)) {
                const Node& bd = v_.node(b);
                if (bd.kind == NodeKind::ClassDef && is_enum_class(b))
                    return true;
                if (bd.kind != NodeKind::ImportFrom)
                    continue;
                const auto& f = bd.as<nodes::ImportFrom>();
                if (v_.text(f.modname) != "enum")
                    continue;
                // The alias is matched by its local name and then judged by its original one, so
                // `from enum import IntEnum as IE` makes `class A(IE)` an enum.
                for (const auto& al : f.names)
                    if (alias_binds(al, n) && one_of(v_.text(al.name), kEnumBases))
                        return true;
            }
            return false;
        });
    }

    // Judges a decorator by its name and imports, with or without a call. For an attribute the
    // last part is enough, so `m.dataclass` counts for whatever `m` is.
    bool is_dataclass_decorator(NodeId deco, NodeId scope) const {
        NodeId d = v_.call_callee(deco);
        const Node& n = v_.node(d);
        if (n.kind == NodeKind::Attribute)
            return v_.text(n.as<nodes::Attribute>().attrname) == "dataclass";
        if (n.kind != NodeKind::Name)
            return false;
        Atom name = n.as<nodes::Name>().name;
        bool is_dataclass = v_.text(name) == "dataclass";
        NodeList bindings = v_.lookup_bindings(scope, name);
        // With no binding to go by, the spelling decides.
        if (bindings.empty())
            return is_dataclass;
        for (NodeId b : bindings) {
            const Node& bn = v_.node(b);
            if (bn.kind == NodeKind::Import && is_dataclass)
                return true;
            if (bn.kind == NodeKind::ImportFrom) {
                const auto& f = bn.as<nodes::ImportFrom>();
                for (const auto& al : f.names) {
                    if (!alias_binds(al, name))
                        continue;
                    // For the `dataclasses` module the original name counts, so `from dataclasses
                    // import dataclass as dc` makes `@dc` a match. For another module the local
                    // name must be `dataclass`, which admits libraries that offer their own under
                    // the same name.
                    if (v_.text(f.modname) == "dataclasses" ? v_.text(al.name) == "dataclass"
                                                            : is_dataclass)
                        return true;
                }
            }
        }
        return false;
    }

    // Callers of a composite strategy do not pass `draw`, because the decorator supplies it, so
    // the parameter is taken off the signature. It must be the first ordinary parameter and have
    // exactly that name.
    void hypothesis_composite(NodeId id) {
        Node& n = v_.b_.nodes[id];
        const auto& f = n.as<nodes::FunctionDef>();
        if (!f.decorators)
            return;
        auto& args = v_.b_.nodes[f.args].as<nodes::Arguments>();
        if (args.args.empty())
            return;
        const Node& first = v_.node(args.args.front());
        if (first.kind != NodeKind::AssignName || v_.text(first.as<nodes::Name>().name) != "draw")
            return;
        for (NodeId d : v_.decorators_of(f.decorators)) {
            if (one_of(v_.dotted_name(d), kCompositeDecorators)) {
                // `args` and `arg_annotations` run in parallel, so both lose their first entry;
                // erasing from one alone would pair each later parameter with its neighbour's
                // annotation. The parameter's node and its binding in the scope stay.
                args.args.erase(args.args.begin());
                args.arg_annotations.erase(args.arg_annotations.begin());
                v_.b_.draw_stripped_functions.insert(id);
                // Leaves after the first match: a second matching decorator would otherwise remove
                // the next parameter, which has not been checked.
                return;
            }
        }
    }

    // Adds `__init__` to a dataclass unless the decorator turns it off, the class already has one,
    // or a field's default holds one of the builder's `named_exprs`.
    void dataclass(NodeId cls) {
        const auto& c = v_.node(cls).as<nodes::ClassDef>();
        NodeId scope = v_.enclosing_scope(cls);
        const IdList& decos = v_.decorators_of(c.decorators);
        bool is_dc = std::any_of(decos.begin(), decos.end(),
                                 [&](NodeId d) { return is_dataclass_decorator(d, scope); });
        if (!is_dc)
            return;
        // The options are read from a called decorator; the bare form has none. With several
        // matching calls, the last one in the list is used.
        OptNodeId dc_call;
        for (NodeId d : decos)
            if (v_.node(d).kind == NodeKind::Call && is_dataclass_decorator(d, scope))
                dc_call = d;
        if (dc_call) {
            for (NodeId k : v_.node(*dc_call).as<nodes::Call>().keywords) {
                const auto& kw = v_.node(k).as<nodes::Keyword>();
                if (!kw.arg || v_.text(*kw.arg) != "init")
                    continue;
                const Node& val = v_.node(kw.value);
                if (val.kind != NodeKind::Const)
                    continue;
                const ConstValue& cv = val.as<nodes::Const>().value;
                // `init=False` and `init=0` are both taken as off. A value that is not a constant
                // cannot be judged here and leaves `__init__` on.
                if (cv.is_int_zero() || cv == ConstValue::boolean(false))
                    return;
            }
        }
        // If the text has no atom, no scope can hold the name. The check also sees an `__init__`
        // assigned from outside the class body, which bind_attribute_assignments has filed in the
        // same map by now.
        auto init = v_.atom("__init__");
        if (init && scope_map(v_.b_, cls).count(*init))
            return;
        for (NodeId s : c.body) {
            const Node& sn = v_.node(s);
            if (sn.kind != NodeKind::AnnAssign)
                continue;
            const auto& aa = sn.as<nodes::AnnAssign>();
            if (!aa.value || v_.node(aa.target).kind != NodeKind::AssignName)
                continue;
            for (NodeId ne : v_.b_.named_exprs) {
                // Climbs from the expression towards the root to see whether it lies inside this
                // field's default. Reaching it ends the whole method, so one such field leaves the
                // class without the added `__init__`.
                for (NodeId cur = ne;; cur = v_.node(cur).parent) {
                    if (cur == *aa.value)
                        return;
                    if (v_.node(cur).parent == cur)
                        break;
                }
            }
        }
        // The second name goes into node 0, the module scope, and not into the class.
        v_.ensure(cls, v_.intern("__init__"));
        v_.ensure(0, v_.intern("_HAS_DEFAULT_FACTORY"));
    }

    // Collects the names the class body assigns, then adds the members that the enum machinery
    // provides.
    void enumeration(NodeId cls) {
        if (!is_enum_class(cls))
            return;
        std::set<std::string> members;
        for (const auto& [name, defs] : scope_map(v_.b_, cls)) {
            // The empty-list test must come before `defs.front()` below. Names without bindings,
            // such as those added by `ensure`, are skipped here.
            if (v_.text(name) == "_ignore_" || defs.empty())
                continue;
            // A name that is also bound by a method, a nested class or an attribute assignment is
            // not taken for an enum member.
            if (std::any_of(defs.begin(), defs.end(),
                            [&](NodeId d) { return v_.node(d).kind != NodeKind::AssignName; }))
                continue;
            const Node& s = v_.node(v_.statement_of(defs.front()));
            NodeList candidates;
            if (s.kind == NodeKind::Assign) {
                const auto& a = s.as<nodes::Assign>();
                const Node& first = v_.node(a.targets.front());
                // `A, B = 1, 2` has a single tuple target, whose elements are the names; `A = B =
                // 1` has two plain targets, which are used as they are.
                candidates =
                    first.kind == NodeKind::Tuple ? first.as<nodes::Elts>().elts : a.targets;
            } else if (s.kind == NodeKind::AnnAssign) {
                candidates.push_back(s.as<nodes::AnnAssign>().target);
            }
            for (NodeId c : candidates)
                if (v_.node(c).kind == NodeKind::AssignName)
                    members.emplace(v_.text(v_.node(c).as<nodes::Name>().name));
        }
        // Added after the loop, because inserting into the class's map while going through it
        // could invalidate the iteration.
        v_.ensure(cls, v_.intern("_value2member_map_"));
        v_.ensure(cls, v_.intern("__members__"));
        if (!members.count("name"))
            v_.ensure(cls, v_.intern("name"));
    }

    // The first loop changes functions and classes one at a time. The second finds generic classes
    // that other classes refer to, starting from the class list gathered by the first.
    void run() {
        const std::size_t count = v_.b_.nodes.size();
        NodeList classes; // the class definitions among the nodes above, in id order
        for (NodeId id = 0; id < count; ++id) {
            const Node& n = v_.b_.nodes[id];
            if (n.kind == NodeKind::FunctionDef) {
                hypothesis_composite(id);
            } else if (n.kind == NodeKind::ClassDef) {
                classes.push_back(id);
                const std::string_view name = v_.text(n.as<nodes::ClassDef>().name);
                // These go by the class name alone, without a look at the module or the bases.
                if (name == "TextIOWrapper")
                    v_.ensure(id, v_.intern("buffer"));
                else if (name == "BufferedReader" || name == "BufferedWriter")
                    v_.ensure(id, v_.intern("raw"));
                for (NodeId d : v_.decorators_of(n.as<nodes::ClassDef>().decorators)) {
                    if (one_of(v_.dotted_name(v_.call_callee(d)), kAttrsDecorators)) {
                        v_.ensure(id, v_.intern("__attrs_attrs__"));
                        // One matching decorator is enough, as the added name is the same for
                        // each.
                        break;
                    }
                }
                dataclass(id);
                enumeration(id);
            }
        }
        std::set<NodeId> referenced;
        for (NodeId id : classes) {
            const auto& c = v_.node(id).as<nodes::ClassDef>();
            NodeId scope = v_.enclosing_scope(id);
            NodeList refs;
            for (NodeId b : c.bases) {
                const Node& bn = v_.node(b);
                // For a base like `Box[int]` the class is the subscripted part, `Box`.
                refs.push_back(bn.kind == NodeKind::Subscript ? bn.as<nodes::Subscript>().value
                                                              : b);
            }
            for (NodeId d : v_.decorators_of(c.decorators))
                refs.push_back(v_.call_callee(d));
            for (NodeId r : refs) {
                const Node& rn = v_.node(r);
                NodeId name = r;
                if (rn.kind == NodeKind::Attribute)
                    name = rn.as<nodes::Attribute>().value;
                if (v_.node(name).kind != NodeKind::Name)
                    continue;
                for (NodeId b : v_.lookup_bindings(scope, v_.node(name).as<nodes::Name>().name))
                    if (v_.node(b).kind == NodeKind::ClassDef)
                        referenced.insert(b);
            }
        }
        // For `class Box[T]` used as a base or decorator of another class, `Box` gets
        // `__class_getitem__`. The set handles each class once, however many classes refer to it.
        for (NodeId id : referenced)
            if (!v_.node(id).as<nodes::ClassDef>().type_params.empty())
                v_.ensure(id, v_.intern("__class_getitem__"));
    }

  private:
    PassView v_;
    // Results of is_enum_class by class, shared by all classes of the run so that common bases are
    // examined once.
    std::unordered_map<NodeId, bool> enum_memo_;
};

} // namespace

// The pass object lives for this call alone, so its memo, keyed by node id, cannot be applied to
// another module's nodes.
void bind_attribute_assignments(TreeBuilder& b) {
    AttributePass(b).run();
}
void apply_build_transforms(TreeBuilder& b) {
    TransformPass(b).run();
}
namespace {

using TypeCommentLines = std::unordered_map<std::uint32_t, std::string>;

// Records the comment `c` ("#" to the end of its line) on `line` when it is a
// qualifying "# type:" comment and the line has none yet.
void add_type_comment(TypeCommentLines& out, std::uint32_t line, std::string_view c) {
    if (out.count(line))
        return;
    // `c` must hold at least its "#", since `substr` throws for a start beyond the end. Blanks may
    // stand before "type:" but not inside it.
    std::size_t p = 1;
    while (p < c.size() && (c[p] == ' ' || c[p] == '\t'))
        ++p;
    if (c.substr(p, 5) != "type:")
        return;
    // Trimming works on code points and not bytes, so that whitespace outside ASCII is recognised
    // and no character is cut in half.
    std::vector<char32_t> cps = utf8_code_points(c.substr(p + 5));
    std::size_t b = 0, e = cps.size();
    while (b < e && unicode::is_space(cps[b]))
        ++b;
    while (e > b && unicode::is_space(cps[e - 1]))
        --e;
    // Recorded texts are thus not empty, which attach_comments relies on when it reads their first
    // character.
    if (b == e)
        return;
    static constexpr char32_t kIgnore[] = U"ignore";
    bool ignore =
        e - b >= 6 && std::equal(cps.begin() + static_cast<std::ptrdiff_t>(b),
                                 cps.begin() + static_cast<std::ptrdiff_t>(b + 6), kIgnore);
    // `ignore` must end there or be followed by a character that is not alphanumeric: "ignore" and
    // "ignore[x]" are dropped, while "ignored" is kept as a type.
    if (ignore && (e - b == 6 || !unicode::is_alnum(cps[b + 6])))
        return;
    std::string text;
    for (std::size_t k = b; k < e; ++k)
        append_utf8(text, cps[k]);
    out.emplace(line, std::move(text));
}

// The qualifying "# type:" comments of a module, by line (the first comment of a line).
TypeCommentLines type_comment_lines(std::string_view source) {
    TypeCommentLines out;
    TokenStream ts = tokenize(source);
    for (std::size_t i = 0; i < ts.tokens.size(); ++i)
        if (ts.tokens[i].kind == TokenKind::Comment)
            add_type_comment(out, ts.tokens[i].line, token_text(ts, source, i));
    return out;
}

// The same from the lexer's tokens. Its lines count "\r" as a break, the tree's do not:
// a text holding one goes through the token stream instead.
TypeCommentLines type_comment_lines(std::string_view source,
                                    const std::vector<pylex::LexToken>& tokens) {
    if (source.find('\r') != std::string_view::npos)
        return type_comment_lines(source);
    TypeCommentLines out;
    // Takes both comment kinds and leaves the choice to add_type_comment, so both ways of reading
    // the source follow the same rule.
    for (const pylex::LexToken& t : tokens)
        if (t.kind == pylex::TokKind::Comment || t.kind == pylex::TokKind::TypeComment)
            add_type_comment(out, t.line, pylex::token_text(source, t));
    return out;
}

// Every qualifying comment holds "type:", so a text without it has none.
bool may_have_type_comments(std::string_view source) {
    return source.find("type:") != std::string_view::npos;
}

// Gives the byte length of each line without its break, line n at index n - 1. "ab\r\nc" gives 2
// and 1.
std::vector<std::uint32_t> line_lengths(std::string_view source) {
    std::vector<std::uint32_t> out;
    std::size_t start = 0;
    // Runs one step past the last byte so that a final line without a newline is counted. A text
    // ending in "\n" gets a last line of length 0.
    for (std::size_t i = 0; i <= source.size(); ++i) {
        if (i == source.size() || source[i] == '\n') {
            std::size_t len = i - start;
            if (len && source[start + len - 1] == '\r')
                --len;
            out.push_back(static_cast<std::uint32_t>(len));
            start = i + 1;
        }
    }
    return out;
}

// Attaches in three rounds: statements, then parameters, then signatures. Each comment goes to the
// first taker, so the order of the rounds decides who gets it. It reads block_end_line, so those
// lines must have been computed before.
void attach_comments(Tree& tree, std::string_view source, const TypeCommentLines& comments) {
    if (comments.empty())
        return;
    std::unordered_set<std::uint32_t> used;
    // Claims the comment on `line` for `node` and tells whether it did; a line without a comment,
    // or with one already claimed, gives false.
    auto take = [&](std::uint32_t line, NodeId node, TypeCommentKind kind) {
        auto it = comments.find(line);
        if (it == comments.end() || used.count(line))
            return false;
        tree.extras.write().type_comments.push_back({node, kind, it->second});
        used.insert(line);
        return true;
    };
    const std::vector<std::uint32_t> lengths = line_lengths(source);
    const auto& nodes = tree.nodes;
    for (NodeId id = 0; id < nodes.size(); ++id) {
        const Node& n = nodes[id];
        std::optional<NodeId> anchor;
        const IdList* body = nullptr;
        if (n.kind == NodeKind::For || n.kind == NodeKind::AsyncFor) {
            // The iterable is the last part of a `for` header, so the comment is expected on the
            // line where it ends.
            anchor = n.as<nodes::For>().iter;
            body = &n.as<nodes::For>().body;
        } else if (n.kind == NodeKind::With || n.kind == NodeKind::AsyncWith) {
            const auto& last = n.as<nodes::With>().items.back();
            // The last item closes the header: its `as` target when it has one, otherwise its
            // context expression.
            anchor = last.optional_vars.value_or(last.context_expr);
            body = &n.as<nodes::With>().body;
        } else if (n.kind == NodeKind::Assign) {
            // The comment must follow this very statement on its last line (so that of
            // "a = 1; b = 2  # type: int" it belongs to the second): the builder has then
            // extended the statement to the end of that line.
            const NodePosition at = tree.position(id);
            if (at.end_lineno == 0 || at.end_lineno > lengths.size() ||
                static_cast<std::uint32_t>(at.end_col_offset) != lengths[at.end_lineno - 1])
                continue;
            anchor = id;
        } else {
            continue;
        }
        std::uint32_t line = tree.position(*anchor).block_end_line;
        // The comment must stand before the body starts. In `for x in y: pass  # type: int` header
        // and body share a line, so the loop does not take it.
        if (body && (body->empty() || line >= tree.position(body->front()).lineno))
            continue;
        take(line, id, TypeCommentKind::PlainComment);
    }
    // Calls `visit` for each function with its id, its data and the line of its first body
    // statement, which bounds the search for header comments.
    auto functions = [&](auto visit) {
        for (NodeId id = 0; id < nodes.size(); ++id) {
            const Node& n = nodes[id];
            if (n.kind != NodeKind::FunctionDef && n.kind != NodeKind::AsyncFunctionDef)
                continue;
            const auto& f = n.as<nodes::FunctionDef>();
            if (!f.body.empty())
                visit(id, f, tree.position(f.body.front()).lineno);
        }
    };
    functions([&](NodeId id, const nodes::FunctionDef& f, std::uint32_t body_line) {
        const std::uint32_t def_line = tree.position(id).lineno;
        // With the body on the `def` line or the one after, there are no separate parameter lines,
        // and a comment on the `def` line is left for the signature round.
        if (body_line <= def_line + 1)
            return;
        for (std::uint32_t line = def_line; line < body_line; ++line) {
            auto it = comments.find(line);
            // A text starting with "(" has the form of a signature, such as "(int) -> str", and is
            // left for the next round. The others all go to the argument list, each with its line.
            if (it != comments.end() && !used.count(line) && it->second.front() != '(')
                take(line, f.args, TypeCommentKind::PlainComment);
        }
    });
    functions([&](NodeId id, const nodes::FunctionDef& f, std::uint32_t body_line) {
        std::uint32_t from =
            std::max(tree.position(id).lineno, tree.position(f.args).block_end_line);
        if (f.returns)
            from = std::max(from, tree.position(*f.returns).block_end_line);
        // Stops at the first comment taken, so a function gets one signature comment at most from
        // this round.
        for (std::uint32_t line = from; line < body_line; ++line)
            if (take(line, id, TypeCommentKind::SignatureComment))
                break;
    });
}

} // namespace

void attach_type_comments(Tree& tree, std::string_view source) {
    // The text search is cheap and spares most modules from being tokenized a second time.
    if (may_have_type_comments(source))
        attach_comments(tree, source, type_comment_lines(source));
}

void attach_type_comments(Tree& tree, std::string_view source,
                          const std::vector<pylex::LexToken>& tokens) {
    // The lexer marks every comment the pass can take (and some it skips) TypeComment.
    bool any = std::any_of(tokens.begin(), tokens.end(), [](const pylex::LexToken& t) {
        return t.kind == pylex::TokKind::TypeComment;
    });
    if (any)
        attach_comments(tree, source, type_comment_lines(source, tokens));
}

namespace {

// data/star_imports.txt: one row per module, the module name then its names, all
// separated by single spaces.
std::unordered_map<std::string_view, std::vector<std::string_view>> load_star_imports() {
    std::unordered_map<std::string_view, std::vector<std::string_view>> out;
    auto data = embedded_file("star_imports.txt");
    if (!data)
        return out;
    std::string_view rest = *data;
    while (!rest.empty()) {
        auto eol = rest.find('\n');
        // Without a newline `eol` is npos and `substr` takes all that is left, so the last row
        // needs no line break.
        std::string_view line = rest.substr(0, eol);
        rest = eol == std::string_view::npos ? std::string_view() : rest.substr(eol + 1);
        std::vector<std::string_view> words;
        while (!line.empty()) {
            auto sp = line.find(' ');
            words.push_back(line.substr(0, sp));
            line = sp == std::string_view::npos ? std::string_view() : line.substr(sp + 1);
        }
        // The row "m a b" maps `m` to `a` and `b`. If a module has two rows, the later one
        // replaces the earlier.
        if (!words.empty())
            out[words.front()].assign(words.begin() + 1, words.end());
    }
    return out;
}

} // namespace

// The table is built on the first call and then stays unchanged, so the returned pointer remains
// valid. A module whose row lists no names gives an empty list, which is different from null.
const std::vector<std::string_view>* star_import_names(std::string_view module) {
    static const auto table = load_star_imports();
    auto it = table.find(module);
    return it == table.end() ? nullptr : &it->second;
}

} // namespace vexorin
