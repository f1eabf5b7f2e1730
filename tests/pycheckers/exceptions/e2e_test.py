"""Whole runs of the exceptions checker: raise forms, cause forms, handler sequences
and operators in except clauses, each table with only its messages enabled.  A case
is a source and its report lines as (line, column, message)."""
import pathlib
import sys
import unittest

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[2] / "support"))
from harness import TableTest, message_lines  # noqa: E402

PYTHON_IDS = ("E0701,E0702,E0704,E0705,E0710,E0711,E0712,W0702,W0705,W0706,W0707,W0711,"
              "W0715,W0716,W0718,W0719")

SYMBOLS = {
    "E0701": "bad-except-order", "E0702": "raising-bad-type", "E0704": "misplaced-bare-raise",
    "E0705": "bad-exception-cause", "E0710": "raising-non-exception",
    "E0711": "notimplemented-raised", "E0712": "catching-non-exception", "W0702": "bare-except",
    "W0705": "duplicate-except", "W0706": "try-except-raise", "W0707": "raise-missing-from",
    "W0711": "binary-op-exception", "W0715": "raising-format-tuple",
    "W0716": "wrong-exception-operation", "W0718": "broad-exception-caught",
    "W0719": "broad-exception-raised",
}
TEXTS = {
    "E0701": "Bad except clauses order ({})",
    "E0702": "Raising {} while only classes or instances are allowed",
    "E0704": "The raise statement is not inside an except clause",
    "E0705": "Exception cause set to something which is not an exception, nor None",
    "E0710": "Raising a class which doesn't inherit from BaseException",
    "E0711": "NotImplemented raised - should raise NotImplementedError",
    "E0712": "Catching an exception which doesn't inherit from Exception: {}",
    "W0702": "No exception type(s) specified",
    "W0705": "Catching previously caught exception type {}",
    "W0706": "The except handler raises immediately",
    "W0707": "Consider explicitly re-raising using {}'{} from {}'",
    "W0711": "Exception to catch is the result of a binary \"{}\" operation",
    "W0715": "Exception arguments suggest string formatting might be intended",
    "W0716": "Invalid exception operation. {}",
    "W0718": "Catching too general exception {}",
    "W0719": "Raising too general exception: {}",
}


def m(line, col, msgid, *args):
    return f"s.py:{line}:{col}: {msgid}: {TEXTS[msgid].format(*args)} ({SYMBOLS[msgid]})"


class TableCase(TableTest):
    def check_table(self, cases, ids=PYTHON_IDS):
        self.check_rows(cases, lambda src: message_lines(src, ids), lambda src, e: m(*e))


class RaiseForms(TableCase):
    def test_bare_raise(self):
        cases = [
            ("raise\n", [(1, 0, "E0704")]),
            ("class C:\n    def __exit__(self, *args):\n        raise\n", []),
            ("def __exit__(*args):\n    raise\n", [(2, 4, "E0704")]),
            ("class C:\n    def __exit__(self, *args):\n        def inner():\n"
             "            raise\n        return inner\n", [(4, 12, "E0704")]),
            ("try:\n    pass\nexcept ValueError:\n    pass\nfinally:\n    raise\n",
             [(6, 4, "E0704")]),
            ("try:\n    pass\nexcept ValueError:\n    def f():\n        raise\n",
             [(5, 8, "E0704")]),
            ("try:\n    pass\nexcept ValueError:\n    if x:\n        raise\n", []),
        ]
        self.check_table(cases, "E0704")

    def test_raised_values(self):
        cases = [
            ("raise 1\n", [(1, 0, "E0702", "int")]),
            ("raise (ValueError, TypeError)\n", [(1, 0, "E0702", "tuple")]),
            ("raise lambda: 1\n", [(1, 0, "E0702", "<lambda>")]),
            ("def f():\n    pass\nraise f\n", [(3, 0, "E0702", "f")]),
            ("raise {}\n", [(1, 0, "E0702", "Dict")]),
            ("raise 'a'\n", [(1, 0, "E0702", "str")]),
            ("raise None\n", [(1, 0, "E0702", "NoneType")]),
            ("raise ValueError\n", []),
            ("raise ValueError('x')\n", []),
            ("class A:\n    pass\nraise A\n", [(3, 0, "E0710")]),
            ("class A:\n    pass\nraise A()\n", [(3, 0, "E0710")]),
            ("class E(ValueError):\n    pass\nraise E()\n", []),
            ("from mystery import Base\nclass A(Base):\n    pass\nraise A()\n", []),
            ("raise NotImplemented\n", [(1, 0, "E0711"), (1, 0, "E0702", "NotImplementedType")]),
            ("raise NotImplementedError\n", []),
            ("raise Exception('a %s', x)\n", [(1, 0, "W0719", "Exception"), (1, 0, "W0715")]),
            ("raise ValueError('{}', x)\n", [(1, 0, "W0715")]),
            ("raise ValueError('%s')\n", []),
            ("raise ValueError('%s', key=1)\n", []),
            ("raise BaseException\n", [(1, 0, "W0719", "BaseException")]),
            # A local class named Exception is no builtin exception.
            ("class Exception:\n    pass\nraise Exception\n", [(3, 0, "E0710")]),
        ]
        self.check_table(cases, "E0702,E0710,E0711,W0715,W0719")


