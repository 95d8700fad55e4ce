#include "slots/lock.h"

#include <cerrno>

#include "storage/journal.h"
#include "tunex.h"

namespace tunex {
namespace {

// Earlier releases lock the whole lock file (POSIX) or its first byte
// (Windows): either takes in this one.
constexpr int64_t kLockFileOffset = 0;
// The format's offsets and lengths are 32-bit signed: no one reads or
// writes at 2^31, which on Windows a locked range would refuse.
constexpr int64_t kDetailLockOffset = int64_t{1} << 31;

bool means_no_locks(int error) {
  return error == ENOLCK || error == EOPNOTSUPP || error == EINVAL;
}

platform::LockMode mode_of(const DbSlot& slot) {
  return slot.read_only ? platform::LockMode::kShared : platform::LockMode::kExclusive;
}

// The lock file, made where missing and writable; else opened to read, or
// not there at all (a read-only medium without one).
int open_lock_file(DbSlot& slot) {
  if (platform::path_kind(slot.lock_path) == platform::PathKind::kOther) return TUNEX_E_NOT_A_FILE;
  slot.lock_fd = platform::file_create(slot.lock_path);
  if (slot.lock_fd >= 0) return TUNEX_OK;
  if (!means_read_only(errno)) return errno;
  slot.read_only = errno;
  slot.lock_fd = platform::file_open_read_only(slot.lock_path);
  return TUNEX_OK;
}

// A reader goes on where the medium refuses locks; a writer never does.
int lock_failed(DbSlot& slot) {
  if (slot.read_only && means_no_locks(errno)) {
    slot.lockless = true;
    return TUNEX_OK;
  }
  return errno;
}

}  // namespace

bool means_read_only(int error) {
  return error == EROFS || error == EACCES || error == EPERM;
}

int take_locks(DbSlot& slot) {
  if (int result = open_lock_file(slot)) return result;
  if (slot.lock_fd >= 0 &&
      platform::file_lock(slot.lock_fd, mode_of(slot), kLockFileOffset, 1) != 0) {
    if (int result = lock_failed(slot)) return result;
  }
  return lock_details(slot);
}

int lock_details(DbSlot& slot) {
  if (slot.details_lock_fd >= 0 || slot.lockless ||
      platform::path_kind(slot.details.path) != platform::PathKind::kFile) {
    return TUNEX_OK;
  }
  const int fd = slot.read_only ? platform::file_open_read_only(slot.details.path)
                                : platform::file_open(slot.details.path);
  if (fd < 0) return errno;
  if (platform::file_lock(fd, mode_of(slot), kDetailLockOffset, 1) != 0) {
    const int error = errno;
    platform::file_close(fd);
    errno = error;
    return lock_failed(slot);
  }
  slot.details_lock_fd = fd;
  return TUNEX_OK;
}

void before_moving(DbSlot& slot, int table) {
  if (&table_of(slot, table) != &slot.details || slot.details_lock_fd < 0) return;
  platform::file_close(slot.details_lock_fd);
  slot.details_lock_fd = -1;
}

FolderStamp stamp_of(DbSlot& slot) {
  FolderStamp stamp;
  const char* paths[4] = {slot.index.path, slot.attributes.path, slot.details.path,
                          slot.journal_path};
  for (int i = 0; i < 4; ++i) {
    FileStamp& file = stamp.files[i];
    platform::FileStatus status;
    if (platform::file_status(paths[i], &status) != 0) continue;
    file.length = status.length;
    file.modified = status.modified;
    platform::file_identity(paths[i], &file.identity);
  }
  if (journal_sequence(slot.journal_path, &stamp.journal_sequence) != 0) {
    stamp.journal_sequence = UINT64_MAX;
  }
  return stamp;
}

}  // namespace tunex
