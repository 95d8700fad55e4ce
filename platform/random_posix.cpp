/*
 * Fills the buffer by repeated getrandom calls, since one call may return fewer bytes than asked.
 */
#include <sys/random.h>

#include <cerrno>
#include <cstdint>

#include "platform/random.h"

namespace tunex::platform::native {

int random_bytes(void* bytes, size_t size) {
  auto* to = static_cast<uint8_t*>(bytes);
  while (size > 0) {
    const ssize_t got = getrandom(to, size, 0);
    // Interrupted before any byte arrived: the same request is repeated.
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return -1;
    to += got;
    size -= static_cast<size_t>(got);
  }
  return 0;
}

}  // namespace tunex::platform::native
