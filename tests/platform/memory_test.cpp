#include "platform/memory.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <utility>
#include <vector>

#include "platform/fault.h"
#include "platform/file.h"
#include "platform/huge_pages.h"
#include "platform/switches.h"
#include "support/scratch.h"

#if defined(__linux__)
#include <sys/mman.h>
#endif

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

// A list read on first use takes a block of its own and keeps it while the
// list lives: every list of both slots' three files holds one at once.
TEST(SharedBlock, EveryListOfBothSlotsHoldsABlockAtOnce) {
  if (!kHugePagesOffered) GTEST_SKIP() << "no huge pages on this platform";
  std::vector<void*> arrays;
  for (int list = 0; list < 2 * (36 + 7 + 1); ++list) {
    SharedBlock* block = begin_shared_block(kHugePageBytes, 1);
    ASSERT_NE(block, nullptr) << list;
    arrays.push_back(take_from_block(block, kHugePageBytes, 0));
    end_shared_block(block);
    ASSERT_NE(arrays.back(), nullptr) << list;
  }
  for (void* array : arrays) release(array);
}

// Pages provided ahead hold what the block held, and on Linux they are
// there before the first touch; with the switch off nothing is done.
TEST(ProvidedPages, KeepTheBytesAndAreThereBeforeTheFirstTouch) {
  constexpr size_t kBytes = 64 * kPageBytes + 123;
  for (const uint32_t speedups : {kAllSpeedups, kAllSpeedups & ~kProvidedPages}) {
    set_speedups(speedups);
    auto* bytes = allocate_array<uint8_t>(kBytes);
    ASSERT_NE(bytes, nullptr);
    for (size_t i = 0; i < kBytes; i += 97) bytes[i] = static_cast<uint8_t>(i);
    provide_pages(bytes + 5, kBytes - 5);
    for (size_t i = 0; i < kBytes; ++i) {
      ASSERT_EQ(bytes[i], i % 97 == 0 ? static_cast<uint8_t>(i) : 0) << i;
    }
    release(bytes);
  }
  set_speedups(kAllSpeedups);
#if defined(__linux__) && defined(MADV_POPULATE_WRITE)
  // Fresh mappings of their own, so that no allocator touched their pages.
  auto map = [](size_t bytes) {
    return mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  };
  void* probe = map(kPageBytes);
  ASSERT_NE(probe, MAP_FAILED);
  const bool offered = madvise(probe, kPageBytes, MADV_POPULATE_WRITE) == 0;
  munmap(probe, kPageBytes);
  if (!offered) GTEST_SKIP() << "this kernel does not set pages up ahead";
  void* fresh = map(kBytes);
  ASSERT_NE(fresh, MAP_FAILED);
  std::vector<unsigned char> resident((kBytes + kPageBytes - 1) / kPageBytes);
  provide_pages(fresh, kBytes);
  ASSERT_EQ(mincore(fresh, kBytes, resident.data()), 0);
  for (size_t page = 0; page < kBytes / kPageBytes; ++page) {
    EXPECT_NE(resident[page] & 1, 0) << page;
  }
  munmap(fresh, kBytes);
#endif
}

}  // namespace
}  // namespace tunex::platform
