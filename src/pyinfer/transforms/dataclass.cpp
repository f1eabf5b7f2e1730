/*
 * Gives a dataclass what its decorator would add at run time: instance attributes for its stored
 * fields and an `__init__`, which is put together as Python text and built into a function node.
 * dataclass_class marks the class and binds the fields, then hands over to transform_dataclass
 * unless the class defines `__init__` itself or the decorator says init=False. Synthesis merges
 * the parameters recorded for dataclass ancestors with those of the class's own fields, and the
 * result is recorded under the new function for later subclasses. An ancestor therefore has to be
 * transformed before its subclasses for its parameters to be inherited.
 */
#include "pyinfer/transforms/dataclass.h"

#include <algorithm>
#include <variant>

#include "platform/text.h"
#include "pyast/pyrepr.h"
#include "pyinfer/base/ctx.h"
#include "pyinfer/base/intern.h"
#include "pyinfer/base/synthetic.h"
#include "pyinfer/base/treeutil.h"
#include "pyinfer/getattr/calls.h"
#include "pyinfer/getattr/funckind.h"
#include "pyinfer/getattr/mro.h"
#include "pyinfer/infer/asstr.h"
#include "pyinfer/infer/depth.h"
#include "pyinfer/infer/infer.h"
#include "pyinfer/infer/query.h"
#include "pyinfer/infer/shortcuts.h"
#include "pyinfer/loading/extenders.h"
#include "pyinfer/transforms/class_chain.h"
#include "pyinfer/transforms/class_queries.h"
#include "pyinfer/transforms/wipe.h"

namespace vexorin {
namespace {

// The renderer's view of the engine: its trees and parents with the overrides.
class GraphTrees final : public RenderTrees {
  public:
    explicit GraphTrees(const ModuleGraph& graph) : graph_(graph) {}
    const Tree& tree(ModId m) const override { return transform_tree(graph_, m); }
    std::optional<GNode> node_parent(ModId m, NodeId n) const override {
        // Qualified, because the member function of the same name hides the free one.
        return vexorin::node_parent(graph_, GNode{m, n});
    }

