#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/fault.h"
#include "platform/file.h"

namespace tunex::platform {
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

 private:
  char buffer_[1024];
};

bool faulted(FileOp op) {
  if (int error = fault_check(op)) {
    errno = error;
    return true;
  }
  return false;
}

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

int file_open(const char* path) {
  if (faulted(FileOp::kOpen)) return -1;
  return ::open(NativePath(path).c_str(), O_RDWR);
}

int file_create(const char* path) {
  if (faulted(FileOp::kCreate)) return -1;
  return ::open(NativePath(path).c_str(), O_RDWR | O_CREAT, 0666);
}

long file_read(int fd, void* buffer, size_t size) {
  if (faulted(FileOp::kRead)) return -1;
  return static_cast<long>(::read(fd, buffer, size));
}

long file_write(int fd, const void* buffer, size_t size) {
  if (faulted(FileOp::kWrite)) return -1;
  return static_cast<long>(::write(fd, buffer, size));
}

int64_t file_seek(int fd, int64_t offset, SeekOrigin origin) {
  if (faulted(FileOp::kSeek)) return -1;
  const int whence = origin == SeekOrigin::kStart     ? SEEK_SET
                     : origin == SeekOrigin::kCurrent ? SEEK_CUR
                                                      : SEEK_END;
  return ::lseek(fd, static_cast<off_t>(offset), whence);
}

int file_close(int fd) {
  if (faulted(FileOp::kClose)) return -1;
  return ::close(fd);
}

int file_flush(int fd) {
  if (faulted(FileOp::kFlush)) return -1;
  return ::fsync(fd);
}

int file_status(const char* path, FileStatus* status) {
  if (faulted(FileOp::kStatus)) return -1;
  NativePath native(path);
  struct stat st;
  if (::stat(native.c_str(), &st) != 0) return -1;
  status->length = st.st_size;
  status->created = created_time(native.c_str());
  return 0;
}

int file_remove(const char* path) {
  if (faulted(FileOp::kRemove)) return -1;
  return ::unlink(NativePath(path).c_str());
}

int file_rename(const char* from, const char* to) {
  if (faulted(FileOp::kRename)) return -1;
  NativePath target(to);
  if (std::rename(NativePath(from).c_str(), target.c_str()) != 0) return -1;
  // The new name reaches the device only with its folder's entries.
  std::string folder(target.c_str());
  const size_t slash = folder.rfind('/');
  folder = slash == std::string::npos ? "." : slash == 0 ? "/" : folder.substr(0, slash);
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY);
  if (fd >= 0) {
    ::fsync(fd);
    ::close(fd);
  }
  return 0;
}

int file_identity(const char* path, FileIdentity* identity) {
  struct stat st;
  if (::stat(NativePath(path).c_str(), &st) != 0) return -1;
  *identity = {static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)};
  return 0;
}

int file_identity(int fd, FileIdentity* identity) {
  struct stat st;
  if (::fstat(fd, &st) != 0) return -1;
  *identity = {static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)};
  return 0;
}

}  // namespace tunex::platform
