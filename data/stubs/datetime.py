from _pydatetime import *
