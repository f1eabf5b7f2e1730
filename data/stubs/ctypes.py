from _ctypes import _SimpleCData


class c_bool(_SimpleCData):
    def __init__(self, value):
        self.value = True
        self._type_ = "?"


class c_byte(_SimpleCData):
    def __init__(self, value):
        self.value = int(value)
        self._type_ = "b"


class c_char(_SimpleCData):
    def __init__(self, value):
        self.value = bytes(value)
        self._type_ = "c"


class c_double(_SimpleCData):
    def __init__(self, value):
        self.value = float(value)
        self._type_ = "d"


class c_float(_SimpleCData):
    def __init__(self, value):
        self.value = float(value)
        self._type_ = "f"


class c_int(_SimpleCData):
    def __init__(self, value):
        self.value = int(value)
        self._type_ = "i"


class c_int16(_SimpleCData):
    def __init__(self, value):
        self.value = int(value)
        self._type_ = "h"


class c_int32(_SimpleCData):
    def __init__(self, value):
        self.value = int(value)
        self._type_ = "i"


class c_int64(_SimpleCData):
    def __init__(self, value):
        self.value = int(value)
        self._type_ = "l"


class c_int8(_SimpleCData):
    def __init__(self, value):
        self.value = int(value)
        self._type_ = "b"


class c_long(_SimpleCData):
    def __init__(self, value):
        self.value = int(value)
        self._type_ = "l"


class c_longdouble(_SimpleCData):
    def __init__(self, value):
        self.value = float(value)
        self._type_ = "g"


class c_longlong(_SimpleCData):
    def __init__(self, value):
        self.value = int(value)
        self._type_ = "l"


class c_short(_SimpleCData):
    def __init__(self, value):
        self.value = int(value)
        self._type_ = "h"


class c_size_t(_SimpleCData):
    def __init__(self, value):
        self.value = int(value)
        self._type_ = "L"


class c_ssize_t(_SimpleCData):
    def __init__(self, value):
        self.value = int(value)
        self._type_ = "l"


class c_ubyte(_SimpleCData):
    def __init__(self, value):
        self.value = int(value)
        self._type_ = "B"


class c_uint(_SimpleCData):
    def __init__(self, value):
        self.value = int(value)
        self._type_ = "I"


class c_uint16(_SimpleCData):
    def __init__(self, value):
        self.value = int(value)
        self._type_ = "H"


class c_uint32(_SimpleCData):
    def __init__(self, value):
        self.value = int(value)
        self._type_ = "I"


class c_uint64(_SimpleCData):
    def __init__(self, value):
        self.value = int(value)
        self._type_ = "L"


class c_uint8(_SimpleCData):
    def __init__(self, value):
        self.value = int(value)
        self._type_ = "B"


class c_ulong(_SimpleCData):
    def __init__(self, value):
        self.value = int(value)
        self._type_ = "L"


class c_ulonglong(_SimpleCData):
    def __init__(self, value):
        self.value = int(value)
        self._type_ = "L"


class c_ushort(_SimpleCData):
    def __init__(self, value):
        self.value = int(value)
        self._type_ = "H"


class c_wchar(_SimpleCData):
    def __init__(self, value):
        self.value = str(value)
        self._type_ = "u"
