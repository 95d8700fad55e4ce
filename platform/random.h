// Bytes no other process or update can guess or repeat, from the system's
// generator: the journal's salt rests on them, and a repeated salt lets an
// earlier update's records pass for a later one's.
#ifndef TUNEX_PLATFORM_RANDOM_H_
#define TUNEX_PLATFORM_RANDOM_H_

#include <cstddef>

namespace tunex::platform {

// Fills all `size` bytes. 0, or -1 with errno set when the system has no
// generator to give (then nothing may rest on the bytes).
int random_bytes(void* bytes, size_t size);

namespace native {
int random_bytes(void* bytes, size_t size);
}  // namespace native

}  // namespace tunex::platform

#endif  // TUNEX_PLATFORM_RANDOM_H_
