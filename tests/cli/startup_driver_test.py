"""The start-up driver script, run under CPython 3.12 as vexorin runs it."""
import io
import json
import os
import pickle
import pickletools
import subprocess
import sys
import tempfile
import unittest

SOURCE = os.environ.get("VEXORIN_SOURCE_DIR", os.path.join(os.path.dirname(__file__), "..", ".."))
SCRIPTS = os.path.join(SOURCE, "data", "scripts")


def read_script(name):
    with open(os.path.join(SCRIPTS, name), encoding="utf-8") as fp:
        return fp.read()


# The driver as vexorin writes it out: the probe script, then the driver.
DRIVER_TEXT = read_script("probe.py") + "\n" + read_script("startup_driver.py")


class Driver:
    """One driver process, asked one request at a time."""

    def __init__(self, cwd=None):
        self.dir = tempfile.TemporaryDirectory()
        path = os.path.join(self.dir.name, "driver.py")
        with open(path, "w", encoding="utf-8") as fp:
            fp.write(DRIVER_TEXT)
        self.proc = subprocess.Popen(
            [sys.executable, "-I", path], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
            stderr=subprocess.PIPE, text=True, cwd=cwd)

    def ask(self, req):
        self.proc.stdin.write(json.dumps(req) + "\n")
        self.proc.stdin.flush()
        line = self.proc.stdout.readline()
        return json.loads(line)

    def close(self):
        self.proc.stdin.close()
        err = self.proc.stderr.read()
        self.proc.wait()
        self.proc.stdout.close()
        self.proc.stderr.close()
        self.dir.cleanup()
        return err


class DriverCase(unittest.TestCase):
    def setUp(self):
        self.driver = Driver()
        self.tmp = tempfile.TemporaryDirectory()

    def tearDown(self):
        self.stderr = self.driver.close()
        self.tmp.cleanup()

    def tree(self, files):
        root = tempfile.mkdtemp(dir=self.tmp.name)
        for name, text in files.items():
            path = os.path.join(root, name)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "wb") as fp:
                fp.write(text.encode("utf-8") if isinstance(text, str) else text)
        return root


class DiscoverTest(DriverCase):
    def test_search_order_and_content_rules(self):
        pyproject = "[tool.tevlor]\ndisable = 'W'\n"
        cases = [
            ({}, None),
            ({"tevlorrc": ""}, "tevlorrc"),
            ({".tevlorrc": "", "pyproject.toml": pyproject}, ".tevlorrc"),
            ({"tevlorrc.toml": "[tool.other]\n", "pyproject.toml": pyproject}, "pyproject.toml"),
            ({".tevlorrc.toml": "[tool.tevlor]\n", "tox.ini": "[tevlor]\n"}, ".tevlorrc.toml"),
            ({"pyproject.toml": "[tool.black]\n", "setup.cfg": "[tevlor.main]\nx=1\n"}, "setup.cfg"),
            ({"setup.cfg": "[metadata]\nname=x\n", "tox.ini": "[tevlor]\n"}, "tox.ini"),
            ({"setup.cfg": "[tevlorx]\n"}, None),
            ({"setup.cfg": "no section header\n", "tox.ini": "[tevlor]\n"}, "tox.ini"),
            ({"pyproject.toml": "not = [valid", "tox.ini": "[tevlor]\n"}, "tox.ini"),
            ({"tevlorrc/inner": ""}, None),  # a directory is no configuration file
        ]
        for files, expected in cases:
            with self.subTest(files=files):
                root = self.tree(files)
                reply = self.driver.ask({"op": "discover", "cwd": root})
                want = os.path.realpath(os.path.join(root, expected)) if expected else None
                self.assertEqual(reply, {"path": want})

    def test_invalid_toml_note_goes_to_stderr(self):
        root = self.tree({"pyproject.toml": "not = [valid"})
        self.assertEqual(self.driver.ask({"op": "discover", "cwd": root}), {"path": None})
        err = self.driver.close()
        self.driver = Driver()
        self.assertIn(f"Failed to load '{os.path.join(root, 'pyproject.toml')}': ", err)

    def test_symbolic_links_are_resolved(self):
        root = self.tree({"real.cfg": "[tevlor]\n"})
        os.symlink(os.path.join(root, "real.cfg"), os.path.join(root, "setup.cfg"))
        reply = self.driver.ask({"op": "discover", "cwd": root})
        self.assertEqual(reply, {"path": os.path.join(os.path.realpath(root), "real.cfg")})

    def test_undecodable_candidates_are_skipped_and_told(self):
        bad = b"[tevlor]\nx = \xff\n"
        root = self.tree({"pyproject.toml": bad, "setup.cfg": bad, "tox.ini": "[tevlor]\n"})
        reply = self.driver.ask({"op": "discover", "cwd": root})
        self.assertEqual(reply, {"path": os.path.join(os.path.realpath(root), "tox.ini")})
        err = self.driver.close()
        self.driver = Driver()
        try:
            bad.decode("utf-8")
        except UnicodeDecodeError as e:
            why = str(e)
        self.assertEqual(err, "".join(f"vexorin: skipped {os.path.join(root, name)} while looking for a "
                                      f"configuration file: {why}\n" for name in ("pyproject.toml", "setup.cfg")))


