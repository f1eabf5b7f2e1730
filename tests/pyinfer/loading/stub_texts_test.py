"""The stub texts under data/stubs against CPython: each parses, and the http stubs carry
the status codes and phrases of CPython's own HTTPStatus."""

import ast
import http
import os
import unittest

SOURCE = os.environ.get("VEXORIN_SOURCE_DIR") or os.path.dirname(os.path.dirname(
    os.path.dirname(os.path.dirname(os.path.abspath(__file__)))))
STUBS = os.path.join(SOURCE, "data", "stubs")

# The names newer releases give four of 3.12's members; 3.12's names stay as aliases.
RENAMED = {
    "REQUEST_ENTITY_TOO_LARGE": ("CONTENT_TOO_LARGE", 413),
    "REQUEST_URI_TOO_LONG": ("URI_TOO_LONG", 414),
    "REQUESTED_RANGE_NOT_SATISFIABLE": ("RANGE_NOT_SATISFIABLE", 416),
    "UNPROCESSABLE_ENTITY": ("UNPROCESSABLE_CONTENT", 422),
}
NO_DESCRIPTION = {
    "EARLY_HINTS", "UNPROCESSABLE_CONTENT", "LOCKED", "FAILED_DEPENDENCY", "TOO_EARLY",
    "UPGRADE_REQUIRED", "VARIANT_ALSO_NEGOTIATES", "INSUFFICIENT_STORAGE", "LOOP_DETECTED",
    "NOT_EXTENDED",
}


def parse(name):
    with open(os.path.join(STUBS, name + ".py"), "rb") as f:
        return ast.parse(f.read(), name + ".py")


def class_body(tree, name):
    return next(s for s in tree.body if isinstance(s, ast.ClassDef) and s.name == name).body


class StubTexts(unittest.TestCase):
    def test_every_stub_parses(self):
        names = sorted(os.listdir(STUBS))
        self.assertEqual(len(names), 26)
        for name in names:
            self.assertTrue(name.endswith(".py"), name)
            with self.subTest(name):
                parse(name[:-3])

    def test_http_status_members(self):
        members = []  # (name, value node)
        for stmt in class_body(parse("http"), "HTTPStatus"):
            if isinstance(stmt, ast.Assign):
                self.assertEqual(len(stmt.targets), 1)
                members.append((stmt.targets[0].id, stmt.value))
        expected = []
        for m in http.HTTPStatus:
            new = RENAMED.get(m.name)
            expected += [new[0], m.name] if new else [m.name]
        self.assertEqual([n for n, _ in members], expected)

        shared = 0
        for name, value in members:
            with self.subTest(name):
                if name in RENAMED:  # the alias names the newer member
                    self.assertIsInstance(value, ast.Name)
                    self.assertEqual(value.id, RENAMED[name][0])
                    continue
                if name == "RANGE_NOT_SATISFIABLE":
                    self.assertIsInstance(value, ast.Tuple)
                    args = value.elts
                else:
                    self.assertIsInstance(value, ast.Call)
                    self.assertEqual(value.func.id, "_HTTPStatus")
                    args = value.args
                fields = [ast.literal_eval(a) for a in args]
                self.assertEqual(len(fields), 2 if name in NO_DESCRIPTION else 3)
                if name in http.HTTPStatus.__members__:
                    status = http.HTTPStatus[name]
                    self.assertEqual(fields[:2], [status.value, status.phrase])
                    shared += 1
                else:
                    codes = {new: code for new, code in RENAMED.values()}
                    self.assertEqual(fields[0], codes[name])
        self.assertEqual(shared, 58)

    def test_enum_member_values(self):
        ssl = parse("ssl")
        for cls, first, count in (("AlertDescription", 0, 27), ("SSLErrorNumber", 0, 9),
                                  ("VerifyMode", 0, 3), ("VerifyFlags", 0, 7),
                                  ("Options", 1, 15)):
            values = [ast.literal_eval(s.value) for s in class_body(ssl, cls)]
            self.assertEqual(values, list(range(first, first + count)), cls)
        signal = parse("signal")
        values = {cls: [ast.unparse(s.value) for s in class_body(signal, cls)]
                  for cls in ("Signals", "Handlers", "Sigmasks")}
        self.assertEqual(values["Signals"], ["enum.auto()"] * 32)
        # The misspelt module name is the stub's own: that member infers to nothing.
        self.assertEqual(values["Handlers"], ["enum.auto()", "eunm.auto()"])
        self.assertEqual(values["Sigmasks"], ["enum.auto()"] * 3)

    def test_http_client_names(self):
        tree = parse("http.client")
        self.assertEqual(ast.unparse(tree.body[0]), "from http import HTTPStatus")
        bound = [(s.targets[0].id, ast.unparse(s.value)) for s in tree.body[1:]]
        expected = [(n, "HTTPStatus." + RENAMED.get(n, (n,))[0])
                    for n in http.HTTPStatus.__members__]
        self.assertEqual(bound, expected)


if __name__ == "__main__":
    unittest.main()
