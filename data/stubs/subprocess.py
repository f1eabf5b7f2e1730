def check_output(
    args, *, stdin=None, stderr=None, shell=False, cwd=None, encoding=None, errors=None,
    universal_newlines=False, timeout=None, env=None, text=None, restore_signals=True,
    preexec_fn=None, pass_fds=(), input=None, bufsize=0, executable=None, close_fds=False,
    startupinfo=None, creationflags=0, start_new_session=False,
):
    if universal_newlines:
        return ""
    return b""


class Popen(object):
    returncode = pid = 0
    stdin = stdout = stderr = file()
    args = []

    def communicate(self, input=None, timeout=None):
        return b"string", b"string"

    def wait(self, timeout=None):
        return self.returncode

    def poll(self):
        return self.returncode

    def send_signal(self, signal):
        pass

    def terminate(self):
        pass

    def kill(self):
        pass

    def __enter__(self):
        return self

    def __exit__(self, *args):
        pass

    @classmethod
    def __class_getitem__(cls, item):
        pass

    def __init__(
        self, args, bufsize=-1, executable=None, stdin=None, stdout=None, stderr=None,
        preexec_fn=None, close_fds=True, shell=False, cwd=None, env=None,
        universal_newlines=None, startupinfo=None, creationflags=0, restore_signals=True,
        start_new_session=False, pass_fds=(), *, encoding=None, errors=None, text=None,
        user=None, group=None, extra_groups=None, umask=-1, pipesize=-1, process_group=None,
    ):
        pass