// The module graph: one inference engine's whole state.  Each phase-2 worker (and
// each dump mode) boots one and keeps it on its own thread; every inference
// operation, transform, tip and checker hook takes it first.
//
// Tables are borrow-guarded cells: take a guard for one lookup or insertion, never
// across a call that can infer, import or build a module.  Modules, nodes and
// interned names are never removed and ids never reused; a registered tree never
// changes except through the tree transforms, so a query may read a node in place
// through its module's `Rc`.
//
// Other names for these fields elsewhere: `load_aborted` and the stop byte are
// `suppress_messages`; the crashed paths are `skip_paths`; `value_bound_nodes` is
// `bound_values`; `directly_answered_nodes` is `bound_value_marks`;
// `seen_first`/`seen_second` are `seen_synthesised`/`truncated_synthesised`;
// `empty_node_results`/`origins` are a module's `einf`/`ek`; the owned values are
// `retained_values`.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <unordered_map>
#include <unordered_set>
#include <variant>
#include <vector>

#include <tsl/ordered_map.h>

#include "pyinfer/graph/cell.h"
#include "pyinfer/graph/ctx.h"
#include "pyinfer/graph/finder.h"
#include "pyinfer/graph/fxhash.h"
#include "pyinfer/graph/intern.h"
#include "pyinfer/graph/kept_classes.h"
#include "pyinfer/graph/loader.h"
#include "pyinfer/graph/node_overlay.h"
#include "pyinfer/graph/rc.h"
#include "pyinfer/graph/slots.h"
#include "pyinfer/graph/stamp_lru.h"
#include "pyinfer/infer/defining.h"
#include "pyinfer/infer/lookup.h"
#include "pyinfer/infer/value.h"
#include "pyinfer/pyenv.h"
#include "pyinfer/snapshot/snapshot.h"

namespace vexorin {

enum class FunctionKind : std::uint8_t {
    Function = 0,
    Method = 1,
    ClassMethod = 2,
    StaticMethod = 3
};

// An insertion-ordered map whose entries live in one vector: an empty one allocates
// nothing, where the default deque allocates over 500 bytes.  The engine keeps hundreds
// of thousands of these (a few names each).  Inserting may move the entries: hold no
// reference to an entry across an insert.
template <class K, class V>
using CompactOrderedMap =
    tsl::ordered_map<K, V, std::hash<K>, std::equal_to<K>, std::allocator<std::pair<K, V>>,
                     std::vector<std::pair<K, V>>>;

// A scope's names in first-binding order, each with its defining nodes.
using ScopeNames = CompactOrderedMap<SymId, std::vector<GNode>>;
using ScopeTables = std::unordered_map<NodeId, ScopeNames, FxHash>;

// What a node or a module attribute stands for: a value, or another node (the
// value-bound tables' node entry).
using ValueEntry = std::variant<Value, GNode>;

struct GraphModule {
    explicit GraphModule(std::string name, std::string path, SharedTree tree);
    GraphModule(const GraphModule&) = delete;
    GraphModule& operator=(const GraphModule&) = delete;

    std::string name; // dotted name as registered ("" is possible)
    // The source path, or "<snapshot>", "<synthetic>", "<?>", or "" for a
    // namespace package.
    std::string path;
    // The tree never changes once registered; it may be shared with the parse phase.
    SharedTree shared_tree;
    const Tree& tree;
    std::vector<SymId> atom_syms; // the SymId of each atom of the tree
    // What a snapshot records beyond its tree; none for every other module (most
    // modules are the small synthetic ones inference makes, so it is kept apart).
    struct SnapshotFacts {
        std::unordered_map<NodeId, FunctionKind> function_kinds;
        std::unordered_map<NodeId, std::vector<SnapshotValue>> einf;
        std::unordered_map<NodeId, SnapshotInstanceRef> ek;
        std::unordered_map<NodeId, bool> args_unknown;
        std::unordered_map<NodeId, std::string> qn;
    };
    std::unique_ptr<const SnapshotFacts> snapshot;

