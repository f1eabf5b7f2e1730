/*
 * Tests the stored form of module snapshots: a syntax tree, its table of names, and side tables
 * such as locals and qualified names. The binary decoder turns a blob into a ModuleSnapshot and
 * the encoder must give the same bytes back; the JSON decoder builds the same structure from a
 * more lenient document. Decoding checks the form of the data, while validate_module_snapshot
 * separately checks that ids and parents fit together, so a decoded snapshot still needs
 * validating before its tree is walked. The embedded table ties these together, since its blobs
 * must match what the JSON files encode to.
 */
#include "pyinfer/snapshot/snapshot.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <map>
#include <random>
#include <sstream>

#include "pyinfer/snapshot/snapshot_table.h"
#include "support/python.h"

namespace vexorin {
namespace {

std::string hex_bytes(std::initializer_list<int> bytes) {
    std::string out;
    for (int b : bytes)
        out.push_back(static_cast<char>(b));
    return out;
}

// Gives a text as the stream holds it, length first: "m" becomes the bytes 1 and 'm'.
std::string with_text(std::string_view t) {
    SnapshotWriter w;
    w.text(t);
    return w.take();
}

// The smallest snapshot: a named module with one empty Module node and one empty
// locals entry.
std::string empty_module_blob(std::string_view name, bool pure_python) {
    // After the name and the flag come a node count of 1 and kind 0, Module. Four zero fields and
    // the six-field trailer end the node record; its 1 is the end column -1 in zigzag. Then come
    // no names, no qualified names, and one locals entry for node 0 without bindings. The last
    // five zeros are the counts of the remaining tables. Zero bytes are added as characters or
    // counted strings, since a plain literal would end at them.
    std::string b = with_text(name) + char(pure_python) + "\x01" + '\0' + with_text(name) +
                    with_text("<snapshot>") + std::string(3, '\0') +
                    hex_bytes({0, 0, 0, 0, 0, 1, 0}) + hex_bytes({0, 0, 1, 0, 0}) +
                    std::string(5, '\0');
    return b;
}

// A tree keeps positions apart from its nodes, so a single record needs both halves to be encoded
// again.
struct OneNode {
    Node node;
    NodePosition at;
};

std::string encode(const Node& n, const NodePosition& at = {}) {
    SnapshotWriter w;
    encode_snapshot_node(w, n, at);
    return w.take();
}
std::string encode(const OneNode& n) {
    return encode(n.node, n.at);
}

// Decodes exactly one record. The error is copied before the result is looked at, so a failed
// decode can still report its cause. Bytes left over after the record are not noticed here.
std::optional<OneNode> decode_one(std::string_view bytes, SnapshotError* error = nullptr) {
    SnapshotCursor c(bytes);
    auto nodes = decode_snapshot_nodes(c, 1);
    if (error)
        *error = c.error();
    if (!nodes)
        return std::nullopt;
    return OneNode{std::move(nodes->front()), nodes->position(0)};
}

TEST(SnapshotBinary, EmbeddedCtypesTestBlobIsTheSmallestSnapshot) {
    auto blob = find_module_snapshot("_ctypes_test");
    ASSERT_TRUE(blob);
    // The name takes 13 bytes with its length and appears twice, and "<snapshot>" takes 11. With
    // the flag, node count and kind (3) and the 20 bytes that follow, that makes 60.
    EXPECT_EQ(blob->size(), 60u);
    EXPECT_EQ(*blob, empty_module_blob("_ctypes_test", true));
    auto snap = decode_binary_module_snapshot(*blob);
    ASSERT_TRUE(snap);
    EXPECT_EQ(snap->modname, "_ctypes_test");
    EXPECT_TRUE(snap->pure_python);
    ASSERT_EQ(snap->module_tree.nodes.size(), 1u);
    const Node& m = snap->module_tree.nodes[0];
    EXPECT_EQ(m.kind, NodeKind::Module);
    EXPECT_EQ(m.as<nodes::Module>().file, "<snapshot>");
    EXPECT_EQ(snap->module_tree.position(0).end_col_offset, -1);
    ASSERT_EQ(snap->locals.size(), 1u);
    EXPECT_EQ(snap->locals[0].first, 0u);
    EXPECT_TRUE(snap->locals[0].second.empty());
    EXPECT_EQ(encode_binary_module_snapshot(*snap), *blob);
}

// Since leftover bytes do not make decoding fail, a test that wants to know whether a blob was
// consumed exactly has to encode the result again and compare.
TEST(SnapshotBinary, EmptyModuleNameDecodesAndTrailingBytesAreIgnored) {
    std::string blob = empty_module_blob("", false);
    auto snap = decode_binary_module_snapshot(blob);
    ASSERT_TRUE(snap);
    EXPECT_EQ(snap->modname, "");
    EXPECT_FALSE(snap->pure_python);
    EXPECT_TRUE(decode_binary_module_snapshot(blob + "garbage\xff"));
    EXPECT_FALSE(decode_binary_module_snapshot(""));
    // The empty name takes a single length byte, so index 1 is the pure_python flag, and a flag
    // must be 0 or 1.
    std::string bad_bool = blob;
    bad_bool[1] = 2;
    EXPECT_FALSE(decode_binary_module_snapshot(bad_bool));
}

TEST(SnapshotNodes, NameRecordExample) {
    std::string bytes = hex_bytes({0x3D, 0x05, 0x02, 0x03, 0x08, 0x03, 0x0E, 0x03});
    auto n = decode_one(bytes);
    ASSERT_TRUE(n);
    EXPECT_EQ(n->node.kind, NodeKind::Name);
    EXPECT_EQ(n->node.as<nodes::Name>().name, 5u);
    EXPECT_EQ(n->node.parent, 2u);
    EXPECT_EQ(n->at.lineno, 3u);
    EXPECT_EQ(n->at.col_offset, 4);
    EXPECT_EQ(n->at.end_lineno, 3u);
    EXPECT_EQ(n->at.end_col_offset, 7);
    EXPECT_EQ(n->at.block_end_line, 3u);
    EXPECT_EQ(encode(*n), bytes);

    // Column 300 becomes 600 and needs two bytes, D8 04, while -1 still fits in one.
    n->at.col_offset = 300;
    n->at.end_col_offset = -1;
    EXPECT_EQ(encode(*n), hex_bytes({0x3D, 0x05, 0x02, 0x03, 0xD8, 0x04, 0x03, 0x01, 0x03}));
}

// Looping up to kNodeKindCount brings a newly added kind under test without any edit here. The
// payload index is compared as well as the kind, because a node could carry the right kind with
// another kind's fields.
TEST(SnapshotNodes, EveryKindRoundTripsAndFieldlessKindsGoStraightToTheTrailer) {
    for (std::size_t k = 0; k < kNodeKindCount; ++k) {
        Node n;
        n.kind = static_cast<NodeKind>(k);
        n.payload = snapshot_payload_for(n.kind);
        n.parent = 7;
        std::string bytes = encode(n);
        auto back = decode_one(bytes);
        ASSERT_TRUE(back) << k;
        EXPECT_EQ(back->node.kind, n.kind);
        EXPECT_EQ(back->node.payload.index(), n.payload.index()) << k;
        EXPECT_EQ(encode(*back), bytes) << k;
    }
    // These kinds have no fields, so the six bytes after the kind are the trailer. The columns 3
    // and 5 stand for -2 and -3 and must come back as the same bytes.
    for (int k : {26, 27, 28, 74, 78, 79})
        EXPECT_EQ(encode(*decode_one(hex_bytes({k, 1, 2, 3, 4, 5, 6}))),
                  hex_bytes({k, 1, 2, 3, 4, 5, 6}));
}

// The stream holds an operator's source text, whatever the numbering of the kinds.
TEST(SnapshotNodes, OperatorsTravelAsTheirTexts) {
    // `fields` is the expected run of bytes between the kind and the trailer.
    struct Case {
        NodeKind kind;
        Payload payload;
        std::string fields;
    };
    // An operator is written as a length and its text between the operand ids: 1, 2, "//", 2 is
    // node 1 floor-divided by node 2. The augmented form includes the equals sign, so Pow is three
    // characters long there. Compare holds a count of operator and operand pairs after its left
    // side.
    const Case cases[] = {
        {NodeKind::BinOp, nodes::BinOp{1, BinOpKind::FloorDiv, 2}, hex_bytes({1, 2, '/', '/', 2})},
        {NodeKind::AugAssign, nodes::AugAssign{1, BinOpKind::Pow, 2},
         hex_bytes({1, 3, '*', '*', '=', 2})},
        {NodeKind::UnaryOp, nodes::UnaryOp{UnaryOpKind::Not, 1}, hex_bytes({3, 'n', 'o', 't', 1})},
        {NodeKind::BoolOp, nodes::BoolOp{BoolOpKind::Or, {}}, hex_bytes({2, 'o', 'r', 0})},
        {NodeKind::Compare, nodes::Compare{1, {{CmpOpKind::IsNot, 2}}},
         hex_bytes({1, 1, 6, 'i', 's', ' ', 'n', 'o', 't', 2})},
    };
    for (const Case& c : cases) {
        Node n;
        n.kind = c.kind;
        n.payload = c.payload;
        const std::string bytes = encode(n);
        // Position 0 is the kind. Kinds lie below 128 and so take a single byte, which makes the
        // fields start at 1.
        EXPECT_EQ(bytes.substr(1, c.fields.size()), c.fields) << node_kind_name(c.kind);
        auto back = decode_one(bytes);
        ASSERT_TRUE(back) << node_kind_name(c.kind);
        EXPECT_EQ(encode(*back), bytes) << node_kind_name(c.kind);
    }
}

// The kind of error matters, not just the failure. A wrong number in a well-formed varint is
// InvalidValue, a varint too large for its type is BadVarint, and a record that stops early is
// EndOfInput.
TEST(SnapshotNodes, MalformedRecordsFailWithTheirErrorKind) {
    struct Case {
        std::string bytes;
        SnapshotError error;
    };
    // A complete trailer follows most of the bad records, so that their error comes from the
    // damaged field and not from running out of bytes.
    const std::string trailer = hex_bytes({0, 0, 0, 0, 1, 0});
    // 80 is one past the last kind, and C8 01 is 200 in two bytes. The third record sets bit 32,
    // so it already fails as a number before any kind is looked up.
    const Case cases[] = {
        {hex_bytes({80}) + trailer, SnapshotError::InvalidValue},
        {hex_bytes({0xC8, 0x01}) + trailer, SnapshotError::InvalidValue},
        {hex_bytes({0x80, 0x80, 0x80, 0x80, 0x10}) + trailer, SnapshotError::BadVarint},
        {hex_bytes({4, 2}) + trailer, SnapshotError::BadOption},           // Return value
        {hex_bytes({67, 0, 0, 0, 2}) + trailer, SnapshotError::BadBool},   // is_async
        {hex_bytes({64, 0, 3}) + trailer, SnapshotError::InvalidValue},    // List ctx
        {hex_bytes({57, 10}) + trailer, SnapshotError::InvalidValue},      // const tag
        {hex_bytes({57, 4, 2, 0}) + trailer, SnapshotError::InvalidValue}, // int form
        {hex_bytes({57, 3, 2}) + trailer, SnapshotError::BadBool},         // bool const
        {hex_bytes({61, 0, 0, 0, 0, 1}), SnapshotError::EndOfInput},       // no end line
        {hex_bytes({57, 7, 5, 0x61}), SnapshotError::EndOfInput},          // short text
        {hex_bytes({57, 7, 1, 0xFF}) + trailer, SnapshotError::BadUtf8},
        {hex_bytes({57, 5, 0, 0, 0}), SnapshotError::EndOfInput}, // short float
        // Operators spelled as no operator of their family.
        {hex_bytes({40, 0, 1, '?', 0}) + trailer, SnapshotError::InvalidValue},    // BinOp
        {hex_bytes({7, 0, 1, '+', 0}) + trailer, SnapshotError::InvalidValue},     // AugAssign
        {hex_bytes({41, 2, '+', '=', 0}) + trailer, SnapshotError::InvalidValue},  // UnaryOp
        {hex_bytes({38, 2, 'o', 'f', 0}) + trailer, SnapshotError::InvalidValue},  // BoolOp
        {hex_bytes({53, 0, 1, 1, '=', 0}) + trailer, SnapshotError::InvalidValue}, // Compare
    };
    for (const Case& c : cases) {
        SnapshotError error = SnapshotError::None;
        EXPECT_FALSE(decode_one(c.bytes, &error));
        EXPECT_EQ(error, c.error) << ::testing::PrintToString(c.bytes);
    }
    // Asking for zero nodes succeeds with an empty list even on empty input, which is distinct
    // from the missing result of a failure.
    SnapshotCursor c(std::string_view{});
    auto none = decode_snapshot_nodes(c, 0);
    ASSERT_TRUE(none);
    EXPECT_TRUE(none->empty());
}

TEST(SnapshotConstants, ValuesKeepTheirExactForm) {
    SnapshotWriter w;
    encode_snapshot_constant(w, ConstValue::integer(-1));
    // Tag 4 marks an integer, 0 its small form, and 1 is -1 in zigzag.
    EXPECT_EQ(w.bytes(), hex_bytes({4, 0, 1}));
    // A NaN with unusual low bits shows whether the exact pattern survives; a round trip through
    // the ordinary NaN would lose them.
    const double nan_bits = std::bit_cast<double>(std::uint64_t{0x7FF800000000ABCD});
    // The values sit at the edges of their forms: both 64-bit limits, an integer too large for
    // them, a negative zero, and a lone surrogate, which valid UTF-8 cannot express. The bytes
    // value gives its length because it starts with a zero byte.
    const ConstValue values[] = {
        ConstValue::integer(std::numeric_limits<std::int64_t>::max()),
        ConstValue::integer(std::numeric_limits<std::int64_t>::min()),
        ConstValue::big_integer("123456789012345678901234567890"),
        ConstValue::floating(nan_bits),
        ConstValue::complex(-0.0, INFINITY),
        ConstValue::str_code_points({0x61, 0xD800}),
        ConstValue::bytes(std::string("\0\xff", 2)),
        ConstValue::str("caf\xc3\xa9"),
        ConstValue::boolean(true),
        ConstValue::ellipsis(),
        ConstValue::not_implemented(),
        ConstValue::none(),
    };
    // Values are compared by their encoding, since a NaN would never equal itself.
    for (const ConstValue& v : values) {
        SnapshotWriter out;
        encode_snapshot_constant(out, v);
        SnapshotCursor c(out.bytes());
        auto back = decode_snapshot_constant(c);
        ASSERT_TRUE(back);
        EXPECT_TRUE(c.at_end());
        SnapshotWriter again;
        encode_snapshot_constant(again, *back);
        EXPECT_EQ(again.bytes(), out.bytes()); // bit for bit, NaN included
    }
}

// A container with the given tables, written field by field.
struct BlobBuilder {
    // Left open after the name table. A test must append the remaining tables in stream order:
    // qualified names, locals, iattrs, ftype, einf, ek and args_unknown.
    SnapshotWriter w;
    BlobBuilder() {
        w.text("m");
        w.boolean(false);
        w.varint(2);
        // Module record with body [1], then one Const node.
        w.raw(hex_bytes({0}));
        w.text("m");
        w.text("<snapshot>");
        // The second and third bytes give a body of one child, node 1. The last six are the
        // trailer, with the end column at -1.
        w.raw(hex_bytes({0, 1, 1, 0, 0, 0, 0, 0, 0, 1, 0}));
        // Kind 57 with tag 0, a constant that needs no value bytes, followed directly by its
        // trailer.
        w.raw(hex_bytes({57, 0, 0, 0, 0, 0, 1, 0}));
        // The name table holds one entry, which becomes atom 0.
        w.varint(1);
        w.text("x");
    }
};

TEST(SnapshotBinary, LaterTableEntriesReplaceEarlierOnes) {
    BlobBuilder b;
    SnapshotWriter& w = b.w;
    // Writes a table of two entries that share the key 1. After decoding, node 1 must map to
    // "second".
    auto two_texts = [&] {
        w.varint(2);
        w.varint(1);
        w.text("first");
        w.varint(1);
        w.text("second");
    };
    two_texts(); // qn
    w.raw(hex_bytes({1, 0, 1}));
    w.text("x");
    w.varint(0); // locals: node 0, x bound to nothing
    w.varint(0); // iattrs
    two_texts(); // ftype
    // Two einf entries for node 1: the first has one value with tag 0, the second one value with
    // tag 2, a class reference whose text follows. The later list replaces the earlier one and is
    // not appended to it, hence the size of 1 below.
    w.raw(hex_bytes({2, 1, 1, 0, 1, 1, 2}));
    w.text("C"); // einf
    w.raw(hex_bytes({2, 1}));
    w.text("a");
    w.text("A");
    w.boolean(false);
    w.varint(1);
    w.text("b");
    w.text("B");
    w.boolean(true); // ek
    // Two entries for node 1, first false and then true, so true has to remain.
    w.raw(hex_bytes({2, 1, 0, 1, 1}));
    auto snap = decode_binary_module_snapshot(w.bytes());
    ASSERT_TRUE(snap);
    EXPECT_EQ(snap->qn.at(1), "second");
    EXPECT_EQ(snap->ftype.at(1), "second");
    ASSERT_EQ(snap->einf.at(1).size(), 1u);
    EXPECT_EQ(snap->einf.at(1)[0], SnapshotValue{SnapshotValue::ClassRef{"C"}});
    EXPECT_EQ(snap->ek.at(1), (SnapshotInstanceRef{"b", "B", true}));
    EXPECT_TRUE(snap->args_unknown.at(1));
    ASSERT_EQ(snap->locals.size(), 1u);
    ASSERT_EQ(snap->locals[0].second.size(), 1u);
    EXPECT_EQ(snap->locals[0].second[0].first, "x");
    EXPECT_TRUE(snap->locals[0].second[0].second.empty());
    ASSERT_EQ(snap->module_tree.atoms.size(), 1u);
    EXPECT_EQ(snap->module_tree.atoms.text(0), "x");

    std::string bad_value = w.bytes();
    // Finds the second einf value by its bytes: one value, tag 2, length 1, "C". The tag is then
    // at offset 1. The "C" stands in a literal of its own because a hex escape would otherwise
    // take it in as another digit.
    std::size_t at = bad_value.find(std::string("\x01\x02", 2) + "\x01" + "C");
    ASSERT_NE(at, std::string::npos);
    bad_value[at + 1] = 5; // a snapshot value tag above 4
    EXPECT_FALSE(decode_binary_module_snapshot(bad_value));
}

// The counts of 2^40 and 2^64 - 1 are placed where the node count, the name count and a node's
// first field are read, each time with just a few bytes behind them. Reserving memory from such a
// number before comparing it with the input would exhaust memory, so the decoder must fail on the
// missing data instead.
TEST(SnapshotBinary, OversizedCountsRunIntoTheEndWithoutAllocating) {
    for (std::uint64_t count : {std::uint64_t{1} << 40, ~std::uint64_t{0}}) {
        SnapshotWriter w;
        w.text("m");
        w.boolean(false);
        w.varint(count);
        w.raw(std::string(16, '\0'));
        EXPECT_FALSE(decode_binary_module_snapshot(w.bytes()));
        SnapshotWriter s;
        s.text("m");
        s.boolean(false);
        s.varint(0);
        s.varint(count);
        s.raw("\x01x\x01y");
        EXPECT_FALSE(decode_binary_module_snapshot(s.bytes()));
        for (int kind : {5, 44, 14, 53, 69}) {
            SnapshotWriter n;
            n.varint(kind);
            n.varint(count);
            n.raw(std::string(8, '\0'));
            EXPECT_FALSE(decode_one(n.bytes())) << kind;
        }
    }
    // Here the number is the length of the module name, and its tenth byte does not fit in 64
    // bits.
    std::string ten = hex_bytes({0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 2});
    EXPECT_FALSE(decode_binary_module_snapshot(ten + "m"));
}

// Each prefix, the empty one included, has to be refused. This works down to the last byte because
// tables write their count even when they are empty, so cutting a final zero already leaves a
// count missing.
TEST(SnapshotBinary, EveryTruncationFails) {
    auto abc = find_module_snapshot("_abc");
    ASSERT_TRUE(abc);
    for (std::string_view blob : {*abc, *find_module_snapshot("_ctypes_test")})
        for (std::size_t n = 0; n < blob.size(); ++n)
            EXPECT_FALSE(decode_binary_module_snapshot(blob.substr(0, n))) << n;
}

// ---- the embedded table ----

TEST(SnapshotTable, SortedUniqueAndEveryBlobDecodesToItsName) {
    // The strict comparison of neighbours rules out duplicate names as well as wrong order, so
    // adding a module means inserting it at its sorted place.
    std::size_t total = 0;
    for (std::size_t i = 0; i < kModuleSnapshotCount; ++i) {
        const ModuleSnapshotEntry& e = MODULE_SNAPSHOT_TABLE[i];
        if (i > 0) {
            EXPECT_LT(MODULE_SNAPSHOT_TABLE[i - 1].name, e.name);
        }
        auto snap = decode_binary_module_snapshot(e.blob);
        ASSERT_TRUE(snap) << e.name;
        EXPECT_EQ(snap->modname, e.name);
        EXPECT_EQ(validate_module_snapshot(*snap), std::nullopt) << e.name;
        EXPECT_EQ(encode_binary_module_snapshot(*snap), e.blob) << e.name; // consumed exactly
        total += e.blob.size();
        ASSERT_EQ(find_module_snapshot(e.name), e.blob);
    }
    EXPECT_EQ(MODULE_SNAPSHOT_TABLE[0].name, "_abc");
    EXPECT_EQ(MODULE_SNAPSHOT_TABLE[kModuleSnapshotCount - 1].name, "zlib");
    std::size_t largest = 0;
    for (const auto& e : MODULE_SNAPSHOT_TABLE)
        largest = std::max(largest, e.blob.size());
    EXPECT_EQ(find_module_snapshot("builtins")->size(), largest);
    EXPECT_GT(total, 0u);
}

// A lookup must not accept a prefix, another case, a trailing space or a name without its
// underscore. The empty name sorts before the first entry and "zzz" after the last, which tests
// both ends of the table.
TEST(SnapshotTable, LookupIsExact) {
    for (const char* name : {"builtins", "_abc", "zlib", "sys", "_codecs", "_codecs_cn",
                             "_collections", "posix", "_ctypes"})
        EXPECT_TRUE(find_module_snapshot(name)) << name;
    for (const char* name : {"_sh", "sys ", "Sys", "", "collections", "ctypes", "zzz", "\xff"})
        EXPECT_FALSE(find_module_snapshot(name)) << name;
    // One name is a prefix of the other, so each must lead to its own blob.
    EXPECT_NE(find_module_snapshot("_codecs")->data(), find_module_snapshot("_codecs_cn")->data());
}

// ---- JSON form ----

std::string snapshot_json_path(std::string_view module) {
    return testing::source_dir() + "/data/gen/snapshots/" + std::string(module) + ".json";
}

// The byte sizes that the snapshot generator computed for each module's binary form.
std::map<std::string, std::size_t> generator_sizes() {
    std::istringstream in(
        testing::read_file(testing::source_dir() + "/data/gen/snapshot_stats.txt"));
    std::map<std::string, std::size_t> out;
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream row(line);
        std::string name;
        long long nodes, strings, functions, unknown, bytes;
        // A row counts when a name and five numbers can be read from it, so headings and blank
        // lines drop out by themselves. The closing total is a sum and not a module, and is left
        // out by name.
        if (row >> name >> nodes >> strings >> functions >> unknown >> bytes && name != "total")
            out[name] = static_cast<std::size_t>(bytes);
    }
    return out;
}

// Equal encodings alone would not be enough: if the encoder dropped a table, both sides would lose
// it and still match. The tables are therefore compared directly, while the encoding stands for
// the tree.
bool same_records(const ModuleSnapshot& a, const ModuleSnapshot& b) {
    return encode_binary_module_snapshot(a) == encode_binary_module_snapshot(b) &&
           a.locals == b.locals && a.iattrs == b.iattrs && a.qn == b.qn && a.ftype == b.ftype &&
           a.einf == b.einf && a.ek == b.ek && a.args_unknown == b.args_unknown;
}

// Three sources have to agree for each module: the JSON file, the size recorded by the generator
// and the embedded blob. A change to the binary format therefore needs all of them produced again.
// Comparing the counts first catches a module that is present in just one place.
TEST(SnapshotJson, EveryModuleRoundTripsThroughTheBinaryForm) {
    auto sizes = generator_sizes();
    ASSERT_EQ(sizes.size(), kModuleSnapshotCount);
    for (const auto& [name, size] : sizes) {
        auto from_json = decode_json_module_snapshot(testing::read_file(snapshot_json_path(name)));
        ASSERT_TRUE(from_json) << name;
        std::string bin = encode_binary_module_snapshot(*from_json);
        auto from_bin = decode_binary_module_snapshot(bin);
        ASSERT_TRUE(from_bin) << name;
        EXPECT_TRUE(same_records(*from_json, *from_bin)) << name;
        EXPECT_EQ(bin.size(), size) << name;
        EXPECT_EQ(find_module_snapshot(name), bin) << name;
    }
}

// A refused document is recorded as a failure and gives an empty snapshot with no nodes, so
// callers check the node count before they index.
ModuleSnapshot json(std::string_view doc) {
    auto s = decode_json_module_snapshot(doc);
    EXPECT_TRUE(s) << doc;
    return s ? std::move(*s) : ModuleSnapshot{};
}

// Text after the document is refused here, whereas the binary decoder ignores trailing bytes.
TEST(SnapshotJson, DocumentsThatYieldNothing) {
    for (const char* doc : {"null", "{} x", "{", "", "[1,"})
        EXPECT_FALSE(decode_json_module_snapshot(doc)) << doc;
    // Each of the 100000 levels opens two objects, the node and its "ch", which is why 200000
    // closing braces follow.
    std::string deep;
    for (int i = 0; i < 100000; ++i)
        deep += R"({"k":"Return","ch":{"value":)";
    deep += "null" + std::string(200000, '}');
    EXPECT_FALSE(decode_json_module_snapshot(deep)); // refused, not a stack overflow
    // An empty object is still a document: missing keys take their defaults and the root becomes
    // an Unknown node.
    auto empty = json(" {} ");
    ASSERT_EQ(empty.module_tree.nodes.size(), 1u);
    EXPECT_EQ(empty.module_tree.nodes[0].kind, NodeKind::Unknown);
    EXPECT_EQ(empty.modname, "");
    EXPECT_FALSE(empty.pure_python);
}

TEST(SnapshotJson, NodesRefsAndPositions) {
    // Nodes are numbered as they are met, regardless of their "i". The module is 0, the first
    // reference to 5 reserves 1, the function is 2 and its missing arguments 3, the name is 4, the
    // unknown kind 5 and the instance 6. The second reference comes after the function has claimed
    // id 5, so it resolves to node 2.
    auto s = json(R"({"k":"Module","modname":"m","i":0,"ch":{"body":[
        {"k":"Ref","r":5},
        {"k":"FunctionDef","name":"f","i":5,"pos":[3]},
        {"k":"Name","name":"n","pos":"3","ch":{"x":{"k":"Name"}}},
        {"k":"Bogus","ch":{"body":[{"k":"Name"}]}},
        {"k":"Ref","r":5},
        {"k":"Instance","name":"Thing"}
    ]},"locals":{"f":[5,99],"g":[77]},
    "parfix":{"5":2,"-7":0,"":0,"+2":5}})");
    const auto& n = s.module_tree.nodes;
    ASSERT_EQ(n.size(), 7u);
    EXPECT_EQ(n[1].kind, NodeKind::Unknown); // reserved by the first reference
    EXPECT_EQ(n[2].kind, NodeKind::FunctionDef);
    EXPECT_EQ(s.module_tree.position(2).lineno, 3u);
    EXPECT_EQ(s.module_tree.position(2).col_offset, 0);
    EXPECT_EQ(s.module_tree.position(2).block_end_line, 3u);
    EXPECT_EQ(s.module_tree.position(2).end_col_offset, -1);
    NodeId args = n[2].as<nodes::FunctionDef>().args;
    EXPECT_EQ(args, 3u); // a fresh Unknown node, parent 0
    EXPECT_EQ(n[3].kind, NodeKind::Unknown);
    EXPECT_EQ(n[3].parent, 0u);
    EXPECT_EQ(n[4].kind, NodeKind::Name);
    // The position was given as a string and not as a list, so it is not read and the line stays
    // 0.
    EXPECT_EQ(s.module_tree.position(4).lineno, 0u);
    EXPECT_EQ(n[5].kind, NodeKind::Unknown); // its "ch" is not read
    const auto& body = n[0].as<nodes::Module>().body;
    EXPECT_EQ(body, (NodeList{1, 2, 4, 5, 2, 6}));
    EXPECT_EQ(n[6].kind, NodeKind::EmptyNode);
    // An Instance entry becomes an EmptyNode whose inferred value is an instance of the named
    // class, with the module name "m" put in front.
    EXPECT_EQ(s.einf.at(6), std::vector<SnapshotValue>{{SnapshotValue::InstanceOf{"m.Thing"}}});
    // parfix: node with JSON id 5 now hangs under JSON id 2 (unknown: unchanged); "+2"
    // names no node either.
    EXPECT_EQ(n[2].parent, 0u);
    ASSERT_EQ(s.locals.size(), 1u); // only nodes that give "locals" get an entry
    EXPECT_EQ(s.locals[0].first, 0u);
    // JSON ids are translated to node numbers, 5 to 2. The ids 99 and 77 belong to no node and are
    // dropped, but their names stay bound, "g" with an empty list.
    const SnapshotBindings expected = {{"f", {2}}, {"g", {}}};
    EXPECT_EQ(s.locals[0].second, expected);
}

