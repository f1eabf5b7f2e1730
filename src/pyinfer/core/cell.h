// `BorrowCell<T>`: a table of the engine with a run-time borrow guard: any number of
// readers or one writer at a time.  Taking a borrow that conflicts with one still
// held is a fault of the program, and ends it (in every build) naming the table.
//
// The rule that keeps the guards quiet: hold a guard for one lookup or one insertion
// only, never across a call that can infer, import, build a module or run a
// consumer.  Copy what you need out first (lists included).
#pragma once

#include <cstdint>
#include <string>
#include <utility>

#include "platform/fatal.h"

namespace vexorin {

template <class T> class BorrowCell {
  public:
    template <class... A>
    explicit BorrowCell(const char* name, A&&... args)
        : value_(std::forward<A>(args)...), name_(name) {}
    BorrowCell(const BorrowCell&) = delete;
    BorrowCell& operator=(const BorrowCell&) = delete;

    class ReadGuard {
      public:
        explicit ReadGuard(const BorrowCell& c) : c_(&c) { ++c_->readers_; }
        ReadGuard(const ReadGuard&) = delete;
        ReadGuard& operator=(const ReadGuard&) = delete;
        ~ReadGuard() { --c_->readers_; }
        const T& operator*() const { return c_->value_; }
        const T* operator->() const { return &c_->value_; }

      private:
        const BorrowCell* c_;
    };

    class WriteGuard {
      public:
        explicit WriteGuard(BorrowCell& c) : c_(&c) { c_->writing_ = true; }
        WriteGuard(const WriteGuard&) = delete;
        WriteGuard& operator=(const WriteGuard&) = delete;
        ~WriteGuard() { c_->writing_ = false; }
        T& operator*() const { return c_->value_; }
        T* operator->() const { return &c_->value_; }

      private:
        BorrowCell* c_;
    };

    // A shared borrow; ends the program while a writer holds the cell.
    ReadGuard read() const {
        if (writing_)
            conflict("read", "written");
        return ReadGuard(*this);
    }

    // The exclusive borrow; ends the program while anyone holds the cell.
    WriteGuard write() {
        if (writing_)
            conflict("written", "written");
        if (readers_ != 0)
            conflict("written", "read");
        ++writes_;
        return WriteGuard(*this);
    }

    // The exclusive borrows taken so far: a table whose count has not moved since a
    // reader looked has not changed.
    std::uint64_t write_count() const { return writes_; }

    const char* name() const { return name_; }

  private:
    [[noreturn]] void conflict(const char* want, const char* held) const {
        internal_error(std::string("engine table `") + name_ + "` " + want + " while it is being " +
                       held);
    }

    // The guard fields packed after the pointer-sized ones: contexts hold several
    // cells each, and are built by the million.
    T value_;
    const char* name_;
    std::uint64_t writes_ = 0;
    mutable std::uint32_t readers_ = 0;
    bool writing_ = false;
};

} // namespace vexorin
