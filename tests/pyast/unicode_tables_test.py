"""The committed Unicode tables are what tools/gen_unicode.py makes today."""
import os
import subprocess
import sys
import unittest


class GeneratedTablesAreCurrent(unittest.TestCase):
    def test_generator_check(self):
        root = os.environ.get("VEXORIN_SOURCE_DIR") or os.path.join(
            os.path.dirname(__file__), "..", "..")
        tool = os.path.join(root, "tools", "gen_unicode.py")
        run = subprocess.run([sys.executable, tool, "--check"], capture_output=True, text=True)
        self.assertEqual(run.returncode, 0, run.stdout + run.stderr)


if __name__ == "__main__":
    unittest.main()
