// The allocator of table images and work arrays. Memory is zero-filled;
// a null result means out of memory and is reported as TUNEX_E_NO_MEMORY by the callers.
#ifndef TUNEX_PLATFORM_MEMORY_H_
#define TUNEX_PLATFORM_MEMORY_H_

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>

#include "platform/switches.h"

namespace tunex::platform {

// The smallest page of the systems the library runs on: the unit in which
// the system's cache holds a file.
constexpr size_t kPageBytes = 4096;

void* allocate_zeroed(size_t bytes);
void release(void* block);

template <typename T>
T* allocate_array(size_t count) {
  if (count > SIZE_MAX / sizeof(T)) return nullptr;
  return static_cast<T*>(allocate_zeroed(count * sizeof(T)));
}

// The pages of a new chunk of records and of a grown key table are set up
// in one call before they are written.
constexpr Speedup kProvidedPages = 1u << 18;

// Has the system set up at once the pages wholly inside a new block that is
// about to be written throughout, instead of taking a fault at the first
// touch of each page (two where the first touch reads). Changes no byte;
// does nothing where the system cannot, or with kProvidedPages off.
void provide_pages(void* block, size_t bytes);

// The arrays of one file read whole, carved from one block on huge pages, so
// that a file of many lists takes one page fault per 2 MiB in all instead of
// one per 4 KiB of each list below 2 MiB. Each array goes back with
// `release` like any other: a huge page of the block returns to the system
// once no array on it is left, and the block goes with its last array.
// Only where the platform has huge pages (kHugePagesOffered); elsewhere each
// array is allocated on its own.
struct SharedBlock;

// A block for `arrays` arrays of `bytes` in all; null when memory runs out.
// Seen by the fault seam as one allocation.
SharedBlock* begin_shared_block(size_t bytes, int arrays);
// `bytes` of the block for one array, not zero-filled; null when the block
// has no room or no slot left for it. The array starts `phase` bytes past a
// 64-byte boundary (modulo 64): an array read from that position of a file
// is copied from the page cache with source and target aligned alike, which
// copies fastest.
void* take_from_block(SharedBlock* block, size_t bytes, size_t phase);
// No more arrays come from the block; one that gave none goes at once.
void end_shared_block(SharedBlock* block);

// Memory for what the library can do without, such as lookup indexes, whose
// loss changes no result, only the speed: zero-filled like the above, and
// not seen by the fault seam, which counts the allocations that matter.
void* allocate_spare(size_t bytes);

// Spare memory as above, but not zero-filled: for a block that its user
// fills whole before anything reads it.
void* allocate_spare_unfilled(size_t bytes);

template <typename T>
T* allocate_spare_array(size_t count) {
  if (count > SIZE_MAX / sizeof(T)) return nullptr;
  return static_cast<T*>(allocate_spare(count * sizeof(T)));
}

// A value-initialised T in spare memory; null when memory runs out.
template <typename T>
T* make_spare() {
  void* block = allocate_spare(sizeof(T));
  return block != nullptr ? new (block) T() : nullptr;
}

// Destroys and frees what make_spare made, if anything, and nulls `object`.
template <typename T>
void destroy(T*& object) {
  if (object == nullptr) return;
  object->~T();
  release(object);
  object = nullptr;
}

// Makes room for one more element in `array`, which holds `size` of its
// `room`: a full array is doubled (16 at first) and its elements copied
// over. False when memory runs out; the array is then as it was. Spare
// growth takes spare memory (see allocate_spare).
template <typename T, typename Count>
bool grow_for_one(T*& array, Count size, Count& room, bool spare = false) {
  if (size < room) return true;
  const Count grown = room == 0 ? Count{16} : static_cast<Count>(room * 2);
  if (grown <= room) return false;
  T* copy = spare ? allocate_spare_array<T>(grown) : allocate_array<T>(grown);
  if (copy == nullptr) return false;
  if (size > 0) std::memcpy(copy, array, static_cast<size_t>(size) * sizeof(T));
  release(array);
  array = copy;
  room = grown;
  return true;
}

}  // namespace tunex::platform

#endif  // TUNEX_PLATFORM_MEMORY_H_
