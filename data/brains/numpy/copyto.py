def copyto(dst, src, casting='same_kind', where=True):
            return None