def unpackbits(a, axis=None, count=None, bitorder='big'):
            return numpy.ndarray([0, 0])