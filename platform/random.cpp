/*
 * Asks the fault seam first: a positive answer becomes errno, zero reports success, and a negative
 * one reaches the native generator.
 */
#include "platform/random.h"

#include <cerrno>

#include "platform/fault.h"

namespace tunex::platform {

int random_bytes(void* bytes, size_t size) {
  const int seam = fault_random(bytes, size);
  if (seam > 0) {
    errno = seam;
    return -1;
  }
  return seam == 0 ? 0 : native::random_bytes(bytes, size);
}

}  // namespace tunex::platform
