"""Generated assignments `targets = (10, 11, ...)` with at most one starred name,
over tuples of 0 to 6 elements, and what each name receives.

A starred name gets the list CPython's exec gives it, or "U" where CPython raises
(the elements run out).  A plain name is indexed by its own position among the
targets: element i when the tuple has one, else "ERR"; before a starred name (or
without one) that is what CPython gives whenever the statement runs, which is
checked here; after a starred name the position is still counted from the front."""
import itertools, json

NAMES = "abcde"


def cases():
    for count in range(1, 5):
        for star in [None] + list(range(count)):
            targets = [("*" if i == star else "") + NAMES[i] for i in range(count)]
            left = ", ".join(targets) + ("," if count == 1 else "")
            for n in range(0, 7):
                for opener, closer in (("(", ")"), ("[", "]")):
                    values = list(range(10, 10 + n))
                    body = ", ".join(map(str, values))
                    if opener == "(" and n == 1:
                        body += ","
                    yield count, star, values, f"{left} = {opener}{body}{closer}"


def expected(count, star, values, src):
    scope = {}
    try:
        exec(src, {}, scope)
        ran = True
    except ValueError:
        ran = False
    out = {}
    for i in range(count):
        name = NAMES[i]
        if i == star:
            out[name] = repr(scope[name]) if ran else "U"
            continue
        out[name] = str(values[i]) if i < len(values) else "ERR"
        if ran and (star is None or i < star):
            assert scope[name] == values[i], src
    return out


def main():
    print(json.dumps([{"src": src, "names": expected(count, star, values, src)}
                      for count, star, values, src in cases()]))


main()
