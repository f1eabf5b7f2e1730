// namedtuple class synthesis: from a call such as namedtuple('Point', 'x y') it
// works out the type name and the field names (renaming or refusing bad ones as
// collections.namedtuple would, with a few deliberate differences), writes the
// source of a class standing for the named tuple, and answers a synthetic class
// based on `tuple` whose members come from that parsed source.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pyinfer/base/ctx.h"
#include "pyinfer/base/value.h"

namespace vexorin {

class ModuleGraph;

// The keywords of Python 3.12.
inline constexpr std::array<std::string_view, 35> PYTHON_KEYWORDS = {
    "False", "None",     "True",  "and",    "as",   "assert", "async",  "await",    "break",
    "class", "continue", "def",   "del",    "elif", "else",   "except", "finally",  "for",
    "from",  "global",   "if",    "import", "in",   "is",     "lambda", "nonlocal", "not",
    "or",    "pass",     "raise", "return", "try",  "while",  "with",   "yield"};

// The class source the named tuple's members are copied from; filled in order
// with the type name, the fields tuple text, the `_replace` parameters and the
// property lines.
inline constexpr std::string_view NAMEDTUPLE_CLASS_TEMPLATE =
    "\nclass {}(tuple):\n"
    "    __slots__ = ()\n"
    "    _fields = {}\n"
    "    def _asdict(self):\n"
    "        return self.__dict__\n"
    "    @classmethod\n"
    "    def _make(cls, iterable, new=tuple.__new__, len=len):\n"
    "        return new(cls, iterable)\n"
    "    def _replace(self, {}):\n"
    "        return self\n"
    "    def __getnewargs__(self):\n"
    "        return tuple(self)\n"
    "{}\n"
    "    ";

// The synthetic class of the namedtuple call, or none when the call cannot be
// understood.
std::optional<GNode> infer_namedtuple_call(ModuleGraph& graph, GNode call, const ContextRef& ctx);

// Not empty; an Alphabetic character or "_" first; then Alphabetic, numeric
// (Nd, Nl, No) or "_" characters.
bool is_identifier_text(std::string_view text);

std::vector<std::string> field_repr_texts(const std::vector<std::string>& names);
std::vector<std::string> replace_parameter_texts(const std::vector<std::string>& names);
std::vector<std::string> field_property_lines(const std::vector<std::string>& names,
                                              std::size_t first_index);

// The field names after renaming: a bad or repeated name i becomes "_i".
std::vector<std::string> rename_field_names(std::vector<std::string> names);

// Whether the type name and field names pass the checks of the class statement.
bool namedtuple_names_valid(std::string_view type_name, const std::vector<std::string>& names,
                            bool rename);

// The fields of the class: the names without those holding a space, renamed when
// asked, then checked; none when a check fails.
std::optional<std::vector<std::string>>
namedtuple_fields_checked(std::string_view type_name, std::vector<std::string> names, bool rename);

// The generated class source.
std::string namedtuple_class_source(std::string_view type_name,
                                    const std::vector<std::string>& names);

} // namespace vexorin
