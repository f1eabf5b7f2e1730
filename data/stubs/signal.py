import enum
class Signals(enum.IntEnum):
    SIGABRT = enum.auto()
    SIGEMT = enum.auto()
    SIGFPE = enum.auto()
    SIGILL = enum.auto()
    SIGINFO = enum.auto()
    SIGINT = enum.auto()
    SIGSEGV = enum.auto()
    SIGTERM = enum.auto()
    SIGALRM = enum.auto()
    SIGBUS = enum.auto()
    SIGCHLD = enum.auto()
    SIGCONT = enum.auto()
    SIGHUP = enum.auto()
    SIGIO = enum.auto()
    SIGIOT = enum.auto()
    SIGKILL = enum.auto()
    SIGPIPE = enum.auto()
    SIGPROF = enum.auto()
    SIGQUIT = enum.auto()
    SIGSTOP = enum.auto()
    SIGSYS = enum.auto()
    SIGTRAP = enum.auto()
    SIGTSTP = enum.auto()
    SIGTTIN = enum.auto()
    SIGTTOU = enum.auto()
    SIGURG = enum.auto()
    SIGUSR1 = enum.auto()
    SIGUSR2 = enum.auto()
    SIGVTALRM = enum.auto()
    SIGWINCH = enum.auto()
    SIGXCPU = enum.auto()
    SIGXFSZ = enum.auto()


import enum
class Handlers(enum.IntEnum):
    SIG_DFL = enum.auto()
    SIG_IGN = eunm.auto()


import enum
class Sigmasks(enum.IntEnum):
    SIG_BLOCK = enum.auto()
    SIG_UNBLOCK = enum.auto()
    SIG_SETMASK = enum.auto()
