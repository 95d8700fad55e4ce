/*
 * Each function derives the temporary name from `path` again, so the calls share nothing but the
 * file on disk. A successful write must precede the rename, while removal serves a replacement
 * that is given up. Both writing and removal clear the name through the same check.
 */
#include "storage/replace.h"

#include <cerrno>

#include "platform/file.h"
#include "storage/file_names.h"
#include "storage/table.h"
#include "tunex.h"

namespace tunex {
namespace {

// Removes a plain leftover at `temporary`; refuses anything else there.
int clear_name(const char* temporary) {
  platform::PathKind kind;
  if (platform::file_kind(temporary, &kind) != 0) return errno;
  if (kind == platform::PathKind::kOther) return TUNEX_E_NOT_A_FILE;
  if (kind == platform::PathKind::kFile && platform::file_remove(temporary) != 0) return errno;
  return TUNEX_OK;
}

}  // namespace

int write_temporary(const char* path, WriteContent write, void* context, Durability durability) {
  char temporary[sizeof(TableFile::path)];
  temporary_path(path, temporary);
  if (int result = clear_name(temporary)) return result;
  const int fd = platform::file_create_new(temporary, platform::Sharing::kRenamable);
  if (fd < 0) return errno;
  int result = write(fd, context);
  if (result == TUNEX_OK && durability == Durability::kFlushed && platform::file_flush(fd) != 0) {
    result = errno;
  }
  // The descriptor is closed even after a failure, but a close error is reported only when nothing
  // failed earlier.
  if (platform::file_close(fd) != 0 && result == TUNEX_OK) result = errno;
  if (result != TUNEX_OK) platform::file_remove(temporary);
  return result;
}

int replace_with_temporary(const char* path, Durability durability) {
  char temporary[sizeof(TableFile::path)];
  temporary_path(path, temporary);
  if (platform::file_rename(temporary, path) != 0) return errno;
  if (durability == Durability::kHint) return TUNEX_OK;
  // A failure here comes after the rename, so `path` already names the new file.
  return platform::file_flush_folder(path) == 0 ? TUNEX_OK : errno;
}

int remove_temporary(const char* path) {
  char temporary[sizeof(TableFile::path)];
  temporary_path(path, temporary);
  const int result = clear_name(temporary);
  // Whatever is not a plain file stays in place and counts as success.
  return result == TUNEX_E_NOT_A_FILE ? TUNEX_OK : result;
}

}  // namespace tunex
