/*
 * Checks the mode and encoding of a call to open or one of the path methods. The callee's module
 * and written name first settle the argument positions. The mode is then inferred: a bad constant
 * one is reported, and a binary one ends the check, since bytes need no encoding. What remains is
 * reported when its encoding is left out or is None.
 */
#include "pycheckers/stdlib/open.h"

#include <algorithm>

#include "pycheckers/common/code_points.h"
#include "pycheckers/common/tree_queries.h"
#include "pycheckers/stdlib/args.h"
#include "pyinfer/base/treeutil.h"
#include "pyinfer/infer/constfmt.h"
#include "pyinfer/infer/query.h"

namespace vexorin {
namespace {

constexpr std::u32string_view kModeLetters = U"rwatb+Ux";

struct OpenPositions {
    std::size_t mode, encoding;
};

// Where the mode and the encoding stand among the positional arguments; for a path
// method they count from the first argument after the path itself.
OpenPositions open_positions(std::string_view module, std::string_view written_name) {
    // In open(file, mode, buffering, encoding) the two stand at 1 and 3; in path.open(mode,
    // buffering, encoding) at 0 and 2.
    if (module == "_io")
        return {1, 3};
    if (written_name == "read_text")
        return {0, 0};
    if (written_name == "write_text")
        return {0, 1};
    return {0, 2};
}

std::optional<GNode> named_argument(CheckerCtx& ctx, const CallNodeParts& parts,
                                    std::size_t position, std::string_view name) {
    if (std::optional<GNode> found = argument_from_call(
            ctx.graph, positional_candidate(parts, position), parts.keywords, name))
        return found;
    return keyword_from_unpacked_dict(ctx, parts.keywords, name);
}

} // namespace

bool is_valid_open_mode(std::string_view mode) {
    // Works on code points rather than bytes, so a letter outside ASCII counts as one.
    std::u32string text = code_points_of(mode);
    std::u32string letters = text;
    std::ranges::sort(letters);
    // Only neighbours are merged, hence the sort before. A repeated letter then shows as a shorter
    // text: "rr" shrinks from two to one and is refused.
    letters.erase(std::unique(letters.begin(), letters.end()), letters.end());
    if (letters.size() > kModeLetters.size() || letters.size() != text.size())
        return false;
    if (std::ranges::any_of(letters,
                            [](char32_t c) { return kModeLetters.find(c) == kModeLetters.npos; }))
        return false;
    // Relies on `letters` still being sorted.
    auto has = [&](char32_t c) { return std::ranges::binary_search(letters, c); };
    bool reading = has(U'r');
    const bool writing = has(U'w'), appending = has(U'a'), creating = has(U'x');
    if (has(U'U')) {
        if (writing || appending || creating)
            return false;
        // U implies reading, so "U" and "rU" both count as one way to open.
        reading = true;
    }
    if (has(U't') && has(U'b'))
        return false;
    // Exactly one way to open is needed: "rb+" has one and passes, "b" has none, and "rw" has two.
    return int(reading) + int(writing) + int(appending) + int(creating) == 1;
}

void check_open_family_call(CheckerCtx& ctx, ModId m, NodeId n, const CallNodeParts& parts,
                            std::string_view module, std::string_view written_name) {
    const OpenPositions at = open_positions(module, written_name);
    std::optional<GNode> mode_arg = named_argument(ctx, parts, at.mode, "mode");
    std::optional<Value> mode;
    const ConstValue* mode_const = nullptr;
    if (mode_arg) {
        mode = infer_single_value_cached(ctx.graph, ctx.cache, *mode_arg);
        if (mode)
            mode_const = value_constant_ptr(ctx.graph, *mode);
    }
    // The path methods that take no mode are left out.
    if (mode_const && (written_name == "open" || written_name == "file")) {
        const auto* text = std::get_if<ConstValue::Str>(&mode_const->data);
        if (!text || !is_valid_open_mode(text->utf8))
            report(ctx, msg::bad_open_mode, {m, n}, Where::Stored,
                   {const_value_str_text(*mode_const)});
    }
    // Ends for a constant mode with a b in it and for a known value that is no constant. A missing
    // or unknown mode goes on, as does an empty one.
    if (mode && !mode->is_uninferable() &&
        (!mode_const || (const_truth_value(*mode_const) &&
                         const_value_str_text(*mode_const).find('b') != std::string::npos)))
        return;
    std::optional<GNode> encoding = named_argument(ctx, parts, at.encoding, "encoding");
    bool unspecified = !encoding;
    if (encoding) {
        std::optional<Value> v = infer_single_value_cached(ctx.graph, ctx.cache, *encoding);
        const ConstValue* c = v ? value_constant_ptr(ctx.graph, *v) : nullptr;
        // An encoding that can't be inferred counts as given; only a None constant is the same as
        // leaving it out.
        unspecified = c && std::holds_alternative<ConstValue::NoneT>(c->data);
    }
    if (unspecified)
        report(ctx, msg::unspecified_encoding, {m, n}, Where::Stored);
}

} // namespace vexorin
