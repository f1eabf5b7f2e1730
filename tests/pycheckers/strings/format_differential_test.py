"""str.format calls checked against what CPython does with them.

Generated templates and argument lists become one call per line of a module, which
one run checks.  The same calls run in this interpreter; the exception each raises
names the message expected at its line:

- the argument checks: IndexError is E1306, KeyError is W1303, the ValueError about
  switching between automatic and manual numbering is W1305, any other ValueError is
  W1302;
- the field access checks: AttributeError is W1306; IndexError, KeyError and
  TypeError are W1307.

Every difference must be explained by one of the named rules below; the test fails on
any other difference and lists it."""
import _string
import pathlib
import random
import re
import sys
import unittest

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[2] / "support"))
from harness import run  # noqa: E402
REPORT = re.compile(r"^m\.py:(\d+):\d+: (\w\d{4}): ")

# Messages for which CPython raises nothing: the checker's own advice.
NO_CPYTHON_ERROR = {"W1310", "W1304", "E1305"}


def run_module(source, ids):
    out, err, _ = run({"m.py": source}, "--enable=" + ids)
    assert err == "", err
    found = {}
    for line in out.splitlines():
        m = REPORT.match(line)
        if m:
            found.setdefault(int(m.group(1)), set()).add(m.group(2))
    return found


def verdict(call):
    try:
        call()
    except Exception as e:  # noqa: BLE001 - every kind is mapped below
        return e
    return None


# ---- The argument checks ----------------------------------------------------------

PIECES = ["x", "{{", "}}", "{}", "{}", "{0}", "{1}", "{2}", "{00}", "{a}", "{b}", "{[0]}",
          "{0[0]}", "{a[0]}", "{!r}", "{0!s}", "{", "}", "{0!}", "{a!r:>3}", "{!s:>2}"]
KEYWORDS = ["a", "b", "c"]


def template_fields(template):
    """The (name, conversion) of each field, nested ones included, or None when the
    template is malformed."""
    fields = []

    def walk(text):
        for _literal, name, spec, conversion in _string.formatter_parser(text):
            if name is not None:
                fields.append((name, conversion))
                if spec:
                    walk(spec)
    try:
        walk(template)
    except ValueError:
        return None
    return fields


def argument_cases(rng, count):
    cases = []
    for _ in range(count):
        template = "".join(rng.choice(PIECES) for _ in range(rng.randint(0, 4)))
        positional = rng.randint(0, 3)
        keywords = sorted(rng.sample(KEYWORDS, rng.randint(0, 2)))
        cases.append((template, positional, keywords))
    return cases


class TemplateFacts:
    def __init__(self, template, positional, keywords):
        fields = template_fields(template)
        self.names = None if fields is None else [n for n, _c in fields]
        names = self.names or []
        self.unknown_conversion = any(c not in (None, "r", "s", "a") for _n, c in fields or [])
        firsts = [_string.formatter_field_name_split(n)[0] for n in names]
        self.positional, self.keywords = positional, keywords
        self.automatic = any(n == "" for n in names)
        self.numbered = [f for f in firsts if isinstance(f, int)]
        self.named = [f for f in firsts if isinstance(f, str) and f != ""]
        # "{[0]}": no name before the index, so CPython numbers it automatically.
        self.empty_keys = sum(1 for n, f in zip(names, firsts) if n != "" and f == "")
        self.padded = any(n.isdigit() and n != str(int(n)) for n in names)


