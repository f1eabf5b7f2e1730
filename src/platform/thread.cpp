#include "platform/thread.h"

#include "platform/fatal.h"

namespace vexorin {

BigStackThread::BigStackThread(std::size_t stack_bytes, std::function<void()> body,
                               const char* spawn_failure)
    : body_(std::move(body)) {
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstacksize(&attr, stack_bytes);
    int rc = pthread_create(&thread_, &attr, &BigStackThread::entry, this);
    pthread_attr_destroy(&attr);
    if (rc != 0)
        internal_error(spawn_failure);
}

void BigStackThread::join() {
    if (pthread_join(thread_, nullptr) != 0)
        internal_error("a scoped thread panicked");
}

void* BigStackThread::entry(void* self) {
    static_cast<BigStackThread*>(self)->body_();
    return nullptr;
}

} // namespace vexorin
