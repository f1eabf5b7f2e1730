def dot(a, b, out=None):
            return numpy.ndarray([0, 0])