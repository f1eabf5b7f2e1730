#include "pyinfer/getattr/classattr.h"

// Class attribute inference itself lives with the descriptor rules.
