
from multiprocessing.managers import SyncManager
def Manager():
    return SyncManager()
