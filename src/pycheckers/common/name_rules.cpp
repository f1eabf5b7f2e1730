/*
 * Answers two yes-or-no questions about a bare identifier: whether it reads as a throwaway
 * variable, and whether it is in a fixed table of Python special methods. Both functions look at
 * the text alone and change no state, so they can be called in any order.
 */
#include "pycheckers/common/name_rules.h"

#include <algorithm>

namespace vexorin {

bool is_dummy_variable_name(std::string_view name) {
    // An empty name has to leave here: find_first_not_of gives npos for it too, so the next test
    // would take it for a name of underscores.
    if (name.empty())
        return false;
    if (name.find_first_not_of('_') == std::string_view::npos)
        return true;
    // Explicit ASCII ranges keep the answer independent of the locale, and the bytes of a
    // non-ASCII letter fall outside them.
    auto alnum = [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    };
    // `_x` and `__tmp1` match; `__init__` does not, because its last character is an underscore.
    if (name.size() >= 2 && name[0] == '_' && alnum(name.back()) &&
        std::all_of(name.begin() + 1, name.end(), [&](char c) { return c == '_' || alnum(c); }))
        return true;
    // `dummyvalue` matches as it stands, but a plain `unused` does not, since that prefix includes
    // its underscore.
    return name.starts_with("dummy") || name.starts_with("ignored_") || name.starts_with("unused_");
}

// The length is part of the type declared in the header, so both change together. Too many entries
// fail to compile; too few leave empty views at the end, which an empty name would match.
const std::array<std::string_view, 111> SPECIAL_METHOD_NAMES = {
    "__new__",
    "__init__",
    "__call__",
    "__init_subclass__",
    "__del__",
    "__repr__",
    "__str__",
    "__bytes__",
    "__hash__",
    "__bool__",
    "__dir__",
    "__len__",
    "__length_hint__",
    "__iter__",
    "__reversed__",
    "__neg__",
    "__pos__",
    "__abs__",
    "__invert__",
    "__complex__",
    "__int__",
    "__float__",
    "__index__",
    "__trunc__",
    "__floor__",
    "__ceil__",
    "__enter__",
    "__aenter__",
    "__getnewargs_ex__",
    "__getnewargs__",
    "__getstate__",
    "__reduce__",
    "__copy__",
    "__unicode__",
    "__nonzero__",
    "__await__",
    "__aiter__",
    "__anext__",
    "__fspath__",
    "__subclasses__",
    "__format__",
    "__lt__",
    "__le__",
    "__eq__",
    "__ne__",
    "__gt__",
    "__ge__",
    "__getattr__",
    "__getattribute__",
    "__delattr__",
    "__delete__",
    "__instancecheck__",
    "__subclasscheck__",
    "__getitem__",
    "__missing__",
    "__delitem__",
    "__contains__",
    "__add__",
    "__sub__",
    "__mul__",
    "__truediv__",
    "__floordiv__",
    "__rfloordiv__",
    "__mod__",
    "__divmod__",
    "__lshift__",
    "__rshift__",
    "__and__",
    "__xor__",
    "__or__",
    "__radd__",
    "__rsub__",
    "__rmul__",
    "__rtruediv__",
    "__rmod__",
    "__rdivmod__",
    "__rpow__",
    "__rlshift__",
    "__rrshift__",
    "__rand__",
    "__rxor__",
    "__ror__",
    "__iadd__",
    "__isub__",
    "__imul__",
    "__itruediv__",
    "__ifloordiv__",
    "__imod__",
    "__ilshift__",
    "__irshift__",
    "__iand__",
    "__ixor__",
    "__ior__",
    "__ipow__",
    "__setstate__",
    "__reduce_ex__",
    "__deepcopy__",
    "__cmp__",
    "__matmul__",
    "__rmatmul__",
    "__imatmul__",
    "__div__",
    "__setattr__",
    "__get__",
    "__set__",
    "__setitem__",
    "__set_name__",
    "__exit__",
    "__aexit__",
    "__round__",
    "__pow__",
};

bool is_special_method_name(std::string_view name) {
    return std::find(SPECIAL_METHOD_NAMES.begin(), SPECIAL_METHOD_NAMES.end(), name) !=
           SPECIAL_METHOD_NAMES.end();
}

} // namespace vexorin
