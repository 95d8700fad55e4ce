// Blocks on huge pages, for large arrays that are filled at once: a file
// read whole into memory takes one page fault per 2 MiB instead of one per
// 4 KiB. Linux gives them to aligned blocks that ask with madvise; elsewhere
// the block is plain. Kept apart from the allocator so that the benchmark's
// bound of a bare read takes its memory the same way.
#ifndef TUNEX_PLATFORM_HUGE_PAGES_H_
#define TUNEX_PLATFORM_HUGE_PAGES_H_

#include <cstddef>
#include <cstdlib>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace tunex::platform {

constexpr size_t kHugePageBytes = size_t{2} << 20;
#if defined(__linux__)
constexpr bool kHugePagesOffered = true;
#else
constexpr bool kHugePagesOffered = false;
#endif

// A block of at least `bytes`, not zero-filled, released with std::free;
// null when memory runs out.
inline void* allocate_on_huge_pages(size_t bytes) {
#if defined(__linux__)
  if (bytes > SIZE_MAX - kHugePageBytes) return nullptr;
  const size_t rounded = (bytes + kHugePageBytes - 1) / kHugePageBytes * kHugePageBytes;
  void* block = nullptr;
  if (posix_memalign(&block, kHugePageBytes, rounded) != 0) return nullptr;
  // Only advice: a kernel without huge pages leaves the block as it is.
  madvise(block, rounded, MADV_HUGEPAGE);
  return block;
#else
  return std::malloc(bytes == 0 ? 1 : bytes);
#endif
}

}  // namespace tunex::platform

#endif  // TUNEX_PLATFORM_HUGE_PAGES_H_
