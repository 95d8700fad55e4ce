#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>

#include "platform/fault.h"
#include "platform/file.h"

namespace tunex::platform {
namespace {

bool faulted(FileOp op) {
  if (int error = fault_check(op)) {
    errno = error;
    return true;
  }
  return false;
}

// What the C runtime reports for the system errors that the calls made
// here without it can give, so every failure reads the same to the host.
int errno_from_system(DWORD code) {
  struct Mapping {
    DWORD code;
    int error;
  };
  static constexpr Mapping kMappings[] = {
      {ERROR_FILE_NOT_FOUND, ENOENT},
      {ERROR_PATH_NOT_FOUND, ENOENT},
      {ERROR_INVALID_DRIVE, ENOENT},
      {ERROR_BAD_NETPATH, ENOENT},
      {ERROR_BAD_NET_NAME, ENOENT},
      {ERROR_BAD_PATHNAME, ENOENT},
      {ERROR_FILENAME_EXCED_RANGE, ENOENT},
      {ERROR_ACCESS_DENIED, EACCES},
      {ERROR_SHARING_VIOLATION, EACCES},
      {ERROR_LOCK_VIOLATION, EACCES},
      {ERROR_CURRENT_DIRECTORY, EACCES},
      {ERROR_NETWORK_ACCESS_DENIED, EACCES},
      {ERROR_INVALID_HANDLE, EBADF},
      {ERROR_NOT_ENOUGH_MEMORY, ENOMEM},
      {ERROR_OUTOFMEMORY, ENOMEM},
      {ERROR_NOT_SAME_DEVICE, EXDEV},
      {ERROR_FILE_EXISTS, EEXIST},
      {ERROR_ALREADY_EXISTS, EEXIST},
      {ERROR_DISK_FULL, ENOSPC},
      {ERROR_HANDLE_DISK_FULL, ENOSPC},
      {ERROR_DIR_NOT_EMPTY, ENOTEMPTY},
  };
  for (const Mapping& mapping : kMappings) {
    if (mapping.code == code) return mapping.error;
  }
  return EINVAL;
}

int fail_from_system() {
  errno = errno_from_system(GetLastError());
  return -1;
}

// The C runtime reads narrow paths in the ANSI code page; the wide calls
// get the same path converted the same way.
class WidePath {
 public:
  explicit WidePath(const char* path)
      : ok_(MultiByteToWideChar(CP_ACP, 0, path, -1, buffer_, sizeof(buffer_) / sizeof(*buffer_)) !=
            0) {
    // Without MB_ERR_INVALID_CHARS only a short buffer makes it fail.
    if (!ok_) errno = ENAMETOOLONG;
  }
  bool ok() const { return ok_; }
  const wchar_t* c_str() const { return buffer_; }

 private:
  wchar_t buffer_[1024];
  bool ok_;
};

int identity_of_handle(HANDLE handle, FileIdentity* identity) {
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(handle, &info)) return fail_from_system();
  *identity = {info.dwVolumeSerialNumber,
               (static_cast<uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
  return 0;
}

}  // namespace

int file_open(const char* path) {
  if (faulted(FileOp::kOpen)) return -1;
  return ::_open(path, _O_RDWR | _O_BINARY);
}

int file_create(const char* path) {
  if (faulted(FileOp::kCreate)) return -1;
  return ::_open(path, _O_RDWR | _O_CREAT | _O_BINARY, _S_IREAD | _S_IWRITE);
}

long file_read(int fd, void* buffer, size_t size) {
  if (faulted(FileOp::kRead)) return -1;
  return ::_read(fd, buffer, static_cast<unsigned>(size));
}

long file_write(int fd, const void* buffer, size_t size) {
  if (faulted(FileOp::kWrite)) return -1;
  return ::_write(fd, buffer, static_cast<unsigned>(size));
}

int64_t file_seek(int fd, int64_t offset, SeekOrigin origin) {
  if (faulted(FileOp::kSeek)) return -1;
  const int whence = origin == SeekOrigin::kStart     ? SEEK_SET
                     : origin == SeekOrigin::kCurrent ? SEEK_CUR
                                                      : SEEK_END;
  return ::_lseeki64(fd, offset, whence);
}

int file_close(int fd) {
  if (faulted(FileOp::kClose)) return -1;
  return ::_close(fd);
}

int file_flush(int fd) {
  if (faulted(FileOp::kFlush)) return -1;
  return ::_commit(fd);
}

int file_status(const char* path, FileStatus* status) {
  if (faulted(FileOp::kStatus)) return -1;
  struct _stat64 st;
  if (::_stat64(path, &st) != 0) return -1;
  status->length = st.st_size;
  // On Windows the "change" time of the C runtime is the creation time.
  status->created = st.st_ctime;
  return 0;
}

int file_remove(const char* path) {
  if (faulted(FileOp::kRemove)) return -1;
  return ::_unlink(path);
}

int file_rename(const char* from, const char* to) {
  if (faulted(FileOp::kRename)) return -1;
  const WidePath wide_from(from);
  const WidePath wide_to(to);
  if (!wide_from.ok() || !wide_to.ok()) return -1;
  if (!MoveFileExW(wide_from.c_str(), wide_to.c_str(),
                   MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    return fail_from_system();
  }
  return 0;
}

int file_identity(const char* path, FileIdentity* identity) {
  const WidePath wide(path);
  if (!wide.ok()) return -1;
  // No access asked, and backup semantics, so folders and files held open
  // elsewhere can be named too.
  HANDLE handle =
      CreateFileW(wide.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                  OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return fail_from_system();
  const int result = identity_of_handle(handle, identity);
  CloseHandle(handle);
  return result;
}

int file_identity(int fd, FileIdentity* identity) {
  const intptr_t handle = ::_get_osfhandle(fd);
  if (handle == -1) return -1;
  return identity_of_handle(reinterpret_cast<HANDLE>(handle), identity);
}

}  // namespace tunex::platform
