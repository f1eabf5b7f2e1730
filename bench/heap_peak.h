// Counts the heap a benchmark program holds at its peak.  It replaces the global
// operator new and delete, so a program includes it from exactly one file (every
// benchmark program is one file).
#pragma once

#include <malloc.h>

#include <atomic>
#include <cstdlib>
#include <new>

namespace vexorin::bench {

inline std::atomic<std::size_t> live_bytes{0}, peak_bytes{0};

inline void note_alloc(void* p) {
    if (!p)
        return;
    std::size_t now = live_bytes += malloc_usable_size(p);
    std::size_t peak = peak_bytes.load();
    while (now > peak && !peak_bytes.compare_exchange_weak(peak, now)) {
    }
}

} // namespace vexorin::bench

void* operator new(std::size_t n) {
    void* p = std::malloc(n ? n : 1);
    if (!p)
        throw std::bad_alloc();
    vexorin::bench::note_alloc(p);
    return p;
}
void operator delete(void* p) noexcept {
    if (p)
        vexorin::bench::live_bytes -= malloc_usable_size(p);
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    operator delete(p);
}
