import array
import threading
import multiprocessing.pool as pool
import queue

class Namespace(object):
    pass

class Value(object):
    def __init__(self, typecode, value, lock=True):
        self._typecode = typecode
        self._value = value
    def get(self):
        return self._value
    def set(self, value):
        self._value = value
    def __repr__(self):
        return '%s(%r, %r)' % (type(self).__name__, self._typecode, self._value)
    value = property(get, set)

def Array(typecode, sequence, lock=True):
    return array.array(typecode, sequence)

class SyncManager(object):
    Queue = JoinableQueue = queue.Queue
    Event = threading.Event
    RLock = threading.RLock
    Lock = threading.Lock
    BoundedSemaphore = threading.BoundedSemaphore
    Condition = threading.Condition
    Barrier = threading.Barrier
    Pool = pool.Pool
    list = list
    dict = dict
    Value = Value
    Array = Array
    Namespace = Namespace
    __enter__ = lambda self: self
    __exit__ = lambda *args: args

    def start(self, initializer=None, initargs=None):
        pass

    def shutdown(self):
        pass