TEST(SnapshotJson, ParentFixesAndScopeTables) {
    // JSON id 2 is the class, node 1, and JSON id 7 the name, node 2. The fix "7":2 therefore
    // moves node 2 under node 1. The negative and empty ids match nothing, so the class keeps the
    // module as its parent.
    auto s = json(R"({"k":"Module","ch":{"body":[
        {"k":"ClassDef","i":2,"name":"C","locals":{}},
        {"k":"Name","i":7,"name":"x"}]},
        "locals":{"x":[7,99],"y":[99]},
        "parfix":{"7":2,"-7":2,"":2,"2":-2}})");
    const auto& n = s.module_tree.nodes;
    ASSERT_EQ(n.size(), 3u);
    EXPECT_EQ(n[2].parent, 1u);
    EXPECT_EQ(n[1].parent, 0u);
    ASSERT_EQ(s.locals.size(), 2u); // the class's entry first, the module's last
    EXPECT_EQ(s.locals[0].first, 1u);
    EXPECT_TRUE(s.locals[0].second.empty());
    const SnapshotBindings expected = {{"x", {2}}, {"y", {}}};
    EXPECT_EQ(s.locals[1].second, expected);
}

// The constant is the root of the document, so it is node 0. The fallback to none covers the empty
// snapshot that json() returns after a refused document.
ConstValue json_const(std::string_view value) {
    auto s = json(std::string(R"({"k":"Const","value":)") + std::string(value) + "}");
    return s.module_tree.nodes.empty() ? ConstValue::none()
                                       : s.module_tree.nodes[0].as<nodes::Const>().value;
}

