// Throughput of constant formatting: format() on common specs and str.format.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "pyinfer/infer/constfmt.h"
#include "pyinfer/infer/percent_format.h"
#include "pyinfer/infer/str_format.h"

namespace {

using vexorin::ConstValue;

void BM_FormatConstCommonSpecs(benchmark::State& state) {
    // The cases mix types and options. By Python's rules 1234567 with "," gives 1,234,567, 255
    // with "#06x" gives 0x00ff, and 0.25 with ".1%" gives 25.0%. The accented string holds a
    // two-byte character: its precision of 3 counts characters, not bytes, and leaves three spaces
    // on each side.
    const std::vector<std::pair<ConstValue, std::string>> cases = {
        {ConstValue::integer(1234567), ""},        {ConstValue::integer(1234567), ","},
        {ConstValue::integer(255), "#06x"},        {ConstValue::integer(42), ">8"},
        {ConstValue::floating(3.14159), ".2f"},    {ConstValue::floating(0.25), ".1%"},
        {ConstValue::floating(12345.678), "e"},    {ConstValue::floating(1.0 / 3), ""},
        {ConstValue::floating(1234.5), ",.3g"},    {ConstValue::str("name"), "<12"},
        {ConstValue::str("h\xc3\xa9llo"), "^9.3"}, {ConstValue::boolean(true), ""}};
    std::size_t i = 0;
    for (auto _ : state) {
        // The index cycles through the cases, so the reported time is an average over the mix and
        // not the cost of one spec.
        const auto& [value, spec] = cases[i++ % cases.size()];
        auto text = vexorin::format_const(value, spec);
        benchmark::DoNotOptimize(text);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FormatConstCommonSpecs);

void BM_StrFormatTenFields(benchmark::State& state) {
    // Eight of the ten fields take positional arguments in order, and x and y are looked up by
    // name without advancing that order. So {:,} receives 1234567 and the final {} receives None.
    const std::string tmpl = "{} {:>6} {!r} {x:.2f} {:,} {:#x} {y} {:^5} {:e} {}!";
    const std::vector<ConstValue> args = {ConstValue::str("user"),   ConstValue::integer(42),
                                          ConstValue::str("it's"),   ConstValue::integer(1234567),
                                          ConstValue::integer(255),  ConstValue::str("ok"),
                                          ConstValue::floating(0.5), ConstValue::none()};
    const std::vector<vexorin::StrFormatKeyword> keywords = {{"x", ConstValue::floating(3.14159)},
                                                             {"y", ConstValue::boolean(false)}};
    for (auto _ : state) {
        auto text = vexorin::eval_str_format(tmpl, args, keywords);
        benchmark::DoNotOptimize(text);
    }
    // One item is a whole template, not a single field.
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_StrFormatTenFields);

void BM_PercentFormatTuple(benchmark::State& state) {
    // Four conversions use the four values, while %% takes none. Python's result is file.py:00012:
    // 0.12% (0xff), as 0.125 is an exact tie and rounds to the even digit.
    const vexorin::PercentArgs args =
        vexorin::PercentTuple{{ConstValue::str("file.py"), ConstValue::integer(12),
                               ConstValue::floating(0.125), ConstValue::integer(255)}};
    for (auto _ : state) {
        auto text = vexorin::percent_format_text("%s:%05d: %.2f%% (%#x)", args);
        benchmark::DoNotOptimize(text);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PercentFormatTuple);

} // namespace
