// The program's entry: everything is in cli_main.
#ifdef VEXORIN_WITH_MIMALLOC
#include <cstddef>
#include <new>

#include <mimalloc.h>
#endif

#include "cli/entry.h"

#ifdef VEXORIN_WITH_MIMALLOC
// The allocator's library replaces the allocation operators with its own, and those end
// the process with SIGABRT, printing nothing, when memory runs out: it never sees the
// new-handler. These replace them in turn and fail the C++ way, with std::bad_alloc,
// so that a file that needs more memory than there is can be reported as failed.
namespace {

template <class Allocate> void* allocate_or_throw(Allocate allocate) {
    for (;;) {
        if (void* p = allocate())
            return p;
        std::new_handler handler = std::get_new_handler();
        if (!handler)
            throw std::bad_alloc();
        handler();
    }
}

template <class Allocate> void* allocate_or_null(Allocate allocate) noexcept {
    try {
        return allocate_or_throw(allocate);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

auto plain(std::size_t n) {
    return [n] { return mi_malloc(n); };
}

auto aligned(std::size_t n, std::align_val_t al) {
    return [n, al] { return mi_malloc_aligned(n, static_cast<std::size_t>(al)); };
}

} // namespace

void* operator new(std::size_t n) {
    return allocate_or_throw(plain(n));
}
void* operator new[](std::size_t n) {
    return allocate_or_throw(plain(n));
}
void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
    return allocate_or_null(plain(n));
}
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept {
    return allocate_or_null(plain(n));
}
void* operator new(std::size_t n, std::align_val_t al) {
    return allocate_or_throw(aligned(n, al));
}
void* operator new[](std::size_t n, std::align_val_t al) {
    return allocate_or_throw(aligned(n, al));
}
void* operator new(std::size_t n, std::align_val_t al, const std::nothrow_t&) noexcept {
    return allocate_or_null(aligned(n, al));
}
void* operator new[](std::size_t n, std::align_val_t al, const std::nothrow_t&) noexcept {
    return allocate_or_null(aligned(n, al));
}

void operator delete(void* p) noexcept {
    mi_free(p);
}
void operator delete[](void* p) noexcept {
    mi_free(p);
}
void operator delete(void* p, const std::nothrow_t&) noexcept {
    mi_free(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept {
    mi_free(p);
}
void operator delete(void* p, std::size_t n) noexcept {
    mi_free_size(p, n);
}
void operator delete[](void* p, std::size_t n) noexcept {
    mi_free_size(p, n);
}
void operator delete(void* p, std::align_val_t al) noexcept {
    mi_free_aligned(p, static_cast<std::size_t>(al));
}
void operator delete[](void* p, std::align_val_t al) noexcept {
    mi_free_aligned(p, static_cast<std::size_t>(al));
}
void operator delete(void* p, std::size_t n, std::align_val_t al) noexcept {
    mi_free_size_aligned(p, n, static_cast<std::size_t>(al));
}
void operator delete[](void* p, std::size_t n, std::align_val_t al) noexcept {
    mi_free_size_aligned(p, n, static_cast<std::size_t>(al));
}
void operator delete(void* p, std::align_val_t al, const std::nothrow_t&) noexcept {
    mi_free_aligned(p, static_cast<std::size_t>(al));
}
void operator delete[](void* p, std::align_val_t al, const std::nothrow_t&) noexcept {
    mi_free_aligned(p, static_cast<std::size_t>(al));
}
#endif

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
