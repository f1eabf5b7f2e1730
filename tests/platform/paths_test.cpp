/*
 * Exercises path_exists and current_dir_now against a real file system. Each test builds its
 * entries inside its own TempDir, whose destructor removes them even when an ASSERT returns early.
 * The second test also moves the process's working directory, so it must go back before its
 * TempDir is destroyed.
 */
#include <climits>
#include <cstdlib>
#include <string>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/paths.h"

namespace vexorin::testing {
namespace {

// A fresh directory under the temporary directory, removed with what the test left.
struct TempDir {
    std::string path;
    TempDir() {
        std::string tmpl = "/tmp/vexorin-paths-XXXXXX";
        if (::mkdtemp(tmpl.data()))
            path = tmpl;
    }
    ~TempDir() {
        if (!path.empty())
            std::system(("rm -rf '" + path + "'").c_str());
    }
};

TEST(PathExists, FilesDirectoriesAndLinks) {
    TempDir dir;
    ASSERT_FALSE(dir.path.empty());
    const std::string file = dir.path + "/file.py";
    ASSERT_EQ(::close(::open(file.c_str(), O_CREAT | O_WRONLY, 0644)), 0);
    ASSERT_EQ(::symlink(file.c_str(), (dir.path + "/to_file").c_str()), 0);
    // The target is never created: the link itself exists, but following it finds nothing, so its
    // row expects false.
    ASSERT_EQ(::symlink((dir.path + "/gone").c_str(), (dir.path + "/dangling").c_str()), 0);
    struct Row {
        std::string name;
        bool exists;
    };
    const Row rows[] = {
        {"/file.py", true},   {"", true},          {"/to_file", true},
        {"/dangling", false}, {"/missing", false}, {"/file.py/below", false},
    };
    for (const Row& r : rows)
        EXPECT_EQ(path_exists(dir.path + r.name), r.exists) << r.name;
}

// A current directory longer than PATH_MAX is still read, whole.
TEST(CurrentDirNow, ReadsADirectoryLongerThanPathMax) {
    TempDir dir;
    ASSERT_FALSE(dir.path.empty());
    const int home = ::open(".", O_RDONLY | O_DIRECTORY);
    ASSERT_GE(home, 0);
    ASSERT_EQ(::chdir(dir.path.c_str()), 0);
    const std::string part(200, 'd');
    std::string want = dir.path;
    bool made = true;
    // With PATH_MAX at 4096 and a 25-byte start, each level adds 201 bytes, so the loop ends after
    // 22 levels at 4447 bytes.
    while (made && want.size() <= PATH_MAX + 200) {
        made = ::mkdir(part.c_str(), 0755) == 0 && ::chdir(part.c_str()) == 0;
        want += "/" + part;
    }
    const std::string got = made ? current_dir_now() : std::string();
    // Goes back before `made` is checked, since a failed ASSERT would otherwise leave the process
    // in a directory that TempDir removes.
    ASSERT_EQ(::fchdir(home), 0);
    ::close(home);
    ASSERT_TRUE(made);
    EXPECT_EQ(got.size(), want.size());
    EXPECT_EQ(got, want);
}

} // namespace
} // namespace vexorin::testing
