// The per-thread trace context: a text the developer traces print to say what the
// thread is at.  None changes the report.
#pragma once

#include <string>
#include <string_view>

namespace vexorin {

// This thread's trace context (empty until first set).
void set_trace_context(std::string_view text);
std::string trace_context();

} // namespace vexorin
