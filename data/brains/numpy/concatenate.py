def concatenate(arrays, axis=None, out=None):
            return numpy.ndarray((0, 0))