/*
 * Repeats file_write and file_read until the whole count is moved, since one call may move less,
 * and returns the errno of a failed call as the result.
 */
#include <cerrno>
#include <cstdint>

#include "platform/file.h"

namespace tunex::platform {

int file_write_all(int fd, const void* buffer, size_t size) {
  const auto* bytes = static_cast<const uint8_t*>(buffer);
  while (size > 0) {
    const long n = file_write(fd, bytes, size);
    if (n < 0) return errno;
    if (n == 0) return EIO;
    bytes += n;
    size -= static_cast<size_t>(n);
  }
  return 0;
}

int file_read_up_to(int fd, void* buffer, size_t size, size_t* got) {
  *got = 0;
  auto* bytes = static_cast<uint8_t*>(buffer);
  // A size of 0 makes no call and succeeds with *got 0.
  while (*got < size) {
    const long n = file_read(fd, bytes + *got, size - *got);
    if (n < 0) return errno;
    if (n == 0) break;
    *got += static_cast<size_t>(n);
  }
  return 0;
}

}  // namespace tunex::platform
