/*
 * Builds a Python syntax tree from source text by recursive descent. parse_module and
 * parse_expression get tokens for the text and pass them to run_on, which returns a Module or a
 * ParseError. Inside, each Parser rule starts at its first token, leaves the position behind its
 * last, adds its record to one of the Module's arenas and returns the index; child lists go to a
 * shared id pool. A rule that cannot go on throws Fail, which run_on turns into a ParseError
 * unless a trial parse catches it first and rolls position and arenas back.
 */
#include "pyast/parse.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <span>
#include <utility>

#include "platform/small_vec.h"
#include "pyast/lexer.h"
#include "pyast/literals.h"
#include "pyast/parse_tokens.h"

namespace vexorin::pyast {
namespace {

// Raised inside the parser only; parse_module turns it into a ParseError.
struct Fail {
    std::string message;
    // A byte offset into the source; make_error works out line and column from it once the failure
    // has left the parser.
    std::uint32_t offset;
};

// CPython rejects trees nested about 3000 levels deep; rule nesting and chains of
// left-associative operators, attributes, calls and subscripts both count.
constexpr int kMaxDepth = 2990;

// A token the grammar asks for by its text: an operator, or a keyword or soft keyword,
// resolved to the token's kind and code when the parser is compiled, so that each test
// compares two bytes, not texts. A text the tokens never carry does not compile.
struct Sym {
    PTok kind;
    std::uint8_t code;
    std::string_view text;
    // Operators are tried first, then grammar words, whose code is the index plus one, so that no
    // word has code 0. A text in neither table reaches the call at the end, which is not constexpr
    // and cannot be evaluated at compile time: a misspelled symbol stops the build.
    consteval Sym(const char* s) : kind(PTok::Op), code(0), text(s) { // NOLINT: implicit
        for (const auto& o : pylex::kOperatorSpellings)
            if (o.text == text) {
                code = static_cast<std::uint8_t>(o.kind);
                return;
            }
        kind = PTok::Name;
        for (std::size_t i = 0; i < std::size(kGrammarWords); ++i)
            if (kGrammarWords[i] == text) {
                code = static_cast<std::uint8_t>(i + 1);
                return;
            }
        unknown_grammar_text();
    }
    static void unknown_grammar_text() {}
};

// The sizes to which the arenas go back when a trial parse fails. Statements, patterns and
// with-items are not among them; the callers that roll those back save the sizes beside the mark.
struct Mark {
    std::size_t pos, exprs, ids, args, keywords, comps, parts, felems, owned_unused;
};

// The items of one list while it is parsed, before they go to the module's pool: most
// lists (a call's arguments, an assignment's targets, a block's statements) are short.
using IdScratch = SmallVec<Id, 8>;

// Rules hand each other indices, not references, because an arena may move its records when it
// grows. A reference into m_.exprs is good until the next call that can add an expression; after
// that the record has to be looked up again by its index.
class Parser {
  public:
    // `m.source` has to be set beforehand, since the view is copied here. The token vector must
    // not be empty and should end with End: lookahead and advance stop at the last token, and the
    // loops over statements and blocks wait for End.
    Parser(Module& m, std::vector<ParserToken> toks) : m_(m), src_(m.source), t_(std::move(toks)) {}

    void module() {
        IdScratch body;
        while (kind() != PTok::End) {
            if (kind() == PTok::Newline) {
                advance();
                continue;
            }
            statement(body);
        }
        m_.body = list(body);
    }

    // Takes one expression with nothing but line ends around it and wraps it in a single ExprStmt,
    // so that the module body has the same form as after module().
    Id single_expression() {
        while (kind() == PTok::Newline)
            advance();
        std::uint32_t s = tstart();
        Id e = star_expressions();
        while (kind() == PTok::Newline)
            advance();
        if (kind() != PTok::End)
            fail("invalid syntax");
        Id st = stmt({s, m_.exprs[e].span.end}, ExprStmt{e});
        IdScratch body{st};
        m_.body = list(body);
        return st;
    }

  private:
    Module& m_;
    std::string_view src_;
    std::vector<ParserToken> t_;
    std::size_t p_ = 0;
    // End offset of the last token consumed, not counting Newline, Indent and Dedent; this is
    // where the span of a finished node ends.
    std::uint32_t last_end_ = 0;
    int depth_ = 0;

    // Counts one level of nesting while it lives. It stands in rules through which input can
    // recurse, such as statement, expression, atom and the unary operators, so that deep nesting
    // there is turned down with a message.
    struct DepthGuard {
        Parser& p;
        explicit DepthGuard(Parser& q) : p(q) {
            if (++p.depth_ > kMaxDepth)
                p.fail("expression nested too deeply");
        }
        ~DepthGuard() { --p.depth_; }
    };

    // ---- token helpers
    const ParserToken& tok(std::size_t k = 0) const {
        // Looking past the end gives the last token again, so a rule may test two tokens ahead
        // without a bounds check.
        std::size_t i = std::min(p_ + k, t_.size() - 1);
        return t_[i];
    }
    PTok kind(std::size_t k = 0) const { return tok(k).kind; }
    std::string_view text(const ParserToken& t) const {
        return src_.substr(t.start, t.end - t.start);
    }
    std::string_view text(std::size_t k = 0) const { return text(tok(k)); }
    std::uint32_t tstart() const { return tok().start; }
    void advance() {
        // The position does not pass the last token. Layout tokens leave last_end_ alone: after
        // the block of `if a:` the Dedent has been consumed, yet the span of the `if` still ends
        // with the last statement in it. A type comment does move it.
        if (p_ < t_.size() - 1) {
            auto k = t_[p_].kind;
            if (k != PTok::Newline && k != PTok::Indent && k != PTok::Dedent)
                last_end_ = t_[p_].end;
            ++p_;
        }
    }
    bool is(const ParserToken& t, Sym s) const { return t.kind == s.kind && t.code == s.code; }
    bool op(Sym s, std::size_t k = 0) const { return is(tok(k), s); }
    bool kw(Sym s, std::size_t k = 0) const { return is(tok(k), s); }
    bool accept_op(Sym s) {
        if (!op(s))
            return false;
        advance();
        return true;
    }
    bool accept_kw(Sym s) {
        if (!kw(s))
            return false;
        advance();
        return true;
    }
    void expect_op(Sym s) {
        if (!accept_op(s))
            fail(kind() == PTok::End && s.text != ":" ? "unexpected EOF while parsing"
                                                      : "expected '" + std::string(s.text) + "'");
    }
    void expect_kw(Sym s) {
        if (!accept_kw(s))
            fail("expected '" + std::string(s.text) + "'");
    }
    [[noreturn]] void fail(std::string msg) const { throw Fail{std::move(msg), tok().start}; }
    [[noreturn]] void fail_at(std::string msg, std::uint32_t off) const {
        throw Fail{std::move(msg), off};
    }
    bool is_keyword_at(std::size_t k) const { return tok(k).hard_keyword(); }
    // Soft keywords such as `match` and `type` pass as names, while hard keywords do not.
    bool is_name() const { return kind() == PTok::Name && !is_keyword_at(0); }
    // An ASCII name is a view into the source. Any other is normalised into a string kept in
    // m_.owned, so that spellings Python treats as equal compare equal; the returned view points
    // into that string, which must stay put as m_.owned grows.
    std::string_view name() {
        if (!is_name())
            fail("invalid syntax");
        std::string_view s = text();
        if (tok().non_ascii) {
            m_.owned.push_back(normalize_identifier(s));
            s = m_.owned.back();
        }
        advance();
        return s;
    }
    // Call it when the node's last token has just been consumed, since whatever is consumed later
    // moves the end.
    Span span_from(std::uint32_t s) const { return {s, last_end_}; }

    Mark mark() const {
        return {p_,
                m_.exprs.size(),
                m_.ids.size(),
                m_.args.size(),
                m_.keywords.size(),
                m_.comprehensions.size(),
                m_.str_parts.size(),
                m_.felements.size(),
                0};
    }
    // Goes back to a mark after a failed trial. Ids handed out since then no longer name a record,
    // so the caller must drop those it holds. Strings added to m_.owned are left there.
    void reset(const Mark& k) {
        p_ = k.pos;
        last_end_ = p_ > 0 ? prev_end(p_) : 0;
        m_.exprs.resize(k.exprs);
        // chain_ is indexed by expression id, so it has to shrink and grow along with m_.exprs.
        chain_.resize(k.exprs);
        m_.ids.resize(k.ids);
        m_.args.resize(k.args);
        m_.keywords.resize(k.keywords);
        m_.comprehensions.resize(k.comps);
        m_.str_parts.resize(k.parts);
        m_.felements.resize(k.felems);
    }
    std::uint32_t prev_end(std::size_t pos) const {
        // Works out from the tokens what advance() had left in last_end_ at this position,
        // skipping the same three layout kinds. The two must agree, or a node parsed after a
        // rollback could get a wrong end.
        for (std::size_t i = pos; i-- > 0;) {
            auto k = t_[i].kind;
            if (k != PTok::Newline && k != PTok::Indent && k != PTok::Dedent)
                return t_[i].end;
        }
        return 0;
    }

    // ---- arena helpers
    Ids list(std::span<const Id> v) {
        // Writes one list as an unbroken run and returns its start and length. It has to be called
        // after the elements are parsed, because they add lists of their own: for `f(a, g(b))` an
        // empty pool gets `b` first, then `a` and `g(b)`, which gives {0, 1} for the inner call's
        // arguments and {1, 2} for the outer's.
        Ids s{static_cast<std::uint32_t>(m_.ids.size()), static_cast<std::uint32_t>(v.size())};
        m_.ids.insert(m_.ids.end(), v.begin(), v.end());
        return s;
    }
    // The records are made in place in their arenas: one built aside would be moved in,
    // its payload visited twice, once to move it and once to destroy it.
    template <class T> Id expr(Span s, T&& d) {
        // Loops build left-associative chains without deepening the recursion, so depth_ alone
        // would miss them. In `a + b + c` each name has chain 1, `a + b` has 2 and the whole has
        // 3. Nodes of other types start again at 1.
        int chain = 1;
        using D = std::decay_t<T>;
        if constexpr (std::is_same_v<D, BinOp>)
            chain += std::max(chain_[d.left], chain_[d.right]);
        else if constexpr (std::is_same_v<D, Attribute> || std::is_same_v<D, Subscript>)
            chain += chain_[d.value];
        else if constexpr (std::is_same_v<D, Call>)
            chain += chain_[d.func];
        if (chain + depth_ > kMaxDepth)
            fail_at("too many nested expressions", s.start);
        m_.exprs.emplace_back(s, std::forward<T>(d));
        chain_.push_back(static_cast<std::uint16_t>(chain));
        return static_cast<Id>(m_.exprs.size() - 1);
    }
    std::vector<std::uint16_t> chain_; // per expression: depth of its operator chain
    template <class T> Id stmt(Span s, T&& d) {
        m_.stmts.emplace_back(s, std::forward<T>(d));
        return static_cast<Id>(m_.stmts.size() - 1);
    }
    template <class T> Id pattern(Span s, T&& d) {
        m_.patterns.emplace_back(s, std::forward<T>(d));
        return static_cast<Id>(m_.patterns.size() - 1);
    }
    Span espan(Id e) const { return m_.exprs[e].span; }

    // =====================================================================================
    // Statements