    BorrowCell<ScopeTables> scope_locals;
    BorrowCell<CompactOrderedMap<SymId, std::vector<ValueEntry>>> value_attributes;
    ModId mod_id = 0;
    bool package = false;
    bool pure_python = true;
    bool finished = false;
};

// The builtin classes every engine names, in this order.
enum class WellKnown : std::uint8_t {
    Object,
    Type,
    Int,
    Float,
    Complex,
    Str,
    Bytes,
    Bool,
    List,
    Tuple,
    Dict,
    Set,
    Frozenset,
    Slice,
    Super,
    Generator,
    AsyncGenerator,
    Function,
    BuiltinFunctionOrMethod,
    Method,
    Module,
    NoneType,
    NotImplementedType,
    Ellipsis,
    UnionType,
    Traceback,
};
inline constexpr std::size_t kWellKnownCount = 26;
extern const std::array<std::string_view, kWellKnownCount> kWellKnownNames;

struct WellKnownBuiltins {
    std::array<GNode, kWellKnownCount> classes{};
    GNode operator[](WellKnown w) const { return classes[static_cast<std::size_t>(w)]; }
};

using TextSet = std::unordered_set<std::string>; // membership only
using AttributeNames = CompactOrderedMap<SymId, std::vector<GNode>>;
using AttributeTable = std::unordered_map<GNode, AttributeNames, FxHash>;
using InstanceAttributeTable =
    std::unordered_map<std::pair<GNode, std::uint64_t>, AttributeNames, FxHash>;

// The metaclass attribute cache: per (class, name, the caller's context by its
// serial, or none) the values the metaclass step found.  The entry holds the
// context, as the key names it.
struct MetaCacheKey {
    GNode cls;
    SymId name = 0;
    std::optional<std::uint64_t> context;
    friend bool operator==(const MetaCacheKey&, const MetaCacheKey&) = default;
};
inline void fx_feed(FxHasher& h, const MetaCacheKey& k) {
    fx_feed(h, k.cls);
    fx_feed(h, k.name);
    fx_feed(h, k.context);
}
struct MetaCacheEntry {
    Rc<const ValueList> values;
    Rc<InferenceContext> context;
};
using MetaCache = StampLru<MetaCacheKey, MetaCacheEntry>;

// A class body's rebinding calls (`name = call(name)`), per rebound name, in the
// order a reverse walk of the body meets them.
using RebindingCalls = CompactOrderedMap<SymId, std::vector<GNode>>;

// One parameter of a synthesized dataclass `__init__`: its name and, as Python
// source, its annotation and default.
struct InitParam {
    std::string name;
    std::optional<std::string> annotation;
    std::optional<std::string> default_text;
    friend bool operator==(const InitParam&, const InitParam&) = default;
};
// The complete parameter lists of one synthesized `__init__`; `positional` begins
// with `self`.
struct DataclassInitParams {
    std::vector<InitParam> positional;
    std::vector<InitParam> keyword_only;
};

// A tip answer's cache key: the tip (kind, table index, node) and the serial of
// the caller's context, none for an empty context.
struct BrainCacheKey {
    using Key = std::tuple<std::uint8_t, std::uint8_t, GNode>;
    Key key;
    std::optional<std::uint64_t> context;
    friend bool operator==(const BrainCacheKey&, const BrainCacheKey&) = default;
};
inline void fx_feed(FxHasher& h, const BrainCacheKey& k) {
    fx_feed(h, k.key);
    fx_feed(h, k.context);
}
// The entry keeps its context alive, so the serial stays taken.
struct BrainCacheEntry {
    Rc<const ValueList> values;
    Rc<InferenceContext> context;
};

class ModuleGraph {
  public:
    ModuleGraph() = default;
    ModuleGraph(const ModuleGraph&) = delete;
    ModuleGraph& operator=(const ModuleGraph&) = delete;

    // Environment: written by the boot, read-only afterwards.
    PythonEnv probe;
    std::unordered_set<std::string> probe_builtin; // the probe's `builtin` list
    std::unordered_set<std::string> probe_stdlib;  // the probe's `stdlib` list
    std::vector<std::string> search_path;
    std::optional<std::string> snapshot_dir;
    std::uint32_t max_depth = 350;

    // Names and modules.
    BorrowCell<Interner> interner{"interner"};
    BorrowCell<std::vector<Rc<GraphModule>>> modules{"modules"};
    // Each registered module's node array, by module id, so that the engine's most
    // frequent lookup (a node by its address) reads no module record.  A registered
    // tree never changes, so the arrays stay where they are; only grows.
    std::vector<std::span<const Node>> node_arrays;
    BorrowCell<std::unordered_map<std::string, ModId>> name_index{"name_index"};
    ModId builtins_mod = 0;
    BorrowCell<Rc<const WellKnownBuiltins>> well_known{"well_known"};