// A value of the wrong type gives the default of its kind instead of refusing the document: the
// number 5 where a string belongs gives 0, and 1 is not a boolean, so it gives false. "+-5" does
// not parse as a small integer and is kept as text. In the bytes case 300 wraps to 44, a comma,
// while -1 and "a" are left out, giving "hi,".
TEST(SnapshotJson, ConstantsAreLenient) {
    const std::pair<const char*, ConstValue> cases[] = {
        {R"({"t":"int","v":"123456789012345678901234567890"})",
         ConstValue::big_integer("123456789012345678901234567890")},
        {R"({"t":"int","v":"-9223372036854775808"})",
         ConstValue::integer(std::numeric_limits<std::int64_t>::min())},
        {R"({"t":"int","v":"+5"})", ConstValue::integer(5)},
        {R"({"t":"int","v":"+-5"})", ConstValue::big_integer("+-5")},
        {R"({"t":"int","v":5})", ConstValue::integer(0)},
        {R"({"t":"float","v":1.5})", ConstValue::floating(0.0)},
        {R"({"t":"float","v":"1.5"})", ConstValue::floating(1.5)},
        {R"({"t":"float","v":"-Infinity"})", ConstValue::floating(-INFINITY)},
        {R"({"t":"float","v":"1.5x"})", ConstValue::floating(0.0)},
        {R"({"t":"complex","re":"2","im":"-1e3"})", ConstValue::complex(2, -1000)},
        {R"({"t":"bytes","v":[104,105,300,-1,"a"]})", ConstValue::bytes("hi,")},
        {R"({"t":"bool","v":true})", ConstValue::boolean(true)},
        {R"({"t":"bool","v":1})", ConstValue::boolean(false)},
        {R"({"t":"str"})", ConstValue::str("")},
        {R"({"t":"ellipsis"})", ConstValue::ellipsis()},
        {R"({"t":"other","repr":"NotImplemented"})", ConstValue::not_implemented()},
        {R"({"t":"other","repr":"x"})", ConstValue::none()},
        {R"({"t":7})", ConstValue::none()},
    };
    for (const auto& [doc, expected] : cases)
        EXPECT_EQ(json_const(doc), expected) << doc;
    // NaN has its own check because it would not compare equal to an expected value in the table.
    EXPECT_TRUE(std::isnan(std::get<double>(json_const(R"({"t":"float","v":"NaN"})").data)));
}

