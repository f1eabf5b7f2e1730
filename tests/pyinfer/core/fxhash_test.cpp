/*
 * Pins a GNode's trace text and checks that its hash repeats and tells the two ids apart.
 */
#include "pyinfer/core/fxhash.h"

#include <gtest/gtest.h>

namespace vexorin {
namespace {

TEST(GNodeText, TraceForm) {
    EXPECT_EQ(gnode_trace_text({3, 17}), "GNode { m: ModId(3), n: NodeId(17) }");
    EXPECT_EQ(FxHash{}(GNode{3, 17}), FxHash{}(GNode{3, 17}));
    EXPECT_NE(FxHash{}(GNode{3, 17}), FxHash{}(GNode{17, 3}));
}

} // namespace
} // namespace vexorin
