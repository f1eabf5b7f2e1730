#include "pyast/const_value.h"

namespace vexorin {

ConstTag ConstValue::tag() const {
    static constexpr ConstTag by_index[] = {
        ConstTag::None,    ConstTag::NotImplemented, ConstTag::Ellipsis, ConstTag::Bool,
        ConstTag::Int,     ConstTag::Int,            ConstTag::Float,    ConstTag::Complex,
        ConstTag::Str,     ConstTag::StrCodePoints,  ConstTag::Bytes,
    };
    static_assert(std::size(by_index) == std::variant_size_v<Data>);
    return by_index[data.index()];
}

bool ConstValue::is_int_zero() const {
    const auto* v = std::get_if<std::int64_t>(&data);
    return v && *v == 0;
}

} // namespace vexorin
