#include "cli/parse_driver.h"

#include "pyast/pytok.h"

#include <algorithm>
#include <new>

#include <sys/stat.h>

#include "cli/discover.h"
#include "pyast/build.h"
#include "pyast/lexer.h"
#include "pyast/pyrepr.h"
#include "pyast/source.h"
#include "pyast/source_file.h"

namespace vexorin {
std::string source_path_of(std::string_view item_path) {
    std::string path(item_path);
    if (path.size() > 3 && path.ends_with(".pyi")) {
        // Dropping the last character turns "a/x.pyi" into "a/x.py"; when stat finds nothing
        // there, the stub's own path is returned.
        std::string py = path.substr(0, path.size() - 1);
        struct stat st;
        if (::stat(py.c_str(), &st) == 0)
            return py;
    }
    return path;
}

// An item named "pkg.__init__" becomes the package "pkg" whatever its path. Any other name is
// kept, and the file's stem alone decides the flag: "pkg" at "src/pkg/__init__.py" is a package
// too.
ModuleIdentity module_identity(std::string_view item_name, std::string_view path) {
    constexpr std::string_view suffix = ".__init__";
    if (item_name.ends_with(suffix))
        return {std::string(item_name.substr(0, item_name.size() - suffix.size())), true};
    // Without a slash, rfind gives npos, and adding one wraps to 0, so the whole path is the base.
    std::string_view base = path.substr(path.rfind('/') + 1);
    std::size_t dot = base.rfind('.');
    std::string_view stem =
        (dot == std::string_view::npos || dot == 0) ? base : base.substr(0, dot);
    return {std::string(item_name), stem == "__init__"};
}

std::uint32_t tree_depth(const Tree& tree) {
    std::vector<std::uint32_t> depth(tree.nodes.size(), 1);
    std::uint32_t deepest = tree.nodes.empty() ? 0 : 1;
    for (std::size_t i = 1; i < tree.nodes.size(); ++i) {
        // One forward pass is enough because a parent's depth is already known when its index is
        // lower. Parents 0, 0, 1 give depths 1, 2, 3. A node whose parent index is not lower
        // counts as 2, directly below the root.
        NodeId p = tree.nodes[i].parent;
        depth[i] = p < i ? depth[p] + 1 : 2;
        deepest = std::max(deepest, depth[i]);
    }
    return deepest;
}

namespace {

ParseOutcome parse_and_scan(const FileItem& item, const ParsePhaseFlags& flags) {
    std::string path = source_path_of(item.path);
    std::string abs = absolute_path(path);
    auto bytes = read_source_file(path);
    if (auto* failed = std::get_if<FileReadError>(&bytes))
        return unreadable_file(abs, failed->description);
    std::string& raw = std::get<std::string>(bytes);

    auto decoded = read_source(raw, abs);
    if (auto* err = std::get_if<SourceError>(&decoded)) {
        if (err->kind == SourceError::Kind::Undecodable)
            return undecodable_file(abs);
        return unparsable_source(err->message);
    }
    SourceText& source = std::get<SourceText>(decoded);

    ModuleIdentity id = module_identity(item.name, path);
    std::vector<pylex::LexToken> lexed; // one lex of the text serves every pass below
    BuildOutcome built =
        parse_and_build(source.text, ModuleFacts{id.name, abs, id.is_package}, lexed);
    if (!built.tree)
        return ParseRejected{std::move(raw)};

    ParseAccepted accepted;
    ParsedFile& parsed = accepted.file;
    parsed.tree = std::make_shared<const Tree>(std::move(*built.tree));
    const bool too_deep = tree_depth(*parsed.tree) >= MAX_TREE_DEPTH;
    parsed.comments = pragma_candidates(source.text, pragma_comments(lexed), parsed.comment_text);
    parsed.path = abs;

    // The raw and token checkers read the text with its line breaks as written. UTF-8 maps
    // a "\r" only from a 0x0D byte, so without one that text is the parse text; else it
    // is decoded again, and lexed again unless it still equals the parse text.
    std::optional<std::string> codec_text;
    bool decoded_again = false;
    auto raw_text = [&]() -> const std::string* {
        bool utf8 = source.encoding == "utf-8" || source.encoding == "utf-8-sig";
        // The search for a carriage return runs only for the UTF-8 encodings; under another codec
        // the byte test would prove nothing about the text.
        if (utf8 && raw.find('\r') == std::string::npos)
            return &source.text;
        if (!decoded_again) {
            codec_text = decode_with_codec(raw, abs);
            decoded_again = true;
        }
        return codec_text ? &*codec_text : nullptr;
    };
    {
        const std::string* text = flags.reads_text() ? raw_text() : nullptr;
        std::optional<TokenStream> tokens;
        if (text && flags.reads_tokens())
            tokens = *text == source.text ? tokenize(*text, lexed) : tokenize(*text);
        parsed.findings = ParsePhaseResults::scan(raw, text, tokens ? &*tokens : nullptr, flags);
    }
    // This move must come after the scan, which still reads the raw bytes.
    if (too_deep)
        accepted.oracle_source = std::move(raw);
    return accepted;
}

} // namespace

// Only memory exhaustion is turned into an outcome here; other exceptions pass to the caller.
ParseOutcome parse_and_scan_file(const FileItem& item, const ParsePhaseFlags& flags) {
    try {
        return parse_and_scan(item, flags);
    } catch (const std::bad_alloc&) {
        return ParseOutOfMemory{absolute_path(source_path_of(item.path))};
    }
}

} // namespace vexorin
