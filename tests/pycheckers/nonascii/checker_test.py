"""Whole runs of the non-ASCII name checker: what each kind of name reports, where,
and an oracle over generated identifiers: a message fires exactly for the names
that fail str.isascii()."""
import pathlib
import random
import re
import sys
import unittest

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[2] / "support"))
from harness import message_lines  # noqa: E402

IDS = "C2401,C2403,W2402"


def c2401(label, name):
    return f'C2401: {label} name "{name}" contains a non-ASCII character, consider renaming it. ' \
           "(non-ascii-name)"


class NonAsciiNames(unittest.TestCase):
    def test_kinds_and_positions(self):
        src = ("import módulo\nimport módulo as m\nfrom paquete import función\n"
               "from paquetó import x\ncafé = 1\nglobal número\n"
               "def f(á, /, b́, *, ć):\n    x́ = 1\n    if x:\n        ý = 2\n"
               "    try:\n        pass\n    except E as ñ:\n        pass\n"
               "    [ź for ź in y]\n"
               "g = lambda ł: ł\n"
               "class K:\n    ñ = 1\n    def m(self):\n        self.ñá = 1\n"
               "class L(K):\n    def m(self):\n        self.ñá = 2\n"
               "f(ñame=1)\nf(**opts)\n[é for é in y]\n")
        out, _ = message_lines({"pkg/__init__.py": "", "pkg/módulo.py": src}, IDS,
                               targets=["pkg/módulo.py"])
        mod = 'C2403: Module name "{}" contains a non-ASCII character, use an ASCII-only alias ' \
              "for import. (non-ascii-module-import)"
        self.assertEqual(out, ["pkg/módulo.py:" + l for l in [
            '1:0: W2402: File name "módulo" contains a non-ASCII character. (non-ascii-file-name)',
            "1:0: " + mod.format("módulo"),
            "3:0: " + mod.format("función"),
            "5:0: " + c2401("Variable", "café"),
            "6:0: " + c2401("Constant", "número"),
            "7:6: " + c2401("Argument", "á"),
            "7:13: " + c2401("Argument", "b́"),
            "7:21: " + c2401("Argument", "ć"),
            "8:4: " + c2401("Variable", "x́"),
            "16:11: " + c2401("Variable", "ł"),
            "20:8: " + c2401("Attribute", "ñá"),
            "18:4: " + c2401("Attribute", "ñ"),
            "24:2: " + c2401("Argument", "ñame"),
            "26:8: " + c2401("Variable", "é"),  # columns count UTF-8 bytes
        ]])

    def test_package_part_alone_is_quiet(self):
        out, _ = message_lines({"pakét/__init__.py": "", "pakét/mod.py": "x = 1\n"}, IDS,
                               targets=["pakét/mod.py"])
        self.assertEqual(out, [])

    def test_generated_names_against_isascii(self):
        rng = random.Random(1215)
        letters = "abcxyz_" + "áéíñøßλжπ"
        names = set()
        while len(names) < 200:
            n = "".join(rng.choice(letters) for _ in range(rng.randint(1, 6)))
            if n.isidentifier() and n not in ("_",) and not n[0].isdigit():
                names.add(n)
        names = sorted(names)
        forms = ["{} = 1\n", "def {}(): pass\n", "class {}: pass\n", "def f_{i}({}): pass\n",
                 "g({}=1)\n", "global {}\n", "import {}\n"]
        src = "".join(forms[i % len(forms)].format(n, i=i) for i, n in enumerate(names))
        out, _ = message_lines({"gen.py": src}, IDS, targets=["gen.py"])
        reported = {re.search(r'name "(.*?)"', l).group(1) for l in out}
        # Each line defines one name; a function of form 4 also defines f_<i>.
        self.assertEqual(reported, {n for n in names if not n.isascii()})


if __name__ == "__main__":
    unittest.main()
