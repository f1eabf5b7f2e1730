// Module snapshots: the prebuilt trees of the C modules, as decoded records, with
// their binary codec, their JSON development form and a validation pass for
// snapshots that come from outside the program.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

#include "pyast/tree.h"
#include "pyinfer/snapshot/snapshot_bytes.h"

namespace vexorin {

// One value of the inferred-value table.
struct SnapshotValue {
    struct Uninferable {
        bool operator==(const Uninferable&) const = default;
    };
    struct Constant {
        ConstValue value;
        bool operator==(const Constant&) const = default;
    };
    struct ClassRef {
        std::string qname;
        bool operator==(const ClassRef&) const = default;
    };
    struct FunctionRef {
        std::string qname;
        bool operator==(const FunctionRef&) const = default;
    };
    struct InstanceOf {
        std::string qname;
        bool operator==(const InstanceOf&) const = default;
    };
    // The alternative index is the value's tag in the binary form.
    std::variant<Uninferable, Constant, ClassRef, FunctionRef, InstanceOf> data;
    bool operator==(const SnapshotValue&) const = default;
};

// The class an EmptyNode stands for: the named class of the named module, or an
// instance of it.
struct SnapshotInstanceRef {
    std::string module;
    std::string cls;
    bool instance = false;
    bool operator==(const SnapshotInstanceRef&) const = default;
};

// Scope node -> its bindings (name, binding nodes), in stored order.
using SnapshotBindings = std::vector<std::pair<std::string, NodeList>>;
using SnapshotScopeTable = std::vector<std::pair<NodeId, SnapshotBindings>>;

struct ModuleSnapshot {
    Tree module_tree;
    std::string modname;
    SnapshotScopeTable locals;
    SnapshotScopeTable iattrs;
    std::unordered_map<NodeId, std::string> qn;
    std::unordered_map<NodeId, std::string> ftype;
    std::unordered_map<NodeId, std::vector<SnapshotValue>> einf;
    std::unordered_map<NodeId, SnapshotInstanceRef> ek;
    std::unordered_map<NodeId, bool> args_unknown;
    bool pure_python = false;
};

// Binary form.  Nothing when the bytes are not a well-formed snapshot.
std::optional<ModuleSnapshot> decode_binary_module_snapshot(std::string_view bytes);
// The binary form of a snapshot; table entries are written in node order.
std::string encode_binary_module_snapshot(const ModuleSnapshot& snapshot);

// Exactly `count` node records at the cursor; on failure the cursor holds the error.
std::optional<NodeTable> decode_snapshot_nodes(SnapshotCursor& cursor, std::uint64_t count);
std::optional<ConstValue> decode_snapshot_constant(SnapshotCursor& cursor);
void encode_snapshot_node(SnapshotWriter& out, const Node& node, const NodePosition& position);
void encode_snapshot_constant(SnapshotWriter& out, const ConstValue& value);
// The payload record that a kind holds, default-initialised.
Payload snapshot_payload_for(NodeKind kind);
// Whether every node id (parent included) and atom of the record is in range.
bool snapshot_node_refs_in_range(const Node& node, std::size_t node_count, std::size_t atom_count);

// The table readers of the container; each reads one field at the cursor.
std::vector<std::pair<NodeId, std::string>> decode_node_text_table(SnapshotCursor& cursor);
SnapshotScopeTable decode_scope_table(SnapshotCursor& cursor);
std::vector<std::pair<NodeId, std::vector<SnapshotValue>>>
decode_node_value_table(SnapshotCursor& cursor);
std::vector<std::pair<NodeId, SnapshotInstanceRef>> decode_instance_refs(SnapshotCursor& cursor);
std::vector<std::pair<NodeId, bool>> decode_node_flag_table(SnapshotCursor& cursor);

// JSON development form.  Nothing when the document does not parse or its top-level
// node yields none.
std::optional<ModuleSnapshot> decode_json_module_snapshot(std::string_view document);

// A snapshot from outside the program is usable only when every node id, atom and
// parent is in range, every parent chain reaches node 0, node 0 is the Module and
// every slot that the engine reads by kind holds a node of that kind.  Answers the
// reason it is refused, or nothing for a usable snapshot.
std::optional<std::string> validate_module_snapshot(const ModuleSnapshot& snapshot);

} // namespace vexorin
