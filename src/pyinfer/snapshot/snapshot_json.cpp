// The JSON development form of module snapshots: a nested tree of node objects,
// numbered in pre-order as it is read.  Lenient: a malformed key gives its default.
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>

#include <nlohmann/json.hpp>

#include "pyinfer/snapshot/snapshot.h"

namespace vexorin {
namespace {

using Json = nlohmann::ordered_json;

bool is_non_negative_int(const Json& v) {
    // The unsigned test comes first so that values above the int64 range are never read as signed.
    // Floats such as 3.0 do not count as integers.
    return v.is_number_unsigned() || (v.is_number_integer() && v.get<std::int64_t>() >= 0);
}

std::optional<std::uint64_t> json_id(const Json& v) {
    if (!is_non_negative_int(v))
        return std::nullopt;
    return v.get<std::uint64_t>();
}

// Gives null both for a missing key and for a value that is not an object, so callers can look up
// keys without checking the type first. The pointer leads into the document and is valid only
// while that lives.
const Json* member(const Json& obj, const char* key) {
    if (!obj.is_object())
        return nullptr;
    auto it = obj.find(key);
    return it == obj.end() ? nullptr : &*it;
}

std::string string_or_empty(const Json& obj, const char* key) {
    const Json* v = member(obj, key);
    return v && v->is_string() ? v->get<std::string>() : std::string();
}

// Unlike string_or_empty, tells a missing or non-string value from an empty text.
std::optional<std::string> opt_string(const Json& obj, const char* key) {
    const Json* v = member(obj, key);
    if (v && v->is_string())
        return v->get<std::string>();
    return std::nullopt;
}

// A decimal float as strtod reads it ("inf", "nan" in any case included); 0.0 for
// anything else.
double parse_float_text(const Json* v) {
    if (!v || !v->is_string())
        return 0.0;
    const std::string& t = v->get_ref<const std::string&>();
    // strtod would skip leading white space, so such a text has to be refused before the call.
    if (t.empty() || std::isspace(static_cast<unsigned char>(t[0])))
        return 0.0;
    const char* begin = t.c_str();
    char* end = nullptr;
    double d = std::strtod(begin, &end);
    // The whole text must be consumed: "1.5" passes, while "1.5a" stops one character early and
    // gives 0.0.
    if (end != begin + t.size())
        return 0.0;
    // strtod also takes hexadecimal forms; a decimal number never holds an 'x'.
    if (t.find_first_of("xX") != std::string::npos)
        return 0.0;
    return d;
}

// Reads a whole decimal text, or gives nothing when it is malformed or outside int64. from_chars
// takes no plus sign, so one is stripped by hand; the checks after it refuse "++5" and "+-5", the
// second of which from_chars would otherwise read as -5.
std::optional<std::int64_t> parse_int64(std::string_view t) {
    bool plus = !t.empty() && t[0] == '+';
    if (plus)
        t.remove_prefix(1);
    if (t.empty() || t[0] == '+' || (plus && t[0] == '-'))
        return std::nullopt;
    std::int64_t v = 0;
    auto [p, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
    if (ec != std::errc() || p != t.data() + t.size() || (t[0] == '-' && t.size() == 1))
        return std::nullopt;
    return v;
}

// Object keys in JSON are texts, so ids used as keys are parsed here. The first character after an
// optional plus must be a digit, the rest must be digits too, and a value beyond 64 bits gives
// nothing.
std::optional<std::uint64_t> parse_u64_key(std::string_view t) {
    if (!t.empty() && t[0] == '+')
        t.remove_prefix(1);
    if (t.empty() || t[0] < '0' || t[0] > '9')
        return std::nullopt;
    std::uint64_t v = 0;
    auto [p, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
    if (ec != std::errc() || p != t.data() + t.size())
        return std::nullopt;
    return v;
}

// Builds a constant from an object whose "t" names the type and whose "v" holds the value. A
// missing or unknown type word, or an "other" that is not NotImplemented, falls through to None at
// the end.
ConstValue json_constant(const Json& v) {
    const Json* t = member(v, "t");
    std::string word = t && t->is_string() ? t->get<std::string>() : std::string();
    const Json* val = member(v, "v");
    if (word == "bool")
        return ConstValue::boolean(val && val->is_boolean() && val->get<bool>());
    if (word == "int") {
        // Integers travel as texts so that their size is not bound by JSON numbers. "42" fits
        // int64 and is stored as a small integer; "9223372036854775808" is one too large for it
        // and is passed on as text. A value that is not a string counts as "0".
        std::string text = val && val->is_string() ? val->get<std::string>() : "0";
        if (auto small = parse_int64(text))
            return ConstValue::integer(*small);
        return ConstValue::big_integer(text);
    }
    if (word == "float")
        return ConstValue::floating(parse_float_text(val));
    // The two parts have their own keys, "re" and "im"; either one defaults to 0.0.
    if (word == "complex")
        return ConstValue::complex(parse_float_text(member(v, "re")),
                                   parse_float_text(member(v, "im")));
    if (word == "str")
        return ConstValue::str(string_or_empty(v, "v"));
    if (word == "bytes") {
        std::string bytes;
        // Each byte is a number in an array; elements that are not non-negative integers are left
        // out.
        if (val && val->is_array())
            for (const Json& b : *val)
                if (is_non_negative_int(b))
                    bytes.push_back(static_cast<char>(b.get<std::uint64_t>() & 0xFF));
        return ConstValue::bytes(std::move(bytes));
    }
    if (word == "ellipsis")
        return ConstValue::ellipsis();
    if (word == "other" && string_or_empty(v, "repr") == "NotImplemented")
        return ConstValue::not_implemented();
    return ConstValue::none();
}

// Bindings of one scope, still under the ids used in the JSON document. They may name nodes that
// are read later, so resolve_scope_table_ids translates them only once the whole tree has been
// read.
struct PendingScope {
    NodeId scope;
    std::vector<std::pair<std::string, std::vector<std::uint64_t>>> names;
};

// Builds one snapshot from one document. Call node on the root first, which recursively fills the
// node table, the side tables and the pending scopes; then apply_parent_fixes if there are any,
// since it looks up ids collected by node; and finish last, since it moves the snapshot out. A
// decoder serves for a single document.
class JsonSnapshotDecoder {
  public:
    explicit JsonSnapshotDecoder(std::string modname) { s_.modname = std::move(modname); }

    std::optional<NodeId> node(const Json& v, NodeId parent);
    bool too_deep() const { return too_deep_; }
    void apply_parent_fixes(const Json& parfix);
    ModuleSnapshot finish(bool pure_python);

  private:
    std::optional<NodeId> node_at_depth(const Json& v, NodeId parent);
    NodeId append_unknown() { return nodes().append(Node{}, kReservedPosition); }
    // A node appended before its record is read: column and end column 0.
    static constexpr NodePosition kReservedPosition{.col_offset = 0, .end_col_offset = 0};
    NodeTable& nodes() { return s_.module_tree.nodes; }
    // A missing name is interned as the empty text, so the result is always an atom; opt_atom is
    // for fields where absence matters.
    Atom atom(const Json& obj, const char* key) {
        return intern_atom(s_.module_tree.atoms, string_or_empty(obj, key));
    }
    OptAtom opt_atom(const Json& obj, const char* key) {
        if (auto t = opt_string(obj, key))
            return intern_atom(s_.module_tree.atoms, *t);
        return std::nullopt;
    }
    // Child nodes sit in a nested "ch" object, apart from plain fields. When it is missing the
    // result refers to the member empty_, which outlives the call, so lookups in it simply find
    // nothing.
    const Json& ch(const Json& v) {
        const Json* c = member(v, "ch");
        return c && c->is_object() ? *c : empty_;
    }
    OptNodeId child(const Json& v, const char* key, NodeId self) {
        const Json* c = member(ch(v), key);
        return c ? node(*c, self) : std::nullopt;
    }
    // Entries that yield no node, such as null, are dropped, so the list can be shorter than the
    // array and positions may shift. Lists whose positions matter need their own loop, as
    // kw_defaults has.
    NodeList children(const Json& v, const char* key, NodeId self) {
        NodeList out;
        const Json* c = member(ch(v), key);
        if (c && c->is_array())
            for (const Json& e : *c)
                if (auto id = node(e, self))
                    out.push_back(*id);
        return out;
    }
    Payload fields(NodeKind kind, const Json& v, NodeId self);
    Payload arguments(const Json& v, NodeId self);
    Payload import_from(const Json& v);
    Payload dict(const Json& v, NodeId self);
    void empty_node(const Json& v, NodeId self);
    void scope_entries(const Json& v, const char* names_key, const char* extra_key, NodeId self,
                       std::vector<PendingScope>& out);
    SnapshotScopeTable resolve_scope_table_ids(const std::vector<PendingScope>& pending) const;

    ModuleSnapshot s_;
    // Maps the "i" ids of the document to positions in the node table. The two numberings are
    // independent, so an id from JSON must pass through this map before it is used as a NodeId.
    std::unordered_map<std::uint64_t, NodeId> json_id_map_;
    std::vector<PendingScope> locals_, iattrs_;
    const Json empty_ = Json::object();
    // Node objects nest one call deep each; a document nested deeper than any real
    // module is refused rather than allowed to exhaust the stack.
    static constexpr int kMaxDepth = 200;
    int depth_ = 0;
    bool too_deep_ = false;
};

// Maps the "k" word to a node kind. "Instance" is no kind of its own: it becomes an EmptyNode with
// the flag set, and node_at_depth then records the instance's class. The flag is written on every
// path, so callers need not rely on its former value.
NodeKind kind_of(const Json& v, bool& instance) {
    instance = false;
    const Json* k = member(v, "k");
    if (!k || !k->is_string())
        return NodeKind::Unknown;
    static const std::pair<std::string_view, NodeKind> kKinds[] = {
        {"Module", NodeKind::Module},
        {"FunctionDef", NodeKind::FunctionDef},
        {"ClassDef", NodeKind::ClassDef},
        {"Return", NodeKind::Return},
        {"ImportFrom", NodeKind::ImportFrom},
        {"Dict", NodeKind::Dict},
        {"Set", NodeKind::Set},
        {"Const", NodeKind::Const},
        {"Name", NodeKind::Name},
        {"AssignName", NodeKind::AssignName},
        {"List", NodeKind::List},
        {"Tuple", NodeKind::Tuple},
        {"Arguments", NodeKind::Arguments},
        {"EmptyNode", NodeKind::EmptyNode},
    };
    const std::string& name = k->get_ref<const std::string&>();
    if (name == "Instance") {
        instance = true;
        return NodeKind::EmptyNode;
    }
    for (const auto& [text, kind] : kKinds)
        if (text == name)
            return kind;
    return NodeKind::Unknown;
}

// Guards the recursion: every nested node object comes through here, by way of child, children or
// the loops that call it directly. With a limit of 200, the 200th nested call still runs with
// depth_ at 199 and the next one is refused.
std::optional<NodeId> JsonSnapshotDecoder::node(const Json& v, NodeId parent) {
    if (v.is_null() || too_deep_)
        return std::nullopt;
    if (depth_ >= kMaxDepth) {
        // Stays set, so the remaining nodes are skipped quickly while the calls unwind, and
        // decode_json_module_snapshot then rejects the whole document.
        too_deep_ = true;
        return std::nullopt;
    }
    ++depth_;
    std::optional<NodeId> out = node_at_depth(v, parent);
    --depth_;
    return out;
}

std::optional<NodeId> JsonSnapshotDecoder::node_at_depth(const Json& v, NodeId parent) {
    const Json* k = member(v, "k");
    // A "Ref" stands for a node with its own id elsewhere in the document. It gives the known node
    // without touching that node's parent, and nothing at all when "r" is no valid id.
    if (k && k->is_string() && k->get_ref<const std::string&>() == "Ref") {
        const Json* r = member(v, "r");
        auto ref = r ? json_id(*r) : std::nullopt;
        if (!ref)
            return std::nullopt;
        if (auto it = json_id_map_.find(*ref); it != json_id_map_.end())
            return it->second;
        // No node with this id is known yet, so an Unknown node is appended and registered; a
        // repeat of the reference then finds the same node instead of appending another.
        NodeId id = nodes().append(Node{}, kReservedPosition);
        json_id_map_[*ref] = id;
        return id;
    }
    // The slot is taken before the children are read, which gives pre-order numbers: a module
    // holding one return with a value gets 0, 1 and 2. A value that is not an object still makes
    // an Unknown node; only null is skipped.
    NodeId self = append_unknown();
    if (const Json* i = member(v, "i"))
        if (auto jid = json_id(*i))
            json_id_map_[*jid] = self;
    if (auto qn = opt_string(v, "qn"))
        s_.qn.insert_or_assign(self, *qn);
    bool instance = false;
    NodeKind kind = v.is_object() ? kind_of(v, instance) : NodeKind::Unknown;
    Payload payload = instance ? Payload(nodes::Empty{}) : fields(kind, v, self);
    if (instance) {
        // Without a "qn" the class name is built from the module: in module "m", the name "C"
        // gives "m.C". The instance is then the only inferred value of the node.
        std::string qn =
            opt_string(v, "qn").value_or(s_.modname + "." + string_or_empty(v, "name"));
        s_.einf.insert_or_assign(
            self, std::vector<SnapshotValue>{{SnapshotValue::InstanceOf{std::move(qn)}}});
    }
    // Looked up only now, because fields appends the children to the same table; no reference to
    // an element is held while the table grows.
    Node& n = nodes()[self];
    n.kind = kind;
    n.payload = std::move(payload);
    n.parent = parent;
    std::uint32_t pos[2] = {0, 0};
    if (const Json* p = member(v, "pos"); p && p->is_array())
        for (std::size_t i = 0; i < 2 && i < p->size(); ++i)
            if (is_non_negative_int((*p)[i]))
                pos[i] = static_cast<std::uint32_t>((*p)[i].get<std::uint64_t>());
    nodes().set_position(self, {.lineno = pos[0],
                                .col_offset = static_cast<std::int32_t>(pos[1]),
                                .end_lineno = 0,
                                .end_col_offset = -1,
                                .block_end_line = pos[0]});
    // Runs after the node's own children, so the extra nodes that belong to a scope are numbered
    // behind the rest of its subtree.
    if (v.is_object()) {
        scope_entries(v, "locals", "xtra", self, locals_);
        scope_entries(v, "iattrs", "xtra_iattrs", self, iattrs_);
    }
    return self;
}

// Reads the fields of one kind and returns the payload, which node_at_depth stores in the node.
// Facts with no place in the payload go to side tables keyed by self. The order of the child and
// children calls sets the node numbers and decides which ids a "Ref" finds already registered, so
// reordering them changes the result.
Payload JsonSnapshotDecoder::fields(NodeKind kind, const Json& v, NodeId self) {
    using K = NodeKind;
    switch (kind) {
    case K::Module: {
        nodes::Module m;
        m.name = string_or_empty(v, "name");
        m.file = "<snapshot>";
        m.body = children(v, "body", self);
        m.doc_node = child(v, "doc_node", self);
        return Box<nodes::Module>(std::move(m));
    }
    case K::FunctionDef: {
        nodes::FunctionDef f;
        f.name = atom(v, "name");
        if (auto ft = opt_string(v, "ftype"))
            s_.ftype.insert_or_assign(self, *ft);
        f.decorators = child(v, "decorators", self);
        OptNodeId args = child(v, "args", self);
        // The payload must name an arguments node, so a function without one gets an appended
        // Unknown node in its place.
        f.args = args ? *args : append_unknown();
        f.returns = child(v, "returns", self);
        f.body = children(v, "body", self);
        f.type_params = children(v, "type_params", self);
        f.doc_node = child(v, "doc_node", self);
        return Box<nodes::FunctionDef>(std::move(f));
    }
    case K::ClassDef: {
        nodes::ClassDef c;
        c.name = atom(v, "name");
        c.decorators = child(v, "decorators", self);
        c.bases = children(v, "bases", self);
        c.keywords = children(v, "keywords", self);
        c.body = children(v, "body", self);
        c.type_params = children(v, "type_params", self);
        c.doc_node = child(v, "doc_node", self);
        return Box<nodes::ClassDef>(std::move(c));
    }
    case K::Return:
        return nodes::OptValue{child(v, "value", self)};
    case K::ImportFrom:
        return import_from(v);
    case K::Dict:
        return dict(v, self);
    case K::Set:
    case K::List:
    case K::Tuple:
        // The form carries no expression context, so these displays are always stored as Load.
        return nodes::Elts{children(v, "elts", self), ExprContext::Load};
    case K::Const: {
        const Json* c = member(v, "value");
        return nodes::Const{c ? json_constant(*c) : ConstValue::none()};
    }
    case K::Name:
    case K::AssignName:
        return nodes::Name{atom(v, "name")};
    case K::Arguments:
        return arguments(v, self);
    case K::EmptyNode:
        empty_node(v, self);
        return nodes::Empty{};
    // For other kinds the "ch" object is not read, so nothing below such a node enters the table.
    default:
        return nodes::Empty{};
    }
}

Payload JsonSnapshotDecoder::arguments(const Json& v, NodeId self) {
    // A missing "args" key means the parameters are not known, whereas an empty array means there
    // are none; both give an empty list, so the difference is kept in args_unknown.
    if (!member(ch(v), "args"))
        s_.args_unknown.insert_or_assign(self, true);
    nodes::Arguments a;
    a.posonlyargs = children(v, "posonlyargs", self);
    a.args = children(v, "args", self);
    a.defaults = children(v, "defaults", self);
    a.kwonlyargs = children(v, "kwonlyargs", self);
    // Each entry belongs to the keyword-only parameter at the same position, so null is kept as an
    // empty entry. With [null, x], the second parameter has the default x; dropping the null would
    // hand it to the first.
    if (const Json* kd = member(ch(v), "kw_defaults"); kd && kd->is_array())
        for (const Json& e : *kd)
            a.kw_defaults.push_back(e.is_null() ? std::nullopt : node(e, self));
    a.vararg = opt_atom(v, "vararg");
    a.kwarg = opt_atom(v, "kwarg");
    // The form holds no annotations, but these lists run parallel to the parameter lists, so they
    // get the same lengths with empty entries. This has to follow the reading of the parameters.
    a.arg_annotations.assign(a.args.size(), std::nullopt);
    a.posonly_annotations.assign(a.posonlyargs.size(), std::nullopt);
    a.kwonly_annotations.assign(a.kwonlyargs.size(), std::nullopt);
    return Box<nodes::Arguments>(std::move(a));
}

Payload JsonSnapshotDecoder::import_from(const Json& v) {
    nodes::ImportFrom f;
    // Each entry is an array of name and optional alias: ["path", "p"] sets both, while ["path"]
    // or ["path", null] leaves asname unset. Entries without a leading string are skipped.
    if (const Json* names = member(v, "names"); names && names->is_array())
        for (const Json& e : *names) {
            if (!e.is_array() || e.empty() || !e[0].is_string())
                continue;
            nodes::Alias a;
            a.name = intern_atom(s_.module_tree.atoms, e[0].get_ref<const std::string&>());
            if (e.size() > 1 && e[1].is_string())
                a.asname = intern_atom(s_.module_tree.atoms, e[1].get_ref<const std::string&>());
            f.names.push_back(a);
        }
    f.modname = atom(v, "modname");
    if (const Json* level = member(v, "level"))
        if (auto l = json_id(*level))
            f.level = static_cast<std::uint32_t>(*l);
    return f;
}

Payload JsonSnapshotDecoder::dict(const Json& v, NodeId self) {
    nodes::Dict d;
    // Items are [key, value] arrays. A pair whose key yields no node is skipped before its value
    // is read. When only the value yields none, the pair is dropped too, though the key's node
    // stays in the table.
    if (const Json* items = member(ch(v), "items"); items && items->is_array())
        for (const Json& pair : *items) {
            if (!pair.is_array() || pair.size() < 2)
                continue;
            OptNodeId key = node(pair[0], self);
            if (!key)
                continue;
            if (OptNodeId value = node(pair[1], self))
                d.items.push_back({*key, *value});
        }
    return d;
}

// Fills the side tables for an EmptyNode: "ek" names the class it stands for, and "einf" lists its
// inferred values.
void JsonSnapshotDecoder::empty_node(const Json& v, NodeId self) {
    if (const Json* ek = member(v, "ek")) {
        auto mod = opt_string(*ek, "mod");
        auto name = opt_string(*ek, "name");
        const Json* inst = member(*ek, "inst");
        // Both names are required for an entry; a missing "inst" means the class itself and not an
        // instance.
        if (mod && name)
            s_.ek.insert_or_assign(
                self,
                SnapshotInstanceRef{*mod, *name, inst && inst->is_boolean() && inst->get<bool>()});
    }
    const Json* einf = member(v, "einf");
    // Without the array no entry is made, while an empty array makes an empty one, so a lookup can
    // tell the two apart.
    if (!einf || !einf->is_array())
        return;
    std::vector<SnapshotValue> values;
    for (const Json& item : *einf) {
        auto t = opt_string(item, "t");
        if (!t)
            continue;
        auto q = opt_string(item, "q");
        if (*t == "u") {
            values.push_back({SnapshotValue::Uninferable{}});
        } else if (*t == "const") {
            const Json* c = member(item, "v");
            values.push_back({SnapshotValue::Constant{c ? json_constant(*c) : ConstValue::none()}});
        } else if (q && *t == "class") {
            values.push_back({SnapshotValue::ClassRef{*q}});
        } else if (q && *t == "func") {
            values.push_back({SnapshotValue::FunctionRef{*q}});
        } else if (q && *t == "inst") {
            values.push_back({SnapshotValue::InstanceOf{*q}});
        }
    }
    s_.einf.insert_or_assign(self, std::move(values));
}

void JsonSnapshotDecoder::scope_entries(const Json& v, const char* names_key, const char* extra_key,
                                        NodeId self, std::vector<PendingScope>& out) {
    const Json* names = member(v, names_key);
    if (!names || !names->is_object())
        return;
    // The extra nodes are not part of the children but can be bound by a name. Reading them
    // registers their ids, and the bindings reach them through those, so the returned NodeId is
    // not needed.
    if (const Json* extra = member(v, extra_key); extra && extra->is_array())
        for (const Json& e : *extra)
            node(e, self);
    PendingScope scope{self, {}};
    // The ordered JSON type keeps the names in document order, which becomes the stored order. A
    // name whose value is no array is kept with an empty list.
    for (const auto& [name, ids] : names->items()) {
        std::vector<std::uint64_t> jids;
        if (ids.is_array())
            for (const Json& id : ids)
                if (auto j = json_id(id))
                    jids.push_back(*j);
        scope.names.emplace_back(name, std::move(jids));
    }
    // Scopes among the node's children have already added their entries by now, so a class in a
    // module's body comes before the module.
    out.push_back(std::move(scope));
}

// Overrides parents that nesting alone would get wrong. The entry "7": 3 makes the node with JSON
// id 3 the parent of the node with JSON id 7. Entries with a malformed or unregistered id are
// skipped.
void JsonSnapshotDecoder::apply_parent_fixes(const Json& parfix) {
    for (const auto& [key, value] : parfix.items()) {
        auto child_jid = parse_u64_key(key);
        auto parent_jid = json_id(value);
        if (!child_jid || !parent_jid)
            continue;
        auto c = json_id_map_.find(*child_jid);
        auto p = json_id_map_.find(*parent_jid);
        if (c != json_id_map_.end() && p != json_id_map_.end())
            nodes()[c->second].parent = p->second;
    }
}

// Keeps the order of scopes and names. An id that no node registered is dropped, but its name
// stays, with an empty list if nothing is left.
SnapshotScopeTable
JsonSnapshotDecoder::resolve_scope_table_ids(const std::vector<PendingScope>& pending) const {
    SnapshotScopeTable out;
    out.reserve(pending.size());
    for (const PendingScope& p : pending) {
        SnapshotBindings bindings;
        for (const auto& [name, jids] : p.names) {
            NodeList ids;
            for (std::uint64_t j : jids)
                if (auto it = json_id_map_.find(j); it != json_id_map_.end())
                    ids.push_back(it->second);
            bindings.emplace_back(name, std::move(ids));
        }
        out.emplace_back(p.scope, std::move(bindings));
    }
    return out;
}

ModuleSnapshot JsonSnapshotDecoder::finish(bool pure_python) {
    s_.locals = resolve_scope_table_ids(locals_);
    s_.iattrs = resolve_scope_table_ids(iattrs_);
    s_.pure_python = pure_python;
    // The decoder's snapshot is moved from here, so no other method may be called afterwards.
    return std::move(s_);
}

} // namespace

std::optional<ModuleSnapshot> decode_json_module_snapshot(std::string_view document) {
    // With exceptions turned off, a syntax error gives a discarded value instead of a throw.
    Json doc = Json::parse(document, nullptr, false);
    if (doc.is_discarded())
        return std::nullopt;
    // The module name is needed up front, because Instance nodes read during the walk may build
    // their class name from it.
    JsonSnapshotDecoder decoder(string_or_empty(doc, "modname"));
    // The root is the first node appended and is passed 0 as its parent, so it is its own parent
    // and ends every parent chain. A document that is just null yields no node and is refused.
    if (!decoder.node(doc, 0) || decoder.too_deep())
        return std::nullopt;
    if (const Json* parfix = member(doc, "parfix"); parfix && parfix->is_object())
        decoder.apply_parent_fixes(*parfix);
    const Json* pure = member(doc, "pure_python");
    return decoder.finish(pure && pure->is_boolean() && pure->get<bool>());
}

} // namespace vexorin
