// The language's operators by family: how each is spelled, how tightly it binds and
// which special methods carry it.  The parser, the tree and every later layer share
// these kinds, so nothing past the parser compares operator texts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace vexorin {

enum class BoolOpKind : std::uint8_t { And, Or };
// In CPython's order.
enum class BinOpKind : std::uint8_t {
    Add,
    Sub,
    Mult,
    MatMult,
    Div,
    Mod,
    Pow,
    LShift,
    RShift,
    BitOr,
    BitXor,
    BitAnd,
    FloorDiv,
};
enum class UnaryOpKind : std::uint8_t { Invert, Not, UAdd, USub };
enum class CmpOpKind : std::uint8_t { Eq, NotEq, Lt, LtE, Gt, GtE, Is, IsNot, In, NotIn };

inline constexpr std::size_t kBoolOpCount = 2;
inline constexpr std::size_t kBinOpCount = 13;
inline constexpr std::size_t kUnaryOpCount = 4;
inline constexpr std::size_t kCmpOpCount = 10;

// How tightly an expression binds, loosest first: an operand that binds less tightly
// than its operator is written in parentheses.
enum class Precedence : std::uint8_t {
    Lambda,
    IfExp,
    Or,
    And,
    Not,
    Compare,
    BitOr,
    BitXor,
    BitAnd,
    Shift,
    Arith,  // binary + and -
    Term,   // *, @, /, //, %
    Factor, // unary +, - and ~
    Power,
    Await,
    Atom,
};

// The operator as written in source ("+", "not", "is not").
std::string_view op_text(BoolOpKind op);
std::string_view op_text(BinOpKind op);
std::string_view op_text(UnaryOpKind op);
std::string_view op_text(CmpOpKind op);
// The augmented assignment's operator as written ("+=", "**=").
std::string_view aug_op_text(BinOpKind op);

Precedence precedence(BoolOpKind op);
Precedence precedence(BinOpKind op);
Precedence precedence(UnaryOpKind op);

// The special method that computes the operator ("__add__", "__neg__"); empty for
// `not`, which has none.
std::string_view dunder_name(BinOpKind op);
std::string_view dunder_name(UnaryOpKind op);
// The right operand's method ("__radd__") and the augmented assignment's ("__iadd__").
std::string_view reflected_dunder_name(BinOpKind op);
std::string_view inplace_dunder_name(BinOpKind op);

// The comparison that holds exactly when this one fails (`<` for `>=`, `in` for `not in`).
CmpOpKind negated(CmpOpKind op);
inline bool is_equality(CmpOpKind op) {
    return op == CmpOpKind::Eq || op == CmpOpKind::NotEq;
}
inline bool is_identity(CmpOpKind op) {
    return op == CmpOpKind::Is || op == CmpOpKind::IsNot;
}
inline bool is_membership(CmpOpKind op) {
    return op == CmpOpKind::In || op == CmpOpKind::NotIn;
}
// <, <=, > and >=.
inline bool is_ordering(CmpOpKind op) {
    return op == CmpOpKind::Lt || op == CmpOpKind::LtE || op == CmpOpKind::Gt ||
           op == CmpOpKind::GtE;
}

// The operator a text spells, for texts read from outside the program; none for any
// other text.
std::optional<BoolOpKind> spelled_bool_op(std::string_view text);
std::optional<BinOpKind> spelled_bin_op(std::string_view text);
std::optional<BinOpKind> spelled_aug_op(std::string_view text);
std::optional<UnaryOpKind> spelled_unary_op(std::string_view text);
std::optional<CmpOpKind> spelled_cmp_op(std::string_view text);

} // namespace vexorin
