#include "pycheckers/typecheck.h"

namespace vexorin {} // namespace vexorin
