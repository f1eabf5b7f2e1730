def where(condition, x=None, y=None):
            return numpy.ndarray([0, 0])