class ParseTest(DriverCase):
    def parse(self, name, text):
        path = os.path.join(self.tree({name: text}), name)
        return self.driver.ask({"op": "parse", "path": path})

    def test_ini_values(self):
        text = (
            "\ufeff[DEFAULT]\nshared = s\n[tevlor.main]\nDisable = W0611,  C0114 ; why\n"
            "enable = a # c\nlong = one\n  two\npct = %(shared)s-x\n"
            "init-hook = 'import sys'\n[other]\nkeep = 1\n"
        )
        reply = self.parse("custom.cfg", text)
        self.assertEqual(reply["err"], None)
        self.assertNotIn("kind", reply)
        self.assertEqual(reply["init_hooks"], ["import sys"])
        opts = reply["options"]
        self.assertEqual(opts["disable"], ["W0611,  C0114"])
        self.assertEqual(opts["enable"], ["a"])
        self.assertEqual(opts["long"], ["one\ntwo"])
        self.assertEqual(opts["pct"], ["s-x"])
        self.assertEqual(opts["shared"], ["s", "s"])  # DEFAULT shows in both sections
        self.assertEqual(opts["keep"], ["1"])  # any other file name: every section

    def test_restricted_files_read_only_linter_sections(self):
        for name in ("setup.cfg", "tox.ini"):
            with self.subTest(name=name):
                reply = self.parse(name, "[metadata]\nname = x\n[tevlor]\nscore = n\n")
                self.assertEqual(reply["options"], {"score": ["n"]})

    def test_toml_flattening(self):
        text = (
            "[tool.tevlor]\ninit-hook = \"\\\"import os\"\n"
            "[tool.tevlor.main]\ndisable = [\"W0611\", \"C0114\"]\njobs = 4\nratio = 1.5\n"
            "flag = true\nwhen = 2024-01-02\nnested = [[1, 2], [\"a\"]]\n"
            "table = {a = 1, b = \"x\"}\n"
            "[tool.tevlor.\"messages control\"]\nenable = \"E\"\n"
        )
        reply = self.parse("pyproject.toml", text)
        self.assertEqual(reply["init_hooks"], ["import os"])
        self.assertEqual(reply["options"], {
            "disable": ["W0611,C0114"], "jobs": ["4"], "ratio": ["1.5"], "flag": ["True"],
            "when": ["2024-01-02"], "nested": ["1,2,a"], "table": ["a:1,b:x"], "enable": ["E"],
        })

    def test_toml_without_linter_table(self):
        self.assertEqual(self.parse("x.toml", "[tool.black]\n")["options"], {})

    def test_failures_carry_the_exception_class(self):
        cases = [
            ("bad.toml", "x = [", "TOMLDecodeError"),
            ("tool.toml", "tool = 3\n", "AttributeError"),
            ("dup.cfg", "[a]\nx=1\nx=2\n", "DuplicateOptionError"),
            ("interp.cfg", "[a]\nx=%(missing)s\n", "InterpolationMissingOptionError"),
            ("noheader.cfg", "x=1\n", "MissingSectionHeaderError"),
        ]
        for name, text, kind in cases:
            with self.subTest(name=name):
                reply = self.parse(name, text)
                self.assertEqual(reply["kind"], kind)
                self.assertEqual((reply["options"], reply["init_hooks"]), ({}, []))
                self.assertIsInstance(reply["err"], str)

    def test_missing_file(self):
        reply = self.driver.ask({"op": "parse", "path": os.path.join(self.tmp.name, "no.cfg")})
        self.assertEqual(reply["kind"], "FileNotFoundError")

    def test_path_expansion(self):
        root = self.tree({"rc.cfg": "[x]\na = 1\n"})
        os.environ["VEXORIN_TEST_ROOT"] = root
        driver = Driver()
        try:
            reply = driver.ask({"op": "parse", "path": "$VEXORIN_TEST_ROOT/rc.cfg"})
        finally:
            driver.close()
        self.assertEqual(reply["options"], {"a": ["1"]})


