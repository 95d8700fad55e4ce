#include "platform/memory.h"

#include <cstdlib>

#include "platform/fault.h"
#include "platform/huge_pages.h"

namespace tunex::platform {

void* allocate_spare(size_t bytes) {
  // A zero-byte request still yields a block of its own, so that null keeps
  // meaning out of memory.
  return std::calloc(bytes == 0 ? 1 : bytes, 1);
}

void* allocate_zeroed(size_t bytes) {
  if (fault_allocation_fails()) return nullptr;
  return allocate_spare(bytes);
}

void* allocate_large(size_t bytes) {
  if (fault_allocation_fails()) return nullptr;
  return allocate_on_huge_pages(bytes);
}

void release(void* block) {
  std::free(block);
}

}  // namespace tunex::platform
