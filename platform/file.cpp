// The one door of the library to the file system. Each operation is shown to
// the fault seam before it runs, with its descriptor, position and bytes, and
// to the seam's observer after it succeeded; the system calls themselves are
// in file_posix.cpp and file_win32.cpp.
#include "platform/file.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>

#include "platform/fault.h"
#include "platform/file_native.h"
#include "platform/io_counts.h"
#include "platform/switches.h"
#include "tunex.h"

namespace tunex::platform {
namespace {

bool refused(const FileEvent& event) {
  if (int error = fault_check(event)) {
    // Put in errno so that callers see a refusal exactly as they see a failed system call.
    errno = error;
    return true;
  }
  return false;
}

// The position a read or write starts at, asked for only while watched.
int64_t position_of(int fd) {
  // Asks the native layer directly: going through file_seek would show the seam an extra seek and
  // shift a plan's count.
  return fault_watching() ? native::seek(fd, 0, SeekOrigin::kCurrent) : 0;
}

// Runs `call` unless the seam refuses the event; reports the event when the
// call succeeded (a non-negative result).
template <typename Call>
auto run(FileEvent event, Call call) -> decltype(call()) {
  if (refused(event)) return -1;
  const auto result = call();
  if (result >= 0 && fault_watching()) {
    if (event.op == FileOp::kOpen || event.op == FileOp::kCreate) {
      // The descriptor exists only once the call has returned, so the check before it saw -1.
      event.fd = static_cast<int>(result);
    }
    if (event.op == FileOp::kRead || event.op == FileOp::kWrite) {
      // The event went in with the size asked for; the observer gets what was moved. A write of
      // 4096 bytes that stored 1000 is reported as 1000.
      event.size = static_cast<size_t>(result);
    }
    fault_after(event);
  }
  return result;
}

// Set for the rest of the process by the first failed flush.
bool flush_failure_seen = false;

int noting_failure(int result) {
  // A refused flush counts as well, since run returns -1 for it just as for a failure of the
  // system. Later successes do not reset the flag.
  if (result < 0) flush_failure_seen = true;
  return result;
}

}  // namespace

bool file_flush_failed() {
  return flush_failure_seen;
}

void fault_forget_flush_failures() {
  flush_failure_seen = false;
}

int file_open(const char* path, Sharing sharing) {
  return run({.op = FileOp::kOpen, .path = path, .writable = true},
             [&] { return native::open(path, true, sharing); });
}

int file_open_read_only(const char* path, Sharing sharing) {
  // The event keeps writable false, so a plan with read_only_error lets this open through and
  // refuses file_open.
  return run({.op = FileOp::kOpen, .path = path},
             [&] { return native::open(path, false, sharing); });
}

int file_create(const char* path) {
  // The false asks for no new file: an existing one is opened, where file_create_new passes true
  // and fails.
  return run({.op = FileOp::kCreate, .path = path, .writable = true},
             [&] { return native::create(path, false, Sharing::kKeepName); });
}

int file_create_new(const char* path, Sharing sharing) {
  return run({.op = FileOp::kCreate, .path = path, .writable = true},
             [&] { return native::create(path, true, sharing); });
}

long file_read(int fd, void* buffer, size_t size) {
  // The position is taken while the event is built, before the read moves it.
  return run({.op = FileOp::kRead, .fd = fd, .offset = position_of(fd), .size = size},
             [&] { return native::read(fd, buffer, size); });
}

long file_write(int fd, const void* buffer, size_t size) {
  return run(
      {.op = FileOp::kWrite, .fd = fd, .offset = position_of(fd), .data = buffer, .size = size},
      [&] {
        const long written = native::write(fd, buffer, size);
        // Counted inside the call, so refused and failed writes stay out of the counts and a short
        // write adds only what it stored.
        if (written >= 0) count_write(static_cast<size_t>(written));
        return written;
      });
}

int64_t file_seek(int fd, int64_t offset, SeekOrigin origin) {
  return run({.op = FileOp::kSeek, .fd = fd, .offset = offset},
             [&] { return native::seek(fd, offset, origin); });
}

int file_close(int fd) {
  return run({.op = FileOp::kClose, .fd = fd}, [&] { return native::close(fd); });
}

int file_flush(int fd) {
  return noting_failure(run({.op = FileOp::kFlush, .fd = fd}, [&] {
    // Counted before the outcome is known: a flush that the system fails is included, one that the
    // seam refuses is not.
    count_file_flush();
    return native::flush(fd);
  }));
}

int file_start_writeback(int fd, int64_t offset, int64_t length) {
  // Not wrapped in noting_failure: a failed hint says nothing about whether written data reached
  // the device.
  return run({.op = FileOp::kStartWriteback,
              .fd = fd,
              .offset = offset,
              .size = static_cast<size_t>(length)},
             [&] { return native::start_writeback(fd, offset, length); });
}

int file_drop_cache(int fd) {
  return run({.op = FileOp::kDropCache, .fd = fd}, [&] { return native::drop_cache(fd); });
}

int file_flush_folder(const char* path) {
  return noting_failure(run({.op = FileOp::kFlushFolder, .path = path}, [&] {
    count_folder_flush();
    return native::flush_folder(path);
  }));
}

int file_truncate(int fd, int64_t length) {
  return run({.op = FileOp::kTruncate, .fd = fd, .offset = length},
             [&] { return native::truncate(fd, length); });
}

int file_status(const char* path, FileStatus* status) {
  return run({.op = FileOp::kStatus, .path = path}, [&] { return native::status(path, status); });
}

int file_remove(const char* path) {
  return run({.op = FileOp::kRemove, .path = path}, [&] { return native::remove(path); });
}

int file_rename(const char* from, const char* to) {
  return run({.op = FileOp::kRename, .path = from, .target = to},
             [&] { return native::rename(from, to); });
}

int file_lock(int fd, LockMode mode, int64_t offset, int64_t length) {
  // Only an exclusive lock is marked writable, so a read-only plan refuses it and still grants
  // shared ones.
  return run({.op = FileOp::kLock,
              .fd = fd,
              .writable = mode == LockMode::kExclusive,
              .offset = offset,
              .size = static_cast<size_t>(length)},
             [&] { return native::lock(fd, mode, offset, length); });
}

// Identity and kind queries change nothing and are part of no plan.
int file_identity(const char* path, FileIdentity* identity) {
  return native::identity(path, identity);
}

int file_identity(int fd, FileIdentity* identity) {
  return native::identity(fd, identity);
}

int file_free_space(const char* path, int64_t* bytes) {
  return native::free_space(path, bytes);
}

int file_kind(const char* path, PathKind* kind) {
  return native::kind(path, kind);
}

PathKind path_kind(const char* path) {
  PathKind kind = PathKind::kMissing;
  return native::kind(path, &kind) == 0 ? kind : PathKind::kOther;
}

int file_write_all(int fd, const void* buffer, size_t size) {
  const auto* bytes = static_cast<const uint8_t*>(buffer);
  // With the switch off the piece is the whole size, so each call is offered all that remains.
  // With it on, 2.5 MiB goes out as 1 MiB, 1 MiB and 0.5 MiB, and each piece is an operation of
  // its own to a fault plan.
  const size_t piece = speedup_on(kWritePieces) ? kWritePieceBytes : size;
  while (size > 0) {
    const long n = file_write(fd, bytes, std::min(size, piece));
    if (n < 0) return errno;
    // Zero bytes written sets no errno and would repeat this loop without end, so it becomes an
    // error. Pieces written before a failure stay in the file.
    if (n == 0) return EIO;
    bytes += n;
    size -= static_cast<size_t>(n);
  }
  return TUNEX_OK;
}

int file_read_up_to(int fd, void* buffer, size_t size, size_t* got) {
  *got = 0;
  auto* bytes = static_cast<uint8_t*>(buffer);
  // A short read is no end of file yet, so the rest is asked for again. For 100 bytes wanted and
  // 60 in the file, the second read asks for 40, gets 0 and leaves *got at 60.
  while (*got < size) {
    const long n = file_read(fd, bytes + *got, size - *got);
    // *got then still tells how many bytes arrived before the failure.
    if (n < 0) return errno;
    if (n == 0) break;
    *got += static_cast<size_t>(n);
  }
  return TUNEX_OK;
}

}  // namespace tunex::platform