class OtherOpsTest(DriverCase):
    def test_probe_reports_the_interpreter_itself(self):
        reply = self.driver.ask({"op": "probe"})
        code = (
            "import sys, os, json, _imp, importlib.machinery as m, importlib.util as u\n"
            "fz = {}\n"
            "for n in _imp._frozen_module_names():\n"
            "    try: s = u.find_spec(n)\n"
            "    except (ImportError, ValueError): continue\n"
            "    if s and s.loader is m.FrozenImporter:\n"
            "        fz[n] = getattr(s.loader_state, 'filename', None)\n"
            "print(json.dumps({'sys_path': sys.path, 'builtin': sys.builtin_module_names,"
            " 'stdlib': list(sys.stdlib_module_names), 'ext_suffixes': m.EXTENSION_SUFFIXES,"
            " 'os_path_file': os.path.__file__, 'frozen_specs': fz}))\n"
        )
        with tempfile.TemporaryDirectory() as d:
            script = os.path.join(d, "ref.py")
            with open(script, "w") as fp:
                fp.write(code)
            out = subprocess.run([sys.executable, "-I", script], capture_output=True, text=True)
        expected = json.loads(out.stdout)
        expected["sys_path"][0] = reply["sys_path"][0]  # the script's own directory
        # The standard-library names come in the order of a set of strings, which
        # differs between processes.
        self.assertEqual(sorted(reply["stdlib"]), sorted(expected["stdlib"]))
        expected["stdlib"] = reply["stdlib"]
        self.assertEqual(list(reply), list(expected))
        self.assertEqual(reply, expected)
        self.assertTrue(any(v is not None for v in reply["frozen_specs"].values()))

    def test_inithook(self):
        extra = os.path.join(self.tmp.name, "extra")
        hooks = [
            "import sys; sys.path.append(%r)" % extra,
            "sys.path.append(sys.path[0])",  # already present: not reported
            "print('chatter'); import subprocess; subprocess.run(['echo', 'child'])",
        ]
        self.assertEqual(self.driver.ask({"op": "inithook", "hooks": hooks}),
                         {"ok": True, "added": [extra]})
        # The hook's output went to standard error, and the protocol is intact.
        self.assertEqual(self.driver.ask({"op": "nope"}), {"err": "unknown op"})
        err = self.driver.close()
        self.driver = Driver()
        self.assertIn("chatter", err)
        self.assertIn("child", err)

    def test_errors_of_requests(self):
        self.assertEqual(self.driver.ask({"op": "inithook", "hooks": ["1/0"]}),
                         {"err": "division by zero"})
        self.assertEqual(self.driver.ask({"op": "discover"}), {"err": "'cwd'"})
        self.assertEqual(self.driver.ask({"op": "nope"}), {"err": "unknown op"})


def stats_state(note, **extra):
    return {"global_note": note, "by_module": {"m": {"statement": 3}},
            "dependencies": {"__set__": ["a", "b"]}, **extra}


