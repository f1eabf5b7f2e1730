#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "pyinfer/core/small_set.h"

namespace vexorin {
namespace {

// Sends every key to one home slot, so the index past the inline keys probes long runs.
struct OneSlotHash {
    std::size_t operator()(int) const { return 7; }
};

template <class Hash> void check_against_model(int keys, unsigned seed) {
    std::mt19937 rng(seed);
    SmallIndexSet<int, 4, Hash> set;
    std::map<int, std::size_t> model; // key -> its number
    for (int step = 0; step < 400; ++step) {
        const int key = static_cast<int>(rng() % static_cast<unsigned>(keys));
        const auto [number, fresh] = set.insert(key);
        const auto [it, model_fresh] = model.try_emplace(key, model.size());
        ASSERT_EQ(fresh, model_fresh) << "step " << step;
        ASSERT_EQ(number, it->second) << "step " << step;
        ASSERT_EQ(set.size(), model.size());
        for (int k = 0; k < keys; ++k) {
            const auto m = model.find(k);
            const std::optional<std::size_t> got = set.find(k);
            ASSERT_EQ(got.has_value(), m != model.end()) << "key " << k;
            if (got)
                ASSERT_EQ(*got, m->second) << "key " << k;
        }
    }
}

TEST(SmallIndexSet, NumbersKeysInTheOrderTheyCame) {
    // Few keys stay inline; more switch to the index, whose numbers must carry on.
    for (int keys : {3, 4, 5, 60}) {
        SCOPED_TRACE("keys " + std::to_string(keys));
        check_against_model<FxHash>(keys, static_cast<unsigned>(keys));
        check_against_model<OneSlotHash>(keys, static_cast<unsigned>(keys) + 1);
    }
}

} // namespace
} // namespace vexorin