# Each rule: when it applies to a call, and which differences it explains, as
# ("missing", id) for a message CPython's error asks for and ("extra", id) for one
# that the checker gives beyond it.
ARGUMENT_RULES = {
    # The template is parsed whole before anything is counted; CPython formats field
    # by field and can fail on an earlier field than the malformed part.
    "malformed_template_reported_first": (
        lambda f: f.names is None, lambda kind, msg: kind == "missing" or msg == "W1302"),
    # Conversion characters are checked when a field is formatted, not when the
    # template is parsed.
    "conversion_checked_only_when_formatting": (
        lambda f: f.unknown_conversion, lambda kind, msg: (kind, msg) == ("missing", "W1302")),
    # Mixed numbering ends the check, whatever CPython meets first.
    "mixed_numbering_reported_first": (
        lambda f: f.automatic and bool(f.numbered),
        lambda kind, msg: kind == "missing" or msg == "W1305"),
    # A field with an index and no name ("{[0]}") is a named field with an empty key,
    # not an automatic one, so it mixes with numbered fields unnoticed.
    "empty_key_field_not_automatic": (
        lambda f: f.empty_keys > 0 and bool(f.numbered),
        lambda kind, msg: (kind, msg) == ("missing", "W1305")),
    # Numbered fields are counted, distinct ones once, not read as indexes.
    "numbers_counted_not_indexed": (
        lambda f: bool(f.numbered) and max(f.numbered) >= f.positional,
        lambda kind, msg: (kind, msg) == ("missing", "E1306")),
    # Numbers are told apart by their text: "{0}" and "{00}" count twice.
    "numbers_compared_as_texts": (
        lambda f: f.padded, lambda kind, msg: (kind, msg) == ("extra", "E1306")),
    # With named fields, and neither keyword arguments nor an empty key, the count
    # check is left out.
    "count_unchecked_without_keywords": (
        lambda f: bool(f.named) and not f.keywords and f.empty_keys == 0,
        lambda kind, msg: (kind, msg) == ("missing", "E1306")),
    # Fields with an empty key add one field however many there are.
    "empty_key_fields_counted_once": (
        lambda f: f.empty_keys > 1, lambda kind, msg: (kind, msg) == ("missing", "E1306")),
}


def expected_argument_message(error):
    if isinstance(error, IndexError):
        return "E1306"
    if isinstance(error, KeyError):
        return "W1303"
    if isinstance(error, ValueError):
        return "W1305" if "field numbering" in str(error) else "W1302"
    return None


def differences(cases, found, expected_of, facts_of, rules, tolerated_extra):
    """The unexplained differences, and how often each rule explained one."""
    unexplained, used = [], {}
    for line, case in enumerate(cases, 1):
        expected, error = expected_of(case)
        ours = found.get(line, set())
        problems = []
        if expected and expected not in ours:
            problems.append(("missing", expected))
        problems += [("extra", m) for m in sorted(ours - {expected} - tolerated_extra(error))]
        facts = facts_of(case)
        for kind, msg in problems:
            names = [name for name, (applies, explains) in rules.items()
                     if applies(facts) and explains(kind, msg)]
            for name in names:
                used[name] = used.get(name, 0) + 1
            if not names:
                unexplained.append(f"line {line}: {case!r}: {kind} {msg} "
                                   f"({type(error).__name__}: {error}; ours {sorted(ours)})")
    return unexplained, used


class ArgumentDifferential(unittest.TestCase):
    def test_generated_templates(self):
        cases = argument_cases(random.Random(54), 1500)
        lines = []
        for template, positional, keywords in cases:
            args = ["[7]"] * positional + [f"{k}=[7]" for k in keywords]
            lines.append(f"{template!r}.format({', '.join(args)})")
        found = run_module("\n".join(lines) + "\n",
                           "W1302,W1303,W1304,W1305,W1308,W1310,E1305,E1306")

        def expected_of(case):
            template, positional, keywords = case
            error = verdict(lambda: template.format(*[[7]] * positional,
                                                    **{k: [7] for k in keywords}))
            return expected_argument_message(error), error

        def tolerated(error):
            # After CPython's first fault the checker may report later ones too.
            return NO_CPYTHON_ERROR | ({"W1303", "E1306"} if error else set())

        unexplained, _used = differences(cases, found, expected_of,
                                         lambda c: TemplateFacts(*c), ARGUMENT_RULES, tolerated)
        self.assertEqual(unexplained, [])


# ---- The field access checks ------------------------------------------------------

PRELUDE = ("class K:\n"
           "    x = [1]\n"
           "    def m(self):\n"
           "        return 1\n")