    void statement(IdScratch& out) {
        DepthGuard g(*this);
        // kNoId means that no compound statement starts here and that the position is unchanged,
        // also after a `match` that was tried and undone.
        if (Id s = compound_statement(); s != kNoId) {
            out.push_back(s);
            return;
        }
        simple_statements(out);
    }

    void simple_statements(IdScratch& out) {
        // One line can add several statements, as in `a; b`. A semicolon just before the line end
        // closes the line and does not start an empty statement, so `a;` gives one.
        for (;;) {
            out.push_back(simple_statement());
            if (accept_op(";")) {
                if (kind() == PTok::Newline)
                    break;
                continue;
            }
            break;
        }
        if (kind() == PTok::TypeComment)
            fail("invalid syntax");
        if (kind() != PTok::Newline)
            fail("invalid syntax");
        advance();
    }

    Id compound_statement() {
        if (op("@"))
            return decorated();
        if (kw("def"))
            return funcdef(tstart(), {}, {}, false);
        if (kw("class"))
            return classdef({}, {});
        if (kw("if"))
            return if_stmt();
        if (kw("while"))
            return while_stmt();
        if (kw("for"))
            return for_stmt(tstart(), false);
        if (kw("with"))
            return with_stmt(tstart(), false);
        if (kw("try"))
            return try_stmt();
        if (kw("async")) {
            // The start is taken at `async` and passed on, so the node's span includes the word,
            // while the called rule begins at `def`, `for` or `with`.
            std::uint32_t s = tstart();
            if (kw("def", 1)) {
                advance();
                return funcdef(s, {}, {}, true);
            }
            if (kw("for", 1)) {
                advance();
                return for_stmt(s, true);
            }
            if (kw("with", 1)) {
                advance();
                return with_stmt(s, true);
            }
            fail("invalid syntax");
        }
        // `match` is also an ordinary name. Some of the tokens ruled out here settle that at once,
        // as in `match = 1` and `match.x`; an opening bracket leaves it open and goes to the
        // branch below. The rest is tried as a match statement: `match x:` succeeds, while `match
        // + 1` finds no colon and is read again as an expression.
        if (kw("match") && kind(1) != PTok::Newline && !op("=", 1) && !op(".", 1) && !op("(", 1) &&
            !op("[", 1)) {
            Mark k = mark();
            auto saved = m_.stmts.size();
            try {
                return match_stmt();
            } catch (const Fail& f) {
                // With the flag clear the header was not complete, so the text may still be an
                // expression. With the flag set the error is passed on.
                if (reached_colon_)
                    throw;
                reset(k);
                m_.stmts.resize(saved);
            }
        } else if (kw("match") && (op("(", 1) || op("[", 1))) {
            // `match(x)` may be a call and `match[x]: int` an annotated target. Both are first
            // tried as a bracketed subject; the call fails for want of a colon, the annotation
            // because no line end follows the colon, and both are then parsed as expressions.
            Mark k = mark();
            auto saved = m_.stmts.size();
            auto saved_pats = m_.patterns.size();
            try {
                return match_stmt();
            } catch (const Fail& f) {
                if (reached_colon_)
                    throw;
                reset(k);
                m_.stmts.resize(saved);
                m_.patterns.resize(saved_pats);
            }
        }
        return kNoId;
    }
    // Cleared when match_stmt starts and set when it has read the header with its colon and line
    // end; compound_statement looks at it after a failure.
    bool reached_colon_ = false;

    Id simple_statement() {
        std::uint32_t s = tstart();
        if (kw("pass")) {
            advance();
            return stmt(span_from(s), Pass{});
        }
        if (kw("break")) {
            advance();
            return stmt(span_from(s), Break{});
        }
        if (kw("continue")) {
            advance();
            return stmt(span_from(s), Continue{});
        }
        if (kw("return")) {
            advance();
            Id v = at_simple_end() ? kNoId : star_expressions();
            return stmt(span_from(s), Return{v});
        }
        if (kw("raise")) {
            advance();
            Id e = kNoId, c = kNoId;
            if (!at_simple_end()) {
                e = expression();
                if (accept_kw("from"))
                    c = expression();
            }
            return stmt(span_from(s), Raise{e, c});
        }
        if (kw("global") || kw("nonlocal")) {
            bool global = kw("global");
            advance();
            std::vector<std::string_view> names{name()};
            while (accept_op(","))
                names.push_back(name());
            if (global)
                return stmt(span_from(s), Global{std::move(names)});
            return stmt(span_from(s), Nonlocal{std::move(names)});
        }
        if (kw("del")) {
            advance();
            IdScratch targets;
            do {
                // The loop comes back here after a comma, so `del a,` is accepted. `del` alone
                // stops here with no targets and fails below.
                if (at_simple_end())
                    break;
                Id t = bitwise_or_or_star();
                to_target(t, Ctx::Del);
                targets.push_back(t);
            } while (accept_op(","));
            if (targets.empty())
                fail("invalid syntax");
            return stmt(span_from(s), Delete{list(targets)});
        }
        if (kw("assert")) {
            advance();
            Id t = expression();
            Id msg = accept_op(",") ? expression() : kNoId;
            return stmt(span_from(s), Assert{t, msg});
        }
        if (kw("import"))
            return import_name();
        if (kw("from"))
            return import_from();
        // `type` starts an alias when a name and then `=` or `[` follow. `type X = int` passes;
        // `type = 1` and `type(x)` do not and stay expressions, since `type` is a valid name.
        if (kw("type") && kind(1) == PTok::Name && !is_keyword_at(1) && (op("=", 2) || op("[", 2)))
            return type_alias();
        return expression_statement();
    }

    bool at_simple_end() const {
        return kind() == PTok::Newline || op(";") || kind() == PTok::End ||
               kind() == PTok::TypeComment;
    }

    Id bitwise_or_or_star() {
        // del targets: a primary-like expression; parsed as bitwise_or then validated
        std::uint32_t s = tstart();
        // A star is read here so that to_target can turn it down with its own message instead of a
        // general one.
        if (op("*")) {
            advance();
            Id v = bitwise_or();
            return expr(span_from(s), Starred{v, Ctx::Load});
        }
        return bitwise_or();
    }

    Id type_alias() {
        std::uint32_t s = tstart();
        advance();
        std::uint32_t ns = tstart();
        std::string_view n = name();
        Id nm = expr(span_from(ns), Name{n, Ctx::Store});
        Ids tps = op("[") ? type_params() : Ids{};
        expect_op("=");
        Id v = expression();
        return stmt(span_from(s), TypeAlias{nm, tps, v});
    }

    Id import_name() {
        std::uint32_t s = tstart();
        advance();
        IdScratch names;
        do {
            names.push_back(alias(true));
        } while (accept_op(","));
        return stmt(span_from(s), Import{list(names)});
    }

    // Returns the name without blanks. `a.b` can be a view into the source, but `a . b` is joined
    // to `a.b` in a string of its own. The final comparison with the raw text also catches a part
    // that name() has normalised, as it differs from what was written.
    std::string_view dotted_name() {
        std::uint32_t s = tstart();
        std::string_view first = name();
        if (!op("."))
            return first;
        std::string joined(first);
        bool plain = true;
        while (op(".")) {
            if (tok().start != last_end_)
                plain = false;
            advance();
            if (tok().start != last_end_)
                plain = false;
            joined += '.';
            joined += name();
        }
        std::string_view raw = src_.substr(s, last_end_ - s);
        if (plain && raw == joined)
            return raw;
        m_.owned.push_back(std::move(joined));
        return m_.owned.back();
    }

    Id alias(bool dotted) {
        std::uint32_t s = tstart();
        Alias a;
        a.name = dotted ? dotted_name() : name();
        if (accept_kw("as")) {
            a.asname = name();
            a.has_asname = true;
        }
        a.span = span_from(s);
        m_.aliases.push_back(a);
        return static_cast<Id>(m_.aliases.size() - 1);
    }

    Id import_from() {
        std::uint32_t s = tstart();
        advance();
        ImportFrom f;
        // Three dots come as one token, so `from ....a` arrives as `...` and `.`, which adds up to
        // level 4.
        for (;;) {
            if (op(".")) {
                ++f.level;
                advance();
            } else if (op("...")) {
                f.level += 3;
                advance();
            } else {
                break;
            }
        }
        // The module name may be left out when there are dots, as in `from . import x`. Without
        // dots dotted_name() is called even on the word `import` and fails there, which rejects
        // `from import x`.
        if (!kw("import") || f.level == 0) {
            f.module = dotted_name();
            f.has_module = true;
        }
        expect_kw("import");
        IdScratch names;
        if (op("*")) {
            std::uint32_t as = tstart();
            advance();
            m_.aliases.push_back(Alias{span_from(as), "*", {}, false});
            names.push_back(static_cast<Id>(m_.aliases.size() - 1));
        } else if (accept_op("(")) {
            do {
                // `(a, b,)` ends here after its trailing comma; `()` does not, and alias() fails
                // on the bracket.
                if (op(")") && !names.empty())
                    break;
                names.push_back(alias(false));
            } while (accept_op(","));
            expect_op(")");
        } else {
            do {
                names.push_back(alias(false));
            } while (accept_op(","));
            if (op(","))
                fail("trailing comma not allowed without surrounding parentheses");
        }
        f.names = list(names);
        return stmt(span_from(s), std::move(f));
    }

    // Reads the first expression before it is known whether it is a value or a target. The token
    // behind it decides between annotation, augmented assignment, assignment and plain expression,
    // and targets are converted afterwards by to_target.
    Id expression_statement() {
        std::uint32_t s = tstart();
        Id first;
        if (kw("yield"))
            first = yield_expr();
        else
            first = star_expressions();
        // annotated assignment
        if (op(":")) {
            advance();
            auto& fe = m_.exprs[first];
            // An annotated name counts as simple when it has no brackets. The tree does not keep
            // brackets, so the source character at the start is checked: `x: int` is simple, `(x):
            // int` is not.
            bool simple = std::holds_alternative<Name>(fe.data) && src_[s] != '(';
            if (!std::holds_alternative<Name>(fe.data) &&
                !std::holds_alternative<Attribute>(fe.data) &&
                !std::holds_alternative<Subscript>(fe.data))
                fail_at(std::holds_alternative<Tuple>(fe.data)
                            ? "only single target (not tuple) can be annotated"
                            : "illegal target for annotation",
                        fe.span.start);
            to_target(first, Ctx::Store);
            Id ann = expression();
            Id v = kNoId;
            if (accept_op("="))
                v = kw("yield") ? yield_expr() : star_expressions();
            return stmt(span_from(s), AnnAssign{first, ann, v, simple});
        }
        if (auto aug = augop(); aug) {
            auto& fe = m_.exprs[first];
            if (!std::holds_alternative<Name>(fe.data) &&
                !std::holds_alternative<Attribute>(fe.data) &&
                !std::holds_alternative<Subscript>(fe.data))
                fail_at("illegal expression for augmented assignment", fe.span.start);
            to_target(first, Ctx::Store);
            advance();
            Id v = kw("yield") ? yield_expr() : star_expressions();
            return stmt(span_from(s), AugAssign{first, *aug, v});
        }
        if (op("=")) {
            // Each `=` adds one more expression, and the last is the value. `a = b = c` collects
            // a, b and c, then takes c off and leaves a and b as targets. Conversion waits until
            // then because the value must keep its load context.
            IdScratch targets{first};
            Id value = kNoId;
            while (accept_op("=")) {
                Id e = kw("yield") ? yield_expr() : star_expressions();
                targets.push_back(e);
            }
            value = targets.back();
            targets.pop_back();
            for (Id t : targets)
                to_target(t, Ctx::Store);
            Assign a{list(targets), value, {}, false};
            Span sp = span_from(s);
            if (kind() == PTok::TypeComment) {
                a.type_comment = type_comment_text(tok());
                a.has_type_comment = true;
                sp.end = tok().end; // the comment is part of the statement
                advance();
            }
            return stmt(sp, std::move(a));
        }
        return stmt(span_from(s), ExprStmt{first});
    }

