// Test helpers for child-process tests: environment variables set for one test,
// and small fake interpreters written as shell scripts.
#pragma once

#include <cstdlib>
#include <optional>
#include <string>

#include <sys/stat.h>

#include "support/python.h"

namespace vexorin::testing {

// Sets (or, with no value, unsets) an environment variable until destroyed.
class ScopedEnv {
  public:
    ScopedEnv(const char* name, std::optional<std::string> value) : name_(name) {
        if (const char* old = std::getenv(name))
            old_ = old;
        if (value)
            setenv(name, value->c_str(), 1);
        else
            unsetenv(name);
    }
    ~ScopedEnv() {
        if (old_)
            setenv(name_, old_->c_str(), 1);
        else
            unsetenv(name_);
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

  private:
    const char* name_;
    std::optional<std::string> old_;
};

// An executable shell script with the given body, in a fresh temporary directory.
inline std::string fake_interpreter(const std::string& body) {
    std::string path = make_temp_dir() + "/fake-python";
    write_file(path, "#!/bin/sh\n" + body);
    chmod(path.c_str(), 0755);
    return path;
}

} // namespace vexorin::testing