    // Module finding and loading.
    BorrowCell<TextSet> skip_paths{"skip_paths"};
    BorrowCell<std::unordered_map<std::string, bool>> is_file_cache{"is_file_cache"};
    BorrowCell<std::unordered_map<std::string, bool>> is_dir_cache{"is_dir_cache"};
    bool suppress_messages = false;
    // The finder's answer per dotted name as asked; failed builds per (absolute
    // path, name as asked).  Both only grow.
    BorrowCell<std::unordered_map<std::string, FindResult>> find_memo{"find_memo"};
    BorrowCell<std::map<std::pair<std::string, std::string>, LoadOutcome>> build_failures{
        "build_failures"};
    // Modules built from a file (or a snapshot, keyed "<snapshot>") whose name was
    // indexed for another module already, per (path, name as asked): a module that
    // imports its own name reaches the other module again without a rebuild.
    BorrowCell<std::map<std::pair<std::string, std::string>, ModId>> unindexed_modules{
        "unindexed_modules"};
    // The trees the run's parse phase built, when the worker hands them over;
    // read-only and outliving the engine.
    const ParsedTrees* parsed_trees = nullptr;
    // The tree of every text built into a module so far, by module name and text (a
    // null tree for a text that does not decode or parse): inference builds the same
    // templates again and again, and a registered tree never changes.  Only grows.
    BorrowCell<std::unordered_map<std::string, SharedTree>> text_trees{"text_trees"};

    // Inference control.  The caches that inference owns count their accesses with
    // these clocks.
    std::uint32_t depth = 0;
    std::uint64_t call_id_counter = 1;
    std::uint64_t lookup_clock = 0;
    std::uint64_t meta_clock = 0;
    std::uint64_t lookup_cap = 128;
    std::uint64_t meta_cap = 1024;
    BorrowCell<ValueList> retained_values{"retained_values"};
    // What each node inferred to, per request key; emptied by every cache wipe.
    BorrowCell<InferenceCache> inference_cache{"inference_cache"};
    // Node inferences that did more than replay a stored result (a tip answered, the
    // rules ran, or a value bound to the node answered); a run that leaves it
    // unchanged depended on stored results only.
    std::uint64_t inference_runs = 0;
    // Module attributes asked with no context outside any inference, whose every
    // definition replayed a stored result; emptied by every cache wipe.
    BorrowCell<ModuleAttributeMemo> module_attribute_memo{"module_attribute_memo"};
    // Node inferences whose tip could not be ruled out from the node alone (its
    // module unfinished, or a brain claims the node): a run that leaves both this
    // and `inference_runs` unchanged took no tip's advice, answer or not.
    std::uint64_t tip_consults = 0;
    // Class orders and recursive ancestor walks asked with no context outside any
    // inference that replayed stored results only; emptied by every cache wipe.
    BorrowCell<KeptClassOrders> kept_class_orders{"kept_class_orders"};
    BorrowCell<KeptAncestorWalks> kept_ancestor_walks{"kept_ancestor_walks"};
    // The synthesised values accounted for, and those refused for want of budget;
    // emptied by every cache wipe, with the result cache.
    BorrowCell<SynthesisedKeySet> seen_synthesised{"seen_synthesised"};
    BorrowCell<SynthesisedKeySet> truncated_synthesised{"truncated_synthesised"};
    // Every Instance and ExceptionInstance inference makes takes the next id.
    std::uint64_t instance_counter = 1;
    // Scope lookups by (module, node, name); never wiped.  Sized at boot.
    BorrowCell<LookupCache> lookup_cache{"lookup_cache", std::uint64_t{128}};
    // What the lookup walk keeps per (scope, name) of names bound many times.  No wipe
    // empties it: each index carries the write counts of the tables it was built from
    // and is rebuilt on its next use once one of them moved.
    BorrowCell<DefinitionIndexes> definition_indexes{"definition_indexes"};
    // The generators that calls of partial functions made, by the serial of each
    // generator's shared context, holding that context: their dump text names the
    // partial, not the function.
    BorrowCell<std::unordered_map<std::uint64_t, Rc<InferenceContext>>> partial_call_generators{
        "partial_call_generators"};
    // Synthetic property accessor functions -> (the function they stand for, 1 for
    // an "fget" accessor, 2 for an "fset" one).
    BorrowCell<std::unordered_map<GNode, std::pair<GNode, std::uint64_t>, FxHash>>
        property_accessors{"property_accessors"};
    // Function -> the expression whose value a call of the function gives.
    BorrowCell<std::unordered_map<GNode, GNode, FxHash>> call_results{"call_results"};
    // The classes the `with_metaclass` idiom made.
    BorrowCell<std::unordered_set<GNode, FxHash>> temporary_classes{"temporary_classes"};