    std::string_view type_comment_text(const ParserToken& t) const {
        std::string_view s = text(t);
        // The first colon is the one in `type:`, so `# type: Dict[str, int]` gives `Dict[str,
        // int]` with the blanks around it removed.
        auto c = s.find(':');
        s = s.substr(c + 1);
        while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
            s.remove_prefix(1);
        while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
            s.remove_suffix(1);
        return s;
    }

    std::optional<BinOpKind> augop() const {
        if (kind() != PTok::Op)
            return std::nullopt;
        const auto k = static_cast<pylex::TokKind>(tok().code);
        // The augmented assignments are one run of the lexer's kinds.
        const bool augmented = k >= pylex::TokKind::PlusEqual && k <= pylex::TokKind::AtEqual;
        return augmented ? spelled_aug_op(text()) : std::nullopt;
    }

    // Turns a parsed expression into an assignment or deletion target.
    void to_target(Id e, Ctx ctx) {
        // Changes the context in place and goes down through stars, lists and tuples, so `(a, *b)
        // = c` marks the tuple, a, the star and b. In `a.b = c` just the attribute changes and `a`
        // stays a load. No expression is added on the way, so the reference holds during the
        // recursion.
        auto& x = m_.exprs[e];
        std::uint32_t at = x.span.start;
        std::visit(
            [&](auto& d) {
                using T = std::decay_t<decltype(d)>;
                if constexpr (std::is_same_v<T, Name>) {
                    d.ctx = ctx;
                } else if constexpr (std::is_same_v<T, Attribute> || std::is_same_v<T, Subscript>) {
                    d.ctx = ctx;
                } else if constexpr (std::is_same_v<T, Starred>) {
                    if (ctx == Ctx::Del)
                        fail_at("cannot delete starred", at);
                    d.ctx = ctx;
                    to_target(d.value, ctx);
                } else if constexpr (std::is_same_v<T, List> || std::is_same_v<T, Tuple>) {
                    d.ctx = ctx;
                    for (std::uint32_t i = 0; i < d.elts.count; ++i)
                        to_target(m_.at(d.elts, i), ctx);
                } else {
                    fail_at(ctx == Ctx::Del ? "cannot delete expression"
                                            : "cannot assign to expression",
                            at);
                }
            },
            x.data);
    }

    // ---- blocks
    Ids block() {
        // A body is either an indented block or simple statements on the line of the colon. The
        // second form does not try compound statements, so `if a: while b: c` fails. The end of
        // the input closes an indented block as a Dedent does.
        IdScratch body;
        if (kind() == PTok::Newline) {
            advance();
            if (kind() != PTok::Indent)
                fail("expected an indented block");
            advance();
            while (kind() != PTok::Dedent && kind() != PTok::End)
                statement(body);
            if (kind() == PTok::Dedent)
                advance();
        } else {
            simple_statements(body);
        }
        return list(body);
    }

    // Colon that opens a block, with an optional type comment after it.
    std::optional<std::string_view> block_colon() {
        expect_op(":");
        if (kind() == PTok::TypeComment) {
            auto s = type_comment_text(tok());
            advance();
            if (kind() != PTok::Newline)
                fail("invalid syntax");
            return s;
        }
        return std::nullopt;
    }

    Id decorated() {
        // The second list holds the source offsets of the `@` signs, not ids, though it goes
        // through the same pool; entry i belongs to decorator i.
        IdScratch decos, ats;
        while (op("@")) {
            ats.push_back(tstart());
            advance();
            decos.push_back(named_expression());
            if (kind() != PTok::Newline)
                fail("invalid syntax");
            advance();
        }
        Ids d = list(decos), a = list(ats);
        if (kw("def"))
            return funcdef(tstart(), d, a, false);
        if (kw("async") && kw("def", 1)) {
            std::uint32_t s = tstart();
            advance();
            return funcdef(s, d, a, true);
        }
        if (kw("class"))
            return classdef(d, a);
        fail("invalid syntax");
    }

    Id funcdef(std::uint32_t s, Ids decos, Ids ats, bool is_async) {
        FunctionDef f;
        f.keyword_start = tstart();
        advance(); // def
        f.name = name();
        f.decorator_list = decos;
        f.decorator_at = ats;
        f.is_async = is_async;
        if (op("["))
            f.type_params = type_params();
        std::uint32_t open = tstart();
        expect_op("(");
        f.args = parameters(")", open);
        if (accept_op("->"))
            f.returns = expression();
        expect_op(":");
        if (kind() == PTok::TypeComment) {
            f.type_comment = type_comment_text(tok());
            f.has_type_comment = true;
            advance();
            if (kind() != PTok::Newline)
                fail("invalid syntax");
        }
        f.body = func_body(f);
        return stmt(span_from(s), std::move(f));
    }

    // In the block form a type comment for the signature may stand on a line of its own, before
    // the Indent token. It is taken if none followed the colon; otherwise it is left in place and
    // fails the Indent test.
    Ids func_body(FunctionDef& f) {
        if (kind() != PTok::Newline)
            return block();
        advance();
        if (kind() == PTok::TypeComment && !f.has_type_comment) {
            f.type_comment = type_comment_text(tok());
            f.has_type_comment = true;
            advance();
            if (kind() == PTok::Newline)
                advance();
        }
        if (kind() != PTok::Indent)
            fail("expected an indented block");
        advance();
        IdScratch body;
        while (kind() != PTok::Dedent && kind() != PTok::End)
            statement(body);
        if (kind() == PTok::Dedent)
            advance();
        return list(body);
    }

    Ids type_params() {
        expect_op("[");
        IdScratch tps;
        do {
            if (op("]") && !tps.empty())
                break;
            std::uint32_t s = tstart();
            TypeParam tp{};
            if (accept_op("*")) {
                tp.kind = TypeParamKind::TypeVarTuple;
                tp.name = name();
            } else if (accept_op("**")) {
                tp.kind = TypeParamKind::ParamSpec;
                tp.name = name();
            } else {
                tp.kind = TypeParamKind::TypeVar;
                tp.name = name();
                if (accept_op(":"))
                    tp.bound = expression();
            }
            // Defaults such as `[T = int]` are not part of the Python 3.12 grammar, so they are
            // refused here.
            if (op("="))
                fail("invalid syntax");
            tp.span = span_from(s);
            m_.type_params.push_back(tp);
            tps.push_back(static_cast<Id>(m_.type_params.size() - 1));
        } while (accept_op(","));
        expect_op("]");
        return list(tps);
    }

    Id classdef(Ids decos, Ids ats) {
        std::uint32_t s = tstart();
        ClassDef c;
        c.keyword_start = s;
        advance();
        c.name = name();
        c.decorator_list = decos;
        c.decorator_at = ats;
        if (op("["))
            c.type_params = type_params();
        if (accept_op("(")) {
            std::uint32_t args_start = tstart();
            auto [a, k] = call_arguments();
            // Only a call takes a bare generator expression as its sole argument.
            for (std::uint32_t i = 0; i < a.count; ++i)
                if (auto* g = std::get_if<GeneratorExp>(&m_.exprs[m_.ids[a.first + i]].data);
                    g && !g->parenthesized)
                    fail_at("invalid syntax", args_start);
            c.bases = a;
            c.keywords = k;
            expect_op(")");
        }
        expect_op(":");
        c.body = block();
        return stmt(span_from(s), std::move(c));
    }

    Id if_stmt() {
        std::uint32_t s = tstart();
        advance(); // if / elif
        Id test = named_expression();
        expect_op(":");
        Ids body = block();
        Ids orelse;
        // An `elif` becomes an If of its own and the sole entry of this one's else list. The
        // recursive call consumes the rest of the chain, so an `else` at the end belongs to the
        // innermost If.
        if (kw("elif")) {
            IdScratch one{if_stmt()};
            orelse = list(one);
        } else if (accept_kw("else")) {
            expect_op(":");
            orelse = block();
        }
        return stmt(span_from(s), If{test, body, orelse});
    }

    Id while_stmt() {
        std::uint32_t s = tstart();
        advance();
        Id test = named_expression();
        expect_op(":");
        Ids body = block();
        Ids orelse;
        if (accept_kw("else")) {
            expect_op(":");
            orelse = block();
        }
        return stmt(span_from(s), While{test, body, orelse});
    }

    Id for_stmt(std::uint32_t s, bool is_async) {
        advance(); // for
        For f;
        f.is_async = is_async;
        f.target = star_targets();
        expect_kw("in");
        f.iter = star_expressions();
        if (auto tc = block_colon()) {
            f.type_comment = *tc;
            f.has_type_comment = true;
        }
        f.body = block();
        if (accept_kw("else")) {
            expect_op(":");
            f.orelse = block();
        }
        return stmt(span_from(s), std::move(f));
    }

    // Targets of `for` and comprehensions: star_targets up to `in`.
    Id star_targets() {
        std::uint32_t s = tstart();
        IdScratch elts;
        bool comma = false;
        for (;;) {
            Id e;
            if (op("*")) {
                std::uint32_t ss = tstart();
                advance();
                Id v = bitwise_or();
                e = expr(span_from(ss), Starred{v, Ctx::Load});
            } else {
                // An operand stops short of comparisons. A full expression would take the `x in y`
                // of `for x in y` as one comparison and leave no `in` for the caller.
                e = bitwise_or();
            }
            elts.push_back(e);
            if (!op(","))
                break;
            advance();
            // After a comma the list may end, so `for x, in y` has a tuple of one as its target.
            // The flag records the comma, since the element count cannot tell `x,` from `x`.
            comma = true;
            if (kw("in") || op("=") || op(")"))
                break;
        }
        Id t = comma ? expr(span_from(s), Tuple{list(elts), Ctx::Load}) : elts[0];
        to_target(t, Ctx::Store);
        return t;
    }

    Id with_stmt(std::uint32_t s, bool is_async) {
        advance(); // with
        With w;
        w.is_async = is_async;
        IdScratch items;
        bool done = false;
        if (op("(")) {
            // Parenthesized with-items, tried first; else the parenthesis is an expression.
            Mark k = mark();
            auto wi = m_.withitems.size();
            // Both readings start alike: in `with (a, b):` the brackets hold two items, but in
            // `with (a).b as c:` they belong to an expression. The colon after the `)` settles it.
            // When the trial fails, its items and expressions are dropped and the statement is
            // read again from the bracket, so the error reported is the one met in the second
            // reading.
            try {
                advance();
                do {
                    if (op(")") && !items.empty())
                        break;
                    items.push_back(with_item(true));
                } while (accept_op(","));
                expect_op(")");
                if (!op(":"))
                    fail("invalid syntax");
                done = true;
            } catch (const Fail&) {
                reset(k);
                m_.withitems.resize(wi);
                items.clear();
            }
        }
        if (!done) {
            do {
                items.push_back(with_item(false));
            } while (accept_op(","));
        }
        w.items = list(items);
        if (auto tc = block_colon()) {
            w.type_comment = *tc;
            w.has_type_comment = true;
        }
        w.body = block();
        return stmt(span_from(s), std::move(w));
    }

