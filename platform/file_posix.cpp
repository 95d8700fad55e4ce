/*
 * Carries out the native file calls with POSIX system calls, where failure shows as -1 with the
 * reason in errno. Each path is first copied into a fixed buffer on the stack with backslashes
 * turned into slashes; an unnamed copy lasts just to the end of the statement that uses it.
 * Descriptors belong to the caller from open or create until close, and no state is kept here
 * between calls. A rename or a new file is made durable in two steps, flush for the contents and
 * flush_folder for the directory entry.
 */
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/file_native.h"

namespace tunex::platform::native {
namespace {

// The library composes Windows-style paths; the system wants '/'.
class NativePath {
 public:
  explicit NativePath(const char* path) {
    size_t n = std::strlen(path);
    if (n >= sizeof(buffer_)) n = sizeof(buffer_) - 1;
    for (size_t i = 0; i < n; ++i) buffer_[i] = path[i] == '\\' ? '/' : path[i];
    buffer_[n] = '\0';
  }
  const char* c_str() const { return buffer_; }
  // Cuts the path to the folder that holds it ("." for a bare name).
  void to_folder() {
    char* slash = std::strrchr(buffer_, '/');
    if (slash == nullptr) {
      std::strcpy(buffer_, ".");
    } else {
      // The root keeps its slash: "/a" becomes "/", while "a/b" becomes "a".
      slash[slash == buffer_ ? 1 : 0] = '\0';
    }
  }

 private:
  char buffer_[1024];
};

// In seconds. Not every file system records a birth time, so the returned mask decides whether it
// is used or the modification time stands in; 0 when neither call succeeds.
int64_t created_time(const char* native) {
#ifdef STATX_BTIME
  struct statx sx;
  if (statx(AT_FDCWD, native, 0, STATX_BTIME | STATX_MTIME, &sx) == 0) {
    return (sx.stx_mask & STATX_BTIME) ? sx.stx_btime.tv_sec : sx.stx_mtime.tv_sec;
  }
#endif
  struct stat st;
  return ::stat(native, &st) == 0 ? st.st_mtime : 0;
}

}  // namespace

// Any open file may be renamed here.
int open(const char* path, bool writable, Sharing) {
  return ::open(NativePath(path).c_str(), writable ? O_RDWR : O_RDONLY);
}

int create(const char* path, bool must_be_new, Sharing) {
  // Without must_be_new an existing file is opened with its contents kept, as O_TRUNC is not among
  // the flags. With it, an existing name, even a dangling link, fails with EEXIST.
  const int flags = O_RDWR | O_CREAT | (must_be_new ? O_EXCL | O_NOFOLLOW : 0);
  return ::open(NativePath(path).c_str(), flags, 0666);
}

long read(int fd, void* buffer, size_t size) {
  return static_cast<long>(::read(fd, buffer, size));
}

long write(int fd, const void* buffer, size_t size) {
  return static_cast<long>(::write(fd, buffer, size));
}

int64_t seek(int fd, int64_t offset, SeekOrigin origin) {
  const int whence = origin == SeekOrigin::kStart     ? SEEK_SET
                     : origin == SeekOrigin::kCurrent ? SEEK_CUR
                                                      : SEEK_END;
  return ::lseek(fd, static_cast<off_t>(offset), whence);
}

int close(int fd) {
  return ::close(fd);
}

int flush(int fd) {
  return ::fsync(fd);
}

int start_writeback(int fd, int64_t offset, int64_t length) {
#ifdef __linux__
  // Starts the writing without waiting for the device or flushing metadata, so it does not replace
  // flush.
  return ::sync_file_range(fd, static_cast<off_t>(offset), static_cast<off_t>(length),
                           SYNC_FILE_RANGE_WRITE);
#else
  (void)fd;
  (void)offset;
  (void)length;
  return 0;
#endif
}

int drop_cache(int fd) {
#ifdef __linux__
  // posix_fadvise returns its error instead of setting errno. Offset and length 0 mean the whole
  // file; pages not yet written back stay cached.
  if (const int error = ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED)) {
    errno = error;
    return -1;
  }
#else
  (void)fd;
#endif
  return 0;
}