    // Node overlays (the trees themselves never change for these).
    BorrowCell<NodeOverlayMap<ValueEntry>> bound_values{"bound_values"};
    BorrowCell<NodeOverlaySet> bound_value_marks{"bound_value_marks"};
    BorrowCell<NodeOverlayMap<GNode>> parent_overrides{"parent_overrides"};
    BorrowCell<std::optional<GNode>> shared_placeholder{"shared_placeholder"};
    // The node a sequence or frozen-set payload came from, by payload serial.
    BorrowCell<std::unordered_map<std::uint64_t, GNode, FxHash>> container_nodes{"container_nodes"};

    // Attributes assigned on the instances of a class (or on a function object),
    // and on single instances of the synthetic callable classes.
    BorrowCell<AttributeTable> instance_attributes{"instance_attributes"};
    BorrowCell<InstanceAttributeTable> instance_id_attributes{"instance_id_attributes"};
    // The slots of each class asked about so far.
    BorrowCell<std::unordered_map<GNode, ClassSlots, FxHash>> slots_memo{"slots_memo"};

    bool mro_duplicate_bases = false;

    // Whether every base of a class is known, per class; shared by the operator
    // protocol and the checkers, and never wiped (a transform changes no bases).
    BorrowCell<std::unordered_map<GNode, bool, FxHash>> bases_known_memo{"bases_known_memo"};
    // The item tuples of each dict-items view, by the serial of the view's record,
    // so that iterating one view twice gives the very same tuples.  Never wiped.
    BorrowCell<std::unordered_map<std::uint64_t, Rc<ValueList>>> dict_items_memo{"dict_items_memo"};

