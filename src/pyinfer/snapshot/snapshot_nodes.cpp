// The node records of binary snapshots.  One field walk per kind serves the
// reader, the writer and the range check, so the three can never disagree on the
// field order.
#include <type_traits>

#include "pyinfer/snapshot/snapshot.h"

namespace vexorin {
namespace {

// Most elements a list reserves before they arrive (1 MiB of each element type).
constexpr std::size_t kNodeCap = 10082;
// One mebibyte divided by the element size: for 4-byte ids and atoms, 1048576 / 4 = 262144. Lists
// of string code points use this cap as well.
constexpr std::size_t kIdCap = 262144;
// An optional 4-byte id takes 8 bytes, so 1048576 / 8 = 131072. Dict items, being two plain ids,
// share this cap.
constexpr std::size_t kOptIdCap = 131072;
// For 12-byte elements, an id or atom followed by an optional one: 87381 * 12 = 1048572, the
// largest multiple of 12 that fits.
constexpr std::size_t kTripleCap = 87381;
constexpr std::size_t kCompareCap = 131072;
// Byte strings are not read through list(), so this value serves only the compile-time check in
// decode_snapshot_constant.
constexpr std::size_t kBytesCap = 1048576;

// Operators are stored as their source texts, so that the stream does not depend on
// the numbering of the operator kinds.
template <class Kind> struct OpSpelling {
    // Gives nothing for a text outside the family, which Reader::op turns into a failed snapshot.
    std::optional<Kind> (*parse)(std::string_view);
    // Must be the inverse of parse: a text produced here that parse rejects would make a freshly
    // written snapshot unreadable.
    std::string_view (*text)(Kind);
};
// op_text names a set of overloads; the type of the text member picks the one for this Kind.
constexpr OpSpelling<BoolOpKind> kBoolOpSpelling{spelled_bool_op, op_text};
constexpr OpSpelling<BinOpKind> kBinOpSpelling{spelled_bin_op, op_text};
// Shares BinOpKind with kBinOpSpelling but has its own pair of functions. AugAssign is written and
// read through this table and BinOp through the other; mixing them would break the round trip.
constexpr OpSpelling<BinOpKind> kAugOpSpelling{spelled_aug_op, aug_op_text};
constexpr OpSpelling<UnaryOpKind> kUnaryOpSpelling{spelled_unary_op, op_text};
constexpr OpSpelling<CmpOpKind> kCmpOpSpelling{spelled_cmp_op, op_text};

// Fills a record from the cursor. The methods return nothing: a failure is kept in the cursor, so
// a walk runs on to its last field after a bad one, and the record means nothing until the caller
// has tested c.ok(). Method names and argument order must match Writer and RangeCheck, because
// node_fields is instantiated with each of the three.
struct Reader {
    SnapshotCursor& c;

    // Ids and atoms are stored as they come. Comparing them with the table sizes is the job of
    // snapshot_node_refs_in_range.
    void id(std::uint32_t& v) { v = c.read_varint32(); }
    void atom(std::uint32_t& v) { v = c.read_varint32(); }
    void u32(std::uint32_t& v) { v = c.read_varint32(); }
    void i32(std::int32_t& v) { v = c.read_zigzag32(); }
    void boolean(bool& v) { v = c.read_bool(); }
    void flag(std::uint8_t& v) { v = c.read_bool() ? 1 : 0; }
    void text(std::string& v) { v = c.read_text(); }
    // A text that spells no operator of the family makes the snapshot unreadable.
    template <class Kind> void op(Kind& v, const OpSpelling<Kind>& spelling) {
        const std::optional<Kind> got = spelling.parse(c.read_text_view());
        // ok() is tested first so that a text that could not be read at all keeps its own error
        // instead of being reported as a bad value.
        if (c.ok() && !got)
            c.fail(SnapshotError::InvalidValue);
        // After a failure the field still gets a value, Kind{}, so the walk can go on;
        // decode_snapshot_nodes discards the table afterwards.
        v = got.value_or(Kind{});
    }
    void ctx(ExprContext& v) {
        // The context travels as a number, unlike the operators, so renumbering ExprContext
        // changes the stream format. The values 0, 1 and 2 are accepted; 3 fails the cursor.
        std::uint32_t t = c.read_varint32();
        if (c.ok() && t > 2)
            c.fail(SnapshotError::InvalidValue);
        v = static_cast<ExprContext>(c.ok() ? t : 0);
    }
    void constant(ConstValue& v) {
        // An empty result comes with a failed cursor, so leaving v unchanged here loses no error.
        if (auto got = decode_snapshot_constant(c))
            v = std::move(*got);
    }
    template <class T, class F> void opt(std::optional<T>& v, F each) {
        if (c.read_option()) {
            // The value has to exist before the callback runs, since the callback fills it in
            // place.
            v.emplace();
            each(*v);
        } else {
            v.reset();
        }
    }
    template <class T, class F> void list(CompactList<T>& v, std::size_t cap, F each) {
        // The compact form is built from a finished sequence, so the elements are gathered in a
        // vector first and converted once their number is known. The call below picks the vector
        // overload.
        std::vector<T> items;
        list(items, cap, each);
        v = CompactList<T>(items);
    }
    template <class T, class F> void list(std::vector<T>& v, std::size_t cap, F each) {
        // The count comes from the stream and may be far larger than the data behind it, so it is
        // not used directly as an allocation size.
        std::uint64_t n = c.read_varint64();
        v.clear();
        if (!c.ok())
            return;
        // The hint is limited by cap. A longer list still loads, as the vector grows while
        // elements arrive.
        v.reserve(c.reserve_hint(n, cap));
        // Stopping on a failed cursor bounds the loop by the input rather than by n: a count of a
        // billion with three bytes left ends after a few elements. This relies on each callback
        // reading at least one byte per element.
        for (std::uint64_t i = 0; i < n && c.ok(); ++i) {
            // The element is added before it is read, so after a failure the last one may be half
            // filled.
            v.emplace_back();
            each(v.back());
        }
    }
};

// The mirror of Reader: for each method it must emit exactly what the Reader method of the same
// name consumes. It takes values or const references, so it can walk a const Node.
struct Writer {
    SnapshotWriter& w;