    Id with_item(bool in_parens) {
        WithItem it;
        it.context_expr = expression();
        if (accept_kw("as")) {
            it.optional_vars = single_star_target(in_parens);
        }
        m_.withitems.push_back(it);
        return static_cast<Id>(m_.withitems.size() - 1);
    }

    Id single_star_target(bool) {
        Id t;
        std::uint32_t s = tstart();
        if (op("*")) {
            advance();
            Id v = bitwise_or();
            t = expr(span_from(s), Starred{v, Ctx::Load});
        } else {
            t = bitwise_or();
        }
        to_target(t, Ctx::Store);
        // The target ends where an operand ends, so what follows is checked here: a comma, a colon
        // or the closing bracket.
        if (!op(",") && !op(":") && !op(")"))
            fail("invalid syntax");
        return t;
    }

    Id try_stmt() {
        std::uint32_t s = tstart();
        advance();
        expect_op(":");
        Try t;
        t.body = block();
        IdScratch handlers;
        // -1 until the first handler, then 0 for `except` and 1 for `except*`; each later handler
        // is compared with it, so the two cannot be mixed.
        int star = -1;
        while (kw("except")) {
            std::uint32_t hs = tstart();
            advance();
            bool is_star = false;
            if (op("*")) {
                advance();
                is_star = true;
            }
            if (star >= 0 && star != (is_star ? 1 : 0))
                fail_at("cannot have both 'except' and 'except*' on the same 'try'", hs);
            star = is_star ? 1 : 0;
            ExceptHandler h;
            if (!op(":")) {
                h.type = expression();
                if (op(","))
                    fail("multiple exception types must be parenthesized");
                if (accept_kw("as")) {
                    h.name = name();
                    h.has_name = true;
                }
            } else if (is_star) {
                fail("expected one or more exception types");
            }
            expect_op(":");
            h.body = block();
            h.span = span_from(hs);
            m_.handlers.push_back(h);
            handlers.push_back(static_cast<Id>(m_.handlers.size() - 1));
        }
        t.handlers = list(handlers);
        t.is_star = star == 1;
        // An `else` needs a handler before it. After a `try` without one it is left unread, and
        // the check at the end reports the missing `except` or `finally`.
        if (!handlers.empty() && accept_kw("else")) {
            expect_op(":");
            t.orelse = block();
        }
        if (accept_kw("finally")) {
            expect_op(":");
            t.finalbody = block();
        }
        if (handlers.empty() && t.finalbody.empty())
            fail("expected 'except' or 'finally' block");
        return stmt(span_from(s), std::move(t));
    }

    // ---- match
    Id match_stmt() {
        // Callers may try this on text that merely starts with the name `match`, so a header that
        // does not fit has to throw before the flag is set.
        reached_colon_ = false;
        std::uint32_t s = tstart();
        advance(); // match
        Id subject;
        {
            // One subject stands for itself, while `match a, b:` and `match a,:` make a tuple. A
            // lone `*a` is refused, since a star needs the comma.
            std::uint32_t ss = tstart();
            Id first = star_named_expression();
            if (op(",")) {
                IdScratch elts{first};
                while (accept_op(",")) {
                    if (op(":"))
                        break;
                    elts.push_back(star_named_expression());
                }
                subject = expr(span_from(ss), Tuple{list(elts), Ctx::Load});
            } else {
                if (std::holds_alternative<Starred>(m_.exprs[first].data))
                    fail("invalid syntax");
                subject = first;
            }
        }
        expect_op(":");
        if (kind() != PTok::Newline)
            fail("invalid syntax");
        reached_colon_ = true;
        advance();
        if (kind() != PTok::Indent)
            fail("expected an indented block");
        advance();
        IdScratch cases;
        while (kw("case")) {
            advance();
            MatchCase c;
            c.pattern = patterns();
            if (accept_kw("if"))
                c.guard = named_expression();
            expect_op(":");
            c.body = block();
            m_.match_cases.push_back(c);
            cases.push_back(static_cast<Id>(m_.match_cases.size() - 1));
        }
        // A match holds nothing but cases, at least one, so the block has to be over where the
        // cases stop.
        if (cases.empty() || (kind() != PTok::Dedent && kind() != PTok::End))
            fail("invalid syntax");
        if (kind() == PTok::Dedent)
            advance();
        return stmt(span_from(s), Match{subject, list(cases)});
    }

    // A comma turns the pattern into a sequence without brackets, even `case a,:` with one
    // element. The loop stops before `:` or `if`, which may follow the last comma. A star by
    // itself is refused, since it needs a sequence around it.
    Id patterns() {
        std::uint32_t s = tstart();
        Id first = maybe_star_pattern();
        if (!op(",")) {
            if (std::holds_alternative<MatchStar>(m_.patterns[first].data))
                fail("invalid syntax");
            return first;
        }
        IdScratch ps{first};
        while (accept_op(",")) {
            if (op(":") || kw("if"))
                break;
            ps.push_back(maybe_star_pattern());
        }
        return pattern(span_from(s), MatchSequence{list(ps)});
    }

    Id maybe_star_pattern() {
        if (op("*")) {
            std::uint32_t s = tstart();
            advance();
            MatchStar st;
            std::string_view n = name();
            if (n != "_") {
                st.name = n;
                st.has_name = true;
            }
            return pattern(span_from(s), st);
        }
        return as_pattern();
    }

    // Patterns nested in brackets, mappings and class arguments all come back through this rule,
    // which is why the depth is counted here.
    Id as_pattern() {
        DepthGuard g(*this);
        std::uint32_t s = tstart();
        Id p = or_pattern();
        if (kw("as")) {
            advance();
            std::string_view n = name();
            if (n == "_")
                fail("cannot use '_' as a target");
            MatchAs a;
            a.pattern = p;
            a.name = n;
            a.has_name = true;
            return pattern(span_from(s), a);
        }
        return p;
    }

    Id or_pattern() {
        std::uint32_t s = tstart();
        Id first = closed_pattern();
        if (!op("|"))
            return first;
        // Alternatives go into one flat node: `1 | 2 | 3` gives a MatchOr with three entries.
        IdScratch alts{first};
        while (accept_op("|"))
            alts.push_back(closed_pattern());
        return pattern(span_from(s), MatchOr{list(alts)});
    }

    // Reads one pattern without `as`, `|` or an outer comma. The first token picks the form; a
    // name needs one more look, because a dot or a bracket after it makes it a value or a class.
    Id closed_pattern() {
        std::uint32_t s = tstart();
        // literals
        if (op("-") || kind() == PTok::Number) {
            Id v = signed_number_or_complex();
            return pattern(span_from(s), MatchValue{v});
        }
        if (kind() == PTok::String || kind() == PTok::FStart) {
            // An f-string parses here; only compiling the match refuses it.
            Id v = strings();
            return pattern(span_from(s), MatchValue{v});
        }
        if (kw("None") || kw("True") || kw("False")) {
            ConstValue v = kw("None")   ? ConstValue::none()
                           : kw("True") ? ConstValue::boolean(true)
                                        : ConstValue::boolean(false);
            advance();
            return pattern(span_from(s), MatchSingleton{std::move(v)});
        }
        if (op("(") || op("[")) {
            bool paren = op("(");
            advance();
            const Sym close = paren ? Sym(")") : Sym("]");
            if (accept_op(close))
                return pattern(span_from(s), MatchSequence{});
            Id first = maybe_star_pattern();
            // Round brackets around one pattern just group it, so `(a)` is `a` itself, while
            // `(a,)` and `[a]` are sequences.
            if (paren && op(")") && !std::holds_alternative<MatchStar>(m_.patterns[first].data)) {
                advance();
                return first; // a group: the pattern keeps its own range
            }
            IdScratch ps{first};
            while (accept_op(",")) {
                if (op(close))
                    break;
                ps.push_back(maybe_star_pattern());
            }
            expect_op(close);
            return pattern(span_from(s), MatchSequence{list(ps)});
        }
        if (op("{"))
            return mapping_pattern();
        if (is_name()) {
            // capture, wildcard, value (dotted) or class pattern
            std::uint32_t ns = tstart();
            std::string_view n = name();
            // A leading "_" is the wildcard, never the start of a dotted or class
            // pattern: "_.a" and "_()" are syntax errors.
            if (n == "_" || (!op(".") && !op("("))) {
                MatchAs a;
                if (n != "_") {
                    a.name = n;
                    a.has_name = true;
                }
                return pattern(span_from(s), a);
            }
            // A dotted name is compared with the subject, whereas a plain one captures it. The
            // chain is therefore built from ordinary load expressions: `m.Color.RED` becomes an
            // Attribute on an Attribute on a Name.
            Id e = expr(span_from(ns), Name{n, Ctx::Load});
            while (accept_op(".")) {
                std::string_view attr = name();
                e = expr(span_from(ns), Attribute{e, attr, Ctx::Load});
            }
            if (op("("))
                return class_pattern(s, e);
            return pattern(span_from(s), MatchValue{e});
        }
        fail("invalid syntax");
    }

    // Accepts a number with an optional minus, and after it `+` or `-` with an imaginary number,
    // as in `-1+2j`. `1+2` is refused because its second part is not imaginary, and `1j+2j`
    // because its first is not real.
    Id signed_number_or_complex() {
        std::uint32_t s = tstart();
        Id v = signed_number();
        if (op("+") || op("-")) {
            bool plus = op("+");
            advance();
            if (kind() != PTok::Number)
                fail("invalid syntax");
            Id im = number();
            // number() makes nothing but Constant nodes, so these std::get calls find what they
            // ask for. The first part may be wrapped in a minus, which is taken off below to reach
            // its constant.
            auto& c = std::get<Constant>(m_.exprs[im].data);
            if (c.value.tag() != ConstTag::Complex)
                fail_at("imaginary number required in complex literal", espan(im).start);
            auto& rv = m_.exprs[v];
            Id real = v;
            if (auto* u = std::get_if<UnaryOp>(&rv.data))
                real = u->operand;
            auto rt = std::get<Constant>(m_.exprs[real].data).value.tag();
            if (rt == ConstTag::Complex)
                fail_at("real number required in complex literal", espan(real).start);
            return expr(span_from(s), BinOp{v, plus ? BinOpKind::Add : BinOpKind::Sub, im});
        }
        return v;
    }

    Id signed_number() {
        std::uint32_t s = tstart();
        if (accept_op("-")) {
            if (kind() != PTok::Number)
                fail("invalid syntax");
            Id n = number();
            return expr(span_from(s), UnaryOp{UnaryOpKind::USub, n});
        }
        if (kind() != PTok::Number)
            fail("invalid syntax");
        return number();
    }

