class md5(object):
    def __init__(self, value='', usedforsecurity=True):
        pass
    def digest(self):
        return b''
    def copy(self):
        return self
    def update(self, value):
        pass
    def hexdigest(self):
        return ''
    @property
    def name(self): return 'md5'
    @property
    def block_size(self): return 1
    @property
    def digest_size(self): return 1


class sha1(object):
    def __init__(self, value='', usedforsecurity=True):
        pass
    def digest(self):
        return b''
    def copy(self):
        return self
    def update(self, value):
        pass
    def hexdigest(self):
        return ''
    @property
    def name(self): return 'sha1'
    @property
    def block_size(self): return 1
    @property
    def digest_size(self): return 1


class sha224(object):
    def __init__(self, value='', usedforsecurity=True):
        pass
    def digest(self):
        return b''
    def copy(self):
        return self
    def update(self, value):
        pass
    def hexdigest(self):
        return ''
    @property
    def name(self): return 'sha224'
    @property
    def block_size(self): return 1
    @property
    def digest_size(self): return 1


class sha256(object):
    def __init__(self, value='', usedforsecurity=True):
        pass
    def digest(self):
        return b''
    def copy(self):
        return self
    def update(self, value):
        pass
    def hexdigest(self):
        return ''
    @property
    def name(self): return 'sha256'
    @property
    def block_size(self): return 1
    @property
    def digest_size(self): return 1


class sha384(object):
    def __init__(self, value='', usedforsecurity=True):
        pass
    def digest(self):
        return b''
    def copy(self):
        return self
    def update(self, value):
        pass
    def hexdigest(self):
        return ''
    @property
    def name(self): return 'sha384'
    @property
    def block_size(self): return 1
    @property
    def digest_size(self): return 1


class sha512(object):
    def __init__(self, value='', usedforsecurity=True):
        pass
    def digest(self):
        return b''
    def copy(self):
        return self
    def update(self, value):
        pass
    def hexdigest(self):
        return ''
    @property
    def name(self): return 'sha512'
    @property
    def block_size(self): return 1
    @property
    def digest_size(self): return 1


class sha3_224(object):
    def __init__(self, value='', usedforsecurity=True):
        pass
    def digest(self):
        return b''
    def copy(self):
        return self
    def update(self, value):
        pass
    def hexdigest(self):
        return ''
    @property
    def name(self): return 'sha3_224'
    @property
    def block_size(self): return 1
    @property
    def digest_size(self): return 1


class sha3_256(object):
    def __init__(self, value='', usedforsecurity=True):
        pass
    def digest(self):
        return b''
    def copy(self):
        return self
    def update(self, value):
        pass
    def hexdigest(self):
        return ''
    @property
    def name(self): return 'sha3_256'
    @property
    def block_size(self): return 1
    @property
    def digest_size(self): return 1


class sha3_384(object):
    def __init__(self, value='', usedforsecurity=True):
        pass
    def digest(self):
        return b''
    def copy(self):
        return self
    def update(self, value):
        pass
    def hexdigest(self):
        return ''
    @property
    def name(self): return 'sha3_384'
    @property
    def block_size(self): return 1
    @property
    def digest_size(self): return 1


class sha3_512(object):
    def __init__(self, value='', usedforsecurity=True):
        pass
    def digest(self):
        return b''
    def copy(self):
        return self
    def update(self, value):
        pass
    def hexdigest(self):
        return ''
    @property
    def name(self): return 'sha3_512'
    @property
    def block_size(self): return 1
    @property
    def digest_size(self): return 1


class shake_128(object):
    def __init__(self, value='', usedforsecurity=True):
        pass
    def digest(self, length):
        return b''
    def copy(self):
        return self
    def update(self, value):
        pass
    def hexdigest(self, length):
        return ''
    @property
    def name(self): return 'shake_128'
    @property
    def block_size(self): return 1
    @property
    def digest_size(self): return 1


class shake_256(object):
    def __init__(self, value='', usedforsecurity=True):
        pass
    def digest(self, length):
        return b''
    def copy(self):
        return self
    def update(self, value):
        pass
    def hexdigest(self, length):
        return ''
    @property
    def name(self): return 'shake_256'
    @property
    def block_size(self): return 1
    @property
    def digest_size(self): return 1


class blake2b(object):
    def __init__(self, data=b'', *, digest_size=64, key=b'', salt=b'', person=b'', fanout=1,
                 depth=1, leaf_size=0, node_offset=0, node_depth=0, inner_size=0, last_node=False, usedforsecurity=True):
        pass
    def digest(self):
        return b''
    def copy(self):
        return self
    def update(self, value):
        pass
    def hexdigest(self):
        return ''
    @property
    def name(self): return 'blake2b'
    @property
    def block_size(self): return 1
    @property
    def digest_size(self): return 1


class blake2s(object):
    def __init__(self, data=b'', *, digest_size=32, key=b'', salt=b'', person=b'', fanout=1,
                 depth=1, leaf_size=0, node_offset=0, node_depth=0, inner_size=0, last_node=False, usedforsecurity=True):
        pass
    def digest(self):
        return b''
    def copy(self):
        return self
    def update(self, value):
        pass
    def hexdigest(self):
        return ''
    @property
    def name(self): return 'blake2s'
    @property
    def block_size(self): return 1
    @property
    def digest_size(self): return 1
