// The program's entry and its command line.
#pragma once

namespace vexorin {

// Reads the process arguments and returns the process exit code (0 to 255).
int cli_main(int argc, char** argv);

} // namespace vexorin
