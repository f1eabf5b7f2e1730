// Equality of constants, set keys and mapping keys against CPython 3.12's ==, sets
// and dicts.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "pyast/pyrepr.h"
#include "pyinfer/protocols/const_equality.h"
#include "pyinfer/protocols/const_grid.h"
#include "support/python.h"

namespace vexorin::testing {
namespace {

// Besides the folding grid's values: numbers that meet or just miss one another
// through doubles, and complexes that equal reals.
constexpr const char* kEqualityValuesPy = R"PY(
VALUES = [v for v in VALUES if v is not NotImplemented] + [
    2**53, 2**53 + 1, 2.0**53, 2.0**53 + 2, 10**16, 2**64 - 1, 2**64 + 1, 10**400 + 1,
    1e300, int(1e300), int(1e300) + 1, 2**1023, 2.0**1023, -2.0**1023, -2**1023,
    complex(2.0**64, 0), complex(2.0**64, -0.0), complex(1, 0), complex(True, 0),
    complex(0.5, 0), complex(nan, 1), 'a', b'a', '1', b'1']
KEYED = [v for v in VALUES if not (v != v or (type(v) is complex and v.real != v.real))]
print(len(VALUES))
for v in VALUES: print(describe(v))
print(''.join('1' if a == b else '0' for a in VALUES for b in VALUES))
print(len(KEYED))
for v in KEYED: print(describe(v))
print(''.join('1' if len({a, b}) == 1 else '0' for a in KEYED for b in KEYED))
print(''.join('1' if len({a: 0, b: 1}) == 1 else '0' for a in KEYED for b in KEYED))
print(len(set(KEYED)))
)PY";

// Each string is a flattened square table of '0' and '1': with n values, the answer for the pair
// (i, j) is at i * n + j. The keyed list leaves out NaNs, which Python's sets and dicts match by
// identity and not by value.
struct KeyGrid {
    std::vector<ConstValue> values, keyed;
    std::string equal, same_set, same_dict;
    std::size_t distinct = 0;
};

KeyGrid key_grid() {
    KeyGrid g;
    // The three script parts run as one program, and the last uses describe and extends VALUES, so
    // it has to come after the others.
    RunResult r = run_python(std::string(kDescribePy) + kGridValuesPy + kEqualityValuesPy);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    auto lines = lines_of(r.out);
    std::size_t at = 0;
    // Reads a count and then that many described constants, moving the shared position. The calls
    // below must follow the order of the script's prints.
    auto take = [&](std::vector<ConstValue>& into) {
        std::size_t n = std::stoul(lines.at(at++));
        for (std::size_t i = 0; i < n; ++i)
            into.push_back(described_const(lines.at(at++)));
    };
    take(g.values);
    g.equal = lines.at(at++);
    take(g.keyed);
    g.same_set = lines.at(at++);
    g.same_dict = lines.at(at++);
    g.distinct = std::stoul(lines.at(at++));
    return g;
}

TEST(ConstEquality, EqualityAndKeysAgreeWithCPython) {
    VEXORIN_REQUIRE_PYTHON();
    KeyGrid g = key_grid();
    // The tables are indexed without bounds checks below, so their sizes are settled first.
    ASSERT_EQ(g.equal.size(), g.values.size() * g.values.size());
    ASSERT_EQ(g.same_set.size(), g.keyed.size() * g.keyed.size());
    int failures = 0;
    auto expect = [&](bool ours, char want, const char* what, const ConstValue& a,
                      const ConstValue& b) {
        if (ours != (want == '1') && failures++ < 20)
            ADD_FAILURE() << what << " of " << const_repr(a) << " and " << const_repr(b)
                          << ": ours " << ours;
    };
    // The index runs along with the nested loops, b fastest, which is the order of the script's
    // comprehensions.
    std::size_t k = 0;
    for (const auto& a : g.values)
        for (const auto& b : g.values)
            expect(constants_equal(a, b), g.equal[k++], "==", a, b);
    k = 0;
    for (const auto& a : g.keyed)
        for (const auto& b : g.keyed) {
            expect(constant_key(a) == constant_key(b), g.same_set[k], "set key", a, b);
            // A mapping never merges Ellipsis keys.
            bool ellipsis = std::holds_alternative<ConstValue::EllipsisT>(a.data);
            // Python gives '1' for Ellipsis against itself, so that answer is replaced with '0'.
            // Testing a alone is enough, because Ellipsis equals no other key in the table.
            expect(mapping_keys_equal(a, b), ellipsis ? '0' : g.same_dict[k], "mapping key", a, b);
            ++k;
        }
    // Counting distinct keys over the whole list checks the total against len(set(KEYED)), besides
    // the pairwise answers.
    std::set<std::string> keys;
    for (const auto& v : g.keyed)
        keys.insert(constant_key(v));
    EXPECT_EQ(keys.size(), g.distinct);
}

TEST(ConstEquality, NumericEqualityIsOnlyForNumbers) {
    // An operand that is not a number gives no answer, which is different from an answer of false.
    EXPECT_EQ(numeric_constants_equal(ConstValue::str("1"), ConstValue::integer(1)), std::nullopt);
    EXPECT_EQ(numeric_constants_equal(ConstValue::none(), ConstValue::integer(0)), std::nullopt);
    EXPECT_EQ(numeric_constants_equal(ConstValue::complex(1, 0), ConstValue::boolean(true)),
              std::optional<bool>(true));
    // Big ints compare by value, whatever their digits look like.
    EXPECT_EQ(numeric_constants_equal(ConstValue::big_integer("+018446744073709551616"),
                                      ConstValue::big_integer("18446744073709551616")),
              std::optional<bool>(true));
}

} // namespace
} // namespace vexorin::testing
