// Turns the parser's syntax tree into the program's own arena tree (pyast/tree.h):
// the builders, the module build driver and the build-time post-passes.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <unordered_set>
#include <variant>
#include <vector>

#include "pyast/tree.h"

namespace vexorin {

namespace pylex {
struct LexToken;
}

namespace pyast {
struct Module;
struct ParseError;
} // namespace pyast

// Module name to the names `from <module> import *` binds.
using StarImportTable = std::map<std::string, std::vector<std::string>>;

// What the build records about the module itself.
struct ModuleFacts {
    std::string name;
    std::string path;
    bool is_package = false;
    // The table star imports are expanded through; the built-in one when null (the
    // table's generator supplies its own).
    const StarImportTable* star_imports = nullptr;
    // The table's generator also follows relative star imports of `star_imports`,
    // resolved against this module's package; a normal build never does.
    bool star_imports_relative = false;
};

// The state of one module's build.
struct TreeBuilder {
    struct PendingImportFrom {
        NodeId node;
        std::unordered_set<Atom> globals; // the innermost function's `global` names then
    };

    NodeTable nodes;
    AtomTable atoms;
    // The memory of the scope maps, declared before them so that it outlives them.
    TreeArena scratch;
    ScopeMaps scope_locals{0, std::hash<NodeId>(), std::equal_to<NodeId>(),
                           ScopeMaps::allocator_type(ScratchAllocator<int>(&scratch))};
    // In the order recorded; the tree keeps them sorted by node.
    std::vector<std::pair<NodeId, KeywordPosition>> position_overrides;
    std::unordered_set<NodeId> u_prefixed_consts;
    std::unordered_set<NodeId> draw_stripped_functions;

    std::vector<std::unordered_set<Atom>> global_names;
    std::vector<PendingImportFrom> pending_import_froms;
    std::vector<std::pair<NodeId, bool>> scope_stack; // (scope, is a comprehension)
    NodeList arguments_stack;
    NodeList assign_attrs;
    NodeList named_exprs;

    const pyast::Module* module = nullptr;
    std::string_view source;
    std::vector<std::uint32_t> line_starts;
};

// Room for the names of most function scopes, so that their maps never grow: a map that
// grows takes its new buckets from the heap, not from the builder's arena.
inline constexpr std::size_t kScopeBuckets = 16;
// The scope's map of names, made empty when the scope has none yet.
inline ScopeMap& scope_map(TreeBuilder& b, NodeId scope) {
    return b.scope_locals.try_emplace(scope, kScopeBuckets).first->second;
}

// Builds the tree of a module the parser accepted (its type comments still empty).
Tree build_module(const pyast::Module& module, std::string_view source, const ModuleFacts& facts);

// The text of a "# type: ..." comment (from its '#' to the end of its line), or nothing.
std::optional<std::string_view> parse_type_comment(std::string_view comment);

// Post-passes, run by build_module in this order.
void bind_attribute_assignments(TreeBuilder& b);
void apply_build_transforms(TreeBuilder& b);
void compute_block_end_lines(Tree& tree, NodeId root);

// Attaches the module's "# type:" comments to the statements, parameter lists and
// signatures they belong to.
void attach_type_comments(Tree& tree, std::string_view source);
// The same from the lexer's tokens of `source` (line breaks all "\n"), lexed with type
// comments on as the parser lexes it.
void attach_type_comments(Tree& tree, std::string_view source,
                          const std::vector<pylex::LexToken>& tokens);

// The absolute name of the source of `from <level dots><modname> import *` in the
// module, or nothing when the dots climb above its top-level package.
std::optional<std::string> relative_star_source(const ModuleFacts& facts, std::uint32_t level,
                                                std::string_view modname);

// The names `from <module> import *` binds, or null when the module is not in the table.
const std::vector<std::string_view>* star_import_names(std::string_view module);

// Parses and builds one module, type comments attached.
struct BuildOutcome {
    std::optional<Tree> tree;
    std::string error_message; // when there is no tree
    std::uint32_t error_line = 0, error_column = 0;
};
BuildOutcome parse_and_build(std::string_view source, const ModuleFacts& facts);
// The same, keeping the lexer's tokens of `source` in `tokens` (kinds as the lexer gives
// them with type comments on) so that later passes need not lex it again.
BuildOutcome parse_and_build(std::string_view source, const ModuleFacts& facts,
                             std::vector<pylex::LexToken>& tokens);

// The tree dump of a source text, or "line:column: message" of its syntax error.
std::string dump_source_tree(std::string_view source, const ModuleFacts& facts);

} // namespace vexorin
