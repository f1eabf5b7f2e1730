def packbits(a, axis=None, bitorder='big'):
            return numpy.ndarray([0, 0])