// The program's entry: everything is in cli_main.
#ifdef VEXORIN_WITH_MIMALLOC
#include <mimalloc-new-delete.h>
#include <mimalloc.h>
#endif

#include "cli/entry.h"

int main(int argc, char** argv) {
#ifdef VEXORIN_WITH_MIMALLOC
    // The run keeps every file's tree until it is checked, so it touches a few hundred
    // megabytes of fresh memory, and a fault per 4 KiB page costs about as much as the
    // parsing itself on a virtual machine. The allocator asks for 2 MiB pages (the system
    // grants them where it can), which fault 512 times less often.
    mi_option_enable(mi_option_large_os_pages);
#endif
    return vexorin::cli_main(argc, argv);
}
