"""Cross-check of the imports checker's placement and alias messages against the
independent linter over CPython's library and small fixtures: imports outside the
top level (C0415), aliases that do not rename (C0414) and aliases that a from-import
would spell (R0402).  Only a file vexorin cannot parse explains a difference.

Apart from the pycodestyle and pyflakes cross-check (crosscheck_test.py), so that a
machine without this linter shows the script as skipped."""
import pathlib
import re
import sys

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[2] / "support"))
from crosscheck_util import RuffCrossCheck, fixture_differences, ruff_differences  # noqa: E402
from harness import main  # noqa: E402


# The independent linter's messages that mean what vexorin's do (matched by text:
# its diagnostics carry codes only), and vexorin's ids.
RUFF_KINDS = [
    (re.compile(r"^`import` should be at the top-level of a file$"), "outside", "C0415"),
    (re.compile(r"^Import alias does not rename original package$"), "alias", "C0414"),
    (re.compile(r"^Use `from \S+ import \S+` in lieu of alias$"), "from-import", "R0402"),
]
RUFF_KIND_OF_ID = {vid: kind for _, kind, vid in RUFF_KINDS}


def ruff_keyed(reports, facts_of):
    return {(r.path, r.line, kind) for r in reports
            for pattern, kind, _ in RUFF_KINDS if pattern.match(r.message)}


def ruff_alias_differences(root, files):
    """Only an unparsed file explains a difference here."""
    return ruff_differences(root, files, tuple(RUFF_KIND_OF_ID), [], lambda root, path: None,
                            ruff_keyed, our_id=lambda r: RUFF_KIND_OF_ID[r.msgid])


RUFF_FIXTURES = {
    "a.py": "import os as os\nimport os.path as path\nfrom a import b as b\n"
            "def f():\n    import sys\n    from . import x\n",
    "b.py": "import a as b, c as c\nclass C:\n    import json\n",
}


class ImportsRuffCrossCheck(RuffCrossCheck):
    """Import placement and aliases against an independent linter."""

    def test_fixtures(self):
        _, _, agreed = self.assert_explained(
            fixture_differences(ruff_alias_differences, RUFF_FIXTURES))
        self.assertEqual({k for _, _, k in agreed}, {"outside", "alias", "from-import"})

    def test_library(self):
        self.assert_library_explained(ruff_alias_differences, 0)


if __name__ == "__main__":
    main()