    void id(std::uint32_t v) { w.varint(v); }
    void atom(std::uint32_t v) { w.varint(v); }
    void u32(std::uint32_t v) { w.varint(v); }
    // Zigzag maps small negative numbers to small unsigned ones, -1 to 1 and 1 to 2, so both signs
    // stay short as varints.
    void i32(std::int32_t v) { w.zigzag32(v); }
    void boolean(bool v) { w.boolean(v); }
    // Any nonzero flag is written as true and comes back as 1, so a flag holding another nonzero
    // value does not survive a round trip unchanged.
    void flag(std::uint8_t v) { w.boolean(v != 0); }
    void text(const std::string& v) { w.text(v); }
    template <class Kind> void op(Kind v, const OpSpelling<Kind>& spelling) {
        w.text(spelling.text(v));
    }
    void ctx(ExprContext v) { w.varint(static_cast<std::uint32_t>(v)); }
    void constant(const ConstValue& v) { encode_snapshot_constant(w, v); }
    template <class T, class F> void opt(const std::optional<T>& v, F each) {
        // The presence marker goes first and the value follows only if there is one, as
        // Reader::opt expects.
        w.boolean(v.has_value());
        if (v)
            each(*v);
    }
    // The cap concerns reserving memory while reading, so it is ignored here; the parameter keeps
    // the signature the field walk calls.
    template <class L, class F> void list(const L& v, std::size_t, F each) {
        w.varint(v.size());
        for (const auto& e : v)
            each(e);
    }
};

// Visits every id and atom of a record and notes the first one out of range.
struct RangeCheck {
    // Ids are indexes below this count: with a count of 10, id 9 passes and id 10 does not.
    std::size_t node_count;
    std::size_t atom_count;
    // Once false it stays false, because the checks below combine it with &&. The walk is not cut
    // short, and which reference failed is not recorded.
    bool ok = true;

