def bincount(x, weights=None, minlength=0):
            return numpy.ndarray([0, 0])