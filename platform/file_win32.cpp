#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "platform/file_native.h"

namespace tunex::platform::native {
namespace {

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
      {ERROR_WRITE_PROTECT, EROFS},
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
  // Cuts the path to the folder that holds it, with its separator ("." for
  // a bare name).
  void to_folder() {
    wchar_t* end = nullptr;
    for (wchar_t* at = buffer_; *at != L'\0'; ++at) {
      if (*at == L'\\' || *at == L'/' || *at == L':') end = at + 1;
    }
    if (end == nullptr) {
      buffer_[0] = L'.';
      end = buffer_ + 1;
    }
    *end = L'\0';
  }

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

HANDLE handle_of(int fd) {
  return reinterpret_cast<HANDLE>(::_get_osfhandle(fd));
}

// Virus scanners and indexers hold files for moments without sharing them.
// A call they refuse is made again, for at most this long in all.
constexpr ULONGLONG kSharingPatienceMs = 2000;
constexpr DWORD kSharingRetryMs = 20;

// Runs `call` (-1 and errno on failure) until it succeeds, fails for another
// reason than a sharing violation, or the `deadline` (tick count) passes.
template <typename Call>
int patiently(Call call, ULONGLONG deadline = GetTickCount64() + kSharingPatienceMs) {
  for (;;) {
    SetLastError(ERROR_SUCCESS);
    _doserrno = 0;
    const int result = call();
    const bool shared_away = GetLastError() == ERROR_SHARING_VIOLATION ||
                             _doserrno == static_cast<unsigned long>(ERROR_SHARING_VIOLATION);
    if (result >= 0 || !shared_away || GetTickCount64() >= deadline) return result;
    Sleep(kSharingRetryMs);
  }
}

// The C runtime opens files that others may read and write but not rename
// or remove; a renamable one is opened by the system call, and then handed
// to the runtime.
int open_renamable(const char* path, bool writable, DWORD disposition) {
  const WidePath wide(path);
  if (!wide.ok()) return -1;
  const DWORD access = GENERIC_READ | (writable ? GENERIC_WRITE : 0);
  const HANDLE handle =
      CreateFileW(wide.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                  nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return fail_from_system();
  const int fd = ::_open_osfhandle(reinterpret_cast<intptr_t>(handle), writable ? 0 : _O_RDONLY);
  if (fd < 0) CloseHandle(handle);
  return fd;
}

// Makes a rename durable: MOVEFILE_WRITE_THROUGH waits for the move itself
// only where it is a copy, so the renamed file is flushed as well.
int flush_renamed(const wchar_t* path) {
  const HANDLE handle =
      CreateFileW(path, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                  nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return fail_from_system();
  const bool flushed = FlushFileBuffers(handle);
  const int result = flushed ? 0 : fail_from_system();
  CloseHandle(handle);
  return result;
}

}  // namespace

int open(const char* path, bool writable, Sharing sharing) {
  return patiently([&] {
    if (sharing == Sharing::kRenamable) return open_renamable(path, writable, OPEN_EXISTING);
    return ::_open(path, (writable ? _O_RDWR : _O_RDONLY) | _O_BINARY);
  });
}

int create(const char* path, bool must_be_new, Sharing sharing) {
  return patiently([&] {
    if (sharing == Sharing::kRenamable) {
      return open_renamable(path, true, must_be_new ? CREATE_NEW : OPEN_ALWAYS);
    }
    return ::_open(path, _O_RDWR | _O_CREAT | (must_be_new ? _O_EXCL : 0) | _O_BINARY,
                   _S_IREAD | _S_IWRITE);
  });
}

long read(int fd, void* buffer, size_t size) {
  return ::_read(fd, buffer, static_cast<unsigned>(size));
}

long write(int fd, const void* buffer, size_t size) {
  return ::_write(fd, buffer, static_cast<unsigned>(size));
}

int64_t seek(int fd, int64_t offset, SeekOrigin origin) {
  const int whence = origin == SeekOrigin::kStart     ? SEEK_SET
                     : origin == SeekOrigin::kCurrent ? SEEK_CUR
                                                      : SEEK_END;
  return ::_lseeki64(fd, offset, whence);
}

int close(int fd) {
  return ::_close(fd);
}

int flush(int fd) {
  return ::_commit(fd);
}

// Windows has no call that starts a file's writeback without waiting for it.
int start_writeback(int, int64_t, int64_t) {
  return 0;
}

// Nor one that lets the cache forget a file.
int drop_cache(int) {
  return 0;
}

// Folder entries reach the device with the renames and creations that made
// them (MOVEFILE_WRITE_THROUGH), and no folder can be opened for a flush.
int flush_folder(const char*) {
  return 0;
}

int truncate(int fd, int64_t length) {
  const int error = ::_chsize_s(fd, length);
  if (error != 0) {
    errno = error;
    return -1;
  }
  return 0;
}

int status(const char* path, FileStatus* status) {
  struct _stat64 st;
  if (::_stat64(path, &st) != 0) return -1;
  status->length = st.st_size;
  // On Windows the "change" time of the C runtime is the creation time.
  status->created = st.st_ctime;
  status->modified = int64_t{st.st_mtime} * 1000000000;
  return 0;
}

int remove(const char* path) {
  return patiently([&] { return ::_unlink(path); });
}

int rename(const char* from, const char* to) {
  const WidePath wide_from(from);
  const WidePath wide_to(to);
  if (!wide_from.ok() || !wide_to.ok()) return -1;
  const ULONGLONG deadline = GetTickCount64() + kSharingPatienceMs;
  const int moved = patiently(
      [&] {
        return MoveFileExW(wide_from.c_str(), wide_to.c_str(),
                           MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)
                   ? 0
                   : fail_from_system();
      },
      deadline);
  if (moved != 0) return moved;
  return patiently([&] { return flush_renamed(wide_to.c_str()); }, deadline);
}

int lock(int fd, LockMode mode, int64_t offset, int64_t length) {
  const HANDLE handle = handle_of(fd);
  if (handle == INVALID_HANDLE_VALUE) return -1;
  OVERLAPPED at = {};
  at.Offset = static_cast<DWORD>(offset);
  at.OffsetHigh = static_cast<DWORD>(offset >> 32);
  const DWORD flags =
      LOCKFILE_FAIL_IMMEDIATELY | (mode == LockMode::kExclusive ? LOCKFILE_EXCLUSIVE_LOCK : 0);
  if (LockFileEx(handle, flags, 0, static_cast<DWORD>(length), static_cast<DWORD>(length >> 32),
                 &at)) {
    return 0;
  }
  const DWORD code = GetLastError();
  if (code == ERROR_LOCK_VIOLATION || code == ERROR_IO_PENDING) {
    errno = EBUSY;
    return -1;
  }
  return fail_from_system();
}

int identity(const char* path, FileIdentity* identity) {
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

int identity(int fd, FileIdentity* identity) {
  const HANDLE handle = handle_of(fd);
  if (handle == INVALID_HANDLE_VALUE) return -1;
  return identity_of_handle(handle, identity);
}

int free_space(const char* path, int64_t* bytes) {
  WidePath folder(path);
  if (!folder.ok()) return -1;
  folder.to_folder();
  ULARGE_INTEGER available;
  if (!GetDiskFreeSpaceExW(folder.c_str(), &available, nullptr, nullptr)) {
    return fail_from_system();
  }
  *bytes = static_cast<int64_t>(available.QuadPart);
  return 0;
}

int kind(const char* path, PathKind* kind) {
  const WidePath wide(path);
  if (!wide.ok()) return -1;
  const DWORD attributes = GetFileAttributesW(wide.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    const DWORD code = GetLastError();
    if (code != ERROR_FILE_NOT_FOUND && code != ERROR_PATH_NOT_FOUND) return fail_from_system();
    *kind = PathKind::kMissing;
    return 0;
  }
  const DWORD other = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT;
  *kind = (attributes & other) ? PathKind::kOther : PathKind::kFile;
  return 0;
}

}  // namespace tunex::platform::native
