// The parser's syntax tree: arena records shaped like CPython's `ast` module.
//
// Every node lives in one of the `Module`'s arenas and is addressed by its index there
// (`Id`). Lists of children are slices (`Ids`) of the shared `Module::ids` pool. Byte
// ranges (`Span`) are offsets into the parsed text; names are views into the text, or
// into `Module::owned` when they had to be normalised (non-ASCII identifiers).
//
// Beyond CPython's fields, the records carry what a consumer needs to reproduce
// positions that CPython does not keep: decorator '@' offsets, a parameter's range with
// its default, the parameter list's range up to its closing parenthesis, keyword ranges,
// the string parts of a literal with their prefixes, and f-string elements with the
// debug text of `{expr=}` fields.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "pyast/const_value.h"
#include "pyast/operators.h"

namespace vexorin::pyast {

using Id = std::uint32_t;
inline constexpr Id kNoId = 0xFFFFFFFFu; // an absent optional child

struct Span {
    std::uint32_t start = 0, end = 0;
    bool operator==(const Span&) const = default;
};

// A slice of Module::ids: ids[first .. first + count).
struct Ids {
    std::uint32_t first = 0, count = 0;
    bool empty() const { return count == 0; }
};

enum class Ctx : std::uint8_t { Load, Store, Del };
// The operator kinds are the tree's own (pyast/operators.h).
using vexorin::BinOpKind;
using vexorin::BoolOpKind;
using vexorin::CmpOpKind;
using vexorin::UnaryOpKind;

// ---------------------------------------------------------------------------------------
// Expressions (Module::exprs)

struct BoolOp {
    BoolOpKind op;
    Ids values;
};
struct NamedExpr {
    Id target, value;
};
struct BinOp {
    Id left;
    BinOpKind op;
    Id right;
};
struct UnaryOp {
    UnaryOpKind op;
    Id operand;
};
struct Lambda {
    Id args; // Module::arguments
    Id body;
};
struct IfExp {
    Id test, body, orelse;
};
struct Dict {
    Ids keys; // kNoId for a `**value` entry
    Ids values;
};
struct Set {
    Ids elts;
};
struct ListComp {
    Id elt;
    Ids generators; // Module::comprehensions
};
struct SetComp {
    Id elt;
    Ids generators;
};
struct DictComp {
    Id key, value;
    Ids generators;
};
struct GeneratorExp {
    Id elt;
    Ids generators;
    bool parenthesized; // false for the sole argument of a call: f(x for x in y)
};
struct Await {
    Id value;
};
struct Yield {
    Id value; // optional
};
struct YieldFrom {
    Id value;
};
struct Compare {
    Id left;
    std::vector<CmpOpKind> ops;
    Ids comparators;
};
struct Call {
    Id func;
    Ids args;
    Ids keywords; // Module::keywords
};
// A replacement field, as CPython shapes it; the f-string element that holds it
// (Module::felements) carries the debug text and the format spec's elements.
struct FormattedValue {
    Id value;
    int conversion; // -1, 's' (115), 'r' (114), 'a' (97); a bare `{x=}` field gives 114
    Id format_spec; // optional: a JoinedStr
    Id element;     // the FElement of this field
};
struct JoinedStr {
    Ids parts;  // Module::str_parts, the implicitly concatenated literals in order
    Ids values; // CPython's values: Constant pieces (merged) and FormattedValue nodes
};
struct Constant {
    ConstValue value;
    Ids parts;   // Module::str_parts for str and bytes literals, else empty
    bool u_kind; // the first part has a 'u' or 'U' prefix (CPython's kind='u')
};
struct Attribute {
    Id value;
    std::string_view attr;
    Ctx ctx;
};
struct Subscript {
    Id value, slice;
    Ctx ctx;
};
struct Starred {
    Id value;
    Ctx ctx;
};
struct Name {
    std::string_view id;
    Ctx ctx;
};
struct List {
    Ids elts;
    Ctx ctx;
};
struct Tuple {
    Ids elts;
    Ctx ctx;
};
struct Slice {
    Id lower, upper, step; // each optional
};

using ExprData =
    std::variant<BoolOp, NamedExpr, BinOp, UnaryOp, Lambda, IfExp, Dict, Set, ListComp, SetComp,
                 DictComp, GeneratorExp, Await, Yield, YieldFrom, Compare, Call, FormattedValue,
                 JoinedStr, Constant, Attribute, Subscript, Starred, Name, List, Tuple, Slice>;

struct Expr {
    Span span;
    ExprData data;
};

// ---------------------------------------------------------------------------------------
// Literal parts and f-string elements

enum StrFlags : std::uint8_t {
    kStrTriple = 1, // triple-quoted
    kStrU = 2,      // 'u' or 'U' prefix
    kStrRaw = 4,    // 'r' or 'R' prefix
    kStrBytes = 8,  // 'b' or 'B' prefix
    kStrF = 16,     // 'f' or 'F' prefix
};

// One literal of an implicit concatenation: its range covers prefix and quotes.
struct StrPart {
    Span span;
    std::uint8_t flags = 0;
    std::uint8_t prefix_len = 0; // bytes of prefix before the opening quote
    std::string value; // decoded text (UTF-8, surrogates as WTF-8) or bytes; empty for f parts
    Ids elements;      // f parts: Module::felements in order
};

// One element of an f-string (or of a format spec): literal text or a replacement field.
struct FElement {
    Span span; // literal: its source range; field: from '{' through '}'
    bool is_field = false;
    std::string text; // literal: the decoded text (doubled braces resolved)
    Id value = kNoId; // field: the FormattedValue expression
    Id expr = kNoId;  // field: the expression inside the braces
    // field with '=': the text from just after '{' through the '=' and the blanks after it
    // (so the expression's own text lies inside it); empty otherwise.
    Span debug;
    bool has_debug = false;
    int conversion = -1; // as written: -1, 115, 114, 97 (not the debug default)
    bool has_spec = false;
    Span spec_span;    // the format spec's text, after ':' up to before '}' (may be empty)
    Ids spec_elements; // Module::felements
};

// ---------------------------------------------------------------------------------------
// Auxiliary records

struct Arg {
    Span span; // the name with its annotation (CPython's range)
    Span full; // with its default, when it has one
    std::string_view name;
    Id annotation = kNoId;
    Id default_value = kNoId;      // also listed in Arguments::defaults / kw_defaults
    std::string_view type_comment; // empty when none
    bool has_type_comment = false;
};

struct Arguments {
    // From the first parameter through the last token before ')' (def) or ':' (lambda),
    // a trailing comma included; empty, at the closing token, when there are none.
    Span span;
    Span parens;           // def: from '(' through ')'; lambda: same as span
    Ids posonlyargs, args; // Module::args
    Id vararg = kNoId, kwarg = kNoId;
    Ids kwonlyargs;
    Ids kw_defaults; // parallel to kwonlyargs, kNoId where none
    Ids defaults;    // for the last positional parameters
};

struct Keyword {
    Span span;
    std::string_view arg; // empty for **value
    bool has_arg = false;
    Id value;
};

struct Alias {
    Span span;
    std::string_view name; // dotted names as written (without blanks), or "*"
    std::string_view asname;
    bool has_asname = false;
};

struct WithItem {
    Id context_expr;
    Id optional_vars = kNoId;
};

struct Comprehension {
    Id target, iter;
    Ids ifs;
    bool is_async = false;
};

struct ExceptHandler {
    Span span;
    Id type = kNoId;
    std::string_view name;
    bool has_name = false;
    Ids body;
};

struct MatchCase {
    Id pattern; // Module::patterns
    Id guard = kNoId;
    Ids body;
};

enum class TypeParamKind : std::uint8_t { TypeVar, ParamSpec, TypeVarTuple };
struct TypeParam {
    Span span;
    TypeParamKind kind;
    std::string_view name;
    Id bound = kNoId; // TypeVar only
};

// ---------------------------------------------------------------------------------------
// Patterns (Module::patterns)

struct MatchValue {
    Id value;
};
struct MatchSingleton {
    ConstValue value; // None, True or False
};
struct MatchSequence {
    Ids patterns;
};
struct MatchMapping {
    Ids keys; // exprs
    Ids patterns;
    std::string_view rest;
    bool has_rest = false;
};
struct MatchClass {
    Id cls;
    Ids patterns;
    std::vector<std::string_view> kwd_attrs;
    Ids kwd_patterns;
};
struct MatchStar {
    std::string_view name;
    bool has_name = false;
};
struct MatchAs {
    Id pattern = kNoId;
    std::string_view name;
    bool has_name = false;
};
struct MatchOr {
    Ids patterns;
};
using PatternData = std::variant<MatchValue, MatchSingleton, MatchSequence, MatchMapping,
                                 MatchClass, MatchStar, MatchAs, MatchOr>;
struct Pattern {
    Span span;
    PatternData data;
};

// ---------------------------------------------------------------------------------------
// Statements (Module::stmts)

struct FunctionDef { // also async def
    std::string_view name;
    Id args; // Module::arguments
    Ids body;
    Ids decorator_list;
    Ids decorator_at;   // the '@' offsets, parallel to decorator_list (plain numbers, not ids)
    Id returns = kNoId; // optional
    Ids type_params;    // Module::type_params
    std::string_view type_comment;
    bool has_type_comment = false;
    bool is_async = false;
    std::uint32_t keyword_start = 0; // offset of `def` (after any `async`)
};
struct ClassDef {
    std::string_view name;
    Ids bases;
    Ids keywords;
    Ids body;
    Ids decorator_list;
    Ids decorator_at;
    Ids type_params;
    std::uint32_t keyword_start = 0; // offset of `class`
};
struct Return {
    Id value; // optional
};
struct Delete {
    Ids targets;
};
struct Assign {
    Ids targets;
    Id value;
    std::string_view type_comment;
    bool has_type_comment = false;
};
struct TypeAlias {
    Id name;
    Ids type_params;
    Id value;
};
struct AugAssign {
    Id target;
    BinOpKind op;
    Id value;
};
struct AnnAssign {
    Id target, annotation;
    Id value; // optional
    bool simple;
};
struct For { // also async for
    Id target, iter;
    Ids body, orelse;
    std::string_view type_comment;
    bool has_type_comment = false;
    bool is_async = false;
};
struct While {
    Id test;
    Ids body, orelse;
};
struct If { // an elif is a nested If in orelse whose range starts at `elif`
    Id test;
    Ids body, orelse;
};
struct With {  // also async with
    Ids items; // Module::withitems
    Ids body;
    std::string_view type_comment;
    bool has_type_comment = false;
    bool is_async = false;
};
struct Match {
    Id subject;
    Ids cases; // Module::match_cases
};
struct Raise {
    Id exc, cause; // optional
};
struct Try { // also try with except*
    Ids body;
    Ids handlers; // Module::handlers
    Ids orelse, finalbody;
    bool is_star = false;
};
struct Assert {
    Id test, msg;
};
struct Import {
    Ids names; // Module::aliases
};
struct ImportFrom {
    std::string_view module; // empty when none
    bool has_module = false;
    Ids names;
    std::uint32_t level = 0;
};
struct Global {
    std::vector<std::string_view> names;
};
struct Nonlocal {
    std::vector<std::string_view> names;
};
struct ExprStmt {
    Id value;
};
struct Pass {};
struct Break {};
struct Continue {};

using StmtData = std::variant<FunctionDef, ClassDef, Return, Delete, Assign, TypeAlias, AugAssign,
                              AnnAssign, For, While, If, With, Match, Raise, Try, Assert, Import,
                              ImportFrom, Global, Nonlocal, ExprStmt, Pass, Break, Continue>;

struct Stmt {
    Span span; // as CPython's: a definition starts at `def`, `async` or `class`, not at '@'
    StmtData data;
};

// ---------------------------------------------------------------------------------------

struct Module {
    std::string_view source; // the parsed text (not owned)
    Ids body;

    std::vector<Stmt> stmts;
    std::vector<Expr> exprs;
    std::vector<Pattern> patterns;
    std::vector<Arguments> arguments;
    std::vector<Arg> args;
    std::vector<Keyword> keywords;
    std::vector<Alias> aliases;
    std::vector<WithItem> withitems;
    std::vector<Comprehension> comprehensions;
    std::vector<ExceptHandler> handlers;
    std::vector<MatchCase> match_cases;
    std::vector<TypeParam> type_params;
    std::vector<StrPart> str_parts;
    std::vector<FElement> felements;

    std::vector<Id> ids;           // the pool behind every Ids slice
    std::deque<std::string> owned; // texts that are not in the source (normalised names)

    const Id* begin(Ids s) const { return ids.data() + s.first; }
    const Id* end(Ids s) const { return ids.data() + s.first + s.count; }
    Id at(Ids s, std::uint32_t i) const { return ids[s.first + i]; }
};

} // namespace vexorin::pyast
