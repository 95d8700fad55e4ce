// File operations on narrow paths, in the shape of the C runtime's low-level
// I/O: every call returns -1 (or a negative position) on failure and leaves
// the reason in errno. Files are always opened untranslated (binary). On
// POSIX every '\' in a path becomes '/' before it reaches the system, so
// folders written the Windows way work unchanged.
#ifndef TUNEX_PLATFORM_FILE_H_
#define TUNEX_PLATFORM_FILE_H_

#include <cstddef>
#include <cstdint>

namespace tunex::platform {

enum class SeekOrigin { kStart, kCurrent, kEnd };

struct FileStatus {
  int64_t length;
  int64_t created;  // seconds since 1970; the birth time where known
};

// Which file a path or descriptor names, whatever spelling reached it.
struct FileIdentity {
  uint64_t volume;
  uint64_t file;
  bool operator==(const FileIdentity&) const = default;
};

// Opens an existing file for reading and writing. Returns the descriptor.
int file_open(const char* path);
// Opens for reading and writing, creating the file (writable) when missing.
// Neither truncates nor insists on a new file.
int file_create(const char* path);
// Bytes read or written, or -1.
long file_read(int fd, void* buffer, size_t size);
long file_write(int fd, const void* buffer, size_t size);
// The new position, or -1.
int64_t file_seek(int fd, int64_t offset, SeekOrigin origin);
int file_close(int fd);
// Forces the file's written data to the storage device.
int file_flush(int fd);
int file_status(const char* path, FileStatus* status);
int file_remove(const char* path);
// Renames `from` to `to`, atomically replacing an existing `to`.
int file_rename(const char* from, const char* to);
int file_identity(const char* path, FileIdentity* identity);
int file_identity(int fd, FileIdentity* identity);

// Writes all `size` bytes, however many calls that takes. 0, or the errno of
// the failed write (EIO for one that wrote nothing).
int file_write_all(int fd, const void* buffer, size_t size);
// Reads up to `size` bytes into `buffer`, fewer only at the end of the file;
// *got receives the count. 0, or the errno of the failed read.
int file_read_up_to(int fd, void* buffer, size_t size, size_t* got);

}  // namespace tunex::platform

#endif  // TUNEX_PLATFORM_FILE_H_
