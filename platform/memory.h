// The allocator of table images and work arrays. Memory is zero-filled;
// a null result means out of memory and is reported as -5 by the callers.
#ifndef TUNEX_PLATFORM_MEMORY_H_
#define TUNEX_PLATFORM_MEMORY_H_

#include <cstddef>
#include <cstdint>

namespace tunex::platform {

void* allocate_zeroed(size_t bytes);
void release(void* block);

template <typename T>
T* allocate_array(size_t count) {
  if (count > SIZE_MAX / sizeof(T)) return nullptr;
  return static_cast<T*>(allocate_zeroed(count * sizeof(T)));
}

// Memory for a large array that the caller fills at once, such as a list
// read whole from its file: on huge pages where the platform offers them,
// and not zero-filled. Seen by the fault seam like allocate_zeroed.
void* allocate_large(size_t bytes);

// Memory for what the library can do without, such as lookup indexes, whose
// loss changes no result, only the speed: zero-filled like the above, and
// not seen by the fault seam, which counts the allocations that matter.
void* allocate_spare(size_t bytes);

template <typename T>
T* allocate_spare_array(size_t count) {
  if (count > SIZE_MAX / sizeof(T)) return nullptr;
  return static_cast<T*>(allocate_spare(count * sizeof(T)));
}

}  // namespace tunex::platform

#endif  // TUNEX_PLATFORM_MEMORY_H_
