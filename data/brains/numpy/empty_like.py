def empty_like(a, dtype=None, order='K', subok=True):
            return numpy.ndarray((0, 0))