"""The ./vexorin wrapper's first run, and configuring the program without GoogleTest.

The wrapper runs here in a copy of itself next to a stand-in project: a `vexorin`
target that echoes its arguments and a second target that does not compile, so a
build of more than the program fails the run.
"""
import os
import shutil
import subprocess
import tempfile
import unittest

SOURCE = os.environ.get("VEXORIN_SOURCE_DIR", os.path.join(os.path.dirname(__file__), "..", ".."))
ANNOUNCE = "vexorin: building (first run only)..."

STAND_IN_CMAKE = """cmake_minimum_required(VERSION 3.25)
project(stand_in CXX)
file(GLOB SRCS CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/*.cpp)
add_executable(vexorin ${SRCS})
add_executable(not_the_program ${CMAKE_SOURCE_DIR}/broken.cpp)
"""
ECHO_MAIN = """#include <cstdio>
#include <cstdlib>
int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) std::printf("%s%s", i > 1 ? " " : "", argv[i]);
    std::printf("\\n");
    std::fprintf(stderr, "%s\\n", std::getenv("VEXORIN_PYTHON") ? "python set" : "no python");
    return 3;
}
"""


def write(path, text):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w", encoding="utf-8") as fp:
        fp.write(text)


class WrapperTest(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.root = self.tmp.name
        for rel in ("vexorin", "tools/setup", "tools/find-python312"):
            os.makedirs(os.path.join(self.root, os.path.dirname(rel)), exist_ok=True)
            shutil.copy2(os.path.join(SOURCE, rel), os.path.join(self.root, rel))
        write(os.path.join(self.root, "CMakeLists.txt"), STAND_IN_CMAKE)
        write(os.path.join(self.root, "src", "main.cpp"), ECHO_MAIN)
        write(os.path.join(self.root, "broken.cpp"), "this is not C++\n")

    def tearDown(self):
        self.tmp.cleanup()

    def run_wrapper(self, *args):
        return subprocess.run([os.path.join(self.root, "vexorin"), *args], capture_output=True,
                              text=True, cwd=self.root)

    def test_builds_the_program_only_and_says_so_once(self):
        cases = [
            # (what changes before the run, whether the run builds)
            ("fresh tree", None, True),
            ("nothing changed", None, False),
            ("a source changed", ("src/main.cpp", "// edited\n" + ECHO_MAIN), True),
            ("a source added", ("src/extra.cpp", "int extra_unit() { return 1; }\n"), True),
            ("nothing changed again", None, False),
        ]
        for name, change, builds in cases:
            with self.subTest(name):
                if change:
                    write(os.path.join(self.root, change[0]), change[1])
                run = self.run_wrapper("a.py", "b c")
                self.assertEqual(run.returncode, 3, run.stderr)
                self.assertEqual(run.stdout, "a.py b c\n")
                lines = run.stderr.splitlines()
                if builds:
                    self.assertEqual(lines[0], ANNOUNCE)
                    self.assertEqual(lines.count(ANNOUNCE), 1)
                    self.assertIn("Linking CXX executable vexorin", run.stderr)
                else:
                    self.assertEqual(lines, ["python set"])
                self.assertEqual(lines[-1], "python set")
        self.assertFalse(os.path.exists(os.path.join(self.root, "build", "not_the_program")))

    def test_a_failing_build_shows_why_and_runs_nothing(self):
        self.assertEqual(self.run_wrapper().returncode, 3)
        write(os.path.join(self.root, "src", "main.cpp"), "int main() { return undeclared; }\n")
        run = self.run_wrapper("a.py")
        self.assertNotEqual(run.returncode, 0)
        self.assertNotEqual(run.returncode, 3)
        self.assertEqual(run.stdout, "")
        self.assertEqual(run.stderr.splitlines()[0], ANNOUNCE)
        self.assertIn("undeclared", run.stderr)
        self.assertNotIn("python set", run.stderr)


class ConfigureTest(unittest.TestCase):
    """The real project, configured as a machine without GoogleTest would be."""

    def configure(self, build, *options):
        return subprocess.run(["cmake", "-S", SOURCE, "-B", build, "-G", "Ninja",
                               "-DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON", *options],
                              capture_output=True, text=True)

    def test_program_configures_without_googletest(self):
        with tempfile.TemporaryDirectory() as build:
            run = self.configure(build)
            self.assertEqual(run.returncode, 0, run.stderr)
            targets = subprocess.run(["ninja", "-C", build, "-t", "targets", "all"],
                                     capture_output=True, text=True, check=True).stdout
            names = {line.split(":")[0] for line in targets.splitlines()}
            self.assertIn("vexorin", names)
            self.assertFalse({n for n in names if n.endswith("_tests")})

    def test_asking_for_tests_without_googletest_fails(self):
        with tempfile.TemporaryDirectory() as build:
            run = self.configure(build, "-DVEXORIN_TESTS=ON")
            self.assertNotEqual(run.returncode, 0)
            self.assertIn("GTest", run.stdout + run.stderr)


if __name__ == "__main__":
    unittest.main()
