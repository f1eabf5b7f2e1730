/*
 * Compares constants and function signatures. Constants are copied into keys; numbers are compared
 * across their kinds first, and the rest must hold the same alternative with equal content. The
 * key set narrows that comparison to a group of candidates. Signatures are read through a small
 * view of a definition's arguments: positional names are compared first, then defaults, whose
 * constants go through the same key comparison.
 */
#include "pycheckers/common/const_keys.h"

#include <optional>

#include "pyinfer/base/state/graph.h"
#include "pyinfer/base/treeutil.h"
#include "pyinfer/protocols/const_equality.h"

namespace vexorin {
namespace {

// The result is non-null only when both constants hold a T; other may be set even when the result
// is null, so it is read after testing the result.
template <typename T> const T* both(const ConstValue& a, const ConstValue& b, const T*& other) {
    const T* x = std::get_if<T>(&a.data);
    other = std::get_if<T>(&b.data);
    return x && other ? x : nullptr;
}

template <typename T> bool same_alternative_equal(const ConstValue& a, const ConstValue& b) {
    const T* y = nullptr;
    const T* x = both<T>(a, b, y);
    return x && *x == *y;
}

// The parts of a definition's signature that the comparison reads.  Stands in for
// the signature records of call inference until those are built: the same fields,
// read straight from the definition's parameters.
struct SignatureView {
    // Borrowed from the graph's node, so a view must not outlive it; m is needed to resolve the
    // node ids inside.
    const nodes::Arguments* args = nullptr;
    ModId m = 0;
};

std::optional<SignatureView> signature_view(const ModuleGraph& graph, GNode def) {
    const Node& node = graph_node(graph, def);
    NodeId args_id;
    if (node.kind == NodeKind::FunctionDef || node.kind == NodeKind::AsyncFunctionDef)
        args_id = node.as<nodes::FunctionDef>().args;
    else if (node.kind == NodeKind::Lambda)
        args_id = node.as<nodes::Lambda>().args;
    else
        return std::nullopt;
    const Node& args = graph_node(graph, {def.m, args_id});
    if (args.kind != NodeKind::Arguments)
        return std::nullopt;
    return SignatureView{&args.as<nodes::Arguments>(), def.m};
}

std::vector<SymId> parameter_names(const ModuleGraph& graph, const SignatureView& sig) {
    std::vector<SymId> out;
    // For `def f(a, /, b, *, c)` the result is a, b: keyword-only parameters are not read.
    for (const IdList* list : {&sig.args->posonlyargs, &sig.args->args})
        for (NodeId p : *list) {
            const Node& n = graph_node(graph, {sig.m, p});
            if (n.kind == NodeKind::AssignName)
                out.push_back(atom_sym(graph, sig.m, n.as<nodes::Name>().name));
        }
    return out;
}

// Whether two first defaults count as different: constants unless Python finds them
// equal, names unless they are the same name, anything else always.
bool defaults_differ(const ModuleGraph& graph, std::optional<GNode> a, std::optional<GNode> b) {
    if (!a || !b)
        return true;
    const Node& x = graph_node(graph, *a);
    const Node& y = graph_node(graph, *b);
    // Defaults 1 and True agree here, since the keys compare as Python values. Two list displays
    // `[]` reach the final return and count as different.
    if (x.kind == NodeKind::Const && y.kind == NodeKind::Const)
        return !const_keys_equal(const_dict_key(x.as<nodes::Const>().value),
                                 const_dict_key(y.as<nodes::Const>().value));
    if (x.kind == NodeKind::Name && y.kind == NodeKind::Name)
        return atom_sym(graph, a->m, x.as<nodes::Name>().name) !=
               atom_sym(graph, b->m, y.as<nodes::Name>().name);
    return true;
}

std::vector<std::optional<GNode>> positional_defaults(const SignatureView& s) {
    std::vector<std::optional<GNode>> out;
    for (NodeId d : s.args->defaults)
        out.push_back(GNode{s.m, d});
    return out;
}

std::vector<std::optional<GNode>> keyword_defaults(const SignatureView& s) {
    std::vector<std::optional<GNode>> out;
    // A keyword-only parameter without a default keeps an empty slot, so the list length counts
    // parameters and not defaults.
    for (const OptNodeId& d : s.args->kw_defaults)
        out.push_back(d ? std::optional<GNode>(GNode{s.m, *d}) : std::nullopt);
    return out;
}

} // namespace

ConstKey const_dict_key(const ConstValue& value) {
    return ConstKey{value};
}

bool const_keys_equal(const ConstKey& a, const ConstKey& b) {
    // Numbers must be settled before the index test, which would reject 1 against 1.0 for being
    // different alternatives. An answer given here is final, whether true or false.
    if (auto numeric = numeric_constants_equal(a.value, b.value))
        return *numeric;
    if (a.value.data.index() != b.value.data.index())
        return false; // includes a code-point str against a UTF-8 one: never the same text
    return same_alternative_equal<ConstValue::NoneT>(a.value, b.value) ||
           same_alternative_equal<ConstValue::NotImplementedT>(a.value, b.value) ||
           same_alternative_equal<ConstValue::EllipsisT>(a.value, b.value) ||
           same_alternative_equal<ConstValue::Str>(a.value, b.value) ||
           same_alternative_equal<ConstValue::StrCodePoints>(a.value, b.value) ||
           same_alternative_equal<ConstValue::Bytes>(a.value, b.value);
}

bool ConstKeySet::seen_before(ConstKey key) {
    // The group text only narrows the search; equality is still decided by const_keys_equal.
    // Constants that are equal must get the same text, or a duplicate would land in another group
    // and be missed.
    std::vector<ConstKey>& group = groups_[constant_key(key.value)];
    for (const ConstKey& k : group)
        if (const_keys_equal(k, key))
            return true;
    group.push_back(std::move(key));
    return false;
}

std::vector<SymId> positional_parameter_names(const ModuleGraph& graph, GNode function) {
    auto sig = signature_view(graph, function);
    return sig ? parameter_names(graph, *sig) : std::vector<SymId>{};
}

bool signatures_differ(const ModuleGraph& graph, GNode a, GNode b) {
    auto sa = signature_view(graph, a);
    auto sb = signature_view(graph, b);
    if (!sa || !sb)
        return false;
    if (parameter_names(graph, *sa) != parameter_names(graph, *sb))
        return true;
    // Defaults: lists of unequal length differ; empty lists say nothing; otherwise the
    // first entries decide, and when they agree the signatures do not differ.
    const std::pair<std::vector<std::optional<GNode>>, std::vector<std::optional<GNode>>> pairs[] =
        {
            {positional_defaults(*sa), positional_defaults(*sb)},
            {keyword_defaults(*sa), keyword_defaults(*sb)},
        };
    // Keyword defaults are reached only when neither side has positional ones. With equal names,
    // `(a=1, b=2)` and `(a=1, b=3)` have two defaults each and their first ones agree, so the
    // result is false and b is not compared.
    for (const auto& [da, db] : pairs) {
        if (da.size() != db.size())
            return true;
        if (da.empty())
            continue;
        return defaults_differ(graph, da.front(), db.front());
    }
    return false;
}

} // namespace vexorin