TEST(SnapshotJson, KindSpecificKeys) {
    // Nodes are numbered in reading order: the import is 1, the two EmptyNodes 2 and 3, the dict 4
    // with its children 5 to 7, the function 8 and its arguments 9. The checks below rely on these
    // numbers, so adding a node in the middle shifts them.
    auto s = json(R"({"k":"Module","ch":{"body":[
        {"k":"ImportFrom","names":[["path"],["x","y"],[1],"z",[]],"modname":"os","level":0},
        {"k":"EmptyNode","einf":[{"t":"class"},{"t":"u"},{"t":"func","q":"f"},3]},
        {"k":"EmptyNode","ek":{"mod":"m","name":"C"}},
        {"k":"Dict","ch":{"items":[[{"k":"Name"},null],[{"k":"Const"},{"k":"Const"}],[1]]}},
        {"k":"FunctionDef","ch":{"args":{"k":"Arguments","vararg":"a",
            "ch":{"args":[{"k":"AssignName","name":"p"}],"kw_defaults":[null,{"k":"Const"}]}}}}
    ]}})");
    const auto& n = s.module_tree.nodes;
    const auto& imp = n[1].as<nodes::ImportFrom>();
    // Of the five entries, ["path"] and ["x","y"] are kept. A number, a bare string and an empty
    // list name nothing and are skipped.
    ASSERT_EQ(imp.names.size(), 2u);
    EXPECT_EQ(atom_view(s.module_tree, imp.names[1].asname.value()), "y");
    EXPECT_FALSE(imp.names[0].asname);
    EXPECT_EQ(imp.level, 0u);
    EXPECT_EQ(s.einf.at(2), (std::vector<SnapshotValue>{{SnapshotValue::Uninferable{}},
                                                        {SnapshotValue::FunctionRef{"f"}}}));
    EXPECT_EQ(s.ek.at(3), (SnapshotInstanceRef{"m", "C", false}));
    EXPECT_FALSE(s.einf.count(3));
    const auto& dict = n[4].as<nodes::Dict>();
    // A pair needs two nodes, so the one with a null value and the one holding just a number are
    // left out, and the pair of constants remains.
    ASSERT_EQ(dict.items.size(), 1u);
    EXPECT_EQ(n[5].kind, NodeKind::Name); // the left-out pair keeps its key node
    // If node 9 is not the arguments node, the module is taken instead, so the assertion on the
    // next line stops the test before the payload is read as Arguments.
    const Node& args = n[n[9].kind == NodeKind::Arguments ? 9 : 0];
    ASSERT_EQ(args.kind, NodeKind::Arguments);
    const auto& a = args.as<nodes::Arguments>();
    EXPECT_EQ(a.args.size(), 1u);
    // The lists that run parallel to the arguments keep a slot for each position. The parameter
    // without an annotation still has one, and the null keyword default stays as an empty slot in
    // front of the constant.
    EXPECT_EQ(a.arg_annotations.size(), 1u);
    EXPECT_EQ(a.kw_defaults.size(), 2u);
    EXPECT_FALSE(a.kw_defaults[0]);
    EXPECT_TRUE(a.vararg);
    EXPECT_FALSE(s.args_unknown.count(9));
    EXPECT_EQ(validate_module_snapshot(s), std::nullopt);
}