    void id(std::uint32_t v) { ok = ok && v < node_count; }
    void atom(std::uint32_t v) { ok = ok && v < atom_count; }
    // Numbers, flags, texts, operators, contexts and constants refer to no table, so the methods
    // from here to constant() are empty and exist so that node_fields compiles.
    void u32(std::uint32_t) {}
    void i32(std::int32_t) {}
    void boolean(bool) {}
    void flag(std::uint8_t) {}
    void text(const std::string&) {}
    template <class Kind> void op(Kind, const OpSpelling<Kind>&) {}
    void ctx(ExprContext) {}
    void constant(const ConstValue&) {}
    // An absent reference is in range by definition; only a present one is checked.
    template <class T, class F> void opt(const std::optional<T>& v, F each) {
        if (v)
            each(*v);
    }
    template <class L, class F> void list(const L& v, std::size_t, F each) {
        for (const auto& e : v)
            each(e);
    }
};

// Despite its name this also writes and checks, depending on Io. With a const record the element
// type deduces to const, which Writer and RangeCheck accept and Reader does not.
template <class Io, class L> void decode_node_id_list(Io& io, L& v) {
    io.list(v, kIdCap, [&](auto& e) { io.id(e); });
}
template <class Io, class L> void atom_list(Io& io, L& v) {
    io.list(v, kIdCap, [&](auto& e) { io.atom(e); });
}
template <class Io, class O> void decode_optional_id(Io& io, O& v) {
    io.opt(v, [&](auto& e) { io.id(e); });
}
template <class Io, class O> void opt_atom(Io& io, O& v) {
    io.opt(v, [&](auto& e) { io.atom(e); });
}
// Each element carries its own presence marker, so gaps keep their place: a list of absent, 7,
// absent is written as count 3, false, true, 7, false.
template <class Io, class L> void decode_optional_id_list(Io& io, L& v) {
    io.list(v, kOptIdCap, [&](auto& e) { decode_optional_id(io, e); });
}
// The alias is an optional atom, so an import without one costs just the marker. Shared by Import
// and ImportFrom.
template <class Io, class L> void decode_import_names(Io& io, L& v) {
    io.list(v, kTripleCap, [&](auto& a) {
        io.atom(a.name);
        opt_atom(io, a.asname);
    });
}

// The order of these calls is the stream format; moving one makes existing snapshots unreadable.
// The name is an atom, while the decorators are one optional id of a node that holds the list.
template <class Io, class F> void decode_function_fields(Io& io, F& f) {
    io.atom(f.name);
    decode_optional_id(io, f.decorators);
    io.id(f.args);
    decode_optional_id(io, f.returns);
    decode_node_id_list(io, f.type_params);
    decode_node_id_list(io, f.body);
    decode_optional_id(io, f.doc_node);
}
template <class Io, class F> void decode_for_fields(Io& io, F& f) {
    io.id(f.target);
    io.id(f.iter);
    decode_node_id_list(io, f.body);
    decode_node_id_list(io, f.orelse);
}
// The four lists carry their own counts, so an empty orelse or finalbody is a zero count and not a
// missing field.
template <class Io, class F> void decode_try_fields(Io& io, F& f) {
    decode_node_id_list(io, f.body);
    decode_node_id_list(io, f.handlers);
    decode_node_id_list(io, f.orelse);
    decode_node_id_list(io, f.finalbody);
}
template <class Io, class F> void decode_with_fields(Io& io, F& f) {
    // One entry per context manager, with the optional target directly after its expression; the
    // body follows the whole list.
    io.list(f.items, kTripleCap, [&](auto& item) {
        io.id(item.context_expr);
        decode_optional_id(io, item.optional_vars);
    });
    decode_node_id_list(io, f.body);
}
template <class Io, class F> void decode_comprehension_expr_fields(Io& io, F& f) {
    io.id(f.elt);
    decode_node_id_list(io, f.generators);
}

template <class Io, class A> void arguments_fields(Io& io, A& a) {
    decode_node_id_list(io, a.posonlyargs);
    decode_node_id_list(io, a.args);
    // The name is an atom in the atom table and the node is an id in the node table. They are
    // independent optionals, each with its own marker.
    opt_atom(io, a.vararg);
    decode_optional_id(io, a.vararg_node);
    decode_node_id_list(io, a.kwonlyargs);
    opt_atom(io, a.kwarg);
    decode_optional_id(io, a.kwarg_node);
    decode_node_id_list(io, a.defaults);
    decode_optional_id_list(io, a.kw_defaults);
    decode_optional_id_list(io, a.arg_annotations);
    decode_optional_id_list(io, a.posonly_annotations);
    decode_optional_id_list(io, a.kwonly_annotations);
    decode_optional_id(io, a.vararg_annotation);
    decode_optional_id(io, a.kwarg_annotation);
    // No count is written for the flags. The reader takes as many as a default-made Arguments
    // record holds, so changing that number changes the stream format.
    for (auto& f : a.type_comment_flags)
        io.flag(f);
}

// The kind's fields in stream order; `n` is a Node or a const Node whose payload
// already holds the kind's record.
template <class Io, class N> void node_fields(Io& io, N& n) {
    using K = NodeKind;
    namespace P = nodes;
    // There is no default case, so a kind added without a case here would be stored as a bare tag
    // and trailer and lose its fields. Every record type named below must be the one
    // snapshot_payload_for creates for that kind.
    switch (n.kind) {
    case K::Module: {
        // Name and file are written as full texts rather than atoms, so they do not depend on the
        // atom table.
        auto& m = n.template as<P::Module>();
        io.text(m.name);
        io.text(m.file);
        io.boolean(m.package);
        decode_node_id_list(io, m.body);
        decode_optional_id(io, m.doc_node);
        atom_list(io, m.future_imports);
        break;
    }
    // Both kinds have the same fields; the tag written before them tells them apart. The same
    // holds for the other cases that share a record.
    case K::FunctionDef:
    case K::AsyncFunctionDef:
        decode_function_fields(io, n.template as<P::FunctionDef>());
        break;
    case K::ClassDef: {
        auto& c = n.template as<P::ClassDef>();
        io.atom(c.name);
        decode_optional_id(io, c.decorators);
        decode_node_id_list(io, c.bases);
        decode_node_id_list(io, c.keywords);
        decode_optional_id(io, c.metaclass);
        decode_node_id_list(io, c.type_params);
        decode_node_id_list(io, c.body);
        decode_optional_id(io, c.doc_node);
        break;
    }
    case K::Return:
    case K::Yield:
        // The value is optional here, whereas Await and YieldFrom further down store a plain id
        // and so must have one.
        decode_optional_id(io, n.template as<P::OptValue>().value);
        break;
    case K::Delete:
        decode_node_id_list(io, n.template as<P::Delete>().targets);
        break;
    case K::Assign: {
        auto& a = n.template as<P::Assign>();
        decode_node_id_list(io, a.targets);
        io.id(a.value);
        break;
    }
    case K::AugAssign: {
        auto& a = n.template as<P::AugAssign>();
        io.id(a.target);
        io.op(a.op, kAugOpSpelling);
        io.id(a.value);
        break;
    }
    case K::AnnAssign: {
        auto& a = n.template as<P::AnnAssign>();
        io.id(a.target);
        io.id(a.annotation);
        decode_optional_id(io, a.value);
        io.boolean(a.simple);
        break;
    }
    case K::TypeAlias: {
        auto& a = n.template as<P::TypeAlias>();
        io.id(a.name);
        decode_node_id_list(io, a.type_params);
        io.id(a.value);
        break;
    }
    case K::For:
    case K::AsyncFor:
        decode_for_fields(io, n.template as<P::For>());
        break;
    case K::While:
    case K::If: {
        auto& b = n.template as<P::Branch>();
        io.id(b.test);
        decode_node_id_list(io, b.body);
        decode_node_id_list(io, b.orelse);
        break;
    }
    case K::With:
    case K::AsyncWith:
        decode_with_fields(io, n.template as<P::With>());
        break;
    case K::Match: {
        auto& m = n.template as<P::Match>();
        io.id(m.subject);
        decode_node_id_list(io, m.cases);
        break;
    }
    case K::Raise: {
        auto& r = n.template as<P::Raise>();
        decode_optional_id(io, r.exc);
        decode_optional_id(io, r.cause);
        break;
    }
    case K::Try:
    case K::TryStar:
        decode_try_fields(io, n.template as<P::Try>());
        break;
    case K::Assert: {
        auto& a = n.template as<P::Assert>();
        io.id(a.test);
        decode_optional_id(io, a.msg);
        break;
    }
    case K::Import:
        decode_import_names(io, n.template as<P::Import>().names);
        break;
    case K::ImportFrom: {
        auto& f = n.template as<P::ImportFrom>();
        io.atom(f.modname);
        decode_import_names(io, f.names);
        // The level is a number and not a reference, hence u32: id() would make the range check
        // compare it with the node count.
        io.opt(f.level, [&](auto& e) { io.u32(e); });
        break;
    }
    case K::Global:
    case K::Nonlocal:
        atom_list(io, n.template as<P::Names>().names);
        break;
    case K::Expr:
    case K::MatchValue:
    case K::Await:
    case K::YieldFrom:
        io.id(n.template as<P::Value>().value);
        break;
    // These kinds have no fields, so just the tag and the trailer are stored. Their record is the
    // Empty that snapshot_payload_for returns by default.
    case K::Pass:
    case K::Break:
    case K::Continue:
    case K::DictUnpack:
    case K::EmptyNode:
    case K::Unknown:
        break;
    case K::MatchCase: {
        auto& m = n.template as<P::MatchCase>();
        io.id(m.pattern);
        decode_optional_id(io, m.guard);
        decode_node_id_list(io, m.body);
        break;
    }
    case K::MatchSingleton:
    case K::Const:
        // The constant brings its own tag, written and read by the two constant functions below.
        io.constant(n.template as<P::Const>().value);
        break;
    case K::MatchSequence:
    case K::MatchOr:
        decode_node_id_list(io, n.template as<P::Patterns>().patterns);
        break;
    case K::MatchMapping: {
        auto& m = n.template as<P::MatchMapping>();
        decode_node_id_list(io, m.keys);
        decode_node_id_list(io, m.patterns);
        decode_optional_id(io, m.rest);
        break;
    }
    case K::MatchClass: {
        auto& m = n.template as<P::MatchClass>();
        io.id(m.cls);
        decode_node_id_list(io, m.patterns);
        atom_list(io, m.kwd_attrs);
        decode_node_id_list(io, m.kwd_patterns);
        break;
    }
    case K::MatchStar:
        // The captured name is a node id here, not an atom as in the Name record. MatchAs and
        // ExceptHandler do the same.
        decode_optional_id(io, n.template as<P::MatchStar>().name);
        break;
    case K::MatchAs: {
        auto& m = n.template as<P::MatchAs>();
        decode_optional_id(io, m.pattern);
        decode_optional_id(io, m.name);
        break;
    }
    case K::BoolOp: {
        auto& b = n.template as<P::BoolOp>();
        io.op(b.op, kBoolOpSpelling);
        decode_node_id_list(io, b.values);
        break;
    }
    case K::NamedExpr: {
        auto& e = n.template as<P::NamedExpr>();
        io.id(e.target);
        io.id(e.value);
        break;
    }
    case K::BinOp: {
        auto& b = n.template as<P::BinOp>();
        io.id(b.left);
        io.op(b.op, kBinOpSpelling);
        io.id(b.right);
        break;
    }
    case K::UnaryOp: {
        auto& u = n.template as<P::UnaryOp>();
        io.op(u.op, kUnaryOpSpelling);
        io.id(u.operand);
        break;
    }
    case K::Lambda: {
        auto& l = n.template as<P::Lambda>();
        io.id(l.args);
        io.id(l.body);
        break;
    }
    case K::IfExp: {
        auto& e = n.template as<P::IfExp>();
        io.id(e.test);
        io.id(e.body);
        io.id(e.orelse);
        break;
    }
    case K::Dict:
        // Both halves of an item are plain ids, so an item must have a key node as well as a value
        // node.
        io.list(n.template as<P::Dict>().items, kOptIdCap, [&](auto& item) {
            io.id(item.key);
            io.id(item.value);
        });
        break;
    case K::Set:
        decode_node_id_list(io, n.template as<P::Elts>().elts);
        break;
    case K::ListComp:
    case K::SetComp:
    case K::GeneratorExp:
        decode_comprehension_expr_fields(io, n.template as<P::Comp>());
        break;
    case K::DictComp: {
        auto& d = n.template as<P::DictComp>();
        io.id(d.key);
        io.id(d.value);
        decode_node_id_list(io, d.generators);
        break;
    }
    case K::Compare: {
        auto& c = n.template as<P::Compare>();
        io.id(c.left);
        // A chain is the left operand followed by pairs: a < b <= c is stored as a, count 2, then
        // < with b and <= with c.
        io.list(c.ops, kCompareCap, [&](auto& e) {
            io.op(e.op, kCmpOpSpelling);
            io.id(e.comparator);
        });
        break;
    }
    case K::Call: {
        auto& c = n.template as<P::Call>();
        io.id(c.func);
        decode_node_id_list(io, c.args);
        decode_node_id_list(io, c.keywords);
        break;
    }
    case K::FormattedValue: {
        auto& f = n.template as<P::FormattedValue>();
        io.id(f.value);
        // Signed, since Python's syntax tree uses -1 for no conversion; zigzag turns that into 1.
        io.i32(f.conversion);
        decode_optional_id(io, f.format_spec);
        break;
    }
    case K::JoinedStr:
        decode_node_id_list(io, n.template as<P::JoinedStr>().values);
        break;
    case K::Starred: {
        auto& s = n.template as<P::Starred>();
        io.id(s.value);
        io.ctx(s.ctx);
        break;
    }
    case K::Attribute:
    case K::AssignAttr:
    case K::DelAttr: {
        auto& a = n.template as<P::Attribute>();
        io.id(a.value);
        io.atom(a.attrname);
        // Only Attribute stores its context. For AssignAttr and DelAttr the kind already decides
        // it, and snapshot_payload_for presets Store or Del when reading.
        if (n.kind == K::Attribute)
            io.ctx(a.ctx);
        break;
    }
    case K::Subscript: {
        auto& s = n.template as<P::Subscript>();
        io.id(s.value);
        io.id(s.slice);
        io.ctx(s.ctx);
        break;
    }
    case K::Name:
    case K::AssignName:
    case K::DelName:
        // No context is stored for the three name kinds, as the kind itself tells a read from a
        // binding or a deletion.
        io.atom(n.template as<P::Name>().name);
        break;
    case K::List:
    case K::Tuple: {
        // Set uses the same record but stores no context, so a set read back keeps the default
        // one.
        auto& e = n.template as<P::Elts>();
        decode_node_id_list(io, e.elts);
        io.ctx(e.ctx);
        break;
    }
    case K::Slice: {
        auto& s = n.template as<P::Slice>();
        decode_optional_id(io, s.lower);
        decode_optional_id(io, s.upper);
        decode_optional_id(io, s.step);
        break;
    }
    case K::Comprehension: {
        auto& c = n.template as<P::Comprehension>();
        io.id(c.target);
        io.id(c.iter);
        decode_node_id_list(io, c.ifs);
        io.boolean(c.is_async);
        break;
    }
    case K::ExceptHandler: {
        auto& h = n.template as<P::ExceptHandler>();
        decode_optional_id(io, h.type);
        decode_optional_id(io, h.name);
        decode_node_id_list(io, h.body);
        break;
    }
    case K::Arguments:
        arguments_fields(io, n.template as<P::Arguments>());
        break;
    case K::Keyword: {
        auto& k = n.template as<P::Keyword>();
        opt_atom(io, k.arg);
        io.id(k.value);
        break;
    }
    case K::Decorators:
        decode_node_id_list(io, n.template as<P::Decorators>().nodes);
        break;
    case K::TypeVar: {
        auto& t = n.template as<P::TypeVar>();
        io.id(t.name);
        decode_optional_id(io, t.bound);
        break;
    }
    case K::ParamSpec:
    case K::TypeVarTuple:
        // The record has a bound too, but it is not stored for these two kinds and stays at its
        // default after reading.
        io.id(n.template as<P::TypeVar>().name);
        break;
    }
}

// Closes the record of every kind. The position is a separate object because the node table takes
// it beside the node.
template <class Io, class N, class P> void trailer(Io& io, N& n, P& at) {
    // The parent is a plain id with no marker, so a root node must hold a valid index as well.
    io.id(n.parent);
    io.u32(at.lineno);
    // Columns are signed and use zigzag, while line numbers are unsigned varints.
    io.i32(at.col_offset);
    io.u32(at.end_lineno);
    io.i32(at.end_col_offset);
    io.u32(at.block_end_line);
}

} // namespace

// Makes the empty record that node_fields then fills. The reader needs it first, since as<>()
// expects the payload to hold the right type already; a mismatch between the two switches breaks
// reading for that kind.
Payload snapshot_payload_for(NodeKind kind) {
    using K = NodeKind;
    namespace P = nodes;
    switch (kind) {
    case K::Module:
        return P::Module{};
    case K::FunctionDef:
    case K::AsyncFunctionDef:
        return P::FunctionDef{};
    case K::ClassDef:
        return P::ClassDef{};
    case K::Return:
    case K::Yield:
        return P::OptValue{};
    case K::Delete:
        return P::Delete{};
    case K::Assign:
        return P::Assign{};
    case K::AugAssign:
        return P::AugAssign{};
    case K::AnnAssign:
        return P::AnnAssign{};
    case K::TypeAlias:
        return P::TypeAlias{};
    case K::For:
    case K::AsyncFor:
        return P::For{};
    case K::While:
    case K::If:
        return P::Branch{};
    case K::With:
    case K::AsyncWith:
        return P::With{};
    case K::Match:
        return P::Match{};
    case K::Raise:
        return P::Raise{};
    case K::Try:
    case K::TryStar:
        return P::Try{};
    case K::Assert:
        return P::Assert{};
    case K::Import:
        return P::Import{};
    case K::ImportFrom:
        return P::ImportFrom{};
    case K::Global:
    case K::Nonlocal:
        return P::Names{};
    case K::Expr:
    case K::MatchValue:
    case K::Await:
    case K::YieldFrom:
        return P::Value{};
    case K::MatchCase:
        return P::MatchCase{};
    case K::MatchSingleton:
    case K::Const:
        return P::Const{};
    case K::MatchSequence:
    case K::MatchOr:
        return P::Patterns{};
    case K::MatchMapping:
        return P::MatchMapping{};
    case K::MatchClass:
        return P::MatchClass{};
    case K::MatchStar:
        return P::MatchStar{};
    case K::MatchAs:
        return P::MatchAs{};
    case K::BoolOp:
        return P::BoolOp{};
    case K::NamedExpr:
        return P::NamedExpr{};
    case K::BinOp:
        return P::BinOp{};
    case K::UnaryOp:
        return P::UnaryOp{};
    case K::Lambda:
        return P::Lambda{};
    case K::IfExp:
        return P::IfExp{};
    case K::Dict:
        return P::Dict{};
    case K::Set:
    case K::List:
    case K::Tuple:
        return P::Elts{};
    case K::ListComp:
    case K::SetComp:
    case K::GeneratorExp:
        return P::Comp{};
    case K::DictComp:
        return P::DictComp{};
    case K::Compare:
        return P::Compare{};
    case K::Call:
        return P::Call{};
    case K::FormattedValue:
        return P::FormattedValue{};
    case K::JoinedStr:
        return P::JoinedStr{};
    case K::Starred:
        return P::Starred{};
    case K::Attribute:
        return P::Attribute{};
    case K::AssignAttr:
        // The stream has no context for these two kinds, so this preset is the only source of it
        // when reading.
        return P::Attribute{.ctx = ExprContext::Store};
    case K::DelAttr:
        return P::Attribute{.ctx = ExprContext::Del};
    case K::Subscript:
        return P::Subscript{};
    case K::Name:
    case K::AssignName:
    case K::DelName:
        return P::Name{};
    case K::Slice:
        return P::Slice{};
    case K::Comprehension:
        return P::Comprehension{};
    case K::ExceptHandler:
        return P::ExceptHandler{};
    case K::Arguments:
        return P::Arguments{};
    case K::Keyword:
        return P::Keyword{};
    case K::Decorators:
        return P::Decorators{};
    case K::TypeVar:
    case K::ParamSpec:
    case K::TypeVarTuple:
        return P::TypeVar{};
    // Covers the kinds without fields. A new kind that has fields needs a case above, or it gets
    // this empty record.
    default:
        return P::Empty{};
    }
}

// Reads count nodes in the form encode_snapshot_node writes: tag, fields, trailer. The result is
// all or nothing, and a count of 0 on a good cursor gives an empty table. References are not
// compared with the table sizes here.
std::optional<NodeTable> decode_snapshot_nodes(SnapshotCursor& cursor, std::uint64_t count) {
    NodeTable out;
    out.reserve(cursor.reserve_hint(count, kNodeCap));
    Reader io{cursor};
    for (std::uint64_t i = 0; i < count && cursor.ok(); ++i) {
        std::uint32_t tag = cursor.read_varint32();
        // The tag must be checked before the cast below, because both switches trust the kind.
        if (cursor.ok() && tag >= kNodeKindCount)
            cursor.fail(SnapshotError::InvalidValue);
        if (!cursor.ok())
            break;
        Node n;
        n.kind = static_cast<NodeKind>(tag);
        n.payload = snapshot_payload_for(n.kind);
        node_fields(io, n);
        NodePosition at;
        trailer(io, n, at);
        // A node whose fields failed to read is appended too, which does no harm: the loop then
        // ends and the check after it drops the whole table.
        out.append(std::move(n), at);
    }
    if (!cursor.ok())
        return std::nullopt;
    return out;
}

// Writes one node without any count; the number of nodes has to reach decode_snapshot_nodes by
// another way.
void encode_snapshot_node(SnapshotWriter& out, const Node& node, const NodePosition& at) {
    Writer io{out};
    out.varint(static_cast<std::uint32_t>(node.kind));
    node_fields(io, node);
    trailer(io, node, at);
}

// Returns nothing exactly when the cursor has failed, including a failure from before the call.
// Callers can therefore rely on the cursor for the error.
std::optional<ConstValue> decode_snapshot_constant(SnapshotCursor& c) {
    std::uint32_t tag = c.read_varint32();
    // There are ten tags, 0 to 9. A new ConstTag needs this limit raised together with a case
    // below and a branch in the encoder.
    if (c.ok() && tag > 9)
        c.fail(SnapshotError::InvalidValue);
    if (!c.ok())
        return std::nullopt;
    ConstValue v;
    switch (static_cast<ConstTag>(tag)) {
    case ConstTag::None:
        v = ConstValue::none();
        break;
    case ConstTag::NotImplemented:
        v = ConstValue::not_implemented();
        break;
    case ConstTag::Ellipsis:
        v = ConstValue::ellipsis();
        break;
    case ConstTag::Bool:
        v = ConstValue::boolean(c.read_bool());
        break;
    case ConstTag::Int: {
        // Form 0 is a zigzag 64-bit integer, form 1 the digits of a larger one as text. Any other
        // form fails the cursor, and whatever the else branch then builds is dropped by the final
        // check.
        std::uint32_t form = c.read_varint32();
        if (c.ok() && form > 1)
            c.fail(SnapshotError::InvalidValue);
        if (form == 0)
            v = ConstValue::integer(c.read_zigzag64());
        else
            v = ConstValue::big_integer(c.read_text());
        break;
    }
    case ConstTag::Float:
        v = ConstValue::floating(c.read_float64());
        break;
    case ConstTag::Complex: {
        // Two statements fix the order, real part first. As arguments of one call the reads could
        // happen in either order.
        double re = c.read_float64();
        double im = c.read_float64();
        v = ConstValue::complex(re, im);
        break;
    }
    case ConstTag::Str:
        v = ConstValue::str(c.read_text_view());
        break;
    case ConstTag::StrCodePoints: {
        std::vector<std::uint32_t> cps;
        // Borrows the list loop for its bounded reserve and its stop on failure. The temporary
        // Reader shares the cursor by reference, so the position advances as usual.
        Reader{c}.list(cps, kIdCap, [&](std::uint32_t& e) { e = c.read_varint32(); });
        v = ConstValue::str_code_points(std::move(cps));
        break;
    }
    case ConstTag::Bytes: {
        std::uint64_t n = c.read_varint64();
        // Compared as 64-bit values before the cast to size_t, which could cut a huge length down
        // to a small one where size_t is narrower.
        if (c.ok() && n > c.remaining())
            c.fail(SnapshotError::EndOfInput);
        // After a failure zero bytes are requested, so the bad length never reaches read_raw.
        std::string_view raw = c.read_raw(c.ok() ? static_cast<std::size_t>(n) : 0);
        // Ties the constant to the common cap formula at compile time; the code that follows does
        // not use it.
        static_assert(kBytesCap == reserve_cap_for(1));
        v = ConstValue::bytes(std::string(raw));
        break;
    }
    }
    if (!c.ok())
        return std::nullopt;
    return v;
}

// Writes the tag, then the payload by the type held. Types that match no branch, such as the one
// for None, are complete with the tag alone.
void encode_snapshot_constant(SnapshotWriter& w, const ConstValue& value) {
    w.varint(static_cast<std::uint32_t>(value.tag()));
    std::visit(
        [&](const auto& d) {
            using T = std::decay_t<decltype(d)>;
            // is_same_v compares exact types, so a bool does not fall into the integer branch
            // although it converts to one.
            if constexpr (std::is_same_v<T, bool>) {
                w.boolean(d);
            } else if constexpr (std::is_same_v<T, std::int64_t>) {
                // The form number the decoder expects before an integer; the big integer branch
                // writes 1.
                w.varint(0);
                w.zigzag64(d);
            } else if constexpr (std::is_same_v<T, ConstValue::BigInt>) {
                w.varint(1);
                w.text(d.digits);
            } else if constexpr (std::is_same_v<T, double>) {
                w.float64(d);
            } else if constexpr (std::is_same_v<T, ConstValue::Complex>) {
                w.float64(d.real);
                w.float64(d.imag);
            } else if constexpr (std::is_same_v<T, ConstValue::Str>) {
                w.text(d.utf8);
            } else if constexpr (std::is_same_v<T, ConstValue::StrCodePoints>) {
                w.varint(d.code_points.size());
                for (std::uint32_t cp : d.code_points)
                    w.varint(cp);
            } else if constexpr (std::is_same_v<T, ConstValue::Bytes>) {
                // The byte length goes first, since the raw bytes have no terminator and may
                // contain zeros.
                w.varint(d.bytes.size());
                w.raw(d.bytes);
            }
        },
        value.data);
}

// Walks the fields as the writer would, but only compares references. The counts should be those
// of the finished tables, because a node may refer to one that comes later.
bool snapshot_node_refs_in_range(const Node& node, std::size_t node_count, std::size_t atom_count) {
    RangeCheck io{node_count, atom_count};
    node_fields(io, node);
    // The parent lies in the trailer, which node_fields does not visit, so it is checked
    // separately.
    io.id(node.parent);
    return io.ok;
}

} // namespace vexorin
