// The imports of one frame's direct body as the reimport check looks them up: the
// statements in order, and for each text a later import can match, the statements
// that hold it.  One lookup per compared text finds the earliest match, so a module
// of many imports is not compared statement by statement.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <unordered_map>
#include <vector>

#include "pyinfer/core/fxhash.h"

namespace vexorin {

enum class ImportTextKind : std::uint8_t {
    ImportedName,      // a name of an Import
    UnaliasedName,     // a name of an Import that has no alias
    QualifiedFromName, // "{module}.{name}" of an ImportFrom
    UnaliasedFromName, // a name of an ImportFrom that has no alias
};

struct ImportText {
    ImportTextKind kind;
    std::optional<std::uint32_t> level; // of an ImportFrom; none for an Import
    std::string text;

    bool operator==(const ImportText&) const = default;
};

struct ImportTextHash {
    std::size_t operator()(const ImportText& key) const {
        return FxHash{}(std::tuple(key.kind, key.level, std::string_view(key.text)));
    }
};

struct FrameImports {
    std::vector<NodeId> statements; // the Import and ImportFrom statements, in body order
    // Positions into `statements`, ascending, each once per text.
    std::unordered_map<ImportText, std::vector<std::uint32_t>, ImportTextHash> holders;
};

} // namespace vexorin
