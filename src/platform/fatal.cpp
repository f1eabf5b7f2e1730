#include "platform/fatal.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <thread>

namespace vexorin {

namespace {

// Flushes standard output unless another thread keeps it locked for longer than a
// moment (the report writer locks it for whole runs of lines): waiting for that
// thread could be waiting for ever, as it may be waiting for this one.
void flush_stdout_if_free() {
    for (int tries = 0; tries < 200; ++tries) {
        if (ftrylockfile(stdout) == 0) {
            fflush_unlocked(stdout);
            funlockfile(stdout);
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

// Prints "vexorin: <kind><text>" without allocating (memory may have run out) and
// ends the process.
[[noreturn]] void end_process(std::string_view kind, std::string_view text, int status) {
    // Several threads can fail at once: the first one ends the process.
    static std::atomic<bool> ending{false};
    if (ending.exchange(true))
        for (;;)
            std::this_thread::sleep_for(std::chrono::hours(1));
    flush_stdout_if_free();
    std::fprintf(stderr, "vexorin: %.*s%.*s\n", static_cast<int>(kind.size()), kind.data(),
                 static_cast<int>(text.size()), text.data());
    std::_Exit(status);
}

} // namespace

void fatal_exit(std::string_view text, int status) {
    end_process("", text, status);
}

void internal_error(std::string_view text) {
    end_process("internal error: ", text, kInternalErrorExit);
}

namespace {

[[noreturn]] void on_terminate() {
    std::string what = "terminated";
    if (std::exception_ptr e = std::current_exception()) {
        try {
            std::rethrow_exception(e);
        } catch (const std::exception& ex) {
            what = std::string("uncaught exception: ") + ex.what();
        } catch (...) {
            what = "uncaught exception";
        }
    }
    internal_error(what);
}

} // namespace

void route_uncaught_exceptions_to_internal_error() {
    std::set_terminate(&on_terminate);
}

} // namespace vexorin