    Id mapping_pattern() {
        std::uint32_t s = tstart();
        advance(); // {
        MatchMapping mm;
        // Entry i of `keys` pairs with entry i of `pats`. `**rest` is kept aside and ends the
        // loop, so apart from one trailing comma nothing may follow it.
        IdScratch keys, pats;
        while (!op("}")) {
            if (op("**")) {
                advance();
                if (kw("_"))
                    fail("invalid syntax");
                mm.rest = name();
                mm.has_rest = true;
                accept_op(",");
                break;
            }
            Id k;
            if (op("-") || kind() == PTok::Number) {
                k = signed_number_or_complex();
            } else if (kind() == PTok::String || kind() == PTok::FStart) {
                k = strings();
            } else if (kw("None") || kw("True") || kw("False")) {
                std::uint32_t ks = tstart();
                ConstValue v = kw("None")   ? ConstValue::none()
                               : kw("True") ? ConstValue::boolean(true)
                                            : ConstValue::boolean(false);
                advance();
                k = expr(span_from(ks), Constant{std::move(v), {}, false});
            } else if (is_name()) {
                std::uint32_t ks = tstart();
                std::string_view n = name();
                k = expr(span_from(ks), Name{n, Ctx::Load});
                // A bare name is refused as a key, while `{m.KEY: v}` works because a dot follows
                // the name.
                if (!op("."))
                    fail("invalid syntax");
                while (accept_op(".")) {
                    std::string_view attr = name();
                    k = expr(span_from(ks), Attribute{k, attr, Ctx::Load});
                }
            } else {
                fail("invalid syntax");
            }
            expect_op(":");
            keys.push_back(k);
            pats.push_back(as_pattern());
            if (!accept_op(","))
                break;
        }
        expect_op("}");
        mm.keys = list(keys);
        mm.patterns = list(pats);
        return pattern(span_from(s), mm);
    }

    Id class_pattern(std::uint32_t s, Id cls) {
        advance(); // (
        MatchClass mc;
        mc.cls = cls;
        IdScratch pos, kwp;
        bool in_kw = false;
        while (!op(")")) {
            // Two tokens are needed to tell `x=p`, a keyword pattern, from the capture `x`. The
            // names and patterns of keywords go to two lists in step, and after the first keyword
            // a positional pattern is an error.
            if (is_name() && op("=", 1)) {
                mc.kwd_attrs.push_back(name());
                advance();
                kwp.push_back(as_pattern());
                in_kw = true;
            } else {
                if (in_kw)
                    fail("positional patterns follow keyword patterns");
                pos.push_back(as_pattern());
            }
            if (!accept_op(","))
                break;
        }
        expect_op(")");
        mc.patterns = list(pos);
        mc.kwd_patterns = list(kwp);
        return pattern(span_from(s), std::move(mc));
    }

    // =====================================================================================
    // Parameters

    // Parses parameters up to `close` (")" for def, ":" for lambda); `open` is the
    // offset of '(' for def.
    Id parameters(Sym close, std::uint32_t open) {
        // Shared by `def` and `lambda`. Parameters collect in `pos` until a `/` shows that they
        // are positional-only. The closing token tells which form this is, because a lambda has no
        // annotations or type comments: there the colon ends the list.
        Arguments a;
        std::uint32_t s = tstart();
        IdScratch pos, kwonly, defaults, kw_defaults;
        IdScratch posonly;
        bool seen_star = false, seen_slash = false, seen_default = false;
        bool def = close.text == ")";
        while (!op(close)) {
            if (op("/")) {
                if (seen_slash || seen_star || pos.empty())
                    fail(seen_star ? "/ must be ahead of *" : "invalid syntax");
                advance();
                seen_slash = true;
                // What has been read so far turns out to be positional-only: `a, b, /, c` moves a
                // and b to `posonly` and leaves `pos` empty for c. seen_default is not cleared, so
                // `a=1, /, b` is still refused.
                for (Id p : pos)
                    posonly.push_back(p);
                pos.clear();
            } else if (op("*")) {
                if (seen_star)
                    fail("* argument may appear only once");
                std::uint32_t ss = tstart();
                advance();
                seen_star = true;
                // A bare `*` needs a name after its comma, so `*, a` passes while `*)` and `*,
                // **k` fail.
                if (op(",") || op(close)) {
                    if (!op(",") || kind(1) != PTok::Name)
                        fail_at("named arguments must follow bare *", ss);
                } else {
                    a.vararg = param(def, true, false);
                }
            } else if (op("**")) {
                advance();
                a.kwarg = param(def, false, false);
                accept_comma_tc(close);
                if (!op(close))
                    fail("arguments cannot follow var-keyword argument");
                break;
            } else {
                Id p = param(def, false, true);
                Id d = m_.args[p].default_value;
                // The two kinds of default are stored differently. A keyword-only parameter
                // without one gets kNoId, so kw_defaults runs in step with kwonly; `defaults`
                // holds just those present, which belong to the last positional parameters. `a,
                // b=1, *, c, d=2` gives [1] and [kNoId, 2].
                if (seen_star) {
                    kwonly.push_back(p);
                    kw_defaults.push_back(d);
                } else {
                    if (d != kNoId) {
                        defaults.push_back(d);
                        seen_default = true;
                    } else if (seen_default) {
                        fail("non-default argument follows default argument");
                    }
                    pos.push_back(p);
                }
            }
            if (!accept_comma_tc(close))
                break;
        }
        // The span runs from the first parameter to the end of the last token before the close,
        // without blanks: in `def f( a ):` it is {7, 8}, not {7, 9}. With no parameters it is
        // empty. `parens` takes in the brackets as well, here {5, 10}.
        a.span = {s, tok().start};
        if (op(close) && a.span.end > s)
            a.span.end = last_end_ >= s ? last_end_ : s;
        if (pos.empty() && posonly.empty() && kwonly.empty() && a.vararg == kNoId &&
            a.kwarg == kNoId)
            a.span = {s, s};
        std::uint32_t close_end = tok().end;
        expect_op(close);
        a.parens = def ? Span{open, close_end} : a.span;
        a.posonlyargs = list(posonly);
        a.args = list(pos);
        a.kwonlyargs = list(kwonly);
        a.kw_defaults = list(kw_defaults);
        a.defaults = list(defaults);
        m_.arguments.push_back(a);
        return static_cast<Id>(m_.arguments.size() - 1);
    }

    bool accept_comma_tc(Sym close) {
        if (!accept_op(","))
            return false;
        if (kind() == PTok::TypeComment) {
            if (close.text != ")")
                fail("invalid syntax");
            // The comment after the comma belongs to the parameter before it. param() adds its Arg
            // after parsing the default, so the last entry is this list's own parameter, even if
            // the default was a lambda with parameters of its own.
            if (!m_.args.empty()) {
                m_.args.back().type_comment = type_comment_text(tok());
                m_.args.back().has_type_comment = true;
            }
            advance();
        }
        return true;
    }

    Id param(bool def, bool star, bool allow_default) {
        std::uint32_t s = tstart();
        Arg a;
        a.name = name();
        // For a lambda the `:` ends the parameter list, so it must not be taken as the start of an
        // annotation.
        if (def && accept_op(":")) {
            // `*args: *Ts` is the one place where an annotation may start with a star.
            if (star && op("*")) {
                std::uint32_t ss = tstart();
                advance();
                Id v = bitwise_or();
                a.annotation = expr(span_from(ss), Starred{v, Ctx::Load});
            } else {
                a.annotation = expression();
            }
        }
        // Two ranges are kept: for `a: int = 3`, `span` covers `a: int` and `full` takes in the
        // default too.
        a.span = span_from(s);
        if (op("=")) {
            if (!allow_default)
                fail(star ? "var-positional argument cannot have default value"
                          : "var-keyword argument cannot have default value");
            advance();
            a.default_value = expression();
        }
        a.full = span_from(s);
        if (kind() == PTok::TypeComment && def) {
            a.type_comment = type_comment_text(tok());
            a.has_type_comment = true;
            advance();
        }
        m_.args.push_back(a);
        return static_cast<Id>(m_.args.size() - 1);
    }

    // =====================================================================================
    // Expressions

    Id star_expressions() {
        // A comma makes a tuple, even with one element as in `a,`. at_expr_end() tells a trailing
        // comma from one that has another element after it.
        std::uint32_t s = tstart();
        Id first = star_expression();
        if (!op(","))
            return first;
        IdScratch elts{first};
        while (accept_op(",")) {
            if (at_expr_end())
                break;
            elts.push_back(star_expression());
        }
        return expr(span_from(s), Tuple{list(elts), Ctx::Load});
    }

    bool at_expr_end() const {
        // Tokens that may follow a trailing comma. Augmented operators count too, so that `a, +=
        // 1` gets as far as expression_statement and its message about the target.
        if (kind() == PTok::Newline || kind() == PTok::End || kind() == PTok::TypeComment)
            return true;
        return op(")") || op("]") || op("}") || op("=") || op(";") || op(":") ||
               augop().has_value();
    }

    Id star_expression() {
        if (op("*")) {
            std::uint32_t s = tstart();
            advance();
            Id v = bitwise_or();
            return expr(span_from(s), Starred{v, Ctx::Load});
        }
        return expression();
    }

    // Like star_expression, but the unstarred case may hold a `:=`. It serves the elements of
    // bracketed displays and the subject of a match.
    Id star_named_expression() {
        if (op("*")) {
            std::uint32_t s = tstart();
            advance();
            Id v = bitwise_or();
            return expr(span_from(s), Starred{v, Ctx::Load});
        }
        return named_expression();
    }

    Id named_expression() {
        // The test takes any name token, hard keywords included, so that `None := 1` gets its own
        // message. When the left side is not a plain name, the `:=` is found after the expression
        // below and reported at its start.
        if (kind() == PTok::Name && op(":=", 1)) {
            std::uint32_t s = tstart();
            if (!is_name())
                fail("cannot use assignment expressions with " + std::string(text()));
            std::string_view n = name();
            Id target = expr(span_from(s), Name{n, Ctx::Store});
            advance(); // :=
            Id v = expression();
            return expr(span_from(s), NamedExpr{target, v});
        }
        Id e = expression();
        if (op(":="))
            fail_at("cannot use assignment expressions with expression", espan(e).start);
        return e;
    }

    Id expression() {
        DepthGuard g(*this);
        if (kw("lambda"))
            return lambda();
        std::uint32_t s = tstart();
        Id body = disjunction();
        // The value comes first in the source but the condition first in the node. The part after
        // `else` is a full expression, which makes `a if b else c if d else e` nest to the right.
        if (kw("if")) {
            advance();
            Id test = disjunction();
            expect_kw("else");
            Id orelse = expression();
            return expr(span_from(s), IfExp{test, body, orelse});
        }
        return body;
    }

    Id expression_nocond() { return expression(); }

    Id lambda() {
        std::uint32_t s = tstart();
        advance();
        Id args = parameters(":", 0);
        Id body = expression();
        return expr(span_from(s), Lambda{args, body});
    }

    Id disjunction() {
        std::uint32_t s = tstart();
        Id first = conjunction();
        if (!kw("or"))
            return first;
        // `a or b or c` becomes one BoolOp with three values, not two nested ones. conjunction()
        // does the same for `and`, and since it is called from here, `and` binds tighter.
        IdScratch vs{first};
        while (accept_kw("or"))
            vs.push_back(conjunction());
        return expr(span_from(s), BoolOp{BoolOpKind::Or, list(vs)});
    }

