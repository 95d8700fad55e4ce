#include "platform/memory.h"

#include <gtest/gtest.h>

#include <cstring>

#include "platform/huge_pages.h"

namespace tunex::platform {
namespace {

constexpr size_t kSizes[] = {3 * kHugePageBytes + 100, 100 << 10, kHugePageBytes + 7};

// Arrays taken from one block keep their bytes whichever of them goes back
// first, and the block goes with the last, leaving room for the next: more
// blocks are made one after another than can be held at once.
TEST(SharedBlock, ArraysOutliveTheirNeighboursAndTheBlockGoesWithTheLast) {
  if (!kHugePagesOffered) GTEST_SKIP() << "no huge pages on this platform";
  for (int round = 0; round < 12; ++round) {
    SharedBlock* block = begin_shared_block(kSizes[0] + kSizes[1] + kSizes[2], 3);
    ASSERT_NE(block, nullptr);
    unsigned char* arrays[3];
    for (int i = 0; i < 3; ++i) {
      // Each starts where its file position would put it against a cache line.
      const size_t phase = 452 + 20 * i;
      arrays[i] = static_cast<unsigned char*>(take_from_block(block, kSizes[i], phase));
      ASSERT_NE(arrays[i], nullptr);
      EXPECT_EQ(reinterpret_cast<uintptr_t>(arrays[i]) % 64, phase % 64);
      std::memset(arrays[i], 0x11 * (i + 1), kSizes[i]);
    }
    EXPECT_EQ(take_from_block(block, kHugePageBytes, 0), nullptr) << "beyond the block's room";
    end_shared_block(block);
    const int order[3] = {round % 3, (round + 1) % 3, (round + 2) % 3};
    for (int k = 0; k < 3; ++k) {
      release(arrays[order[k]]);
      for (int later = k + 1; later < 3; ++later) {
        const int i = order[later];
        EXPECT_EQ(arrays[i][0], 0x11 * (i + 1));
        EXPECT_EQ(arrays[i][kSizes[i] / 2], 0x11 * (i + 1));
        EXPECT_EQ(arrays[i][kSizes[i] - 1], 0x11 * (i + 1));
      }
    }
  }
}

TEST(SharedBlock, ABlockThatGaveNothingGoesAtItsEnd) {
  if (!kHugePagesOffered) GTEST_SKIP() << "no huge pages on this platform";
  for (int round = 0; round < 12; ++round) {
    SharedBlock* block = begin_shared_block(kHugePageBytes, 1);
    ASSERT_NE(block, nullptr);
    end_shared_block(block);
  }
}

}  // namespace
}  // namespace tunex::platform
