// The program's entry: everything is in cli_main.
#ifdef VEXORIN_WITH_MIMALLOC
#include <mimalloc-new-delete.h>
#endif

#include "cli/entry.h"

int main(int argc, char** argv) {
    return vexorin::cli_main(argc, argv);
}