    Id conjunction() {
        std::uint32_t s = tstart();
        Id first = inversion();
        if (!kw("and"))
            return first;
        IdScratch vs{first};
        while (accept_kw("and"))
            vs.push_back(inversion());
        return expr(span_from(s), BoolOp{BoolOpKind::And, list(vs)});
    }

    Id inversion() {
        if (kw("not")) {
            // This recursion does not pass through expression(), so it counts its own depth. The
            // operand is another inversion or a comparison, so `not a in b` means `not (a in b)`.
            DepthGuard g(*this);
            std::uint32_t s = tstart();
            advance();
            Id v = inversion();
            return expr(span_from(s), UnaryOp{UnaryOpKind::Not, v});
        }
        return comparison();
    }

    // The comparison an operator text makes (tested at every operand): by its bytes.
    std::optional<CmpOpKind> comparison_operator(std::string_view t) const {
        if (t.size() == 1) {
            if (t[0] == '<')
                return CmpOpKind::Lt;
            if (t[0] == '>')
                return CmpOpKind::Gt;
            return std::nullopt;
        }
        // Among two-byte texts just those ending in `=` can compare; `+=` and `:=` get through and
        // are turned down by the switch.
        if (t.size() != 2 || t[1] != '=') {
            if (t == "<>")
                fail("invalid syntax");
            return std::nullopt;
        }
        switch (t[0]) {
        case '=':
            return CmpOpKind::Eq;
        case '!':
            return CmpOpKind::NotEq;
        case '<':
            return CmpOpKind::LtE;
        case '>':
            return CmpOpKind::GtE;
        default:
            return std::nullopt;
        }
    }
    std::optional<CmpOpKind> cmpop() {
        // Consumes the operator when there is one and leaves the position alone otherwise. `not`
        // is taken just with `in` behind it. After `is`, a following `not` is part of the
        // operator, so `a is not b` is not read as `a is (not b)`.
        if (kind() == PTok::Op) {
            auto k = comparison_operator(text());
            if (!k)
                return std::nullopt;
            advance();
            return k;
        }
        if (kw("in")) {
            advance();
            return CmpOpKind::In;
        }
        if (kw("not") && kw("in", 1)) {
            advance();
            advance();
            return CmpOpKind::NotIn;
        }
        if (kw("is")) {
            advance();
            if (accept_kw("not"))
                return CmpOpKind::IsNot;
            return CmpOpKind::Is;
        }
        return std::nullopt;
    }

    Id comparison() {
        std::uint32_t s = tstart();
        Id left = bitwise_or();
        // A chain is one node: `a < b <= c` has a on the left, the operators `<` and `<=`, and the
        // operands b and c in step with them.
        std::vector<CmpOpKind> ops;
        IdScratch comps;
        while (auto k = cmpop()) {
            ops.push_back(*k);
            comps.push_back(bitwise_or());
        }
        if (ops.empty())
            return left;
        return expr(span_from(s), Compare{left, std::move(ops), list(comps)});
    }

    // The binary operator at the current token, by its bytes: tested after every operand
    // of every expression, so one look serves all six levels (`**` binds tighter than a
    // unary operator and is parsed with it).
    std::optional<BinOpKind> binary_operator() const {
        const ParserToken& t = tok();
        if (t.kind != PTok::Op)
            return std::nullopt;
        const char* c = src_.data() + t.start;
        if (t.end - t.start == 1) {
            switch (c[0]) {
            case '|':
                return BinOpKind::BitOr;
            case '^':
                return BinOpKind::BitXor;
            case '&':
                return BinOpKind::BitAnd;
            case '+':
                return BinOpKind::Add;
            case '-':
                return BinOpKind::Sub;
            case '*':
                return BinOpKind::Mult;
            case '/':
                return BinOpKind::Div;
            case '%':
                return BinOpKind::Mod;
            case '@':
                return BinOpKind::MatMult;
            default:
                return std::nullopt;
            }
        }
        // A two-byte operator must be a doubled character, which drops `<=`, `+=` and `->`. `==`
        // and `**` pass this test and are refused by the switch.
        if (t.end - t.start != 2 || c[0] != c[1])
            return std::nullopt;
        switch (c[0]) {
        case '<':
            return BinOpKind::LShift;
        case '>':
            return BinOpKind::RShift;
        case '/':
            return BinOpKind::FloorDiv;
        default:
            return std::nullopt;
        }
    }
    // The binary operations whose operators bind at `loosest` or tighter (by the
    // operator table's precedence), left-associative: the same trees, in the same order,
    // as one function per level, without passing the operand through every level above it.
    Id binary_from(Precedence loosest) {
        std::uint32_t s = tstart();
        Id left = factor();
        while (auto k = binary_operator()) {
            const Precedence level = precedence(*k);
            if (level < loosest)
                break;
            advance();
            // The right side takes tighter operators alone, so an equal one comes back to this
            // loop and groups to the left. For `a - b * c - d` the call after the first `-` reads
            // `b * c` and stops at the second `-`; the loop then makes `(a - b * c) - d`. This
            // relies on the levels in Precedence standing next to each other in order.
            Id right = binary_from(static_cast<Precedence>(static_cast<int>(level) + 1));
            left = expr(span_from(s), BinOp{left, *k, right});
        }
        return left;
    }
    Id bitwise_or() { return binary_from(Precedence::BitOr); }

    Id factor() {
        std::optional<UnaryOpKind> k;
        if (op("+"))
            k = UnaryOpKind::UAdd;
        else if (op("-"))
            k = UnaryOpKind::USub;
        else if (op("~"))
            k = UnaryOpKind::Invert;
        // The sign takes a whole power as its operand, so `-a ** b` is `-(a ** b)`. Signs can
        // repeat, as in `--a`, and each counts a level of depth.
        if (k) {
            DepthGuard g(*this);
            std::uint32_t s = tstart();
            advance();
            Id v = factor();
            return expr(span_from(s), UnaryOp{*k, v});
        }
        return power();
    }

    Id power() {
        std::uint32_t s = tstart();
        Id base = await_primary();
        // The exponent is a factor, which may have a sign and a `**` of its own: `a ** -b` is
        // valid and `a ** b ** c` groups to the right. The base comes from await_primary, so
        // `await a ** b` awaits a first.
        if (accept_op("**")) {
            DepthGuard g(*this);
            Id e = factor();
            return expr(span_from(s), BinOp{base, BinOpKind::Pow, e});
        }
        return base;
    }

    Id await_primary() {
        if (kw("await")) {
            std::uint32_t s = tstart();
            advance();
            Id v = primary();
            return expr(span_from(s), Await{v});
        }
        return primary();
    }

    Id primary() {
        std::uint32_t s = tstart();
        Id e = atom();
        // Each round wraps what has been read so far: `a.b(c)[d]` gives a Subscript of a Call of
        // an Attribute, all starting where `a` does. The loop adds no recursion, so the chain
        // length kept by expr() is what limits it.
        for (;;) {
            if (op(".")) {
                advance();
                std::string_view n = name();
                e = expr(span_from(s), Attribute{e, n, Ctx::Load});
            } else if (op("(")) {
                advance();
                auto [a, k] = call_arguments();
                expect_op(")");
                // a sole generator argument takes the call's parentheses as its range
                if (a.count == 1 && k.empty()) {
                    auto& g = m_.exprs[m_.at(a, 0)];
                    if (auto* ge = std::get_if<GeneratorExp>(&g.data); ge && !ge->parenthesized) {
                        g.span = {paren_open_, last_end_};
                    }
                }
                e = expr(span_from(s), Call{e, a, k});
            } else if (op("[")) {
                advance();
                Id sl = slices();
                expect_op("]");
                e = expr(span_from(s), Subscript{e, sl, Ctx::Load});
            } else {
                break;
            }
        }
        return e;
    }
    // Offset of the `(` of the argument list finished last. call_arguments writes it at its end,
    // after nested calls have written theirs, so primary() reads the one it has just closed.
    std::uint32_t paren_open_ = 0;

    std::pair<Ids, Ids> call_arguments() {
        // Needs to be called right after the `(` is consumed: the bracket is one byte, so it
        // starts one before last_end_.
        std::uint32_t open = last_end_ - 1;
        IdScratch args, kws;
        bool seen_kw = false, seen_dstar = false;
        while (!op(")")) {
            std::uint32_t s = tstart();
            if (op("*")) {
                advance();
                // After `**k` a `*a` is refused, but after a plain keyword it is allowed, as in
                // `f(x=1, *a)`.
                if (seen_dstar)
                    fail_at("iterable argument unpacking follows keyword argument unpacking", s);
                Id v = expression();
                args.push_back(expr(span_from(s), Starred{v, Ctx::Load}));
            } else if (op("**")) {
                advance();
                Id v = expression();
                m_.keywords.push_back(Keyword{span_from(s), {}, false, v});
                kws.push_back(static_cast<Id>(m_.keywords.size() - 1));
                seen_dstar = true;
            } else if (kind() == PTok::Name && op("=", 1)) {
                if (!is_name())
                    fail(text() == "True" || text() == "False" || text() == "None"
                             ? "cannot assign to " + std::string(text())
                             : "expression cannot contain assignment, perhaps you meant \"==\"?");
                std::string_view n = name();
                advance();
                Id v = expression();
                m_.keywords.push_back(Keyword{span_from(s), n, true, v});
                kws.push_back(static_cast<Id>(m_.keywords.size() - 1));
                seen_kw = true;
            } else {
                Id v = named_expression_or_star_free();
                // A generator without brackets must be the sole argument: `f(x for x in y)`
                // passes, while an argument before it or a comma after it is an error. The false
                // marks it as unbracketed for primary() and classdef().
                if (kw("for") || kw("async")) {
                    v = generator_tail(s, v, false);
                    if (!args.empty() || !kws.empty() || !op(")"))
                        fail_at("Generator expression must be parenthesized", s);
                } else if (op("=")) {
                    fail_at("expression cannot contain assignment, perhaps you meant \"==\"?", s);
                }
                if (seen_dstar)
                    fail_at("positional argument follows keyword argument unpacking", s);
                if (seen_kw)
                    fail_at("positional argument follows keyword argument", s);
                args.push_back(v);
            }
            if (!accept_op(","))
                break;
        }
        paren_open_ = open;
        return {list(args), list(kws)};
    }

    Id named_expression_or_star_free() { return named_expression(); }

    Id slices() {
        std::uint32_t s = tstart();
        Id first = slice();
        // A starred index makes a tuple even without a comma, so `a[*b]` and `a[*b,]` give the
        // same kind of node.
        if (!op(",") && !std::holds_alternative<Starred>(m_.exprs[first].data))
            return first;
        IdScratch elts{first};
        while (accept_op(",")) {
            if (op("]"))
                break;
            elts.push_back(slice());
        }
        return expr(span_from(s), Tuple{list(elts), Ctx::Load});
    }

    Id slice() {
        std::uint32_t s = tstart();
        if (op("*")) {
            advance();
            Id v = bitwise_or();
            return expr(span_from(s), Starred{v, Ctx::Load});
        }
        Id lower = kNoId;
        if (!op(":")) {
            // `a[x:=1:2]` is refused, but `a[(x:=1):2]` is not. The tree does not keep the
            // brackets, so the first token tells: with them it is `(`, not a name.
            bool bare = is_name();
            lower = named_expression();
            if (!op(":"))
                return lower;
            if (bare && is_walrus(lower))
                fail("invalid syntax"); // a slice bound takes no bare ":="
        }
        advance(); // :
        Id upper = kNoId, step = kNoId;
        // A missing bound stays kNoId. In `a[::2]` the lower and the upper bound are skipped
        // because a colon is in their place, and the step is 2.
        if (!op(":") && !op(",") && !op("]"))
            upper = expression();
        if (accept_op(":")) {
            if (!op(",") && !op("]"))
                step = expression();
        }
        return expr(span_from(s), Slice{lower, upper, step});
    }

