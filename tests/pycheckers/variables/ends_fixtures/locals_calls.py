"""Unused names before, between and after locals() calls."""


def early_and_late():
    first = 1
    print(len(locals()))
    second = 2
    third = print(2)
    print(locals())
    fourth = 4


def nested_call_does_not_count():
    alone = 1

    def inner():
        return locals()

    return inner


def shadowed_locals():
    locals = dict
    unseen = 1
    return locals()


def decorated_definition():
    print(locals())

    @staticmethod
    def helper():
        return 1

    kept = 1
    print(locals())
    after = 2
