// File operations on narrow paths, in the shape of the C runtime's low-level
// I/O: every call returns -1 (or a negative position) on failure and leaves
// the reason in errno. Files are always opened untranslated (binary). On
// POSIX every '\' in a path becomes '/' before it reaches the system, so
// folders written the Windows way work unchanged.
#ifndef TUNEX_PLATFORM_FILE_H_
#define TUNEX_PLATFORM_FILE_H_

#include <cstddef>
#include <cstdint>

#include "platform/switches.h"

namespace tunex::platform {

enum class SeekOrigin { kStart, kCurrent, kEnd };

struct FileStatus {
  int64_t length;
  int64_t created;   // seconds since 1970; the birth time where known
  int64_t modified;  // nanoseconds since 1970, as finely as the system keeps it
};

enum class LockMode { kShared, kExclusive };

// Which file a path or descriptor names, whatever spelling reached it.
struct FileIdentity {
  uint64_t volume;
  uint64_t file;
  bool operator==(const FileIdentity&) const = default;
};

// What a name is, without following a final symbolic link. A name under a
// plain file is missing.
enum class PathKind { kMissing, kFile, kOther };

// What other opens may do to a file while this one holds it. Windows renames,
// replaces or removes a file held open only where every open of it lets
// them; elsewhere any may. Files whose lock or bytes must stay where they
// are keep their name.
enum class Sharing { kKeepName, kRenamable };

// Opens an existing file for reading and writing. Returns the descriptor.
// On Windows, an open, rename or removal refused because another program
// holds the file without sharing it (a virus scanner, an indexer) is tried
// again, for at most 2 s in all.
int file_open(const char* path, Sharing sharing = Sharing::kKeepName);
// Opens an existing file for reading only.
int file_open_read_only(const char* path, Sharing sharing = Sharing::kKeepName);
// Opens for reading and writing, creating the file (writable) when missing.
// Neither truncates nor insists on a new file.
int file_create(const char* path);
// Creates a new file for reading and writing; fails (EEXIST) when the name
// exists, and never follows a symbolic link.
int file_create_new(const char* path, Sharing sharing = Sharing::kKeepName);
// Bytes read or written, or -1.
long file_read(int fd, void* buffer, size_t size);
long file_write(int fd, const void* buffer, size_t size);
// The new position, or -1.
int64_t file_seek(int fd, int64_t offset, SeekOrigin origin);
int file_close(int fd);
// Forces the file's written data and length to the storage device.
int file_flush(int fd);
// Two hints, which change nothing on the disk, so that their callers may go
// on where they fail (a sandbox may refuse them); they do nothing where the
// system has no such call.
// Has the device start writing the `length` bytes at `offset` that were
// written, without waiting for them, so that a flush after it waits less.
int file_start_writeback(int fd, int64_t offset, int64_t length);
// Lets the system forget the file's cached pages that are on the device
// already and mapped nowhere, so that the memory serves other files at once.
int file_drop_cache(int fd);
// Forces the entries of the folder that holds `path` (creations, removals,
// renames) to the storage device.
int file_flush_folder(const char* path);
// True once a flush of this process failed: the system may then show bytes
// and names that the device never got (after a failed fsync Linux keeps the
// pages and calls them clean), so nothing read back is proof of the device.
bool file_flush_failed();
// Cuts or extends the file to `length` bytes.
int file_truncate(int fd, int64_t length);
int file_status(const char* path, FileStatus* status);
int file_remove(const char* path);
// Renames `from` to `to`, atomically replacing an existing `to`. The new
// name is durable only once the folder is flushed (on Windows, once the call
// returns).
int file_rename(const char* from, const char* to);
// Locks `length` bytes from `offset` of the open file (which may end before
// them) for as long as the descriptor is open, without waiting: EBUSY while
// another open of the file, in this process too, holds a lock there that
// conflicts. A shared lock wants a descriptor open for reading, an exclusive
// one a descriptor open for writing. Where the system has no such locks, the
// whole file is locked. A medium that keeps no locks: ENOLCK, EOPNOTSUPP or
// EINVAL. On Windows a locked range cannot be read or written through any
// other descriptor, so callers lock bytes that no one reads.
int file_lock(int fd, LockMode mode, int64_t offset, int64_t length);
int file_identity(const char* path, FileIdentity* identity);
int file_identity(int fd, FileIdentity* identity);
// The bytes free for this process on the volume that holds `path`.
int file_free_space(const char* path, int64_t* bytes);
int file_kind(const char* path, PathKind* kind);
// The same, kOther also when the query fails: a name to leave alone.
PathKind path_kind(const char* path);

// Writes all `size` bytes, however many calls that takes. 0, or the errno of
// the failed write (EIO for one that wrote nothing).
int file_write_all(int fd, const void* buffer, size_t size);
// The most file_write_all hands the system at once. A write of megabytes
// has the page cache take large folios, which on a virtual machine that
// returns free memory to its host come from memory the host must give back
// first: 770 MiB written 2 MiB at a time took 4.5 times as long as 1 MiB at
// a time there. Pieces of 1 MiB cost a system call per MiB anywhere else.
constexpr size_t kWritePieceBytes = size_t{1} << 20;
// The switch of the pieces: a long write goes to the system in pieces of
// kWritePieceBytes, which the page cache takes in small folios.
constexpr Speedup kWritePieces = 1u << 17;

// Reads up to `size` bytes into `buffer`, fewer only at the end of the file;
// *got receives the count. 0, or the errno of the failed read.
int file_read_up_to(int fd, void* buffer, size_t size, size_t* got);

}  // namespace tunex::platform

#endif  // TUNEX_PLATFORM_FILE_H_
