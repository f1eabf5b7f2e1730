#include "cli/entry.h"

#include <cstdio>
#include <string_view>

namespace vexorin {

namespace {
constexpr std::string_view kVersionLine = "vexorin 0.4.2\n";
}

int cli_main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (std::string_view(argv[i]) == "--version") {
            std::fwrite(kVersionLine.data(), 1, kVersionLine.size(), stdout);
            return 0;
        }
    }
    std::fputs("vexorin: the command line is not implemented yet\n", stderr);
    return 32;
}

} // namespace vexorin
