/*
 * Infers both sides of each link in a comparison chain, turns the values into literal forms and
 * answers only when every left and right pair gives the same result. The chain runs left to right:
 * the right forms of one link become the left forms of the next, and the first false or undecided
 * link ends it. A single pair goes to literal equality, to an ordering built on a three-way
 * compare, or to a membership search. An empty optional means "no answer" throughout and becomes
 * Uninferable at the end.
 */
#include "pyinfer/infer/compare.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "pyast/utf8.h"
#include "pyinfer/base/state/graph.h"
#include "pyinfer/infer/infer.h"
#include "pyinfer/protocols/bigint.h"

namespace vexorin {

namespace {

using Kind = LiteralForm::Kind;

bool is_real_number(const ConstValue& c) {
    ConstTag t = c.tag();
    return t == ConstTag::Bool || t == ConstTag::Int || t == ConstTag::Float;
}

int sign_of(int c) {
    return c < 0 ? -1 : c > 0 ? 1 : 0;
}

// Both signs must agree before magnitudes count. For -5 and -3 the magnitudes give 1, which is
// negated to -1. A zero must not be marked negative, or it would order below a plain zero.
int compare_big(const BigInt& a, const BigInt& b) {
    if (a.negative != b.negative)
        return a.negative ? -1 : 1;
    int mag = sign_of(compare_limbs(a.magnitude, b.magnitude));
    return a.negative ? -mag : mag;
}

// An int against a finite or infinite double, exactly.
int compare_int_double(const BigInt& i, double d) {
    // Infinity has no integer floor, so it must be settled before the conversion below is
    // dereferenced.
    if (std::isinf(d))
        return d > 0 ? -1 : 1;
    // Comparing with the floor avoids rounding a large int to a double. For 3 against 3.5 the
    // floor 3 ties and the lost fraction makes the int smaller; for -3 against -3.5 the floor is
    // -4, so the int is greater.
    double floor = std::floor(d);
    int c = compare_big(i, *big_int_of_double(floor));
    if (c != 0)
        return c;
    return floor == d ? 0 : -1;
}

// The order of two real numbers (bools and ints of any size count as ints); none
// when a NaN takes part.
std::optional<int> compare_numbers(const ConstValue& a, const ConstValue& b) {
    const double* fa = std::get_if<double>(&a.data);
    const double* fb = std::get_if<double>(&b.data);
    // A NaN must leave here, since both tests below would be false for it and report a tie.
    if ((fa && std::isnan(*fa)) || (fb && std::isnan(*fb)))
        return std::nullopt;
    if (fa && fb)
        return *fa < *fb ? -1 : *fa > *fb ? 1 : 0;
    // The double is the left operand here, so the int-first answer is negated.
    if (fa)
        return -compare_int_double(*big_int_of(b), *fa);
    if (fb)
        return compare_int_double(*big_int_of(a), *fb);
    std::optional<BigInt> ia = big_int_of(a), ib = big_int_of(b);
    if (!ia || !ib)
        return std::nullopt;
    return compare_big(*ia, *ib);
}

// UTF-8 bytes sort in the same order as the code points they encode, so this serves str as well as
// bytes. The result is cut to -1, 0 or 1 because `ordering` tests for exactly those values.
int compare_bytes(std::string_view a, std::string_view b) {
    int c = a.compare(b);
    return sign_of(c);
}

std::optional<int> compare_constants(const ConstValue& a, const ConstValue& b) {
    if (is_real_number(a) && is_real_number(b))
        return compare_numbers(a, b);
    // Bools, ints and floats mix above; any other pair needs equal tags. Two None values pass this
    // test and still end without an order.
    if (a.tag() != b.tag())
        return std::nullopt;
    if (const auto* s = std::get_if<ConstValue::Str>(&a.data))
        return compare_bytes(s->utf8, std::get<ConstValue::Str>(b.data).utf8);
    if (const auto* s = std::get_if<ConstValue::Bytes>(&a.data))
        return compare_bytes(s->bytes, std::get<ConstValue::Bytes>(b.data).bytes);
    return std::nullopt;
}

std::optional<int> compare_forms(const LiteralForm& a, const LiteralForm& b) {
    if (a.kind == Kind::Const && b.kind == Kind::Const)
        return compare_constants(a.constant, b.constant);
    if (a.kind != b.kind || (a.kind != Kind::List && a.kind != Kind::Tuple))
        return std::nullopt;
    const std::size_t common = std::min(a.items.size(), b.items.size());
    // The first unequal pair decides, even when it has no order itself. [1, 2] against [1, 3, 0]
    // stops at 2 and 3 and gives -1; [1] against [1, 2] has no unequal pair, so the shorter one is
    // smaller.
    for (std::size_t i = 0; i < common; ++i)
        if (!literal_equals(a.items[i], b.items[i]))
            return compare_forms(a.items[i], b.items[i]);
    return a.items.size() < b.items.size() ? -1 : a.items.size() > b.items.size() ? 1 : 0;
}

// Subset test by pairwise equality: an empty `small` is covered by anything, and duplicates change
// nothing.
bool covers(const LiteralForm& small, const LiteralForm& big) {
    for (const LiteralForm& x : small.items) {
        bool found = false;
        for (const LiteralForm& y : big.items)
            found = found || literal_equals(x, y);
        if (!found)
            return false;
    }
    return true;
}

std::optional<bool> ordering(CmpOpKind op, const LiteralForm& a, const LiteralForm& b) {
    if (a.kind == Kind::Set && b.kind == Kind::Set) {
        // Sets are only partly ordered, so they can't use the three-way result below. {1} and {2}
        // cover each other in neither direction and all four operators give false; {1} < {1, 2} is
        // true because only the first direction holds.
        const bool s1 = covers(a, b), s2 = covers(b, a);
        if (op == CmpOpKind::LtE)
            return s1;
        if (op == CmpOpKind::GtE)
            return s2;
        return op == CmpOpKind::Lt ? s1 && !s2 : s2 && !s1;
    }
    std::optional<int> c = compare_forms(a, b);
    if (!c)
        return std::nullopt;
    if (op == CmpOpKind::Lt)
        return *c == -1;
    if (op == CmpOpKind::Gt)
        return *c == 1;
    // A tie satisfies both remaining operators, so each only rules out the opposite order.
    return op == CmpOpKind::LtE ? *c != 1 : *c != -1;
}

// The constant must be one of the two str representations; `substring_found` checks that before
// calling.
std::vector<char32_t> str_code_points(const ConstValue& c) {
    if (const auto* cp = std::get_if<ConstValue::StrCodePoints>(&c.data))
        return {cp->code_points.begin(), cp->code_points.end()};
    return utf8_code_points(std::get<ConstValue::Str>(c.data).utf8);
}

bool is_any_str(const ConstValue& c) {
    return c.tag() == ConstTag::Str || c.tag() == ConstTag::StrCodePoints;
}

std::optional<bool> substring_found(const ConstValue& needle, const ConstValue& hay) {
    if (is_any_str(hay)) {
        if (!is_any_str(needle))
            return std::nullopt;
        // A byte search is enough for two UTF-8 strings, because a match can't start in the middle
        // of a character. When either side is held as code points, both are brought to that form.
        if (needle.tag() == ConstTag::Str && hay.tag() == ConstTag::Str)
            return std::get<ConstValue::Str>(hay.data).utf8.find(
                       std::get<ConstValue::Str>(needle.data).utf8) != std::string::npos;
        std::vector<char32_t> h = str_code_points(hay), n = str_code_points(needle);
        return std::search(h.begin(), h.end(), n.begin(), n.end()) != h.end();
    }
    if (hay.tag() == ConstTag::Bytes && needle.tag() == ConstTag::Bytes)
        return std::get<ConstValue::Bytes>(hay.data).bytes.find(
                   std::get<ConstValue::Bytes>(needle.data).bytes) != std::string::npos;
    return std::nullopt;
}

std::optional<bool> membership(const LiteralForm& a, const LiteralForm& b) {
    switch (b.kind) {
    case Kind::Const:
        // A constant on the right can only be searched as text or bytes, so a list or an int as
        // the container of this case has no answer.
        return a.kind == Kind::Const ? substring_found(a.constant, b.constant) : std::nullopt;
    case Kind::Set:
        // A set looks for a set as the frozenset of its members, which no member
        // with a literal form can equal.
        if (a.kind == Kind::Set)
            return false;
        [[fallthrough]];
    case Kind::Dict:
        // A set or dict hashes what it looks for.
        if (!literal_hashable(a))
            return std::nullopt;
        break;
    default:
        break;
    }
    // Dict items alternate key and value, and only keys are members: for {1: 2} the loop visits 1
    // and skips 2, so `2 in {1: 2}` is false.
    const std::size_t step = b.kind == Kind::Dict ? 2 : 1;
    for (std::size_t i = 0; i < b.items.size(); i += step)
        if (literal_equals(a, b.items[i]))
            return true;
    return false;
}

// The forms of a list of values, once each; none for a value without one.
std::vector<std::optional<LiteralForm>> forms_of(const ModuleGraph& graph, const ValueList& vs) {
    std::vector<std::optional<LiteralForm>> out;
    out.reserve(vs.size());
    for (const Value& v : vs)
        out.push_back(literal_form_of_value(graph, v));
    return out;
}

// The one answer every pair gives, else none.
std::optional<bool> agreed_answer(CmpOpKind op, const std::vector<std::optional<LiteralForm>>& left,
                                  const std::vector<std::optional<LiteralForm>>& right) {
    // Starting empty means that a side without values gives no answer. Left values 1 and 2 against
    // 3 agree that `<` is true; 1 and 4 against 3 disagree and give none.
    std::optional<bool> r;
    for (const auto& a : left)
        for (const auto& b : right) {
            if (!a || !b)
                return std::nullopt;
            std::optional<bool> x = compare_literal_forms(op, *a, *b);
            if (!x || (r && *r != *x))
                return std::nullopt;
            r = x;
        }
    return r;
}

InferOutcome replay_one(Value v, ValueConsumer consumer) {
    return replay_inferred_values(single_value_result(std::move(v)), consumer);
}

Value bool_constant(bool b) {
    return Value::constant(make_rc<ConstValue>(ConstValue::boolean(b)));
}

} // namespace

std::optional<bool> compare_literal_forms(CmpOpKind op, const LiteralForm& a,
                                          const LiteralForm& b) {
    if (op == CmpOpKind::Eq)
        return literal_equals(a, b);
    if (op == CmpOpKind::NotEq)
        return !literal_equals(a, b);
    if (is_ordering(op))
        return ordering(op, a, b);
    if (is_membership(op)) {
        std::optional<bool> found = membership(a, b);
        if (!found)
            return std::nullopt;
        // `not in` reverses a known answer only; a search without an answer has already returned.
        return op == CmpOpKind::In ? *found : !*found;
    }
    return std::nullopt;
}

InferOutcome infer_compare_node(ModuleGraph& graph, ModId m, NodeId n, const ContextRef& ctx,
                                ValueConsumer consumer) {
    // The node is copied out so that no reference into the module's tree is held while the
    // operands are inferred on the mutable graph.
    nodes::Compare cmp;
    {
        Rc<GraphModule> module = module_by_id(graph, m);
        cmp = module->tree.nodes[n].as<nodes::Compare>();
    }
    InferredValues left = infer_all_values(graph, {m, cmp.left}, ctx);
    if (is_raised(left.outcome))
        return left.outcome;
    if (cmp.ops.empty())
        return replay_one(Value::uninferable(), consumer);
    std::vector<std::optional<LiteralForm>> left_forms = forms_of(graph, left.values);
    for (const nodes::CompareEntry& entry : cmp.ops) {
        // A comparator is inferred only once the links before it are true, so in `3 < 2 < f()` the
        // call is never inferred.
        InferredValues right = infer_all_values(graph, {m, entry.comparator}, ctx);
        if (is_raised(right.outcome))
            return right.outcome;
        std::vector<std::optional<LiteralForm>> right_forms = forms_of(graph, right.values);
        // Identity operators get no answer, but their operand has been inferred by now, so an
        // error it raises still wins.
        std::optional<bool> r =
            is_identity(entry.op) ? std::nullopt : agreed_answer(entry.op, left_forms, right_forms);
        if (!r)
            return replay_one(Value::uninferable(), consumer);
        if (!*r)
            return replay_one(bool_constant(false), consumer);
        // The middle operand of `1 < 2 < 3` serves both links, and moving its forms saves building
        // them twice.
        left_forms = std::move(right_forms);
    }
    return replay_one(bool_constant(true), consumer);
}

} // namespace vexorin
