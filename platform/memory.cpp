#include "platform/memory.h"

#include <algorithm>
#include <cstdlib>
#include <mutex>

#include "platform/fault.h"
#include "platform/huge_pages.h"
#include "platform/switches.h"

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace tunex::platform {

// A block holds the lists of one read: a file read whole, or a list read on
// first use, which lives until its last list goes. So each list of both
// slots' three files may hold a block of its own.
constexpr int kMaxBlocks = 2 * (36 + 7 + 1);
constexpr int kMaxArrays = 64;
// Arrays start at a chosen offset from a cache line.
constexpr size_t kArrayAlignment = 64;

struct SharedBlock {
  char* base = nullptr;
  size_t bytes = 0;
  size_t used = 0;
  bool taking = true;
  int arrays = 0;
  int live = 0;
  struct Array {
    size_t offset, bytes;
    bool live;
  } taken[kMaxArrays];
};

namespace {

// The blocks that arrays were taken from and are not all released yet. The
// library allocates and releases on the caller's thread only, but the lock
// keeps the lookup sound should a rebuild's workers ever release memory.
std::mutex blocks_lock;
SharedBlock* blocks[kMaxBlocks];

#if defined(__linux__)
// Tells the system about the pages wholly inside the `bytes` at `start`
// (an address, or an offset in a page-aligned block), if there are any.
template <typename Advise>
void advise_whole_pages(uintptr_t start, size_t bytes, Advise advise) {
  const uintptr_t first = (start + kPageBytes - 1) / kPageBytes * kPageBytes;
  const uintptr_t end = (start + bytes) / kPageBytes * kPageBytes;
  if (first < end) advise(first, static_cast<size_t>(end - first));
}
#endif

// Gives back the huge pages that `gone` was on and no live array is.
void give_back_pages(SharedBlock& block, const SharedBlock::Array& gone) {
#if defined(__linux__)
  const auto on_page = [](const SharedBlock::Array& array, size_t page) {
    return array.live && array.offset < (page + 1) * kHugePageBytes &&
           page * kHugePageBytes < array.offset + array.bytes;
  };
  const size_t first = gone.offset / kHugePageBytes;
  const size_t last = (gone.offset + (gone.bytes == 0 ? 1 : gone.bytes) - 1) / kHugePageBytes;
  for (size_t page = first; page <= last; ++page) {
    bool used = false;
    for (int i = 0; i < block.arrays && !used; ++i) used = on_page(block.taken[i], page);
    if (!used) madvise(block.base + page * kHugePageBytes, kHugePageBytes, MADV_DONTNEED);
  }
#else
  (void)block;
  (void)gone;
#endif
}

void forget_block(int at) {
  std::free(blocks[at]->base);
  std::free(blocks[at]);
  blocks[at] = nullptr;
}

// True when `address` was taken from a block; it is released there.
bool release_from_block(void* address) {
  const std::lock_guard<std::mutex> hold(blocks_lock);
  for (int b = 0; b < kMaxBlocks; ++b) {
    SharedBlock* block = blocks[b];
    if (block == nullptr) continue;
    char* at = static_cast<char*>(address);
    if (at < block->base || at >= block->base + block->bytes) continue;
    for (int i = 0; i < block->arrays; ++i) {
      SharedBlock::Array& array = block->taken[i];
      if (!array.live || block->base + array.offset != at) continue;
      array.live = false;
      if (--block->live == 0 && !block->taking) {
        forget_block(b);
      } else {
        give_back_pages(*block, array);
      }
      return true;
    }
  }
  return false;
}

}  // namespace

void* allocate_spare(size_t bytes) {
  // A zero-byte request still yields a block of its own, so that null keeps
  // meaning out of memory.
  return std::calloc(bytes == 0 ? 1 : bytes, 1);
}

void provide_pages(void* block, size_t bytes) {
#if defined(__linux__) && defined(MADV_POPULATE_WRITE)
  if (!speedup_on(kProvidedPages)) return;
  // A kernel without the call refuses it, and the pages come as they are used.
  advise_whole_pages(reinterpret_cast<uintptr_t>(block), bytes, [](uintptr_t first, size_t length) {
    madvise(reinterpret_cast<void*>(first), length, MADV_POPULATE_WRITE);
  });
#else
  (void)block;
  (void)bytes;
#endif
}

void* allocate_spare_unfilled(size_t bytes) {
  return std::malloc(bytes == 0 ? 1 : bytes);
}

void* allocate_zeroed(size_t bytes) {
  if (fault_allocation_fails()) return nullptr;
  return allocate_spare(bytes);
}

// Registers a block whose base `make` provides; null when no entry is free,
// memory runs out or `make` gives none.
template <typename Make>
SharedBlock* register_block(size_t bytes, Make make) {
  const std::lock_guard<std::mutex> hold(blocks_lock);
  int free_at = 0;
  while (free_at < kMaxBlocks && blocks[free_at] != nullptr) ++free_at;
  if (free_at == kMaxBlocks) return nullptr;
  auto* block = static_cast<SharedBlock*>(std::calloc(1, sizeof(SharedBlock)));
  if (block == nullptr) return nullptr;
  block->bytes = bytes;
  block->taking = true;
  block->base = static_cast<char*>(make(bytes));
  if (block->base == nullptr) {
    std::free(block);
    return nullptr;
  }
  blocks[free_at] = block;
  return block;
}

SharedBlock* begin_shared_block(size_t bytes, int arrays) {
  if (arrays < 0 || bytes > SIZE_MAX / 2) return nullptr;
  bytes += static_cast<size_t>(arrays) * kArrayAlignment;
  const size_t rounded = (bytes + kHugePageBytes - 1) / kHugePageBytes * kHugePageBytes;
  return register_block(rounded, [](size_t size) {
    return fault_allocation_fails() ? nullptr : allocate_on_huge_pages(size);
  });
}

void* take_from_block(SharedBlock* block, size_t bytes, size_t phase) {
  const std::lock_guard<std::mutex> hold(blocks_lock);
  phase %= kArrayAlignment;
  size_t offset = block->used / kArrayAlignment * kArrayAlignment + phase;
  if (offset < block->used) offset += kArrayAlignment;
  if (block->arrays == kMaxArrays || offset > block->bytes || bytes > block->bytes - offset) {
    return nullptr;
  }
  block->taken[block->arrays++] = {offset, bytes, true};
  ++block->live;
  block->used = offset + bytes;
  return block->base + offset;
}

void end_shared_block(SharedBlock* block) {
  const std::lock_guard<std::mutex> hold(blocks_lock);
  block->taking = false;
  if (block->live > 0) return;
  for (int b = 0; b < kMaxBlocks; ++b) {
    if (blocks[b] == block) forget_block(b);
  }
}

void release(void* block) {
  if (block == nullptr || release_from_block(block)) return;
  std::free(block);
}

}  // namespace tunex::platform