    // The class model's memos and maps; none of them is wiped.
    BorrowCell<std::unordered_map<GNode, FunctionKind, FxHash>> function_kind_memo{
        "function_kind_memo"};
    BorrowCell<std::unordered_map<GNode, Rc<const RebindingCalls>, FxHash>> rebinding_calls{
        "rebinding_calls"};
    BorrowCell<std::unordered_map<GNode, GNode, FxHash>> inherited_metaclass_nodes{
        "inherited_metaclass_nodes"};
    BorrowCell<std::unordered_map<GNode, std::string_view, FxHash>> class_type_memo{
        "class_type_memo"};
    // The synthetic nodes of the implicit class attributes, per (class, kind).
    BorrowCell<std::unordered_map<std::pair<GNode, std::uint8_t>, GNode, FxHash>>
        implicit_attribute_memo{"implicit_attribute_memo"};
    // `object.__new__` and `object.__init__` stand-ins, once built.
    BorrowCell<std::optional<std::pair<GNode, GNode>>> object_method_stub_memo{
        "object_method_stub_memo"};
    BorrowCell<MetaCache> meta_cache{"meta_cache", std::uint64_t{1024}};
    // The (class, name) pairs whose metaclass step is running: a cycle of
    // metaclasses re-enters one of them and then adds nothing.
    BorrowCell<std::unordered_set<std::pair<GNode, SymId>, FxHash>> meta_in_progress{
        "meta_in_progress"};
    // What the tree transforms record for the inference tips and attribute lookup.
    // Entries only grow and no cache wipe touches them.  The tips name them
    // `brain_tip_map`, `format_call_nodes`, `defaultdict_call_nodes` and
    // `pathlib_subscript_nodes`.
    BorrowCell<std::unordered_map<GNode, GNode, FxHash>> tip_placeholders{"tip_placeholders"};
    BorrowCell<std::unordered_set<GNode, FxHash>> format_calls{"format_calls"};
    BorrowCell<std::unordered_set<GNode, FxHash>> dataclass_field_calls{"dataclass_field_calls"};
    BorrowCell<std::unordered_set<GNode, FxHash>> pathlib_parents_subscripts{
        "pathlib_parents_subscripts"};
    // Functions the transforms found wrapped by `lru_cache`, and the one synthetic
    // `cache_clear` method, made on first use.
    BorrowCell<std::unordered_set<GNode, FxHash>> lru_cache_functions{"lru_cache_functions"};
    BorrowCell<std::optional<GNode>> cache_clear_memo{"cache_clear_memo"};
    // Classes with a dataclass decorator, and the parameters of every `__init__`
    // the dataclass transform synthesized, by its FunctionDef.
    BorrowCell<std::unordered_set<GNode, FxHash>> dataclass_classes{"dataclass_classes"};
    BorrowCell<std::unordered_map<GNode, DataclassInitParams, FxHash>> dataclass_init_params{
        "dataclass_init_params"};
    // Enum class -> the names of its members, as the enum transform made them.
    BorrowCell<std::unordered_map<GNode, std::vector<std::string>, FxHash>> enum_member_names{
        "enum_member_names"};
    // Class -> the expression a class decorator names as its metaclass.
    BorrowCell<std::unordered_map<GNode, GNode, FxHash>> written_metaclasses{"written_metaclasses"};
    // Synthetic node -> the class it was made for.
    BorrowCell<std::unordered_map<GNode, GNode, FxHash>> synthetic_owners{"synthetic_owners"};
    // The inference tips' own state (see pyinfer/brains/dispatch.h): answers the
    // typing brains fixed per node, the tips running now, and the last 64 tip
    // answers in first-in, first-out order.  Never wiped.
    BorrowCell<std::unordered_map<GNode, ValueList, FxHash>> brain_answer_map{"brain_answer_map"};
    BorrowCell<std::unordered_set<BrainCacheKey::Key, FxHash>> brain_in_progress{
        "brain_in_progress"};
    BorrowCell<std::unordered_map<BrainCacheKey, BrainCacheEntry, FxHash>> brain_result_cache{
        "brain_result_cache"};
    BorrowCell<std::deque<BrainCacheKey>> brain_result_order{"brain_result_order"};
    // The scope a synthetic node counts as belonging to.
    BorrowCell<std::unordered_map<GNode, GNode, FxHash>> synthetic_scopes{"synthetic_scopes"};
};

// Boots an engine for the project root: probe, search path, limits, the builtins
// module from its snapshot, the synthetic builtins module, the well-known classes.
// Ends the program when no builtins snapshot can be loaded.
std::unique_ptr<ModuleGraph> new_module_graph(std::string_view root);

// The id of a new Instance or ExceptionInstance (ids are never reused).
inline std::uint64_t new_instance_id(ModuleGraph& graph) {
    return graph.instance_counter++;
}

// The well-known builtin classes of a booted engine.
Rc<const WellKnownBuiltins> well_known_builtins(const ModuleGraph& graph);

// The first module-level definition of `name` in module `m`, else the module node.
GNode module_global_first_def(ModuleGraph& graph, ModId m, std::string_view name);

// The module of a registered id (an unregistered one ends the program).
Rc<GraphModule> module_by_id(const ModuleGraph& graph, ModId m);
std::size_t module_count(const ModuleGraph& graph);

// Registers a built tree under the next id (not in the name index).
ModId register_module_tree(ModuleGraph& graph, std::string_view name, std::string_view path,
                           SharedTree tree, bool package, bool pure_python);
inline ModId register_module_tree(ModuleGraph& graph, std::string_view name, std::string_view path,
                                  Tree tree, bool package, bool pure_python) {
    return register_module_tree(graph, name, path, std::make_shared<const Tree>(std::move(tree)),
                                package, pure_python);
}

// The SymId of every atom of the tree, in atom order.
std::vector<SymId> intern_tree_atoms(ModuleGraph& graph, const SharedTree& tree);

// Appends a module built elsewhere (snapshot modules); gives its id.
ModId push_module(ModuleGraph& graph, Rc<GraphModule> module);

// Enters name -> id unless the name is indexed already (the first one stays).
void index_module_name(ModuleGraph& graph, std::string_view name, ModId id);

// The indexed module of that name when its path is `path`.
std::optional<ModId> find_loaded_module(const ModuleGraph& graph, std::string_view name,
                                        std::string_view path);

// The names bound at module level that do not begin with "_", in binding order.
std::vector<SymId> module_public_names(const ModuleGraph& graph, ModId id);

// The C module of that name from its snapshot: the embedded one, or with a
// snapshot directory only name.bin, then name.json there.  None when no usable
// snapshot exists.  Registers a new module on every call and indexes the name
// (the first module indexed under a name stays).
std::optional<ModId> load_c_module(ModuleGraph& graph, std::string_view name);

} // namespace vexorin
