/*
 * Writes ordinary, empty, oversized and special files into a scratch directory and checks what
 * read_source_file gives back for them. The result holds either the bytes or a FileReadError, and
 * description_of folds both into one string, so an unexpected success shows as a plain mismatch.
 * The directory name carries the process id, which keeps concurrent runs apart.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

#include "pyast/source_file.h"

namespace vexorin::testing {
namespace {

std::string description_of(const std::string& path) {
    auto r = read_source_file(path);
    auto* e = std::get_if<FileReadError>(&r);
    return e ? e->description : "read " + std::to_string(std::get<std::string>(r).size());
}

// Only regular files are read, and none over the limit; every refusal is a value
// that names the file, whatever kind of thing the name stands for.
TEST(SourceFile, ReadsRegularFilesAndRefusesEverythingElse) {
    auto dir = std::filesystem::temp_directory_path() /
               ("vexorin-source-file-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    std::string d = dir.string();
    // The length is explicit because the constructor would otherwise stop at the NUL, keeping 7
    // bytes and losing the last three.
    const std::string text("x = 1\r\n\0y\xff", 10); // bytes as they are, NUL included
    std::ofstream(d + "/ok.py", std::ios::binary) << text;
    std::ofstream(d + "/empty.py", std::ios::binary);
    ::mkfifo((d + "/fifo.py").c_str(), 0600);
    // resize_file needs an existing file, so the left side of the comma creates it first. The
    // stream writes nothing, so closing it after the resize leaves the new size alone.
    std::filesystem::resize_file((std::ofstream(d + "/big.py"), d + "/big.py"),
                                 kMaxSourceFileBytes + 1);
    std::filesystem::resize_file((std::ofstream(d + "/limit.py"), d + "/limit.py"),
                                 kMaxSourceFileBytes);

    EXPECT_EQ(std::get<std::string>(read_source_file(d + "/ok.py")), text);
    EXPECT_EQ(std::get<std::string>(read_source_file(d + "/empty.py")), "");
    EXPECT_EQ(description_of(d + "/limit.py"), "read " + std::to_string(kMaxSourceFileBytes));
    EXPECT_EQ(description_of(d + "/missing.py"),
              "[Errno 2] No such file or directory: '" + d + "/missing.py'");
    EXPECT_EQ(description_of(d), "[Errno 21] Is a directory: '" + d + "'");
    // Nothing writes to this FIFO, so an ordinary blocking open for reading would hang here.
    EXPECT_EQ(description_of(d + "/fifo.py"), "not a regular file: '" + d + "/fifo.py'");
    EXPECT_EQ(description_of("/dev/zero"), "not a regular file: '/dev/zero'");
    EXPECT_EQ(description_of(d + "/big.py"),
              "file too large (" + std::to_string(kMaxSourceFileBytes + 1) +
                  " bytes; the limit is " + std::to_string(kMaxSourceFileBytes) + "): '" + d +
                  "/big.py'");
    std::filesystem::remove_all(dir);
}

} // namespace
} // namespace vexorin::testing
