// What the no-member check's owner families share: the message itself, the Mixin
// name test, and the owner reports over values inferred once by the hook.
#pragma once

#include <cstdint>
#include <string_view>

#include "pycheckers/context/checker_ctx.h"
#include "pyinfer/base/value.h"

namespace vexorin {

// E1101 at the attribute node's line (as given) and column.
void emit_no_member(CheckerCtx& ctx, GNode attribute, std::uint32_t line, std::string_view word,
                    std::string_view owner_name, std::string_view attr_name,
                    std::string_view suffix);

inline bool mentions_mixin(std::string_view name) {
    return name.find("Mixin") != std::string_view::npos ||
           name.find("mixin") != std::string_view::npos;
}

void no_member_on_classes(CheckerCtx& ctx, GNode attribute, const ValueList& values,
                          std::string_view attr_name, std::uint32_t line);
void no_member_on_super(CheckerCtx& ctx, GNode attribute, const ValueList& values,
                        std::string_view attr_name, std::uint32_t line);
void no_member_on_generators(CheckerCtx& ctx, GNode attribute, const ValueList& values,
                             std::string_view attr_name, std::uint32_t line);

} // namespace vexorin