ARGUMENTS = ["1", "'ab'", "[1, 2]", "(1,)", "{'a': 1}", "{'a': [1]}", "{1, 2}", "None",
             "1.5", "K()", "K", "b'ab'"]
STEPS = [".real", ".append", ".upper", ".foo", ".keys", ".x", ".m", ".__class__",
         "[0]", "[1]", "[5]", "[a]", "[-1]", "[x]"]


def access_cases(rng, count):
    cases = []
    for _ in range(count):
        steps = "".join(rng.choice(STEPS) for _ in range(rng.randint(1, 2)))
        key = rng.choice(["0", "", "a"])
        cases.append(("{" + key + steps + "}", rng.choice(ARGUMENTS)))
    return cases


def expected_access_message(error):
    if isinstance(error, AttributeError):
        return "W1306"
    if isinstance(error, (IndexError, KeyError, TypeError)):
        return "W1307"
    return None


class AccessFacts:
    def __init__(self, case, namespace):
        template, argument = case
        _first, rest = _string.formatter_field_name_split(template[1:-1])
        self.steps = list(rest)
        self.value = eval(argument, namespace)  # noqa: S307 - generated literals
        # Whether a step before the last reads an attribute through a descriptor
        # (a method, a property, a slot of a built-in type).
        self.through_descriptor = False
        # Whether an index step subscripts the class `type` itself.
        self.subscripts_type = False
        obj = self.value
        for i, (is_attr, key) in enumerate(self.steps):
            if not is_attr and obj is type:
                self.subscripts_type = True
            if i == len(self.steps) - 1:
                break
            try:
                if is_attr:
                    found = [c.__dict__[key] for c in type(obj).__mro__ if key in c.__dict__]
                    if found and hasattr(found[0], "__get__"):
                        self.through_descriptor = True
                    obj = getattr(obj, key)
                else:
                    obj = obj[key]
            except Exception:  # noqa: BLE001 - the field fails here in CPython too
                break
        self.instance = type(self.value).__module__ != "builtins"


ACCESS_RULES = {
    # A member found on the object's class is followed as its definition (the
    # function, or the built-in type's attribute definition), not as the value
    # reading it gives, so the next attribute step looks at the definition.
    "member_followed_as_definition": (
        lambda f: f.through_descriptor, lambda kind, msg: (kind, msg) == ("extra", "W1306")),
    # CPython lets `type[...]` make a generic alias although the class defines
    # neither __getitem__ on its metaclass nor __class_getitem__.
    "type_subscript_special_case": (
        lambda f: f.subscripts_type, lambda kind, msg: (kind, msg) == ("extra", "W1307")),
    # Subscripting an instance asks its __getitem__; when it has none the lookup
    # fails as an inference failure, which ends the field silently.
    "instance_without_getitem_is_silent": (
        lambda f: f.instance and not f.steps[0][0] and not hasattr(f.value, "__getitem__"),
        lambda kind, msg: (kind, msg) == ("missing", "W1307")),
}


class AccessDifferential(unittest.TestCase):
    def test_generated_fields(self):
        cases = access_cases(random.Random(5454), 800)
        namespace = {"__name__": "m"}
        exec(PRELUDE, namespace)  # noqa: S102 - the fixture's own class
        lines = PRELUDE.splitlines()
        for template, argument in cases:
            passed = f"a={argument}" if template.startswith("{a") else argument
            lines.append(f"{template!r}.format({passed})")
        found = run_module("\n".join(lines) + "\n", "W1306,W1307")
        offset = len(PRELUDE.splitlines())
        found = {line - offset: ids for line, ids in found.items()}

        def expected_of(case):
            template, argument = case
            value = eval(argument, namespace)  # noqa: S307 - generated literals
            keyword = template.startswith("{a")
            error = verdict(lambda: template.format(*[] if keyword else [value],
                                                    **{"a": value} if keyword else {}))
            return expected_access_message(error), error

        unexplained, _used = differences(cases, found, expected_of,
                                         lambda c: AccessFacts(c, namespace), ACCESS_RULES,
                                         lambda error: set())
        self.assertEqual(unexplained, [])


if __name__ == "__main__":
    unittest.main()
