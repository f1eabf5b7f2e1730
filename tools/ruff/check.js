// Runs the independent linter over files with every rule selected and prints one
// line per diagnostic: path, row, column, code and message, separated by tabs.
// Usage: node check.js ROOT [preview] < list-of-relative-paths
// "preview" also selects the linter's preview rules, which some comparisons need.
"use strict";
const fs = require("fs");
const path = require("path");
const { Workspace, PositionEncoding } = require(
  path.join(process.env.VEXORIN_RUFF_MODULES || path.join(__dirname, "node_modules"),
            "@astral-sh/ruff-wasm-nodejs"));

const root = process.argv[2];
const preview = process.argv[3] === "preview";
const files = fs.readFileSync(0, "utf8").split("\n").filter((l) => l.length > 0);
const ws = new Workspace({ "line-length": 100, lint: { select: ["ALL"], preview } }, PositionEncoding.Utf8);
const out = [];
for (const rel of files) {
  let text;
  try {
    text = fs.readFileSync(path.join(root, rel), "utf8");
  } catch (e) {
    continue;
  }
  let diags;
  try {
    diags = ws.check(text);
  } catch (e) {
    continue;
  }
  for (const d of diags) {
    const msg = d.message.replace(/[\t\n]/g, " ");
    out.push([rel, d.start_location.row, d.start_location.column, d.code || "", msg].join("\t"));
  }
}
process.stdout.write(out.join("\n") + (out.length ? "\n" : ""));
