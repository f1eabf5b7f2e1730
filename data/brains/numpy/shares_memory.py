def shares_memory(a, b, max_work=None):
            return True