// ---- validation and hostile input ----

TEST(SnapshotValidation, RefusesBrokenReferences) {
    // The unedited snapshot has to validate first; otherwise the refusals below would say nothing
    // about the edits.
    auto good = decode_binary_module_snapshot(*find_module_snapshot("_abc"));
    ASSERT_TRUE(good);
    ASSERT_EQ(validate_module_snapshot(*good), std::nullopt);
    using Edit = void (*)(ModuleSnapshot&);
    // Each edit breaks one rule of an otherwise sound snapshot. Among them are a node that is its
    // own parent, a parent or child id past the end, names missing from the atom table, a root
    // whose kind no longer fits its payload, a root with a parent, and a side table that refers to
    // a node which does not exist.
    const Edit edits[] = {
        [](ModuleSnapshot& s) { s.module_tree.nodes[3].parent = 3; },
        [](ModuleSnapshot& s) {
            // Both ids exist, so a range check would accept them. The loop shows up only when the
            // parents are followed, and code that climbs to the root would never end on it.
            s.module_tree.nodes[3].parent = 4;
            s.module_tree.nodes[4].parent = 3;
        },
        [](ModuleSnapshot& s) { s.module_tree.nodes[3].parent = 1000; },
        [](ModuleSnapshot& s) { s.module_tree.nodes[0].as<nodes::Module>().body.push_back(999); },
        [](ModuleSnapshot& s) { s.module_tree.atoms = AtomTable{}; },
        [](ModuleSnapshot& s) { s.module_tree.nodes[0].kind = NodeKind::Unknown; },
        [](ModuleSnapshot& s) { s.module_tree.nodes[0].parent = 1; },
        [](ModuleSnapshot& s) { s.qn[12345] = "x"; },
        [](ModuleSnapshot& s) { s.args_unknown[0] = true; },
        [](ModuleSnapshot& s) {
            s.locals.push_back({1, {}});
        },
        [](ModuleSnapshot& s) {
            s.locals.push_back({0, {{"x", {4096}}}});
        },
        [](ModuleSnapshot& s) {
            // Node 0 exists but is the module, so a function's arguments must be checked for their
            // kind and not just for their range.
            for (Node& n : s.module_tree.nodes)
                if (n.kind == NodeKind::FunctionDef)
                    n.as<nodes::FunctionDef>().args = 0;
        },
        [](ModuleSnapshot& s) { s.module_tree.nodes.clear(); },
    };
    for (std::size_t i = 0; i < std::size(edits); ++i) {
        // Decoding afresh for each edit keeps the damage of one case out of the next.
        ModuleSnapshot s = *decode_binary_module_snapshot(*find_module_snapshot("_abc"));
        edits[i](s);
        EXPECT_NE(validate_module_snapshot(s), std::nullopt) << i;
    }
}

