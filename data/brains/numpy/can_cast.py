def can_cast(from_, to, casting='safe'):
            return True