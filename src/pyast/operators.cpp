// One table per operator family, indexed by the operator kind.
#include "pyast/operators.h"

#include <array>

namespace vexorin {
namespace {

struct BoolOpRow {
    std::string_view text;
    Precedence precedence;
};
// Rows stand in the order of the kind's enumerators, because row_of uses the kind's number as the
// index. Too many rows do not compile, but a missing one leaves an empty row at the end, so a new
// kind needs its row and the count in the header changed together.
constexpr std::array<BoolOpRow, kBoolOpCount> kBoolOps = {{
    {"and", Precedence::And},
    {"or", Precedence::Or},
}};

// One row serves an operator in all its roles, so `+` and `+=` are the same kind and differ just
// in the column that is read.
struct BinOpRow {
    std::string_view text, aug_text;
    std::string_view dunder, reflected, in_place;
    Precedence precedence;
};
constexpr std::array<BinOpRow, kBinOpCount> kBinOps = {{
    {"+", "+=", "__add__", "__radd__", "__iadd__", Precedence::Arith},
    {"-", "-=", "__sub__", "__rsub__", "__isub__", Precedence::Arith},
    {"*", "*=", "__mul__", "__rmul__", "__imul__", Precedence::Term},
    {"@", "@=", "__matmul__", "__rmatmul__", "__imatmul__", Precedence::Term},
    {"/", "/=", "__truediv__", "__rtruediv__", "__itruediv__", Precedence::Term},
    {"%", "%=", "__mod__", "__rmod__", "__imod__", Precedence::Term},
    {"**", "**=", "__pow__", "__rpow__", "__ipow__", Precedence::Power},
    {"<<", "<<=", "__lshift__", "__rlshift__", "__ilshift__", Precedence::Shift},
    {">>", ">>=", "__rshift__", "__rrshift__", "__irshift__", Precedence::Shift},
    {"|", "|=", "__or__", "__ror__", "__ior__", Precedence::BitOr},
    {"^", "^=", "__xor__", "__rxor__", "__ixor__", Precedence::BitXor},
    {"&", "&=", "__and__", "__rand__", "__iand__", Precedence::BitAnd},
    {"//", "//=", "__floordiv__", "__rfloordiv__", "__ifloordiv__", Precedence::Term},
}};

struct UnaryOpRow {
    std::string_view text, dunder;
    Precedence precedence;
};
// `not` has no method name and sits far below the other unary operators: Precedence::Not is looser
// than a comparison, while Factor is tighter than binary arithmetic.
constexpr std::array<UnaryOpRow, kUnaryOpCount> kUnaryOps = {{
    {"~", "__invert__", Precedence::Factor},
    {"not", "", Precedence::Not},
    {"+", "__pos__", Precedence::Factor},
    {"-", "__neg__", Precedence::Factor},
}};

struct CmpOpRow {
    std::string_view text;
    CmpOpKind negated;
};
// The negated kinds pair up, so negating twice gives the first kind back: `<` leads to `>=`, whose
// row leads to `<`. Keep both rows of a pair in step.
constexpr std::array<CmpOpRow, kCmpOpCount> kCmpOps = {{
    {"==", CmpOpKind::NotEq},
    {"!=", CmpOpKind::Eq},
    {"<", CmpOpKind::GtE},
    {"<=", CmpOpKind::Gt},
    {">", CmpOpKind::LtE},
    {">=", CmpOpKind::Lt},
    {"is", CmpOpKind::IsNot},
    {"is not", CmpOpKind::Is},
    {"in", CmpOpKind::NotIn},
    {"not in", CmpOpKind::In},
}};

// The kind must be one of the enumerators, since the index is not checked. The reference points
// into a constant table, so views read from a row stay valid for the whole run of the program.
template <class Kind, class Rows> const auto& row_of(const Rows& rows, Kind op) {
    return rows[static_cast<std::size_t>(op)];
}

// The kind whose spelling (as `spelling` reads it from a row) is the text: the one
// place where an operator is told by its text.
template <class Kind, class Rows, class Spelling>
std::optional<Kind> spelled_operator(const Rows& rows, std::string_view text, Spelling spelling) {
    // A plain scan is enough for tables of at most thirteen rows. The index of the matching row is
    // the kind, which again rests on the order of the rows.
    for (std::size_t i = 0; i < rows.size(); ++i)
        if (spelling(rows[i]) == text)
            return static_cast<Kind>(i);
    return std::nullopt;
}

} // namespace

std::string_view op_text(BoolOpKind op) {
    return row_of(kBoolOps, op).text;
}
std::string_view op_text(BinOpKind op) {
    return row_of(kBinOps, op).text;
}
std::string_view op_text(UnaryOpKind op) {
    return row_of(kUnaryOps, op).text;
}
std::string_view op_text(CmpOpKind op) {
    return row_of(kCmpOps, op).text;
}
std::string_view aug_op_text(BinOpKind op) {
    return row_of(kBinOps, op).aug_text;
}

Precedence precedence(BoolOpKind op) {
    return row_of(kBoolOps, op).precedence;
}
Precedence precedence(BinOpKind op) {
    return row_of(kBinOps, op).precedence;
}
Precedence precedence(UnaryOpKind op) {
    return row_of(kUnaryOps, op).precedence;
}

std::string_view dunder_name(BinOpKind op) {
    return row_of(kBinOps, op).dunder;
}
std::string_view dunder_name(UnaryOpKind op) {
    return row_of(kUnaryOps, op).dunder;
}
std::string_view reflected_dunder_name(BinOpKind op) {
    return row_of(kBinOps, op).reflected;
}
std::string_view inplace_dunder_name(BinOpKind op) {
    return row_of(kBinOps, op).in_place;
}

CmpOpKind negated(CmpOpKind op) {
    return row_of(kCmpOps, op).negated;
}

std::optional<BoolOpKind> spelled_bool_op(std::string_view text) {
    return spelled_operator<BoolOpKind>(kBoolOps, text, [](const BoolOpRow& r) { return r.text; });
}
std::optional<BinOpKind> spelled_bin_op(std::string_view text) {
    return spelled_operator<BinOpKind>(kBinOps, text, [](const BinOpRow& r) { return r.text; });
}
std::optional<BinOpKind> spelled_aug_op(std::string_view text) {
    return spelled_operator<BinOpKind>(kBinOps, text, [](const BinOpRow& r) { return r.aug_text; });
}
// `+` and `-` are spelled the same in the unary and binary families, so the caller picks the
// family: `-` gives USub here and Sub from spelled_bin_op.
std::optional<UnaryOpKind> spelled_unary_op(std::string_view text) {
    return spelled_operator<UnaryOpKind>(kUnaryOps, text,
                                         [](const UnaryOpRow& r) { return r.text; });
}
// Two-word operators match with exactly one space, so `is  not` with two spaces finds nothing.
std::optional<CmpOpKind> spelled_cmp_op(std::string_view text) {
    return spelled_operator<CmpOpKind>(kCmpOps, text, [](const CmpOpRow& r) { return r.text; });
}

} // namespace vexorin
