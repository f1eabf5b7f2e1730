"""--dump-infer end to end: the target file, the line forms, the switches that
restrict, trace and probe the dump, and the exit codes.  What the nodes infer to is
masked here (the inference goldens under tests/pyinfer/fixtures/infer check it);
these cases check which lines appear, in which order and on which channel."""
import json
import pathlib
import re
import sys
import unittest

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[1] / "support"))
from harness import Project, pyenv_probe, write_files  # noqa: E402


FILES = {
    "m.py": "f(x)\na.b\n",
    "n.py": "x = 1\ndel x\n",
    "o.py": "y = f(x)\n",
    "lit.py": "z = [1, 'a']\n",
    "d:o.py": "y = f(x)\n",
    "c.py": "z = [1] < [2]\n",
    # A subscript that infers, so that its result is cached after the first probe.
    "base.py": "x = [5][0]\n",
    "sub.py": "x = [5][0]\n",
}

NODE_LINE = re.compile(r"^(\d+:-?\d+:(?:Call|Attribute|Name)) -> .*?(?: ##(\d+))?$")


def mask(out):
    """The values fields replaced by '*' (a count, when present, by '#')."""
    lines = []
    for line in out.splitlines(keepends=True):
        m = NODE_LINE.match(line.rstrip("\n"))
        if m:
            line = m.group(1) + " -> *" + (" ##" if m.group(2) is not None else "") + "\n"
        lines.append(line)
    return "".join(lines)


def target(name, path):
    return json.dumps({"name": name, "path": path}) + "\n"


M_LINES = "1:0:Call -> *\n1:0:Name -> *\n1:2:Name -> *\n2:0:Attribute -> *\n2:0:Name -> *\n"


class DumpInferTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.project = Project(FILES, timeout=120)
        cls.dir = cls.project.dir
        # One probe for every run, so no run needs to ask the interpreter again.
        cls.probe = pyenv_probe()

    @classmethod
    def tearDownClass(cls):
        cls.project.close()

    def write(self, name, data):
        write_files(self.dir, {name: data})
        return name

    def run_dump(self, *args, **env_extra):
        return self.project.run(*args, **{"VEXORIN_PYENV_JSON": self.probe, **env_extra})

    def test_target_file_forms(self):
        targets = self.write("t.jsonl",
                             target("m", "m.py").replace("\n", "\r\n")
                             + "\n   \r\n"
                             + '{"path": "n.py", "extra": [1], "name": "n"}\n'
                             + target("m", "m.py").rstrip("\n") + " trailing\n"
                             + '{"name": "x", "path": null}\n'
                             + "[1, 2]\n"
                             + target("gone", "gone.py")
                             + target("m", "m.py").rstrip("\n"))
        out, err, rc = self.run_dump("--dump-infer", targets)
        self.assertEqual(mask(out), "=== m.py\n" + M_LINES + "=== n.py\n\n=== gone.py\nNOTREE\n=== m.py\n" + M_LINES)
        self.assertEqual((err, rc), ("", 0))

    def test_counts_mark_every_node_line(self):
        targets = self.write("t.jsonl", target("m", "m.py"))
        out, _, rc = self.run_dump("--dump-infer", targets, VEXORIN_DUMP_COUNTS="")
        self.assertEqual(mask(out), "=== m.py\n" + M_LINES.replace(" -> *\n", " -> * ##\n"))
        self.assertEqual(rc, 0)

    def test_empty_and_unreadable_target_files(self):
        self.assertEqual(self.run_dump("--dump-infer", self.write("e.jsonl", "\n \n")), ("", "", 0))
        out, err, rc = self.run_dump("--dump-infer", "missing.jsonl")
        self.assertEqual((out, rc), ("", 1))
        self.assertTrue(err.startswith("vexorin: cannot read missing.jsonl: "), err)
        bad = self.write("bad.jsonl", b"\xff\xfe\n")
        self.assertEqual(self.run_dump("--dump-infer", bad),
                         ("", "vexorin: cannot read bad.jsonl: stream did not contain valid UTF-8\n", 1))

    def test_only_list(self):
        targets = self.write("t.jsonl", target("m", "m.py") + target("n", "n.py"))
        only = self.write("only.txt", "\n n.py\r\nn.py\n\n")
        out, _, _ = self.run_dump("--dump-infer", targets, VEXORIN_DUMP_ONLY=only)
        self.assertEqual(out, "=== n.py\n\n")
        # A trailing space is part of the entry.
        spaced = self.write("spaced.txt", "m.py \n")
        self.assertEqual(self.run_dump("--dump-infer", targets, VEXORIN_DUMP_ONLY=spaced), ("", "", 0))
        self.assertEqual(self.run_dump("--dump-infer", targets, VEXORIN_DUMP_ONLY=self.write("none.txt", "")),
                         ("", "", 0))
        # An only-list that cannot be read restricts nothing.
        out, _, _ = self.run_dump("--dump-infer", targets, VEXORIN_DUMP_ONLY="no-such-list")
        self.assertEqual(mask(out), "=== m.py\n" + M_LINES + "=== n.py\n\n")

    def test_trace_start_marks_nodes_from_the_matching_target(self):
        targets = self.write("t.jsonl", target("n", "n.py") + target("o", "o.py") + target("m", "m.py"))
        _, err, rc = self.run_dump("--dump-infer", targets, VEXORIN_TRACE_START="o.p")
        marks = [l for l in err.splitlines() if l.startswith("@@DUMPNODE")]
        self.assertEqual(marks, ["@@DUMPNODE 1:4:Call", "@@DUMPNODE 1:4:Name", "@@DUMPNODE 1:6:Name",
                                 "@@DUMPNODE 1:0:Call", "@@DUMPNODE 1:0:Name", "@@DUMPNODE 1:2:Name",
                                 "@@DUMPNODE 2:0:Attribute", "@@DUMPNODE 2:0:Name"])
        self.assertEqual(rc, 0)

    def probe_lines(self, probe, kind=None, targets=None):
        targets = targets or self.write("t.jsonl", target("o", "o.py") + target("m", "m.py"))
        env = {"VEXORIN_PROBE_COLD": probe}
        if kind is not None:
            env["VEXORIN_PROBE_KIND"] = kind
        out, err, rc = self.run_dump("--dump-infer", targets, VEXORIN_DUMP_ONLY=self.write("only", ""), **env)
        self.assertEqual((out, rc), ("", 0))
        lines = [l for l in err.splitlines() if l.startswith("PROBE_COLD#")]
        return [re.sub(r" -> .* ##\d+ err=.*$", "", l) for l in lines]

    def test_cold_probe(self):
        three = lambda where: [f"PROBE_COLD#{i} {where}" for i in range(3)]
        self.assertEqual(self.probe_lines("o.py:1:4"), three("o.py:1:4:Call") + three("o.py:1:4:Name"))
        self.assertEqual(self.probe_lines("o.py:1:4", "Name"), three("o.py:1:4:Name"))
        self.assertEqual(self.probe_lines("o.py:+1:4", ""), three("o.py:1:4:Call") + three("o.py:1:4:Name"))
        # The empty suffix matches every target; the only-list does not apply.
        self.assertEqual(self.probe_lines(":1:4", "Call"), three("o.py:1:4:Call"))
        # Every kind is probed: the statement and the literals are "Other".
        lit = self.write("l.jsonl", target("lit", "lit.py"))
        self.assertEqual(self.probe_lines("lit.py:1:5", "Other", lit), three("lit.py:1:5:Other"))
        self.assertEqual(self.probe_lines("lit.py:1:0", "Other", lit), three("lit.py:1:0:Other") * 2)
        # Only the last two colons split; a single colon or a bad number probes
        # nothing or reads as 0.
        colon = self.write("c.jsonl", target("do", "d:o.py"))
        self.assertEqual(self.probe_lines("d:o.py:1:4", "Call", colon), three("d:o.py:1:4:Call"))
        self.assertEqual(self.probe_lines("o.py:4"), [])
        self.assertEqual(self.probe_lines("o.py:x:4"), [])

    def test_cold_probe_line_form(self):
        targets = self.write("t.jsonl", target("m", "m.py"))
        _, err, _ = self.run_dump("--dump-infer", targets, VEXORIN_PROBE_COLD="m.py:1:2",
                                  VEXORIN_DUMP_ONLY=self.write("only", ""))
        for i, line in enumerate(err.splitlines()):
            self.assertRegex(line, rf"^PROBE_COLD#{i} m\.py:1:2:Name -> .* ##\d+ err=(None|Some\(\w+\))$")

    def trace_lines(self, path, **env):
        targets = self.write("t.jsonl", target(path[:-3], path))
        out, err, rc = self.run_dump("--dump-infer", targets, VEXORIN_DUMP_ONLY=self.write("only", ""),
                                     VEXORIN_PROBE_COLD=path + ":1:4", VEXORIN_PROBE_KIND="Other", **env)
        self.assertEqual((out, rc), ("", 0))
        return [l for l in err.splitlines() if not l.startswith("PROBE_COLD#")]

    def test_node_traces(self):
        # The Compare at 1:4 and its left operand, the List at 1:4, are both chosen:
        # a miss and a write on the first probe, hits after.  The subtree trace
        # covers the first run of the Compare's rules only.
        miss_and_write = [
            "TNODE MISS 1:4 Compare lk=None bn=None cc=false file= ni_in=0",
            "    > List None ln=None cc=false bn=false ni=0",
            "TNODE MISS 1:4 List lk=None bn=None cc=false file= ni_in=0",
            "      yield List:1 ni=0",
            "      <-Go",
            "TNODE WRITE 1:4 List lk=None trunc=false file= -> [Node]",
            "TNODE WRITE 1:4 Compare lk=None trunc=false file= -> [other]",
        ]
        hits = ["TNODE HIT 1:4 Compare ln=None -> [other]"] * 2 + ["TNODE HIT 1:4 List ln=None -> [Node]"] * 3
        self.assertEqual(self.trace_lines("c.py", VEXORIN_TRACE_NODE="9:9,1:4", VEXORIN_TRACE_NODE_SUBTREE=""),
                         miss_and_write + hits)
        # A lookup name that is not the context's leaves the subtree untraced.
        tnode_only = [l for l in miss_and_write if l.startswith("TNODE")] + hits
        self.assertEqual(self.trace_lines("c.py", VEXORIN_TRACE_NODE="1:4", VEXORIN_TRACE_NODE_SUBTREE="",
                                          VEXORIN_TRACE_NODE_LK="x"), tnode_only)
        # Entries match exactly; a file filter the trace context lacks selects nothing.
        self.assertEqual(self.trace_lines("c.py", VEXORIN_TRACE_NODE="1:4 ,01:4"), [])
        self.assertEqual(self.trace_lines("c.py", VEXORIN_TRACE_NODE="1:4", VEXORIN_TRACE_FILE="c.py"), [])

    def test_subscript_lookup_trace(self):
        psub = "PSUB @1:4 bn=None cc=false lk=None ni=0 on_path=false cache_hit="
        self.assertEqual(self.trace_lines("base.py", VEXORIN_TRACE_SUBPATH=""),
                         [psub + "false", psub + "true", psub + "true"])
        self.assertEqual(self.trace_lines("sub.py", VEXORIN_TRACE_SUBPATH=""), [])

    def test_command_line_routing(self):
        good = self.write("g.jsonl", target("n", "n.py"))
        other = self.write("o.jsonl", target("lit", "lit.py"))
        # With both dumps asked for, only the inference dump runs.
        self.assertEqual(self.run_dump("--dump-infer", good, "--dump-ancestors", other), ("=== n.py\n\n", "", 0))
        self.assertEqual(self.run_dump("--dump-ancestors", other, "--dump-infer", good)[0], "=== n.py\n\n")
        # A later occurrence wins; the files to lint play no part.
        self.assertEqual(self.run_dump("--dump-infer", other, "--dump-infer", good, "m.py"), ("=== n.py\n\n", "", 0))
        # As the last argument, with no value, the option is unset.
        out, _, _ = self.run_dump("--dump-infer", good, "--dump-infer")
        self.assertNotIn("=== ", out)
        self.assertEqual(self.run_dump("--dump-infer=" + good)[2], 32)


if __name__ == "__main__":
    unittest.main()
