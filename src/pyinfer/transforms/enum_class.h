// Enum classes: every member assignment of the body becomes instances of a small
// member class, written as Python source, whose `value`/`_value_` and
// `name`/`_name_` properties give the member's value and name; the class gains
// `__members__`, `_value2member_map_` and a `name` property, and its member names
// go to `enum_member_names` for the naming checks.
#pragma once

#include <string>
#include <string_view>

#include "pyinfer/core/fxhash.h"

namespace vexorin {

class ModuleGraph;

// The member class of one target: {0} the target name, {1} the enum's bases as
// written, {2} the member's value as source.  It begins with a line break, so the
// class statement is on line 2.
inline constexpr std::string_view kEnumMemberTemplate = "\n"
                                                        "class {0}({1}):\n"
                                                        "    @property\n"
                                                        "    def value(self):\n"
                                                        "        return {2}\n"
                                                        "    @property\n"
                                                        "    def _value_(self):\n"
                                                        "        return {2}\n"
                                                        "    @property\n"
                                                        "    def name(self):\n"
                                                        "        return \"{0}\"\n"
                                                        "    @property\n"
                                                        "    def _name_(self):\n"
                                                        "        return \"{0}\"\n";

// Appended to the member class of an IntFlag enum ({0} the target name).
inline constexpr std::string_view kEnumIntFlagMethods =
    "    def __or__(self, other):\n"
    "        return {0}(self.value | other.value)\n"
    "    def __and__(self, other):\n"
    "        return {0}(self.value & other.value)\n"
    "    def __xor__(self, other):\n"
    "        return {0}(self.value ^ other.value)\n"
    "    def __add__(self, other):\n"
    "        return {0}(self.value + other.value)\n"
    "    def __div__(self, other):\n"
    "        return {0}(self.value / other.value)\n"
    "    def __invert__(self):\n"
    "        return {0}(~self.value)\n"
    "    def __mul__(self, other):\n"
    "        return {0}(self.value * other.value)\n";

// The enum class's own `name` property.
inline constexpr std::string_view kEnumNameStub = "@property\n"
                                                  "def name(self):\n"
                                                  "    return ''\n";

// A member value whose source cannot be read back: an undefined name.
inline constexpr std::string_view kEnumUnparseFallback = "____nimbrel_unparse_fallback";

// `template_text` with each "{0}", "{1}", "{2}" replaced by that argument, in one
// pass (substituted text is not scanned again).
std::string format_enum_template(std::string_view template_text, std::string_view arg0,
                                 std::string_view arg1 = {}, std::string_view arg2 = {});

// Rewrites the class's locals when it derives from enum.Enum (the caller has
// checked the ancestry); classes of the module "enum" itself stay as they are.
void transform_enum_class(ModuleGraph& graph, ModId m, NodeId n);

// Whether the enum transform made `name` a member of the class.
bool enum_transform_made_member(const ModuleGraph& graph, GNode cls, std::string_view name);

} // namespace vexorin