int flush_folder(const char* path) {
  NativePath folder(path);
  folder.to_folder();
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY);
  if (fd < 0) return -1;
  const int result = ::fsync(fd);
  // close may overwrite errno, so the result of fsync is kept across it.
  const int error = errno;
  ::close(fd);
  errno = error;
  return result;
}

int truncate(int fd, int64_t length) {
  return ::ftruncate(fd, static_cast<off_t>(length));
}

int status(const char* path, FileStatus* status) {
  NativePath native(path);
  struct stat st;
  if (::stat(native.c_str(), &st) != 0) return -1;
  status->length = st.st_size;
  status->created = created_time(native.c_str());
  // Nanoseconds, unlike created, which is in seconds: 2 s and 5 ns give 2000000005. The widening
  // comes before the product so that it is computed in 64 bits.
  status->modified = int64_t{st.st_mtim.tv_sec} * 1000000000 + st.st_mtim.tv_nsec;
  return 0;
}

int remove(const char* path) {
  return ::unlink(NativePath(path).c_str());
}

int rename(const char* from, const char* to) {
  return std::rename(NativePath(from).c_str(), NativePath(to).c_str());
}

int lock(int fd, LockMode mode, int64_t offset, int64_t length) {
  // An open-file-description lock: it conflicts with every other open of the
  // file, in this process too, and goes with the last descriptor.
  const bool exclusive = mode == LockMode::kExclusive;
#ifdef F_OFD_SETLK
  // Zeroed because l_pid must be 0 for this kind of lock.
  struct flock request = {};
  request.l_type = exclusive ? F_WRLCK : F_RDLCK;
  request.l_whence = SEEK_SET;
  request.l_start = static_cast<off_t>(offset);
  request.l_len = static_cast<off_t>(length);
  if (::fcntl(fd, F_OFD_SETLK, &request) == 0) return 0;
  if (errno == EAGAIN || errno == EACCES) {
    errno = EBUSY;
    return -1;
  }
  // EINVAL is what a kernel without these locks answers; then flock is tried, which covers the
  // whole file whatever the range.
  if (errno != EINVAL) return -1;
#else
  (void)offset;
  (void)length;
#endif
  if (::flock(fd, (exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB) == 0) return 0;
  if (errno == EWOULDBLOCK) errno = EBUSY;
  return -1;
}

int identity(const char* path, FileIdentity* identity) {
  struct stat st;
  if (::stat(NativePath(path).c_str(), &st) != 0) return -1;
  *identity = {static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)};
  return 0;
}

int identity(int fd, FileIdentity* identity) {
  struct stat st;
  if (::fstat(fd, &st) != 0) return -1;
  *identity = {static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)};
  return 0;
}

int free_space(const char* path, int64_t* bytes) {
  // The folder is asked, so the file itself need not exist yet.
  NativePath folder(path);
  folder.to_folder();
  struct statvfs fs;
  if (::statvfs(folder.c_str(), &fs) != 0) return -1;
  *bytes = static_cast<int64_t>(fs.f_bavail) * static_cast<int64_t>(fs.f_frsize);
  return 0;
}

int kind(const char* path, PathKind* kind) {
  struct stat st;
  // lstat does not follow links, so a symbolic link is kOther even when it leads to a regular
  // file.
  if (::lstat(NativePath(path).c_str(), &st) != 0) {
    // A name under a plain file names nothing, as on Windows; whatever
    // then tries to make it gets the system's own error.
    if (errno != ENOENT && errno != ENOTDIR) return -1;
    *kind = PathKind::kMissing;
    return 0;
  }
  *kind = S_ISREG(st.st_mode) ? PathKind::kFile : PathKind::kOther;
  return 0;
}

}  // namespace tunex::platform::native