    Id atom() {
        DepthGuard g(*this);
        std::uint32_t s = tstart();
        switch (kind()) {
        case PTok::Name: {
            if (kw("None") || kw("True") || kw("False")) {
                ConstValue v = kw("None")   ? ConstValue::none()
                               : kw("True") ? ConstValue::boolean(true)
                                            : ConstValue::boolean(false);
                advance();
                return expr(span_from(s), Constant{std::move(v), {}, false});
            }
            if (is_keyword_at(0))
                fail("invalid syntax");
            std::string_view n = name();
            return expr(span_from(s), Name{n, Ctx::Load});
        }
        case PTok::Number:
            return number();
        case PTok::String:
        case PTok::FStart:
            return strings();
        case PTok::Op:
            break;
        default:
            fail(kind() == PTok::Indent ? "unexpected indent" : "invalid syntax");
        }
        if (op("("))
            return paren_atom();
        if (op("["))
            return list_atom();
        if (op("{"))
            return brace_atom();
        if (op("...")) {
            advance();
            return expr(span_from(s), Constant{ConstValue::ellipsis(), {}, false});
        }
        fail("invalid syntax");
    }

    Id paren_atom() {
        std::uint32_t s = tstart();
        advance();
        if (accept_op(")"))
            return expr(span_from(s), Tuple{{}, Ctx::Load});
        if (kw("yield")) {
            Id y = yield_expr();
            expect_op(")");
            return y;
        }
        Id first = star_named_expression();
        if (kw("for") || kw("async")) {
            if (std::holds_alternative<Starred>(m_.exprs[first].data))
                fail("iterable unpacking cannot be used in comprehension");
            Id g = generator_tail(s, first, true);
            expect_op(")");
            // generator_tail() set the span before the `)` was consumed, so it is widened here to
            // take it in.
            m_.exprs[g].span = span_from(s);
            return g;
        }
        if (accept_op(")")) {
            if (std::holds_alternative<Starred>(m_.exprs[first].data))
                fail_at("cannot use starred expression here", espan(first).start);
            // Brackets around one expression leave no node behind, and its span stays without
            // them. Code that needs to know of the brackets looks at the source or at the first
            // token.
            return first;
        }
        IdScratch elts{first};
        while (accept_op(",")) {
            if (op(")"))
                break;
            elts.push_back(star_named_expression());
        }
        expect_op(")");
        return expr(span_from(s), Tuple{list(elts), Ctx::Load});
    }

    Id list_atom() {
        std::uint32_t s = tstart();
        advance();
        if (accept_op("]"))
            return expr(span_from(s), List{{}, Ctx::Load});
        Id first = star_named_expression();
        if (kw("for") || kw("async")) {
            if (std::holds_alternative<Starred>(m_.exprs[first].data))
                fail("iterable unpacking cannot be used in comprehension");
            Ids gens = comprehension_clauses();
            expect_op("]");
            return expr(span_from(s), ListComp{first, gens});
        }
        IdScratch elts{first};
        while (accept_op(",")) {
            if (op("]"))
                break;
            elts.push_back(star_named_expression());
        }
        expect_op("]");
        return expr(span_from(s), List{list(elts), Ctx::Load});
    }

    Id brace_atom() {
        std::uint32_t s = tstart();
        advance();
        // `{}` is a dict, not a set. Otherwise a leading `**` or a colon after the first element
        // makes it a dict, and anything else a set; a `for` or `async` after the first entry makes
        // it a comprehension.
        if (accept_op("}"))
            return expr(span_from(s), Dict{});
        if (op("**")) {
            advance();
            Id v = bitwise_or();
            return dict_rest(s, kNoId, v);
        }
        bool bare = is_name();
        Id first = star_named_expression();
        if (op(":") && bare && is_walrus(first))
            fail("invalid syntax"); // a dict key takes no bare ":="
        if (accept_op(":")) {
            if (std::holds_alternative<Starred>(m_.exprs[first].data))
                fail("cannot use a starred expression in a dictionary value");
            Id v = expression();
            if (kw("for") || kw("async")) {
                Ids gens = comprehension_clauses();
                expect_op("}");
                return expr(span_from(s), DictComp{first, v, gens});
            }
            return dict_rest(s, first, v);
        }
        if (kw("for") || kw("async")) {
            if (std::holds_alternative<Starred>(m_.exprs[first].data))
                fail("iterable unpacking cannot be used in comprehension");
            Ids gens = comprehension_clauses();
            expect_op("}");
            return expr(span_from(s), SetComp{first, gens});
        }
        IdScratch elts{first};
        while (accept_op(",")) {
            if (op("}"))
                break;
            elts.push_back(star_named_expression());
        }
        expect_op("}");
        return expr(span_from(s), Set{list(elts)});
    }

    Id dict_rest(std::uint32_t s, Id k0, Id v0) {
        // Takes over when the first entry has been read. Keys and values run in step, with kNoId
        // as the key of a `**` entry: `{**a, b: c}` gives keys [kNoId, b] and values [a, c].
        IdScratch keys{k0}, values{v0};
        while (accept_op(",")) {
            if (op("}"))
                break;
            if (accept_op("**")) {
                keys.push_back(kNoId);
                values.push_back(bitwise_or());
                continue;
            }
            keys.push_back(expression());
            expect_op(":");
            values.push_back(expression());
        }
        if (kw("for") || kw("async"))
            fail("dict unpacking cannot be used in dict comprehension");
        expect_op("}");
        return expr(span_from(s), Dict{list(keys), list(values)});
    }

    // A ":=" expression; unparenthesized when it began at a name token.
    bool is_walrus(Id e) const { return std::holds_alternative<NamedExpr>(m_.exprs[e].data); }

    Id generator_tail(std::uint32_t s, Id elt, bool parenthesized) {
        // The span ends with the last clause, before the closing bracket; paren_atom and primary
        // set the final one afterwards.
        Ids gens = comprehension_clauses();
        return expr(span_from(s), GeneratorExp{elt, gens, parenthesized});
    }

    Ids comprehension_clauses() {
        IdScratch gens;
        while (kw("for") || (kw("async") && kw("for", 1))) {
            Comprehension c;
            if (accept_kw("async"))
                c.is_async = true;
            advance(); // for
            c.target = star_targets();
            expect_kw("in");
            // The iterable and the conditions are disjunctions, because a full expression would
            // read the `if` of `[x for x in a if b]` as the start of a conditional expression and
            // then miss its `else`.
            c.iter = disjunction();
            IdScratch ifs;
            while (accept_kw("if"))
                ifs.push_back(disjunction());
            c.ifs = list(ifs);
            m_.comprehensions.push_back(c);
            gens.push_back(static_cast<Id>(m_.comprehensions.size() - 1));
        }
        return list(gens);
    }

    Id yield_expr() {
        std::uint32_t s = tstart();
        advance();
        if (accept_kw("from")) {
            Id v = expression();
            return expr(span_from(s), YieldFrom{v});
        }
        Id v = kNoId;
        if (!at_expr_end() && !op(","))
            v = star_expressions();
        return expr(span_from(s), Yield{v});
    }

    // ---- literals
    Id number() {
        std::uint32_t s = tstart();
        auto v = number_value(text());
        if (!v)
            fail("invalid decimal literal");
        advance();
        return expr(span_from(s), Constant{std::move(*v), {}, false});
    }

    Id strings() {
        std::uint32_t s = tstart();
        // Neighbouring literals form one value, with one part for each piece. If one of them is an
        // f-string the whole is a JoinedStr, otherwise a Constant. Bytes cannot mix with either
        // kind of text.
        IdScratch parts;
        bool any_f = false, any_bytes = false, any_str = false;
        while (kind() == PTok::String || kind() == PTok::FStart) {
            if (kind() == PTok::String) {
                StrPart part;
                std::string err;
                std::uint32_t err_off = 0;
                if (!decode_string_literal(text(), part, err, err_off))
                    fail_at(err, tok().start + err_off);
                part.span = {tok().start, tok().end};
                (part.flags & kStrBytes ? any_bytes : any_str) = true;
                m_.str_parts.push_back(std::move(part));
                advance();
            } else {
                any_f = true;
                fstring_part();
            }
            // In both branches the part just made is the last in m_.str_parts, even for an
            // f-string with strings inside its fields, because fstring_part() adds its own part
            // after those.
            parts.push_back(static_cast<Id>(m_.str_parts.size() - 1));
        }
        if (any_bytes && (any_str || any_f))
            fail_at("cannot mix bytes and nonbytes literals", s);
        Ids ps = list(parts);
        Span sp = span_from(s);
        if (any_f)
            return expr(sp, JoinedStr{ps, joined_values(ps, sp)});
        return expr(sp, string_constant(ps));
    }

    Constant string_constant(Ids ps) {
        // Either all parts are bytes or none is, as strings() has checked, so the first stands for
        // all. The `u` mark too is taken from the first: `u"a" "b"` has it, `"a" u"b"` does not.
        const StrPart& first = m_.str_parts[m_.at(ps, 0)];
        bool u = first.flags & kStrU;
        std::string joined;
        for (std::uint32_t i = 0; i < ps.count; ++i)
            joined += m_.str_parts[m_.at(ps, i)].value;
        if (first.flags & kStrBytes)
            return Constant{ConstValue::bytes(std::move(joined)), ps, false};
        return Constant{str_value(std::move(joined)), ps, u};
    }

    // An f-string: FStart, then literal middles and replacement fields, then FEnd.
    void fstring_part() {
        // The part is built in a local and stored at the end. Strings inside the fields add to
        // m_.str_parts meanwhile, so a reference into it could go stale.
        StrPart part;
        std::string_view start = text();
        part.span.start = tok().start;
        std::uint8_t flags = kStrF;
        std::size_t q = 0;
        while (q < start.size() && start[q] != '\'' && start[q] != '"') {
            char c = start[q];
            if (c == 'r' || c == 'R')
                flags |= kStrRaw;
            ++q;
        }
        part.prefix_len = static_cast<std::uint8_t>(q);
        // The start token holds the prefix and the opening quotes, so three characters left behind
        // the prefix mean triple quotes.
        if (start.size() - q == 3)
            flags |= kStrTriple;
        part.flags = flags;
        advance();
        part.elements = fstring_elements(flags & kStrRaw, false);
        if (kind() != PTok::FEnd)
            fail("f-string: expecting '}'");
        part.span.end = tok().end;
        advance();
        m_.str_parts.push_back(std::move(part));
    }

    Ids fstring_elements(bool raw, bool in_spec) {
        // Stops at the first token that is neither literal text nor a `{`: normally the FEnd of
        // the string, or for a format spec the `}` of its field. The callers check which it is.
        IdScratch elems;
        for (;;) {
            if (kind() == PTok::FMiddle) {
                FElement e;
                e.span = {tok().start, tok().end};
                std::string err;
                std::uint32_t err_off = 0;
                if (!decode_fstring_middle(text(), raw, e.text, err, err_off))
                    fail_at(err, tok().start + err_off);
                advance();
                m_.felements.push_back(std::move(e));
                elems.push_back(static_cast<Id>(m_.felements.size() - 1));
            } else if (op("{")) {
                elems.push_back(replacement_field(raw, in_spec));
            } else {
                break;
            }
        }
        return list(elems);
    }

