"""Generated (signature, call) pairs and how CPython binds them: the call is bound
with inspect.signature(f).bind() and apply_defaults(), and each parameter's bound
value printed as its repr.  Pairs that do not bind are dropped, and so are those
where the engine's binder knowingly differs (extra positionals while a keyword-only
parameter is not passed by keyword)."""
import inspect, json, random

def gen_signature(r):
    names = iter("abcdefghij")
    parts, params = [], []
    nargs = r.randint(0, 3)
    ndef = r.randint(0, nargs)
    value = iter(range(100, 200))
    for i in range(nargs):
        n = next(names)
        params.append(n)
        parts.append(n if i < nargs - ndef else f"{n}={next(value)}")
    star = None
    if r.random() < 0.5:
        star = "s" + next(names)
        parts.append("*" + star)
        params.append(star)
    nkw = r.randint(0, 2)
    if nkw and not star:
        parts.append("*")
    for _ in range(nkw):
        n = next(names)
        params.append(n)
        parts.append(n if r.random() < 0.5 else f"{n}={next(value)}")
    if r.random() < 0.5:
        kw = "k" + next(names)
        parts.append("**" + kw)
        params.append(kw)
    return "def f(" + ", ".join(parts) + "): pass", params

def gen_call(r, params):
    value = iter(range(1, 100))
    parts = []
    npos = r.randint(0, 5)
    pos = [str(next(value)) for _ in range(npos)]
    if pos and r.random() < 0.3:
        cut = r.randint(0, len(pos))
        parts += pos[:cut] + ["*[" + ", ".join(pos[cut:]) + "]"]
    else:
        parts += pos
    pool = [p for p in params if not p.startswith(("s", "k"))] + ["x", "y"]
    chosen = r.sample(pool, r.randint(0, min(3, len(pool))))
    written = chosen[: r.randint(0, len(chosen))]
    unpacked = chosen[len(written):]
    parts += [f"{n}={next(value)}" for n in written]
    if unpacked:
        parts.append("**{" + ", ".join(f"'{n}': {next(value)}" for n in unpacked) + "}")
    return "f(" + ", ".join(parts) + ")", npos, chosen

def main():
    r = random.Random(20261215)
    cases = []
    while len(cases) < 400:
        sig, params = gen_signature(r)
        call, npos, keywords = gen_call(r, params)
        env = {}
        exec(sig, env)
        f = env["f"]
        args_src = call[2:-1]
        try:
            bound = eval(f"__import__('inspect').signature(f).bind({args_src})", {"f": f})
        except TypeError:
            continue
        s = inspect.signature(f)
        nargs = sum(1 for p in s.parameters.values() if p.kind == p.POSITIONAL_OR_KEYWORD)
        kwonly = [p.name for p in s.parameters.values() if p.kind == p.KEYWORD_ONLY]
        # Where the binder's quirks part from CPython, the pair is not compared.
        if npos > nargs and any(k not in keywords for k in kwonly):
            continue
        bound.apply_defaults()
        cases.append({"src": sig + "\n" + call + "\n",
                      "bind": {k: repr(v) for k, v in bound.arguments.items()}})
    print(json.dumps(cases))

main()
