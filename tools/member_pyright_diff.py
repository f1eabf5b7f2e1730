"""Review aid for the no-member check, not a test: writes the generated class
hierarchies of tests/pycheckers/typecheck/member_oracle_test.py, runs vexorin (E1101) and pyright
(reportAttributeAccessIssue) over them and lists the lines where the two disagree.

Usage: python3.12 tools/member_pyright_diff.py [path/to/vexorin]
Needs npx; pyright 1.1.414 is fetched by npx on first use."""
import json
import os
import subprocess
import sys
import tempfile

here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(here, "..", "tests", "pycheckers", "typecheck"))
os.environ.setdefault("VEXORIN_BIN", sys.argv[1] if len(sys.argv) > 1 else
                      os.path.join(here, "..", "build", "vexorin"))
import member_oracle_test as oracle  # noqa: E402


def pyright_lines(d, name):
    config = {"reportAttributeAccessIssue": "error", "typeCheckingMode": "basic"}
    with open(os.path.join(d, "pyrightconfig.json"), "w") as f:
        json.dump(config, f)
    p = subprocess.run(["npx", "--yes", "pyright@1.1.414", "--outputjson", name], cwd=d,
                       capture_output=True, text=True)
    report = json.loads(p.stdout or "{}")
    return {diag["range"]["start"]["line"] + 1 for diag in report.get("generalDiagnostics", [])
            if diag.get("rule") == "reportAttributeAccessIssue"}


def main():
    for seed in range(4):
        module, classes = oracle.generate_hierarchy(seed)
        text = module + "\n" + "".join(f"{name}.{m}\n{name}().{m}\n{name}.{m}q\n{name}().{m}q\n"
                                       for name, members in classes for m, _ in members)
        ours = oracle.reported_lines(text)
        with tempfile.TemporaryDirectory() as d:
            with open(os.path.join(d, "s.py"), "w", encoding="utf-8") as f:
                f.write(text)
            theirs = pyright_lines(d, "s.py")
        lines = text.splitlines()
        for line in sorted(ours ^ theirs):
            who = "vexorin only" if line in ours else "pyright only"
            print(f"seed {seed} line {line}: {who}: {lines[line - 1]}")


if __name__ == "__main__":
    main()