class StatsTest(DriverCase):
    def save(self, state, path=None):
        path = path or os.path.join(self.tmp.name, "s.stats")
        self.assertEqual(self.driver.ask({"op": "statssave", "path": path, "state": state}),
                         {"ok": True})
        return path

    def load(self, path):
        return self.driver.ask({"op": "statsload", "path": path})["global_note"]

    def test_round_trip_of_the_score(self):
        for note, expected, typ in [(7.5, 7.5, float), (8, 8, int), (True, 1, int),
                                    ("x", None, type(None)), (None, None, type(None))]:
            with self.subTest(note=note):
                got = self.load(self.save(stats_state(note)))
                self.assertEqual(got, expected)
                self.assertIs(type(got), typ)

    def test_file_layout(self):
        path = self.save(stats_state(9.0, dependencies={"__set__": ["a"]}))
        with open(path, "rb") as fp:
            data = fp.read()
        self.assertEqual(data[:3], b"\x80\x04\x95")
        self.assertEqual(int.from_bytes(data[3:11], "little"), len(data) - 11)
        self.assertEqual(data[11:13], b"\x8c\x18")
        # The body is exactly the protocol-4 pickle of the state between the class
        # reference and BUILD, as Python frames it for a small state.
        state = {"global_note": 9.0, "by_module": {"m": {"statement": 3}},
                 "dependencies": {"a"}}
        ref = pickle.dumps(state, protocol=4)
        self.assertEqual(ref[2], 0x95)
        self.assertEqual(data[11:-2], b"\x8c\x18tevlor.utils.linterstats\x8c\x0bLinterStats"
                         b"\x93)\x81" + ref[11:-1])
        self.assertEqual(data[-2:], b"b.")
        obj = self.restore(data, pickle.Unpickler)
        self.assertEqual(obj.__dict__["dependencies"], {"a"})

    @staticmethod
    def restore(data, unpickler):
        class LinterStats:
            pass

        class Finder(unpickler):
            def find_class(self, module, name):
                if (module, name) == ("tevlor.utils.linterstats", "LinterStats"):
                    return LinterStats
                return super().find_class(module, name)

        return Finder(io.BytesIO(data)).load()

    def test_large_state_is_one_valid_frame(self):
        names = {f"package.module_{i:06d}" for i in range(6000)}
        state = stats_state(5.25, by_module={n: {"statement": 1} for n in sorted(names)},
                            modules={"__set__": sorted(names)}, blob="x" * 70000)
        path = self.save(state)
        with open(path, "rb") as fp:
            data = fp.read()
        self.assertGreater(len(data), 3 * 65536)
        pickletools.dis(data, out=io.StringIO())
        frames = [op for op, _, _ in pickletools.genops(data) if op.name == "FRAME"]
        self.assertEqual(len(frames), 1)
        for unpickler in (pickle._Unpickler, pickle.Unpickler):
            obj = self.restore(data, unpickler)
            self.assertEqual(obj.__dict__["modules"], names)
            self.assertEqual(obj.__dict__["global_note"], 5.25)
        self.assertEqual(self.load(path), 5.25)

    def test_set_marker_needs_the_single_key(self):
        path = self.save({"a": {"__set__": ["x"], "other": 1}, "b": {"__set__": []}})
        with open(path, "rb") as fp:
            obj = self.restore(fp.read(), pickle.Unpickler)
        self.assertEqual(obj.__dict__, {"a": {"__set__": ["x"], "other": 1}, "b": set()})

    def test_directories_are_created_and_failures_reported(self):
        path = os.path.join(self.tmp.name, "a", "b", "s.stats")
        self.assertEqual(self.load(self.save(stats_state(3.0), path)), 3.0)
        blocker = os.path.join(self.tmp.name, "file")
        open(blocker, "w").close()
        reply = self.driver.ask({"op": "statssave", "path": os.path.join(blocker, "x.stats"),
                                 "state": {}})
        self.assertEqual(reply["ok"], False)
        self.assertIsInstance(reply["err"], str)
        self.assertEqual([n for n in os.listdir(self.tmp.name) if n.endswith(".tmp")], [])

    def test_save_writes_through_no_link(self):
        victim = os.path.join(self.tmp.name, "victim.txt")
        with open(victim, "w") as fp:
            fp.write("secret")
        path = os.path.join(self.tmp.name, "s.stats")
        os.symlink(victim, path)
        reply = self.driver.ask({"op": "statssave", "path": path, "state": {}})
        self.assertEqual(reply, {"ok": False, "err": f"[Errno 22] Not a regular file: {path!r}"})
        with open(victim) as fp:
            self.assertEqual(fp.read(), "secret")
        self.assertTrue(os.path.islink(path))
        self.assertEqual(sorted(os.listdir(self.tmp.name)), ["s.stats", "victim.txt"])

    def test_damaged_and_foreign_files_load_as_nothing(self):
        with open(self.save(stats_state(6.0)), "rb") as fp:
            good = fp.read()
        marker = os.path.join(self.tmp.name, "ran")

        class Evil:
            def __reduce__(self):
                return (os.system, (f"touch {marker}",))

        cases = {
            "missing": None,
            "truncated": good[: len(good) // 2],
            "text": b"not a pickle at all",
            "empty": b"",
            "evil": pickle.dumps(Evil(), protocol=4),
            "evil-eval": pickle.dumps(eval, protocol=4),
            "plain-dict": pickle.dumps({"global_note": 4.0}),
        }
        for name, data in cases.items():
            with self.subTest(name=name):
                path = os.path.join(self.tmp.name, name)
                if data is not None:
                    with open(path, "wb") as fp:
                        fp.write(data)
                self.assertEqual(self.driver.ask({"op": "statsload", "path": path}),
                                 {"global_note": None})
        self.assertFalse(os.path.exists(marker))


if __name__ == "__main__":
    unittest.main()
