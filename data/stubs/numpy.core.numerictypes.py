class generic(object):
    def __init__(self, value):
        self.T = np.ndarray([0, 0])
        self.flat = np.ndarray([0, 0])
        self.base = None
        self.data = None
        self.dtype = None
        self.flags = None
        self.imag = None
        self.itemsize = None
        self.nbytes = None
        self.ndim = None
        self.real = None
        self.size = None
        self.strides = None
    def all(self, *args, **kwargs): return uninferable
    def any(self, *args, **kwargs): return uninferable
    def argmax(self, *args, **kwargs): return uninferable
    def argmin(self, *args, **kwargs): return uninferable
    def argsort(self, *args, **kwargs): return uninferable
    def astype(self, *args, **kwargs): return np.ndarray([0, 0])
    def base(self, *args, **kwargs): return uninferable
    def byteswap(self, *args, **kwargs): return uninferable
    def choose(self, *args, **kwargs): return uninferable
    def clip(self, *args, **kwargs): return uninferable
    def compress(self, *args, **kwargs): return uninferable
    def conj(self, *args, **kwargs): return uninferable
    def conjugate(self, *args, **kwargs): return uninferable
    def copy(self, *args, **kwargs): return uninferable
    def cumprod(self, *args, **kwargs): return uninferable
    def cumsum(self, *args, **kwargs): return uninferable
    def data(self, *args, **kwargs): return uninferable
    def diagonal(self, *args, **kwargs): return uninferable
    def dtype(self, *args, **kwargs): return uninferable
    def dump(self, *args, **kwargs): return uninferable
    def dumps(self, *args, **kwargs): return uninferable
    def fill(self, *args, **kwargs): return uninferable
    def flags(self, *args, **kwargs): return uninferable
    def flat(self, *args, **kwargs): return uninferable
    def flatten(self, *args, **kwargs): return uninferable
    def getfield(self, *args, **kwargs): return uninferable
    def imag(self, *args, **kwargs): return uninferable
    def item(self, *args, **kwargs): return uninferable
    def itemset(self, *args, **kwargs): return uninferable
    def itemsize(self, *args, **kwargs): return uninferable
    def max(self, *args, **kwargs): return uninferable
    def mean(self, *args, **kwargs): return uninferable
    def min(self, *args, **kwargs): return uninferable
    def nbytes(self, *args, **kwargs): return uninferable
    def ndim(self, *args, **kwargs): return uninferable
    def newbyteorder(self, *args, **kwargs): return uninferable
    def nonzero(self, *args, **kwargs): return uninferable
    def prod(self, *args, **kwargs): return uninferable
    def ptp(self, *args, **kwargs): return uninferable
    def put(self, *args, **kwargs): return uninferable
    def ravel(self, *args, **kwargs): return uninferable
    def real(self, *args, **kwargs): return uninferable
    def repeat(self, *args, **kwargs): return uninferable
    def reshape(self, *args, **kwargs): return uninferable
    def resize(self, *args, **kwargs): return uninferable
    def round(self, *args, **kwargs): return uninferable
    def searchsorted(self, *args, **kwargs): return uninferable
    def setfield(self, *args, **kwargs): return uninferable
    def setflags(self, *args, **kwargs): return uninferable
    def shape(self, *args, **kwargs): return uninferable
    def size(self, *args, **kwargs): return uninferable
    def sort(self, *args, **kwargs): return uninferable
    def squeeze(self, *args, **kwargs): return uninferable
    def std(self, *args, **kwargs): return uninferable
    def strides(self, *args, **kwargs): return uninferable
    def sum(self, *args, **kwargs): return uninferable
    def swapaxes(self, *args, **kwargs): return uninferable
    def take(self, *args, **kwargs): return uninferable
    def tobytes(self, *args, **kwargs): return uninferable
    def tofile(self, *args, **kwargs): return uninferable
    def tolist(self, *args, **kwargs): return uninferable
    def tostring(self, *args, **kwargs): return uninferable
    def trace(self, *args, **kwargs): return uninferable
    def transpose(self, *args, **kwargs): return uninferable
    def var(self, *args, **kwargs): return uninferable
    def view(self, *args, **kwargs): return uninferable


class dtype(object):
    def __init__(self, obj, align=False, copy=False):
        self.alignment = None
        self.base = None
        self.byteorder = None
        self.char = None
        self.descr = None
        self.fields = None
        self.flags = None
        self.hasobject = None
        self.isalignedstruct = None
        self.isbuiltin = None
        self.isnative = None
        self.itemsize = None
        self.kind = None
        self.metadata = None
        self.name = None
        self.names = None
        self.num = None
        self.shape = None
        self.str = None
        self.subdtype = None
        self.type = None
    def newbyteorder(self, new_order='S'): return uninferable
    def __neg__(self): return uninferable


class busdaycalendar(object):
    def __init__(self, weekmask='1111100', holidays=None):
        self.holidays = None
        self.weekmask = None


class flexible(generic):
    pass
class bool_(generic):
    pass
class number(generic):
    def __neg__(self): return uninferable
class datetime64(generic):
    def __init__(self, nb, unit=None): pass
class void(flexible):
    def __init__(self, *args, **kwargs):
        self.base = None
        self.dtype = None
        self.flags = None
    def getfield(self, *args, **kwargs): return uninferable
    def setfield(self, *args, **kwargs): return uninferable
class character(flexible):
    pass
class integer(number):
    def __init__(self, value):
        self.denominator = None
        self.numerator = None
class inexact(number):
    pass
class str_(str, character):
    def maketrans(self, x, y=None, z=None): return uninferable
class bytes_(bytes, character):
    def fromhex(self, string): return uninferable
    def maketrans(self, frm, to): return uninferable
class signedinteger(integer):
    pass
class unsignedinteger(integer):
    pass
class complexfloating(inexact):
    pass
class floating(inexact):
    pass
class float64(floating, float):
    def fromhex(self, string): return uninferable
class uint64(unsignedinteger):
    pass
class complex64(complexfloating):
    pass
class int16(signedinteger):
    pass
class float96(floating):
    pass
class int8(signedinteger):
    pass
class uint32(unsignedinteger):
    pass
class uint8(unsignedinteger):
    pass
class _typedict(dict):
    pass
class complex192(complexfloating):
    pass
class timedelta64(signedinteger):
    def __init__(self, nb, unit=None): pass
class int32(signedinteger):
    pass
class uint16(unsignedinteger):
    pass
class float32(floating):
    pass
class complex128(complexfloating, complex):
    pass
class float16(floating):
    pass
class int64(signedinteger):
    pass


buffer_type = memoryview
bool8 = bool_
byte = int8
bytes0 = bytes_
cdouble = complex128
cfloat = complex128
clongdouble = complex192
clongfloat = complex192
complex_ = complex128
csingle = complex64
double = float64
float_ = float64
half = float16
int0 = int32
int_ = int32
intc = int32
intp = int32
long = int32
longcomplex = complex192
longdouble = float96
longfloat = float96
longlong = int64
object0 = object_
object_ = object_
short = int16
single = float32
singlecomplex = complex64
str0 = str_
string_ = bytes_
ubyte = uint8
uint = uint32
uint0 = uint32
uintc = uint32
uintp = uint32
ulonglong = uint64
unicode = str_
unicode_ = str_
ushort = uint16
void0 = void
