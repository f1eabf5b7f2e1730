
from multiprocessing.context import DefaultContext, BaseContext
default = DefaultContext()
base = BaseContext()
