def ones(shape, dtype=None, order='C'):
            return numpy.ndarray([0, 0])