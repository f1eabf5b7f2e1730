def may_share_memory(a, b, max_work=None):
            return True