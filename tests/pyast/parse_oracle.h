// Test-only: CPython 3.12's verdicts and dumps for parser tests, from one child process.
#pragma once

#include <string>
#include <vector>

namespace vexorin::testing {

struct OracleRecord {
    int flag = 2; // 1 accepted, 0 rejected, 2 unreadable
    std::string text;
    std::string dump;
};

// Verdicts for source files (read as CPython reads them) or for texts.
std::vector<OracleRecord> oracle_for_files(const std::vector<std::string>& paths);
std::vector<OracleRecord> oracle_for_texts(const std::vector<std::string>& texts);

} // namespace vexorin::testing
