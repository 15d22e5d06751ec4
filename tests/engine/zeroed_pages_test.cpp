// Zeroed pages: read as zero, keep what is written, and a request the system refuses gives an
// empty block instead of a failure later.
#include <gtest/gtest.h>

#include <cstdint>
#include <utility>

#include "engine/core/zeroed_pages.h"

namespace {

TEST(ZeroedPagesTest, ReadZeroKeepWritesAndMoveTheirOwnership) {
    constexpr size_t kBytes = size_t(64) << 20;  // far more than is touched
    engine::ZeroedPages pages(kBytes);
    ASSERT_TRUE(pages);
    EXPECT_EQ(pages.Bytes(), kBytes);
    auto* bytes = static_cast<uint8_t*>(pages.Data());
    for (size_t i : {size_t(0), kBytes / 2, kBytes - 1}) EXPECT_EQ(bytes[i], 0) << i;
    bytes[kBytes / 2] = 7;
    engine::ZeroedPages moved = std::move(pages);
    EXPECT_FALSE(pages);
    ASSERT_EQ(moved.Data(), bytes);
    EXPECT_EQ(bytes[kBytes / 2], 7);
    moved = engine::ZeroedPages();
    EXPECT_FALSE(moved);
}

TEST(ZeroedPagesTest, ARequestTheSystemRefusesGivesAnEmptyBlock) {
    engine::ZeroedPages none(0);
    EXPECT_FALSE(none);
    engine::ZeroedPages huge(SIZE_MAX / 2);
    EXPECT_FALSE(huge);
    EXPECT_EQ(huge.Bytes(), 0u);
}

}  // namespace