// Random damage to valid blobs: decoding never reads out of bounds, hangs or
// allocates without bound, and whatever passes validation can be walked.
TEST(SnapshotValidation, MutatedBlobsAreDecodedOrRefusedSafely) {
    // The fixed seed makes mt19937 give the same sequence on each run, so a failure can be
    // repeated.
    std::mt19937 rng(20261215);
    std::size_t decoded = 0, valid = 0;
    for (const char* name : {"_abc", "_heapq", "_codecs", "_ctypes_test", "math"}) {
        std::string blob(*find_module_snapshot(name));
        for (int round = 0; round < 700; ++round) {
            std::string m = blob;
            int edits = 1 + static_cast<int>(rng() % 3);
            // Erasing can leave nothing, and the remainder by m.size() below would then divide by
            // zero, so the loop also stops on an empty blob.
            for (int e = 0; e < edits && !m.empty(); ++e) {
                std::size_t at = rng() % m.size();
                // The damage follows the format: 0xFF and 0x80 carry the continuation bit and so
                // stretch a varint into its neighbours, erasing shifts all later fields, and
                // values from 0 to 2 hit flags, tags and small counts in a way that often still
                // decodes.
                switch (rng() % 5) {
                case 0:
                    m[at] = static_cast<char>(rng());
                    break;
                case 1:
                    m[at] = static_cast<char>(m[at] ^ (1 << (rng() % 8)));
                    break;
                case 2:
                    m.erase(at, 1 + rng() % 4);
                    break;
                case 3:
                    m.insert(at, 1, static_cast<char>(rng() % 2 ? 0xFF : 0x80));
                    break;
                default:
                    m[at] = static_cast<char>(rng() % 3);
                    break;
                }
            }
            auto snap = decode_binary_module_snapshot(m);
            if (!snap)
                continue;
            ++decoded;
            // The validator returns a reason when it refuses, so a result that tests true means
            // the snapshot must not be walked.
            if (validate_module_snapshot(*snap))
                continue;
            ++valid;
            std::vector<NodeId> children;
            for (NodeId id = 0; id < snap->module_tree.nodes.size(); ++id) {
                node_children(snap->module_tree, id, children);
                // The result is not needed; the call itself is the check that a scope can be found
                // for each node of a validated tree.
                scope_of(snap->module_tree, id);
            }
            for (NodeId c : children)
                ASSERT_LT(c, snap->module_tree.nodes.size());
        }
    }
    // Without these two checks the test would also pass if each damaged blob were refused at once
    // and no tree were ever walked.
    EXPECT_GT(decoded, 0u);
    EXPECT_GT(valid, 0u);
}

} // namespace
} // namespace vexorin
