// The options of one run, as the entry hands them to the run driver.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace vexorin {

struct EnableEntry {
    bool from_command_line = false; // false: from the configuration file
    std::string name;
};

struct RunOptions {
    std::optional<long long> jobs;    // never negative here; 0 is the driver's to interpret
    std::vector<std::string> files;   // positional arguments, as written
    std::vector<std::string> disable; // configuration values first, then the command line's
    std::vector<EnableEntry> enable;  // likewise, each marked with where it came from
    std::vector<std::string> fail_on;
    double fail_under = 10.0;
    bool errors_only = false;
    bool score = true;      // always false with errors_only
    bool persistent = true; // always false with errors_only
    bool exit_zero = false;
};

} // namespace vexorin
