// Blocks on huge pages, for large arrays that are filled at once: a file
// read whole into memory takes one page fault per 2 MiB instead of one per
// 4 KiB. Linux gives them to aligned blocks that ask with madvise; elsewhere
// the block is plain. Kept apart from the allocator so that the benchmark's
// bound of a bare read takes its memory the same way.
#ifndef TUNEX_PLATFORM_HUGE_PAGES_H_
#define TUNEX_PLATFORM_HUGE_PAGES_H_

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#if defined(__linux__)
#include <sys/mman.h>
#include <unistd.h>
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

// A zero-filled block of `bytes` mapped on its own, for a large array that
// is replaced by one twice its size as it grows: given back to the system
// whole by release_pages, so that no heap keeps its pages nor changes how it
// places later blocks. With `huge`, its whole huge pages are asked for where
// the platform has them. Null when memory runs out.
inline void* allocate_pages(size_t bytes, bool huge) {
#if defined(__linux__)
  if (bytes > SIZE_MAX - 2 * kHugePageBytes) return nullptr;
  if (bytes == 0) bytes = 1;
  const size_t mapped = bytes + kHugePageBytes;
  void* area = mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (area == MAP_FAILED) return nullptr;
  // Starting on a huge page boundary; the rest of the area goes back.
  char* const start = static_cast<char*>(area);
  const size_t skip =
      (kHugePageBytes - reinterpret_cast<uintptr_t>(start) % kHugePageBytes) % kHugePageBytes;
  if (skip > 0) munmap(start, skip);
  const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  const size_t kept = (bytes + page - 1) / page * page;
  if (mapped - skip > kept) munmap(start + skip + kept, mapped - skip - kept);
  if (huge && bytes >= kHugePageBytes) {
    madvise(start + skip, bytes / kHugePageBytes * kHugePageBytes, MADV_HUGEPAGE);
  }
  return start + skip;
#else
  (void)huge;
  return std::calloc(bytes == 0 ? 1 : bytes, 1);
#endif
}

// Gives back a block of `bytes` from allocate_pages; null is passed over.
inline void release_pages(void* block, size_t bytes) {
#if defined(__linux__)
  if (block != nullptr) munmap(block, bytes);
#else
  (void)bytes;
  std::free(block);
#endif
}

}  // namespace tunex::platform

#endif  // TUNEX_PLATFORM_HUGE_PAGES_H_
