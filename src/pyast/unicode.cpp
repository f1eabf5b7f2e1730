// Interim implementation over utf8proc; the generated tables replace it.
#include "pyast/unicode.h"

#include <cstdlib>

#include <utf8proc.h>

namespace vexorin::unicode {

Category general_category(char32_t cp) {
    if (cp > 0x10FFFF)
        return Category::Cn;
    switch (utf8proc_category(static_cast<utf8proc_int32_t>(cp))) {
    case UTF8PROC_CATEGORY_LU: return Category::Lu;
    case UTF8PROC_CATEGORY_LL: return Category::Ll;
    case UTF8PROC_CATEGORY_LT: return Category::Lt;
    case UTF8PROC_CATEGORY_LM: return Category::Lm;
    case UTF8PROC_CATEGORY_LO: return Category::Lo;
    case UTF8PROC_CATEGORY_MN: return Category::Mn;
    case UTF8PROC_CATEGORY_MC: return Category::Mc;
    case UTF8PROC_CATEGORY_ME: return Category::Me;
    case UTF8PROC_CATEGORY_ND: return Category::Nd;
    case UTF8PROC_CATEGORY_NL: return Category::Nl;
    case UTF8PROC_CATEGORY_NO: return Category::No;
    case UTF8PROC_CATEGORY_PC: return Category::Pc;
    case UTF8PROC_CATEGORY_PD: return Category::Pd;
    case UTF8PROC_CATEGORY_PS: return Category::Ps;
    case UTF8PROC_CATEGORY_PE: return Category::Pe;
    case UTF8PROC_CATEGORY_PI: return Category::Pi;
    case UTF8PROC_CATEGORY_PF: return Category::Pf;
    case UTF8PROC_CATEGORY_PO: return Category::Po;
    case UTF8PROC_CATEGORY_SM: return Category::Sm;
    case UTF8PROC_CATEGORY_SC: return Category::Sc;
    case UTF8PROC_CATEGORY_SK: return Category::Sk;
    case UTF8PROC_CATEGORY_SO: return Category::So;
    case UTF8PROC_CATEGORY_ZS: return Category::Zs;
    case UTF8PROC_CATEGORY_ZL: return Category::Zl;
    case UTF8PROC_CATEGORY_ZP: return Category::Zp;
    case UTF8PROC_CATEGORY_CC: return Category::Cc;
    case UTF8PROC_CATEGORY_CF: return Category::Cf;
    case UTF8PROC_CATEGORY_CS: return Category::Cs;
    case UTF8PROC_CATEGORY_CO: return Category::Co;
    default: return Category::Cn;
    }
}

std::string_view category_name(Category c) {
    static constexpr std::string_view names[] = {
        "Lu", "Ll", "Lt", "Lm", "Lo", "Mn", "Mc", "Me", "Nd", "Nl", "No", "Pc", "Pd", "Ps", "Pe",
        "Pi", "Pf", "Po", "Sm", "Sc", "Sk", "So", "Zs", "Zl", "Zp", "Cc", "Cf", "Cs", "Co", "Cn",
    };
    return names[static_cast<int>(c)];
}

namespace {
bool in(Category c, std::initializer_list<Category> set) {
    for (Category x : set)
        if (x == c)
            return true;
    return false;
}
} // namespace

bool is_printable(char32_t cp) {
    if (cp == ' ')
        return true;
    using C = Category;
    return !in(general_category(cp), {C::Cc, C::Cf, C::Cs, C::Co, C::Cn, C::Zl, C::Zp, C::Zs});
}

bool is_space(char32_t cp) {
    if ((cp >= 0x09 && cp <= 0x0D) || (cp >= 0x1C && cp <= 0x20) || cp == 0x85)
        return true;
    using C = Category;
    return in(general_category(cp), {C::Zs, C::Zl, C::Zp});
}

bool is_alpha(char32_t cp) {
    using C = Category;
    return in(general_category(cp), {C::Lu, C::Ll, C::Lt, C::Lm, C::Lo});
}

bool is_numeric(char32_t cp) {
    using C = Category;
    return in(general_category(cp), {C::Nd, C::Nl, C::No});
}

bool is_alnum(char32_t cp) { return is_alpha(cp) || is_numeric(cp); }

bool is_xid_start(char32_t cp) {
    using C = Category;
    return cp == '_' || in(general_category(cp), {C::Lu, C::Ll, C::Lt, C::Lm, C::Lo, C::Nl});
}

bool is_xid_continue(char32_t cp) {
    using C = Category;
    return is_xid_start(cp) || in(general_category(cp), {C::Mn, C::Mc, C::Nd, C::Pc});
}

std::optional<char32_t> lookup_name(std::string_view) { return std::nullopt; }

std::string nfkc(std::string_view utf8) {
    utf8proc_uint8_t* out = nullptr;
    auto n = utf8proc_map(reinterpret_cast<const utf8proc_uint8_t*>(utf8.data()),
                          static_cast<utf8proc_ssize_t>(utf8.size()), &out,
                          static_cast<utf8proc_option_t>(UTF8PROC_STABLE | UTF8PROC_COMPOSE |
                                                         UTF8PROC_COMPAT));
    if (n < 0)
        return std::string(utf8);
    std::string result(reinterpret_cast<char*>(out), static_cast<size_t>(n));
    std::free(out);
    return result;
}

} // namespace vexorin::unicode
