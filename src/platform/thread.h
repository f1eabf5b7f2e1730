// Threads with a stack of a chosen size.  The inference engine recurses with the
// depth of the code it reads, so every thread that runs one gets a 1 GiB stack.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <variant>

#include <pthread.h>

namespace vexorin {

// The stack of every thread that runs an inference engine.
inline constexpr std::size_t kEngineStackBytes = std::size_t{1} << 30;

// Why a thread did not start: the error number the system gave.
struct SpawnError {
    int error = 0;
    // Whether the system had no room for the thread (its stack, most often).
    bool out_of_room() const;
};

// A thread started at construction and joined by join(); a failure to start or
// join ends the process as an internal error (the spawn failure names the thread).
class BigStackThread {
  public:
    BigStackThread(std::size_t stack_bytes, std::function<void()> body, const char* spawn_failure);
    BigStackThread(const BigStackThread&) = delete;
    BigStackThread& operator=(const BigStackThread&) = delete;
    void join();

    // Starts a thread, or says why it could not; the caller decides what a failure means.
    static std::variant<std::unique_ptr<BigStackThread>, SpawnError>
    try_start(std::size_t stack_bytes, std::function<void()> body);

  private:
    explicit BigStackThread(std::function<void()> body);
    // 0, or the error number of a failed start.
    int start(std::size_t stack_bytes);
    static void* entry(void* self);
    std::function<void()> body_;
    pthread_t thread_{};
};

// Runs `fn` to completion on a new thread with a stack of `stack_bytes`.
template <class F> void run_on_big_stack(std::size_t stack_bytes, F&& fn) {
    BigStackThread t(stack_bytes, std::function<void()>(std::forward<F>(fn)),
                     "spawn big-stack thread");
    t.join();
}

// The process's address-space limit in bytes; none when it is unlimited.
std::optional<std::size_t> address_space_limit();

} // namespace vexorin
