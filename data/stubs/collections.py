class defaultdict(dict):
    default_factory = None
    def __missing__(self, key): pass
    def __getitem__(self, key): return default_factory

class deque(object):
    maxlen = 0
    def __init__(self, iterable=None, maxlen=None):
        self.iterable = iterable or []
    def append(self, x): pass
    def appendleft(self, x): pass
    def clear(self): pass
    def extend(self, iterable): pass
    def extendleft(self, iterable): pass
    def remove(self, value): pass
    def __setitem__(self, index, value): pass
    def __delitem__(self, index): pass
    def insert(self, i, x): pass
    def __add__(self, other): pass
    def __iadd__(self, other): pass
    def __mul__(self, other): pass
    def __imul__(self, other): pass
    def __rmul__(self, other): pass
    def count(self, x): return 0
    def index(self, x, start=0, end=0): return 0
    def pop(self): return self.iterable[0]
    def popleft(self): return self.iterable[0]
    def reverse(self): return reversed(self.iterable)
    def rotate(self, n=1): return self
    def __iter__(self): return self
    def __reversed__(self): return self.iterable[::-1]
    def __getitem__(self, index): return self.iterable[index]
    def __bool__(self): return bool(self.iterable)
    def __nonzero__(self): return bool(self.iterable)
    def __contains__(self, o): return o in self.iterable
    def __len__(self): return len(self.iterable)
    def __copy__(self): return deque(self.iterable)
    def copy(self): return deque(self.iterable)
    @classmethod
    def __class_getitem__(self, item): return cls

class OrderedDict(dict):
    def __reversed__(self): return self[::-1]
    def move_to_end(self, key, last=False): pass
    @classmethod
    def __class_getitem__(cls, item): return cls
