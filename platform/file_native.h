// The system's own file calls, one file per platform, behind the front in
// file.cpp. Each has the shape and result of the file.h function of the same
// name; none consults the fault seam.
#ifndef TUNEX_PLATFORM_FILE_NATIVE_H_
#define TUNEX_PLATFORM_FILE_NATIVE_H_

#include "platform/file.h"

namespace tunex::platform::native {

int open(const char* path, bool writable, Sharing sharing);
int create(const char* path, bool must_be_new, Sharing sharing);
long read(int fd, void* buffer, size_t size);
long write(int fd, const void* buffer, size_t size);
int64_t seek(int fd, int64_t offset, SeekOrigin origin);
int close(int fd);
int flush(int fd);
int start_writeback(int fd, int64_t offset, int64_t length);
int drop_cache(int fd);
int flush_folder(const char* path);
int truncate(int fd, int64_t length);
int status(const char* path, FileStatus* status);
int remove(const char* path);
int rename(const char* from, const char* to);
int lock(int fd, LockMode mode, int64_t offset, int64_t length);
int identity(const char* path, FileIdentity* identity);
int identity(int fd, FileIdentity* identity);
int free_space(const char* path, int64_t* bytes);
int kind(const char* path, PathKind* kind);

}  // namespace tunex::platform::native

#endif  // TUNEX_PLATFORM_FILE_NATIVE_H_