    // `in_spec`: the field sits in a format spec, at any depth.
    Id replacement_field(bool raw, bool in_spec) {
        DepthGuard g(*this);
        FElement e;
        e.is_field = true;
        std::uint32_t s = tstart();
        advance(); // {
        std::uint32_t after_brace = tok().start;
        (void)after_brace;
        if (kw("yield"))
            e.expr = yield_expr();
        else
            e.expr = star_expressions();
        if (op("=")) {
            // CPython 3.12 parses a self-documenting field inside a format spec but cannot
            // build its tree: the debug text's constant is left without a value.
            if (in_spec)
                fail("field 'value' is required for Constant");
            advance();
            e.has_debug = true;
            // In `f"{x = !r}"` the `{` is at 2 and the `!` at 7, so the range is {3, 7} and holds
            // the blank after the `=`.
            e.debug = {s + 1, tok().start}; // the blanks after '=' belong to it
        }
        if (op("!")) {
            advance();
            // The letter has to touch the `!`, so its start must equal last_end_.
            if (kind() != PTok::Name || tok().start != last_end_)
                fail("f-string: missing conversion character");
            auto c = text();
            if (c == "s")
                e.conversion = 115;
            else if (c == "r")
                e.conversion = 114;
            else if (c == "a")
                e.conversion = 97;
            else
                fail("f-string: invalid conversion character");
            advance();
        }
        Id spec = kNoId;
        if (op(":")) {
            std::uint32_t cs = tstart();
            advance();
            e.has_spec = true;
            // Fields within the spec go through replacement_field() and are complete, values
            // included, when this returns; spec_values() below depends on that.
            e.spec_elements = fstring_elements(raw, true);
            e.spec_span = {cs + 1, tok().start};
            spec = kNoId; // made after the field's values are known
            (void)cs;
        }
        if (!op("}"))
            fail("f-string: expecting '}'");
        advance();
        e.span = span_from(s);
        int conv = e.conversion;
        // With `=` and neither a conversion nor a spec, the value is shown by repr: `{x=}` acts as
        // `{x=!r}`, while `{x=:>5}` is formatted as usual. The element keeps what was written;
        // just the FormattedValue gets the changed code.
        if (e.has_debug && conv == -1 && !e.has_spec)
            conv = 114;
        m_.felements.push_back(std::move(e));
        Id fe = static_cast<Id>(m_.felements.size() - 1);
        // This reference stays good below, since making the values adds expressions and ids but no
        // elements.
        FElement& f = m_.felements[fe];
        if (f.has_spec) {
            Span ss{f.spec_span.start - 1, f.spec_span.end};
            Ids vals = spec_values(f.spec_elements, ss);
            spec = expr(ss, JoinedStr{{}, vals});
        }
        // The node and the element refer to each other: the node gets `fe`, and the element's
        // value is set once the node exists.
        Id fv = expr(m_.felements[fe].span, FormattedValue{m_.felements[fe].expr, conv, spec, fe});
        m_.felements[fe].value = fv;
        return fe;
    }

    // CPython's values of a format spec: one Constant per literal element, a
    // FormattedValue per field.
    Ids spec_values(Ids elems, Span whole) {
        // Neighbouring literals are merged into `pending` and written out when a field comes. For
        // `{x:>{w}}` the list is the Constant `>`, the value of the field w and an empty Constant
        // placed at the spec's end. A spec without elements, as in `{x:}`, gives an empty list.
        IdScratch vals;
        std::string pending;
        Span ps{};
        bool have = false;
        for (std::uint32_t i = 0; i < elems.count; ++i) {
            const FElement& e = m_.felements[m_.at(elems, i)];
            if (!e.is_field) {
                ps = have ? Span{ps.start, e.span.end} : e.span;
                have = true;
                pending += e.text;
                continue;
            }
            if (have)
                vals.push_back(expr(ps, Constant{str_value(pending), {}, false}));
            pending.clear();
            have = false;
            vals.push_back(e.value);
        }
        if (have)
            vals.push_back(expr(ps, Constant{str_value(pending), {}, false}));
        else if (!vals.empty()) // CPython ends a spec that ends in a field with ''
            vals.push_back(
                expr(Span{whole.end, whole.end}, Constant{ConstValue::str({}), {}, false}));
        return list(vals);
    }

    // The debug text of a field that spans lines, as CPython shows it: without comments.
    static std::string without_comments(std::string_view t) {
        if (t.find('#') == std::string_view::npos)
            return std::string(t);
        std::string out;
        // Remembers the open quote, so that a `#` within a string is not taken for a comment.
        char quote = 0;
        for (std::size_t i = 0; i < t.size(); ++i) {
            char c = t[i];
            if (quote) {
                if (c == '\\' && i + 1 < t.size()) {
                    out += c;
                    c = t[++i];
                } else if (c == quote) {
                    quote = 0;
                }
            } else if (c == '\'' || c == '"') {
                quote = c;
            } else if (c == '#') {
                // Drops the comment but keeps the line end, so the text still has the same number
                // of lines. The loop's own step then moves past the line end.
                while (i < t.size() && t[i] != '\n')
                    ++i;
                if (i < t.size())
                    out += '\n';
                continue;
            }
            out += c;
        }
        return out;
    }

    // CPython's values of a whole f-string: adjacent literal text merged into one
    // Constant, positioned over the merged source.
    Ids joined_values(Ids parts, Span whole) {
        IdScratch vals;
        std::string pending;
        bool have = false;
        Span ps{};
        // Text that adds up to nothing is dropped, so `"" f"{x}"` yields just the field.
        auto flush = [&] {
            if (have && !pending.empty())
                vals.push_back(expr(ps, Constant{str_value(pending), {}, false}));
            pending.clear();
            have = false;
        };
        // The span grows from the first piece to the last: in `"a" f"b{x}c"` the first Constant is
        // `ab` at {0, 7}, from the first quote to the `{`.
        auto push = [&](std::string_view t, Span sp) {
            if (!have) {
                ps = sp;
                have = true;
            } else {
                ps.end = sp.end;
            }
            pending += t;
        };
        for (std::uint32_t i = 0; i < parts.count; ++i) {
            const StrPart& part = m_.str_parts[m_.at(parts, i)];
            if (!(part.flags & kStrF)) {
                push(part.value, part.span);
                continue;
            }
            for (std::uint32_t j = 0; j < part.elements.count; ++j) {
                Id eid = m_.at(part.elements, j);
                const FElement& e = m_.felements[eid];
                if (!e.is_field) {
                    push(e.text, e.span);
                    continue;
                }
                // The debug text joins the literal in front of the field: `f"a{x=}"` gives the
                // Constant `ax=` and then the value. The temporary string lives until push() has
                // copied it.
                if (e.has_debug)
                    push(without_comments(src_.substr(e.debug.start, e.debug.end - e.debug.start)),
                         {e.debug.start, e.debug.end});
                flush();
                vals.push_back(e.value);
            }
        }
        flush();
        (void)whole;
        return list(vals);
    }
};

std::uint32_t line_of(std::string_view text, std::uint32_t off, std::uint32_t& col) {
    std::uint32_t line = 1, ls = 0;
    for (std::uint32_t i = 0; i < off && i < text.size(); ++i)
        if (text[i] == '\n') {
            ++line;
            ls = i + 1;
        }
    col = off - ls + 1;
    return line;
}

ParseError make_error(std::string_view text, std::string msg, std::uint32_t off) {
    ParseError e;
    e.message = std::move(msg);
    e.offset = off;
    e.line = line_of(text, off, e.column);
    return e;
}

// True when the line holding `offset` has a comment of the form "#", blanks, "type:".
bool line_has_type_comment(std::string_view text, std::uint32_t offset) {
    // Searches from the byte before `offset`, so that an offset on a line end belongs to the line
    // it closes. Offset 0 has no byte before it and lies in the first line.
    std::size_t ls = text.rfind('\n', offset == 0 ? 0 : offset - 1);
    ls = (ls == std::string_view::npos || offset == 0) ? 0 : ls + 1;
    std::size_t le = text.find('\n', offset);
    std::string_view line = text.substr(ls, le == std::string_view::npos ? le : le - ls);
    // Each `#` is tried, as the first may stand in a string or start another comment. The test
    // looks at the text alone, not at tokens.
    for (std::size_t h = line.find('#'); h != std::string_view::npos; h = line.find('#', h + 1)) {
        std::size_t i = h + 1, n = 0;
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\f' ||
                                   line[i] == '\v' || line[i] == '\r')) {
            ++i;
            ++n;
        }
        if (n > 0 && line.substr(i, 5) == "type:")
            return true;
    }
    return false;
}

ParseResult run_on(std::string_view text, ParserTokens toks, bool expression_only) {
    if (toks.failed)
        return make_error(text, toks.message, toks.error_offset);
    Module m;
    // Set before the Parser is made, which copies the view. The Module keeps it too, along with
    // views of names, so the text must stay alive as long as the result.
    m.source = text;
    // Sized from the token count (Python code runs about 0.42 expressions, 0.34 list
    // entries and 0.09 statements per token) so that they seldom grow by copying.
    std::size_t count = toks.tokens.size();
    m.exprs.reserve(count / 2 + 16);
    m.ids.reserve(count * 3 / 8 + 16);
    m.stmts.reserve(count / 8 + 8);
    Parser p(m, std::move(toks.tokens));
    try {
        if (expression_only)
            p.single_expression();
        else
            p.module();
    } catch (const Fail& f) {
        return make_error(text, f.message, f.offset);
    }
    return m;
}

} // namespace

ParseResult parse_module(std::string_view text) {
    std::vector<pylex::LexToken> tokens;
    return parse_module(text, tokens);
}

ParseResult parse_module(std::string_view text, std::vector<pylex::LexToken>& tokens) {
    // Offsets are 32 bits wide, so a longer text could not be addressed.
    if (text.size() >= 0xFFFFFFFFull)
        return make_error({}, "source text is too large", 0);
    pylex::LexOptions options;
    options.type_comments = true;
    if (auto error = pylex::lex_into(text, tokens, options))
        return make_error(text, std::move(error->message), error->offset);
    // `tokens` has to stay intact here, since the second attempt below reads it again. The outcome
    // of that attempt is returned whether it is a tree or an error.
    ParseResult r = run_on(text, parser_tokens(text, tokens, true), false);
    if (auto* e = std::get_if<ParseError>(&r)) {
        // A misplaced type comment is only an error for the type-comment grammar: try
        // again without type comments when the failing line holds one.  The lexes with
        // and without type comments differ in the kind of those comments only, so the
        // tokens serve both.
        if (line_has_type_comment(text, e->offset))
            return run_on(text, parser_tokens(text, tokens, false), false);
    }
    return r;
}

ParseResult parse_expression(std::string_view text) {
    if (text.size() >= 0xFFFFFFFFull)
        return make_error({}, "source text is too large", 0);
    return run_on(text, parser_tokens(text, false), true);
}

} // namespace vexorin::pyast
