// A FILE* over memory, for capturing what a reporter writes.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>

namespace vexorin::testing {

class Captured {
  public:
    // data_ and size_ are declared before file_, so their initialisers have run by the time
    // open_memstream gets their addresses.
    Captured() : file_(open_memstream(&data_, &size_)) {}
    ~Captured() {
        if (file_)
            std::fclose(file_);
        // Freed after fclose, which still writes to the buffer.
        std::free(data_);
    }
    Captured(const Captured&) = delete;
    Captured& operator=(const Captured&) = delete;
    std::FILE* file() { return file_; }
    std::string text() {
        // data_ and size_ are only up to date after a flush or a close.
        std::fflush(file_);
        return std::string(data_, size_);
    }

  private:
    char* data_ = nullptr;
    std::size_t size_ = 0;
    std::FILE* file_;
};

} // namespace vexorin::testing
