/*
 * Moves a descriptor to a place counted from the file's start, then transfers; the position it had
 * before is lost.
 */
#include "storage/file_at.h"

#include <cerrno>

#include "platform/file.h"
#include "storage/table.h"
#include "tunex.h"

namespace tunex {
namespace {

int seek_to(int fd, int64_t position) {
  // Otherwise an errno from some earlier call could still be standing when seek_error runs.
  errno = 0;
  if (platform::file_seek(fd, position, platform::SeekOrigin::kStart) < 0) return seek_error();
  return TUNEX_OK;
}

}  // namespace

int write_at(int fd, int64_t position, const void* bytes, size_t size) {
  if (int result = seek_to(fd, position)) return result;
  return platform::file_write_all(fd, bytes, size);
}

int read_at(int fd, int64_t position, void* bytes, size_t size, size_t* got) {
  *got = 0;
  if (int result = seek_to(fd, position)) return result;
  return platform::file_read_up_to(fd, bytes, size, got);
}

}  // namespace tunex
