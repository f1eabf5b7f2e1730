def unravel_index(indices, shape, order='C'):
            return (numpy.ndarray([0, 0]),)