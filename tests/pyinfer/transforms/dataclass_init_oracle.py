"""Generated dataclass hierarchies, up to three levels, that CPython accepts: one
JSON line per hierarchy with its source and, per class, the parameters of
inspect.signature(C.__init__) after self: [name, "pos" or "kw", has a default,
repr of a constant default or null]."""
import dataclasses
import inspect
import json
import random
import sys

FIELDS = [
    "{n}: int",
    "{n}: int = {v}",
    "{n}: str = 's{v}'",
    "{n}: int = field(default={v})",
    "{n}: list = field(default_factory=list)",
    "{n}: int = field(init=False, default={v})",
    "{n}: int = field(kw_only=True)",
    "{n}: int = field(kw_only=True, default={v})",
    "{n}: InitVar[int] = {v}",
    # Bare: a subscripted ClassVar is only recognised once subscripts of typing
    # forms infer.
    "{n}: ClassVar = {v}",
    "_: KW_ONLY",
]

HEADER = ("from dataclasses import dataclass, field, KW_ONLY, InitVar\n"
          "from typing import ClassVar\n")


def hierarchy(rng, index):
    lines = [HEADER]
    classes = []
    names = ["a", "b", "c", "d", "e"]
    declared = set()  # the names of the levels above
    apart = False
    for level in range(rng.randint(1, 3)):
        cls = f"C{index}_{level}"
        kw = rng.random() < 0.25
        lines.append("@dataclass(kw_only=True)" if kw else "@dataclass")
        lines.append(f"class {cls}({classes[-1]})" + ":" if classes else f"class {cls}:")
        seen_kw_only = False
        used = set()
        body = []
        for _ in range(rng.randint(0, 4)):
            # After the marker only fields that say kw_only themselves: the
            # transform keeps the others positional, a difference of its own.
            choices = [f for f in FIELDS if "kw_only=True" in f] if seen_kw_only else FIELDS
            template = rng.choice(choices)
            if template == "_: KW_ONLY":
                if seen_kw_only:
                    continue
                seen_kw_only = True
            if template != "_: KW_ONLY":
                # One field per name and class: a name bound twice is a case of its own.
                name = rng.choice([n for n in names if n not in used] or ["z"])
                used.add(name)
                # A field call with kw_only looks at no inherited field, so an
                # inherited name declared that way stands twice.
                apart = apart or ("kw_only=" in template and name in declared)
            else:
                name = "_"
            body.append("    " + template.format(n=name, v=rng.randint(0, 9)))
        lines.extend(body or ["    pass"])
        classes.append(cls)
        declared |= used
    return "\n".join(lines) + "\n", classes, apart


def placed_apart(cls):
    """A field declared again with another keyword-only setting than the one it
    inherits, or declared again over an inherited init=False field: the transform
    places such fields in ways of its own."""
    own = cls.__dict__.get("__annotations__", {})
    for base in cls.__mro__[1:]:
        inherited = getattr(base, "__dataclass_fields__", {})
        for name in own:
            if name not in inherited or name not in cls.__dataclass_fields__:
                continue
            if not inherited[name].init or \
                    inherited[name].kw_only != cls.__dataclass_fields__[name].kw_only:
                return True
    return False


def params(cls):
    out = []
    for p in list(inspect.signature(cls.__init__).parameters.values())[1:]:
        kind = "kw" if p.kind is inspect.Parameter.KEYWORD_ONLY else "pos"
        has = p.default is not inspect.Parameter.empty
        const = has and isinstance(p.default, (int, str)) and not isinstance(p.default, bool)
        out.append([p.name, kind, has, repr(p.default) if const else None])
    return out


def main():
    rng = random.Random(int(sys.argv[1]) if len(sys.argv) > 1 else 35)
    count = int(sys.argv[2]) if len(sys.argv) > 2 else 200
    made = 0
    index = 0
    while made < count:
        index += 1
        source, classes, apart = hierarchy(rng, index)
        if apart:
            continue
        namespace = {}
        try:
            exec(compile(source, "m.py", "exec"), namespace)
        except (TypeError, ValueError):
            continue
        if any(placed_apart(namespace[c]) for c in classes):
            continue
        print(json.dumps({"source": source,
                          "classes": {c: params(namespace[c]) for c in classes}}))
        made += 1


main()
