/*
 * Compares a dotted module name with a fixed table of standard-library modules and adds message
 * W4901 at the given node when the name is a row or lies inside one. The node hooks have empty
 * bodies, so in this code a message comes only from a call to report_deprecated_module.
 */
#include "pycheckers/deprecated.h"

#include <iterator>

#include "pyinfer/graph/treeutil.h"

namespace vexorin {
namespace {

// No row is a dotted prefix of another, so a name matches at most one row.
constexpr std::string_view DEPRECATED_MODULE_TABLE[] = {
    "cgi",         "imp",       "mailcap",     "smtpd",
    "ossaudiodev", "aifc",      "sre_compile", "xml.etree.cElementTree",
    "xdrlib",      "imghdr",    "nis",         "symbol",
    "fpectl",      "audioop",   "uu",          "macpath",
    "sunau",       "typing.re", "asynchat",    "formatter",
    "tkinter.tix", "sre_parse", "distutils",   "nntplib",
    "telnetlib",   "typing.io", "lib2to3",     "sre_constants",
    "chunk",       "asyncore",  "crypt",       "pipes",
    "binhex",      "parser",    "spwd",        "msilib",
    "cgitb",       "sndhdr",
};
// The row count is pinned, so a row added or lost by accident stops the build; change the two
// together.
static_assert(std::size(DEPRECATED_MODULE_TABLE) == 38);

bool names_module_or_inside(std::string_view name, std::string_view row) {
    if (name == row)
        return true;
    // The dot keeps longer names apart: with the row "imp", "imp.x" matches but "importlib" does
    // not. The size test comes first so that the index stays inside the name.
    return !name.empty() && name.size() > row.size() && name.starts_with(row) &&
           name[row.size()] == '.';
}

} // namespace

void report_deprecated_module(CheckerCtx& ctx, ModId m, NodeId n, std::string_view name) {
    for (std::string_view row : DEPRECATED_MODULE_TABLE)
        if (names_module_or_inside(name, row))
            add_message(ctx, "W4901", node_lineno(ctx.graph, {m, n}),
                        node_col_offset(ctx.graph, m, n),
                        format_message_text("Deprecated module %r", {name}));
}

void deprecated_check_import(CheckerCtx&, ModId, NodeId) {}
void deprecated_check_importfrom(CheckerCtx&, ModId, NodeId, std::string_view) {}
void deprecated_check_dynamic_import(CheckerCtx&, ModId, NodeId) {}
void deprecated_check_attribute(CheckerCtx&, ModId, NodeId) {}
void deprecated_check_decorators(CheckerCtx&, ModId, NodeId) {}

} // namespace vexorin
