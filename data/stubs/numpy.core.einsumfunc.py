
def einsum(*operands, out=None, optimize=False, **kwargs):
    return numpy.ndarray([0, 0])