class CauseForms(TableCase):
    def test_causes(self):
        cases = [
            ("raise ValueError from None\n", []),
            ("raise ValueError from 1\n", [(1, 0, "E0705")]),
            ("class K:\n    pass\nraise ValueError from K\n", []),
            ("class K:\n    pass\ndef f():\n    return K()\nraise ValueError from f()\n",
             [(5, 0, "E0705")]),
            ("raise ValueError from KeyError()\n", []),
        ]
        self.check_table(cases, "E0705")

    def test_missing_from(self):
        w = "W0707"
        cases = [
            ("try:\n    pass\nexcept ValueError as err:\n    raise err\n", []),
            ("try:\n    pass\nexcept ValueError as err:\n    raise KeyError(err)\n",
             [(4, 4, w, "", "raise KeyError(err)", "err")]),
            ("try:\n    pass\nexcept ValueError as err:\n    raise other\n",
             [(4, 4, w, "", "raise other", "err")]),
            ("try:\n    pass\nexcept ValueError as err:\n    raise errors.KeyError(err)\n", []),
            ("try:\n    pass\nexcept (A, B):\n    raise C()\n",
             [(4, 4, w, "'except (A, B) as exc' and ", "raise C()", "exc")]),
            ("try:\n    pass\nexcept mod.A:\n    raise C()\n",
             [(4, 4, w, "'except Exception as exc' and ", "raise C()", "exc")]),
            ("try:\n    pass\nexcept:\n    raise C()\n",
             [(4, 4, w, "'except Exception as exc' and ", "raise C()", "exc")]),
            ("try:\n    pass\nexcept ValueError:\n    raise C() from None\n", []),
            ("try:\n    pass\nexcept ValueError:\n    def f():\n        raise C()\n", []),
        ]
        self.check_table(cases, w)


class HandlerSequences(TableCase):
    def test_reraise(self):
        t = "try:\n    pass\n"
        cases = [
            (t + "except ValueError:\n    raise\nexcept Exception:\n    pass\n", []),
            (t + "except ValueError:\n    raise\nexcept TypeError:\n    pass\n",
             [(3, 0, "W0706")]),
            (t + "except ValueError:\n    raise\n", [(3, 0, "W0706")]),
            (t + "except ValueError:\n    raise\nexcept:\n    pass\n", [(5, 0, "W0702")]),
            (t + "except:\n    raise\n", [(3, 0, "W0706")]),
            (t + "except ValueError:\n    raise ValueError('x')\n", []),
        ]
        self.check_table(cases, "W0706,W0702")

    def test_handlers(self):
        t = "try:\n    pass\n"
        cases = [
            (t + "except:\n    pass\nexcept ValueError:\n    pass\n",
             [(3, 0, "W0702"), (1, 0, "E0701", "empty except clause should always appear last")]),
            (t + "except ValueError or TypeError:\n    pass\n", [(3, 0, "W0711", "or")]),
            (t + "except Exception:\n    log()\nexcept ValueError:\n    pass\n",
             [(3, 7, "W0718", "Exception"),
              (5, 7, "E0701", "Exception is an ancestor class of ValueError")]),
            (t + "except BaseException:\n    raise\n", []),
            (t + "except (KeyError, KeyError):\n    pass\n", []),
            (t + "except KeyError:\n    pass\nexcept KeyError:\n    pass\n",
             [(5, 7, "W0705", "KeyError")]),
            (t + "except 1:\n    pass\n", [(3, 7, "E0712", "1")]),
            (t + "except None:\n    pass\n", [(3, 7, "E0712", "None")]),
            (t + "except (ValueError, 1):\n    pass\n", [(3, 7, "E0712", "1")]),
            ("E = (ValueError, 1)\n" + t + "except E:\n    pass\n", [(4, 7, "E0712", "E")]),
            ("def f(x):\n    return x.y\nE = (ValueError, f(1))\n" + t + "except E:\n    pass\n",
             []),
            ("class C:\n    pass\n" + t + "except C:\n    pass\n", [(5, 7, "E0712", "C")]),
            ("class KeyError:\n    pass\n" + t + "except KeyError:\n    pass\n", []),
            (t + "except (ValueError, TypeError):\n    pass\n", []),
        ]
        self.check_table(cases, "E0701,E0712,W0702,W0705,W0711,W0718")


class Operators(TableCase):
    def test_operators(self):
        t = "try:\n    pass\n"
        comma = "Did you mean '({}, {})' instead?"
        plus = "Did you mean '({} + {})' instead?"
        cases = [
            (t + "except (ValueError, TypeError) + (OSError,):\n    pass\n", []),
            (t + "except ValueError + TypeError:\n    pass\n",
             [(3, 7, "W0716", comma.format("ValueError", "TypeError"))]),
            (t + "except (ValueError,) - (TypeError,):\n    pass\n",
             [(3, 7, "W0716", plus.format("(ValueError, )", "(TypeError, )"))]),
            (t + "except (ValueError,) * 2:\n    pass\n",
             [(3, 7, "W0716", comma.format("(ValueError, )", "2"))]),
            (t + "except ValueError | TypeError:\n    pass\n",
             [(3, 7, "W0716", comma.format("ValueError", "TypeError"))]),
            (t + "except A < B < C:\n    pass\n",
             [(3, 7, "W0716", comma.format("A", "B, C"))]),
            (t + "except ValueError:\n    x = a + b\n", []),
        ]
        self.check_table(cases, "W0716")


if __name__ == "__main__":
    unittest.main()
