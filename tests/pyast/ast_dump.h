// Test-only: renders the parser's tree as CPython 3.12's
// `ast.dump(tree, include_attributes=True)` does (columns in UTF-8 bytes).
#pragma once

#include <string>

#include "pyast/ast.h"

namespace vexorin::testing {

std::string dump_module(const pyast::Module& m);

} // namespace vexorin::testing
