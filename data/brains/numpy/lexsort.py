def lexsort(keys, axis=-1):
            return numpy.ndarray([0, 0])