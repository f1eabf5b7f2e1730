/*
 * Keeps one text per thread; set_trace_context replaces it whole and trace_context returns a copy.
 */
#include "pyinfer/base/trace_context.h"

namespace vexorin {

namespace {

thread_local std::string t_trace_context;

} // namespace

void set_trace_context(std::string_view text) {
    t_trace_context.assign(text);
}

std::string trace_context() {
    return t_trace_context;
}

} // namespace vexorin
