def zeros(shape, dtype=float, order='C'):
            return numpy.ndarray([0, 0])