  private:
    const ModuleGraph& graph_;
};

std::string source_of(const ModuleGraph& graph, GNode g) {
    return node_as_string(GraphTrees(graph), g.m, g.n);
}

// A copy of a name's nodes in one scope of a module; empty when absent.
std::vector<GNode> scope_entry(const ModuleGraph& graph, ModId m, NodeId scope, SymId name) {
    const Rc<GraphModule> mod = module_by_id(graph, m);
    auto tables = mod->scope_locals.read();
    auto names = tables->find(scope);
    if (!names)
        return {};
    // The copy is made under the read borrow, which ends on return, so callers can infer and write
    // locals while holding the result. A missing scope and a missing name look the same: empty.
    return locals_entry(name, *names).value_or(std::vector<GNode>{});
}

bool is_bool_const(const ModuleGraph& graph, GNode g, bool b) {
    const Node& node = graph_node(graph, g);
    if (node.kind != NodeKind::Const)
        return false;
    const auto* v = std::get_if<bool>(&node.as<nodes::Const>().value.data);
    return v && *v == b;
}

// None means that the value is no literal True or False, as with `kw_only=flag` or `kw_only=1`;
// nothing is inferred.
std::optional<bool> bool_const(const ModuleGraph& graph, GNode g) {
    if (is_bool_const(graph, g, true))
        return true;
    if (is_bool_const(graph, g, false))
        return false;
    return std::nullopt;
}

// The named keywords of a Call, in order, as (name, value).
std::vector<std::pair<std::string_view, GNode>> call_keywords(const ModuleGraph& graph,
                                                              GNode call) {
    std::vector<std::pair<std::string_view, GNode>> out;
    const Tree& tree = transform_tree(graph, call.m);
    const Node& node = tree.node(call.n);
    if (node.kind != NodeKind::Call)
        return out;
    for (NodeId k : node.as<nodes::Call>().keywords) {
        const auto& kw = tree.node(k).as<nodes::Keyword>();
        // A `**options` argument has no name and is left out.
        if (kw.arg)
            out.emplace_back(atom_view(tree, *kw.arg), GNode{call.m, kw.value});
    }
    return out;
}

std::optional<GNode> first_keyword(const ModuleGraph& graph, GNode call, std::string_view name) {
    for (auto [k, v] : call_keywords(graph, call))
        if (k == name)
            return v;
    return std::nullopt;
}

bool has_init_false(const ModuleGraph& graph, GNode call) {
    for (auto [k, v] : call_keywords(graph, call))
        if (k == "init" && is_bool_const(graph, v, false))
            return true;
    return false;
}

std::optional<Value> first_value(ModuleGraph& graph, GNode g) {
    NodeFirstValue first = first_value_of_node(graph, g.m, g.n, new_inference_context(graph));
    return std::move(first.value);
}

std::optional<std::string> value_name(ModuleGraph& graph, const Value& v) {
    if (v.is_uninferable())
        return std::nullopt;
    if (v.kind() == ValueKind::NodeRef)
        return node_name_string(graph, v.node());
    const std::optional<GNode> cls = class_of_value(graph, v);
    return cls ? node_name_string(graph, *cls) : std::nullopt;
}

bool is_kw_only_marker(ModuleGraph& graph, GNode annotation) {
    const std::optional<Value> only =
        infer_only_value(graph, annotation, new_inference_context(graph));
    return only && only->kind() == ValueKind::Instance &&
           node_qualified_name(graph, only->node()) == "dataclasses._KW_ONLY_TYPE";
}

bool is_dataclass_module_name(std::string_view name) {
    return std::find(std::begin(kDataclassModules), std::end(kDataclassModules), name) !=
           std::end(kDataclassModules);
}

// A Call whose callee first infers to a dataclass module's `field`.
bool is_field_call(ModuleGraph& graph, std::optional<GNode> value) {
    if (!value)
        return false;
    const std::optional<GNode> callee = call_func_node(graph, value->m, value->n);
    if (!callee)
        return false;
    const std::optional<Value> v = first_value(graph, *callee);
    return v && v->kind() == ValueKind::NodeRef && node_is_functiondef(graph, v->node()) &&
           node_name_string(graph, v->node()) == "field" &&
           is_dataclass_module_name(module_by_id(graph, v->node().m)->name);
}

// The annotated simple-name assignments of a class body, in order.
std::vector<std::pair<NodeId, const nodes::AnnAssign*>> annotated_fields(const Tree& tree,
                                                                         NodeId cls) {
    std::vector<std::pair<NodeId, const nodes::AnnAssign*>> out;
    // Looks at direct statements of the body, so an annotation inside an `if` block is not seen;
    // `a.b: int` is dropped for its target.
    for (NodeId s : tree.node(cls).as<nodes::ClassDef>().body) {
        const Node& node = tree.node(s);
        if (node.kind != NodeKind::AnnAssign)
            continue;
        const auto& a = node.as<nodes::AnnAssign>();
        if (tree.node(a.target).kind == NodeKind::AssignName)
            out.emplace_back(s, &a);
    }
    return out;
}

std::string target_name(const Tree& tree, const nodes::AnnAssign& a) {
    return std::string(atom_view(tree, tree.node(a.target).as<nodes::Name>().name));
}

std::vector<GNode> mro_or_empty(ModuleGraph& graph, GNode cls) {
    MroResult mro = compute_mro(graph, cls, ContextRef(), 0);
    // The result holds either the order or a failure; after a failure the list is empty and
    // nothing is inherited.
    if (auto* order = std::get_if<std::vector<GNode>>(&mro))
        return std::move(*order);
    return {};
}

// --- the field pass ---

void bind_field_placeholder(ModuleGraph& graph, GNode cls, GNode stmt, std::string_view name) {
    // The placeholder has no place in the source, so it is given the annotated statement as parent
    // and is noted as a tip placeholder of the same statement.
    const GNode p = new_placeholder_nodes(graph, 1).front();
    graph.overlays.parent_overrides.write()->insert_or_assign(p, stmt);
    graph.transforms.tip_placeholders.write()->insert_or_assign(p, stmt);
    const SymId sym = intern_name(graph, name);
    (*graph.objects.instance_attributes.write())[cls].insert_or_assign(sym, std::vector<GNode>{p});
}

void bind_fields(ModuleGraph& graph, GNode cls) {
    // Copies of what the loop needs, taken before any annotation is inferred, so that no pointer
    // into the tree is kept across inference.
    struct Candidate {
        GNode stmt, annotation;
        std::string name;
    };
    std::vector<Candidate> candidates;
    {
        const Tree& tree = transform_tree(graph, cls.m);
        for (auto [s, a] : annotated_fields(tree, cls.n))
            candidates.push_back({{cls.m, s}, {cls.m, a->annotation}, target_name(tree, *a)});
    }
    for (const Candidate& c : candidates) {
        const std::optional<Value> first = first_value(graph, c.annotation);
        // ClassVar, the KW_ONLY marker and InitVar name no stored attribute, so they get no
        // placeholder. own_fields drops the first two but keeps InitVar, which is still a
        // parameter of `__init__`.
        if (first && value_name(graph, *first) == "ClassVar")
            continue;
        if (is_kw_only_marker(graph, c.annotation))
            continue;
        if (is_initvar_annotation(graph, c.annotation.m, c.annotation.n))
            continue;
        bind_field_placeholder(graph, cls, c.stmt, c.name);
        (void)class_has_dataclass_decorator(graph, cls);
        // Wiped per bound field, so the next annotation is inferred without results cached before
        // this attribute existed.
        wipe_inference_caches(graph);
    }
}

// The flag of the decorators' "kw_only" keywords; a decorator that is no call
// resets it and ends the search.
bool class_kw_only(const ModuleGraph& graph, const std::vector<GNode>& decorators) {
    bool flag = false;
    for (GNode d : decorators) {
        if (node_kind(graph, d) != NodeKind::Call)
            return false;
        for (auto [k, v] : call_keywords(graph, d))
            if (k == "kw_only")
                flag = bool_const(graph, v).value_or(false);
    }
    return flag;
}

// --- the transform ---

struct OwnParams {
    // Parameters and assignments of the class itself, kept apart from the inherited maps because
    // they are written after them; body_lines follows the order of the fields.
    std::vector<InitParam> positional;
    std::vector<InitParam> keyword_only;
    std::vector<std::string> body_lines;
};

std::vector<DataclassField> own_fields(ModuleGraph& graph, GNode cls) {
    std::vector<DataclassField> out;
    std::vector<DataclassField> candidates;
    {
        const Tree& tree = transform_tree(graph, cls.m);
        for (auto [s, a] : annotated_fields(tree, cls.n)) {
            std::optional<GNode> value;
            if (a->value)
                value = GNode{cls.m, *a->value};
            candidates.push_back({target_name(tree, *a), cls.m, a->annotation, value});
        }
    }
    for (DataclassField& f : candidates) {
        const GNode annotation{f.m, f.annotation};
        const std::optional<Value> first = first_value(graph, annotation);
        if (first && first->kind() == ValueKind::NodeRef &&
            node_name_string(graph, first->node()) == "ClassVar")
            continue;
        if (is_kw_only_marker(graph, annotation))
            continue;
        out.push_back(std::move(f));
    }
    return out;
}

void inherit_params(ModuleGraph& graph, GNode cls, InitParamMap& pos, InitParamMap& kw) {
    const std::vector<GNode> mro = mro_or_empty(graph, cls);
    const SymId init = intern_name(graph, "__init__");
    // Runs from the farthest ancestor to the nearest, so a nearer one overwrites: when A has `x:
    // int` and its subclass B has `x: str`, a subclass of B inherits `x: str`. The class itself is
    // also in its MRO, but on the way from dataclass_class it has no local `__init__` yet and is
    // passed over.
    for (auto it = mro.rbegin(); it != mro.rend(); ++it) {
        if (!marked_dataclass(graph, *it))
            continue;
        const std::vector<GNode> defs = scope_entry(graph, it->m, it->n, init);
        if (defs.empty())
            continue;
        std::optional<DataclassInitParams> record;
        {
            auto params = graph.transforms.dataclass_init_params.read();
            if (auto found = params->find(defs.front()); found != params->end())
                record = found->second;
        }
        // An ancestor with a handwritten `__init__` has no record and adds nothing.
        if (!record)
            continue;
        // A record includes `self`, so after one such ancestor pos already holds a `self` entry;
        // init_source then writes no prefix of its own.
        for (const InitParam& p : record->positional)
            pos.insert_or_assign(p.name, ParamTexts{p.annotation, p.default_text});
        for (const InitParam& p : record->keyword_only)
            kw.insert_or_assign(p.name, ParamTexts{p.annotation, p.default_text});
    }
}

std::optional<GNode> property_getter(ModuleGraph& graph, GNode cls, std::string_view name) {
    for (GNode d : scope_entry(graph, cls.m, cls.n, intern_name(graph, name))) {
        if (!node_is_functiondef(graph, d) || node_decorators(graph, d.m, d.n).empty())
            continue;
        const auto names = decorator_qualified_names(graph, d, ContextRef());
        if (std::find(names.begin(), names.end(),
                      std::optional<std::string>("builtins.property")) != names.end())
            return d;
    }
    return std::nullopt;
}

void place_param(const std::optional<GNode>& call, bool class_kw_only, InitParam param,
                 const ModuleGraph& graph, InitParamMap& pos, InitParamMap& kw, OwnParams& own) {
    if (call) {
        // A `kw_only` on the field itself overrides the class flag in either direction, and
        // anything but a literal True makes the parameter positional.
        if (const std::optional<GNode> flag = first_keyword(graph, *call, "kw_only")) {
            if (is_bool_const(graph, *flag, true))
                own.keyword_only.push_back(std::move(param));
            else
                own.positional.push_back(std::move(param));
            return;
        }
    }
    if (class_kw_only) {
        if (auto it = kw.find(param.name); it != kw.end())
            it.value() = ParamTexts{param.annotation, param.default_text};
        else
            own.keyword_only.push_back(std::move(param));
        return;
    }
    if (auto it = pos.find(param.name); it != pos.end()) {
        // Redefining an inherited field keeps its position: with inherited `x, y` and a new `x:
        // str`, x is still written before y.
        it.value() = ParamTexts{param.annotation, param.default_text};
    } else if (kw.find(param.name) != kw.end()) {
        // An inherited keyword-only name becomes positional: it leaves kw, so it is not written
        // twice, and goes to the front of the own parameters by bare name, with no annotation or
        // default text.
        kw.erase(param.name);
        own.positional.insert(own.positional.begin(), InitParam{param.name, {}, {}});
    } else {
        own.positional.push_back(std::move(param));
    }
}

void add_field(ModuleGraph& graph, GNode cls, const DataclassField& f, bool class_kw_only,
               InitParamMap& pos, InitParamMap& kw, OwnParams& own) {
    const std::optional<GNode> getter = property_getter(graph, cls, f.name);
    const bool field_call = is_field_call(graph, f.value);
    if (field_call && has_init_false(graph, *f.value)) {
        // `field(init=False)` takes the name out of the signature even when an ancestor put it
        // there, and no assignment is written for it.
        pos.erase(f.name);
        kw.erase(f.name);
        return;
    }
    const GNode annotation{f.m, f.annotation};
    std::optional<std::string> annotation_text;
    std::optional<std::string> body_line;
    if (is_initvar_annotation(graph, annotation.m, annotation.n)) {
        const Node& a = graph_node(graph, annotation);
        // `InitVar[int]` gives the annotation `int`, a bare InitVar none. No plain `self.x = x` is
        // written in either case, as such a value is passed to `__init__` but not stored.
        if (a.kind == NodeKind::Subscript)
            annotation_text = source_of(graph, GNode{f.m, a.as<nodes::Subscript>().slice});
    } else {
        annotation_text = source_of(graph, annotation);
        body_line = "self." + f.name + " = " + f.name;
    }
    ResolvedDefault d = resolve_field_default(graph, cls, f, field_call, getter);
    // A factory default brings its own assignment, which replaces the plain `self.x = x`.
    if (d.body_line)
        body_line = std::move(d.body_line);
    // Only a `field()` call is handed on, so that the keywords of some other call used as the
    // default value are not read as field options.
    place_param(field_call ? f.value : std::nullopt, class_kw_only,
                InitParam{f.name, std::move(annotation_text), std::move(d.default_text)}, graph,
                pos, kw, own);
    if (body_line)
        own.body_lines.push_back(std::move(*body_line));
}

std::string init_source(const std::string& pos_text, const std::string& kw_text,
                        const OwnParams& own) {
    // With `x: int`, `y: int = 0` and no ancestors, pos_text is empty, so `self, ` is written,
    // then the joined own parameters, then a comma, giving `def __init__(self, x: int, y: int = 0,
    // ) -> None:`. Once an ancestor's record has put `self` into pos_text, the prefix is left out.
    std::string params = pos_text.find("self") == std::string::npos ? "self, " : "";
    params += pos_text;
    params += join(param_record_texts(own.positional), ", ");
    // Both `self, ` and a filled pos_text already end with a separator, so one is added just after
    // own parameters; what follows is set apart and no comma is doubled.
    if (!params.ends_with(", "))
        params += ", ";
    // Python rejects a bare `*` with no parameter after it, so it is written when at least one
    // keyword-only parameter follows.
    if (!kw_text.empty() || !own.keyword_only.empty())
        params += "*, " + kw_text;
    params += join(param_record_texts(own.keyword_only), ", ");
    // An empty body would not parse, hence `pass`. Later lines get the four spaces that the first
    // has from the line below.
    const std::string body = own.body_lines.empty() ? "pass" : join(own.body_lines, "\n    ");
    return "def __init__(" + params + ") -> None:\n    " + body;
}

std::vector<InitParam> map_params(const InitParamMap& map) {
    std::vector<InitParam> out;
    for (const auto& [name, texts] : map)
        out.push_back(InitParam{name, texts.first, texts.second});
    return out;
}

void bind_sentinel(ModuleGraph& graph, ModId m) {
    const SymId sym = intern_name(graph, kHasDefaultFactory);
    // The name is looked up at scope 0, the module, so one sentinel serves all dataclasses of the
    // module.
    if (!scope_entry(graph, m, 0, sym).empty())
        return;
    const std::optional<ModId> built =
        build_module_from_source(graph, std::string(kHasDefaultFactory) + " = object()", "");
    if (!built)
        return;
    const std::optional<GNode> s = first_root_binding(graph, *built, sym);
    if (!s)
        return;
    // The assignment was built in a module of its own; its statement is hung under the root of m,
    // so that walking up from the sentinel leads into the module that uses it.
    const GNode stmt = enclosing_statement(graph, *s).value_or(*s);
    graph.overlays.parent_overrides.write()->insert_or_assign(stmt, GNode{m, 0});
    set_scope_local(graph, m, 0, kHasDefaultFactory, {*s});
}

// A `field()` default that a dataclass ancestor gave the name.
std::optional<std::string> inherited_default(ModuleGraph& graph, GNode cls, std::string_view name) {
    const std::vector<GNode> mro = mro_or_empty(graph, cls);
    const SymId sym = intern_name(graph, name);
    for (auto it = mro.rbegin(); it != mro.rend(); ++it) {
        if (!marked_dataclass(graph, *it))
            continue;
        for (GNode def : scope_entry(graph, it->m, it->n, sym)) {
            const std::optional<GNode> parent = node_parent(graph, def);
            if (!parent || node_kind(graph, *parent) != NodeKind::AnnAssign)
                continue;
            const auto& a = graph_node(graph, *parent).as<nodes::AnnAssign>();
            if (!a.value)
                continue;
            const GNode call{parent->m, *a.value};
            if (node_kind(graph, call) != NodeKind::Call ||
                !is_dataclass_field_call(graph, call.m, call.n))
                continue;
            const FieldDefault d = field_default(graph, call.m, call.n);
            if (d.kind == FieldDefault::Kind::Default)
                return source_of(graph, d.value);
            // A factory is turned into a call: `default_factory=list` gives the text `list()`.
            if (d.kind == FieldDefault::Kind::Factory)
                return source_of(graph, d.value) + "()";
        }
    }
    return std::nullopt;
}

std::optional<std::string> getter_default(ModuleGraph& graph, GNode getter) {
    // At the depth limit the getter is not called and the parameter gets no default from it.
    if (at_max_depth(graph))
        return std::nullopt;
    std::optional<Value> kept;
    {
        const DepthGuard deeper(graph);
        infer_call_of_value(graph, Value::node_ref(getter), std::nullopt,
                            new_inference_context(graph), [&](Value v) {
                                kept = std::move(v);
                                return Flow::Stop;
                            });
    }
    if (!kept)
        return std::nullopt;
    // The result becomes default text in the generated source, so each kind of value needs a
    // spelling: a constant its repr, a node its source, other values `None`.
    if (kept->is_uninferable())
        return "Uninferable";
    if (kept->kind() == ValueKind::NodeRef)
        return source_of(graph, kept->node());
    if (kept->kind() == ValueKind::Const)
        return const_repr(*kept->constant());
    return "None";
}

} // namespace

bool marked_dataclass(const ModuleGraph& graph, GNode cls) {
    return graph.transforms.dataclass_classes.read()->contains(cls);
}

bool class_has_dataclass_decorator(ModuleGraph& graph, GNode cls) {
    for (GNode d : node_decorators(graph, cls.m, cls.n))
        if (is_dataclass_decorator(graph, d.m, d.n))
            return true;
    return false;
}

ChainStep dataclass_class(ModuleGraph& graph, GNode cls) {
    if (!class_has_dataclass_decorator(graph, cls))
        return ChainStep::Go;
    // Marked before anything can end the step, so subclasses recognise the class as a dataclass
    // even when no `__init__` is made for it.
    graph.transforms.dataclass_classes.write()->insert(cls);
    bind_fields(graph, cls);
    // A handwritten `__init__` is kept; the fields are bound by now, and the chain ends.
    if (!scope_entry(graph, cls.m, cls.n, intern_name(graph, "__init__")).empty())
        return ChainStep::End;
    const std::vector<GNode> decorators = node_decorators(graph, cls.m, cls.n);
    // With several dataclass decorator calls the last one decides on init=False; a bare
    // `@dataclass` has no keywords and is not considered.
    std::optional<GNode> last_call;
    for (GNode d : decorators)
        if (node_kind(graph, d) == NodeKind::Call && is_dataclass_decorator(graph, d.m, d.n))
            last_call = d;
    if (last_call && has_init_false(graph, *last_call))
        return ChainStep::End;
    transform_dataclass(graph, cls.m, cls.n, class_kw_only(graph, decorators));
    wipe_inference_caches(graph);
    return ChainStep::Go;
}

std::string param_map_text(const InitParamMap& map) {
    std::string out;
    // Each entry closes with a separator: `x` with `int` and `0` becomes `x: int = 0, `.
    // init_source counts on this when it puts more text after it.
    for (const auto& [name, texts] : map) {
        out += name;
        if (texts.first)
            out += ": " + *texts.first;
        if (texts.second)
            out += " = " + *texts.second;
        out += ", ";
    }
    return out;
}

std::vector<std::string> param_record_texts(const std::vector<InitParam>& params) {
    std::vector<std::string> out;
    for (const InitParam& p : params) {
        std::string text = p.name;
        if (p.annotation)
            text += ": " + *p.annotation;
        if (p.default_text)
            text += " = " + *p.default_text;
        out.push_back(std::move(text));
    }
    return out;
}

InitSynthesis synthesize_dataclass_init(ModuleGraph& graph, ModId m, NodeId n, bool kw_only) {
    const GNode cls{m, n};
    const std::vector<DataclassField> fields = own_fields(graph, cls);
    InitParamMap pos;
    InitParamMap kw;
    // Inherited parameters come first, as add_field updates or erases entries in these maps; the
    // maps are rendered when all fields are done.
    inherit_params(graph, cls, pos, kw);
    OwnParams own;
    for (const DataclassField& f : fields)
        add_field(graph, cls, f, kw_only, pos, kw, own);
    const std::string pos_text = param_map_text(pos);
    InitSynthesis out;
    out.source = init_source(pos_text, param_map_text(kw), own);
    // Repeats the test in init_source, because the record and the source must list the same
    // parameters in the same order: inherited before own, positional before keyword-only.
    if (pos_text.find("self") == std::string::npos)
        out.params.positional.push_back(InitParam{"self", {}, {}});
    for (InitParam& p : map_params(pos))
        out.params.positional.push_back(std::move(p));
    out.params.positional.insert(out.params.positional.end(), own.positional.begin(),
                                 own.positional.end());
    out.params.keyword_only = map_params(kw);
    out.params.keyword_only.insert(out.params.keyword_only.end(), own.keyword_only.begin(),
                                   own.keyword_only.end());
    return out;
}

void transform_dataclass(ModuleGraph& graph, ModId m, NodeId n, bool kw_only) {
    const GNode cls{m, n};
    if (node_kind(graph, cls) != NodeKind::ClassDef)
        return;
    InitSynthesis init = synthesize_dataclass_init(graph, m, n, kw_only);
    const std::optional<ModId> built = build_module_from_source(graph, init.source, "");
    if (!built)
        return;
    const std::optional<GNode> function =
        first_root_binding(graph, *built, intern_name(graph, "__init__"));
    if (!function)
        return;
    // The function was built in a separate module; with the class as its parent it is placed like
    // a method written in the body.
    graph.overlays.parent_overrides.write()->insert_or_assign(*function, cls);
    set_scope_local(graph, m, n, "__init__", {*function});
    // Keyed by the function that is now the first node of `__init__`, which is the key
    // inherit_params looks up.
    graph.transforms.dataclass_init_params.write()->insert_or_assign(*function,
                                                                     std::move(init.params));
    bind_sentinel(graph, m);
}

FieldDefault field_default(const ModuleGraph& graph, ModId m, NodeId n) {
    std::optional<GNode> def;
    std::optional<GNode> factory;
    for (auto [k, v] : call_keywords(graph, GNode{m, n})) {
        if (k == "default")
            def = v;
        else if (k == "default_factory")
            factory = v;
    }
    // With both keywords given the answer is none, the same as with neither.
    if (def && !factory)
        return {FieldDefault::Kind::Default, *def};
    if (factory && !def)
        return {FieldDefault::Kind::Factory, *factory};
    return {};
}

ResolvedDefault resolve_field_default(ModuleGraph& graph, GNode cls, const DataclassField& field,
                                      bool is_field_call, std::optional<GNode> property_getter) {
    if (field.value && !is_field_call)
        return {source_of(graph, *field.value), std::nullopt};
    if (field.value) {
        const FieldDefault d = field_default(graph, field.value->m, field.value->n);
        if (d.kind == FieldDefault::Kind::Default)
            return {source_of(graph, d.value), std::nullopt};
        if (d.kind == FieldDefault::Kind::Factory) {
            const std::string sentinel(kHasDefaultFactory);
            // For `x: list = field(default_factory=list)` the parameter's default is the sentinel,
            // and the body line calls `list()` when x is the sentinel and takes x otherwise, so
            // the factory runs per call.
            return {sentinel, "self." + field.name + " = " + source_of(graph, d.value) + "() if " +
                                  field.name + " is " + sentinel + " else " + field.name};
        }
        // `field()` without a default makes a required parameter; neither a property nor an
        // ancestor is asked.
        return {};
    }
    // No value at all: a property of the same name supplies the default through its getter,
    // otherwise an ancestor's `field()` may.
    if (!property_getter)
        return {inherited_default(graph, cls, field.name), std::nullopt};
    return {getter_default(graph, *property_getter), std::nullopt};
}

} // namespace vexorin
