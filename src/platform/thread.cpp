/*
 * Runs a function on a pthread with a chosen stack size and reads the address-space limit. Both
 * ways of starting a thread go through start(); the constructor ends the process on a failure,
 * while try_start hands the error number back.
 */
#include "platform/thread.h"

#include <cerrno>
#include <sys/resource.h>

#include "platform/fatal.h"

namespace vexorin {

bool SpawnError::out_of_room() const {
    return error == EAGAIN || error == ENOMEM;
}

BigStackThread::BigStackThread(std::function<void()> body) : body_(std::move(body)) {}

BigStackThread::BigStackThread(std::size_t stack_bytes, std::function<void()> body,
                               const char* spawn_failure)
    : body_(std::move(body)) {
    if (start(stack_bytes) != 0)
        internal_error(spawn_failure);
}

std::variant<std::unique_ptr<BigStackThread>, SpawnError>
BigStackThread::try_start(std::size_t stack_bytes, std::function<void()> body) {
    std::unique_ptr<BigStackThread> thread(new BigStackThread(std::move(body)));
    // On failure the object goes without a join, as no thread runs.
    if (int error = thread->start(stack_bytes))
        return SpawnError{error};
    return thread;
}

int BigStackThread::start(std::size_t stack_bytes) {
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstacksize(&attr, stack_bytes);
    // The new thread reads body_ through `this`, so the object must keep its address and outlive
    // the thread.
    int rc = pthread_create(&thread_, &attr, &BigStackThread::entry, this);
    pthread_attr_destroy(&attr);
    return rc;
}

void BigStackThread::join() {
    if (pthread_join(thread_, nullptr) != 0)
        internal_error("a scoped thread panicked");
}

void* BigStackThread::entry(void* self) {
    static_cast<BigStackThread*>(self)->body_();
    return nullptr;
}

std::optional<std::size_t> address_space_limit() {
    rlimit limit{};
    // An unreadable limit counts as none.
    if (getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
        return std::nullopt;
    return static_cast<std::size_t>(limit.rlim_cur);
}

} // namespace vexorin
