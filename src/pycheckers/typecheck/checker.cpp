#include "pycheckers/typecheck/checker.h"

namespace vexorin {} // namespace vexorin
