#include "slots/recovery.h"

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstring>

#include "platform/file.h"
#include "platform/memory.h"
#include "slots/lock.h"
#include "storage/checksum.h"
#include "storage/file_at.h"
#include "storage/journal.h"
#include "storage/replace.h"
#include "tunex.h"

namespace tunex {
namespace {

// Reads the first `size` bytes of the file at `path`; *whole is false when it
// is shorter.
int read_start(const char* path, void* bytes, size_t size, bool* whole) {
  const int fd = platform::file_open_read_only(path);
  if (fd < 0) return errno;
  size_t got = 0;
  const int result = platform::file_read_up_to(fd, bytes, size, &got);
  platform::file_close(fd);
  *whole = got == size;
  return result;
}

// The journal is these files': the same files (where the system keeps their
// identity across a power loss), the same creation stamps, and no shorter
// than they were before the update (an update only lengthens them).
bool bound(DbSlot& slot, const JournalHeader& header) {
  const TableFile* files[kJournalFiles] = {&slot.attributes, &slot.details};
  for (int i = 0; i < kJournalFiles; ++i) {
    const char* path = files[i]->path;
    platform::FileIdentity identity;
    platform::FileStatus status;
    TableHeader stored;
    bool whole = false;
    if (platform::file_identity(path, &identity) != 0 ||
        platform::file_status(path, &status) != 0 ||
        read_start(path, &stored, sizeof(stored), &whole) != 0 || !whole) {
      return false;
    }
    if (platform::identity_persists(path) && !(identity == header.identity[i])) return false;
    if (stored.created != header.created[i] || status.length < header.old_length[i]) return false;
  }
  return true;
}

// True when the file at `path` has exactly `length` bytes with `checksum`.
bool holds(const char* path, int64_t length, uint64_t checksum) {
  platform::FileStatus status;
  if (platform::path_kind(path) != platform::PathKind::kFile ||
      platform::file_status(path, &status) != 0 || status.length != length) {
    return false;
  }
  const int fd = platform::file_open_read_only(path);
  if (fd < 0) return false;
  constexpr size_t kBlock = 64 * 1024;
  auto* buffer = platform::allocate_array<uint8_t>(kBlock);
  Checksum sum(0);
  int64_t seen = 0;
  for (size_t got = 1; buffer != nullptr && got > 0;) {
    if (platform::file_read_up_to(fd, buffer, kBlock, &got) != 0) break;
    sum.add(buffer, got);
    seen += static_cast<int64_t>(got);
  }
  const bool read_all = buffer != nullptr && seen == length;
  platform::release(buffer);
  platform::file_close(fd);
  return read_all && sum.value() == checksum;
}

// A whole index file: its own header, its flag clear, and lists that fill
// exactly the bytes it has. What a rename that a power loss cut short on a
// file system without atomic renames leaves under the temporary name.
bool complete_index(const char* path) {
  constexpr FileLayout layout = kIndexLayout;
  struct {
    TableHeader header;
    IndexDescriptor lists[layout.list_count];
  } start;
  static_assert(sizeof(start) == kHeaderSize + layout.list_count * layout.descriptor_size);
  bool whole = false;
  platform::FileStatus status;
  if (read_start(path, &start, sizeof(start), &whole) != 0 || !whole ||
      platform::file_status(path, &status) != 0) {
    return false;
  }
  const TableHeader& h = start.header;
  if (!header_of_kind(h, layout) || h.update_in_progress != 0) return false;
  int64_t position = sizeof(start);
  for (const IndexDescriptor& d : start.lists) {
    if (d.head.record_size != layout.record_size) return false;
    if (d.head.offset != (d.head.count == 0 ? 0 : position)) return false;
    position += int64_t{d.head.count} * layout.record_size;
  }
  return position == status.length;
}

int clear_flag(const char* path) {
  const int fd = platform::file_open(path);
  if (fd < 0) return errno;
  TableHeader header;
  size_t got = 0;
  int result = platform::file_read_up_to(fd, &header, sizeof(header), &got);
  if (result == TUNEX_OK && got == sizeof(header) && header.update_in_progress != 0) {
    header.update_in_progress = 0;
    result = write_at(fd, 0, &header, sizeof(header));
    if (result == TUNEX_OK && platform::file_flush(fd) != 0) result = errno;
  }
  platform::file_close(fd);
  return result;
}

int write_old_bytes(void* context, int file, int64_t offset, const uint8_t* bytes, size_t size) {
  return write_at(static_cast<const int*>(context)[file], offset, bytes, size);
}

int roll_back(DbSlot& slot, int journal, const JournalState& state) {
  const TableFile* files[kJournalFiles] = {&slot.attributes, &slot.details};
  int fds[kJournalFiles] = {-1, -1};
  int result = TUNEX_OK;
  for (int i = 0; i < kJournalFiles && result == TUNEX_OK; ++i) {
    fds[i] = platform::file_open(files[i]->path);
    if (fds[i] < 0) result = errno;
  }
  if (result == TUNEX_OK) result = journal_roll_back(journal, state, write_old_bytes, fds);
  for (int i = 0; i < kJournalFiles && result == TUNEX_OK; ++i) {
    if (platform::file_truncate(fds[i], state.header.old_length[i]) != 0 ||
        platform::file_flush(fds[i]) != 0) {
      result = errno;
    }
  }
  for (const int fd : fds) {
    if (fd >= 0) platform::file_close(fd);
  }
  if (result != TUNEX_OK) return result;
  if (int removed = remove_temporary(slot.index.path)) return removed;
  return platform::file_flush_folder(slot.index.path) == 0 ? TUNEX_OK : errno;
}

int roll_forward(DbSlot& slot, const JournalState& state) {
  const JournalHeader& header = state.header;
  if (header.has_index) {
    char temporary[sizeof(TableFile::path)];
    temporary_path(slot.index.path, temporary);
    if (holds(temporary, header.index_length, header.index_checksum)) {
      if (int result = replace_with_temporary(slot.index.path)) return result;
    } else if (platform::path_kind(slot.index.path) == platform::PathKind::kMissing) {
      return TUNEX_E_MISSING_FILE;
    }
  }
  if (int result = clear_flag(slot.attributes.path)) return result;
  if (int result = clear_flag(slot.details.path)) return result;
  return remove_temporary(slot.index.path);
}

int finish_deletion(DbSlot& slot) {
  for (int i = 0; i < 3; ++i) {
    const char* path = table_of(slot, i).path;
    before_moving(slot, i);
    if (platform::path_kind(path) == platform::PathKind::kFile &&
        platform::file_remove(path) != 0) {
      return errno;
    }
    if (int result = remove_temporary(path)) return result;
  }
  return platform::file_flush_folder(slot.index.path) == 0 ? TUNEX_OK : errno;
}

int tidy_without_journal(DbSlot& slot) {
  char temporary[sizeof(TableFile::path)];
  temporary_path(slot.index.path, temporary);
  if (platform::path_kind(slot.index.path) == platform::PathKind::kMissing &&
      complete_index(temporary)) {
    if (int result = replace_with_temporary(slot.index.path)) return result;
  }
  for (int i = 0; i < 3; ++i) {
    if (int result = remove_temporary(table_of(slot, i).path)) return result;
  }
  return TUNEX_OK;
}

int read_journal(const char* path, int* fd, JournalState& state, bool writable) {
  *fd = writable ? platform::file_open(path) : platform::file_open_read_only(path);
  if (*fd < 0) return errno;
  const int result = journal_read(*fd, state);
  if (result != TUNEX_OK) platform::file_close(*fd);
  return result;
}

}  // namespace

int recover(DbSlot& slot) {
  const platform::PathKind kind = platform::path_kind(slot.journal_path);
  if (kind == platform::PathKind::kOther) return TUNEX_E_NOT_A_FILE;
  if (kind == platform::PathKind::kMissing) return tidy_without_journal(slot);
  int fd = -1;
  JournalState state;
  if (int result = read_journal(slot.journal_path, &fd, state, true)) return result;
  if (state.valid && state.deleting) {
    // A deletion's journal goes with the catalogue, once the files are gone.
    platform::file_close(fd);
    if (int result = finish_deletion(slot)) return result;
    if (platform::file_remove(slot.journal_path) != 0) return errno;
    return platform::file_flush_folder(slot.journal_path) == 0 ? TUNEX_OK : errno;
  }
  int result = TUNEX_OK;
  if (state.valid && bound(slot, state.header)) {
    result = state.committed ? roll_forward(slot, state) : roll_back(slot, fd, state);
  } else {
    result = tidy_without_journal(slot);
  }
  if (result == TUNEX_OK && state.valid) result = journal_invalidate(fd);
  platform::file_close(fd);
  return result;
}

namespace {

// A whole file's bytes.
int read_all(const char* path, RecoveredBytes::File& file) {
  platform::FileStatus status;
  if (platform::file_status(path, &status) != 0) return errno;
  file.length = static_cast<size_t>(status.length);
  file.bytes = platform::allocate_array<uint8_t>(file.length);
  if (file.bytes == nullptr) return TUNEX_E_NO_MEMORY;
  bool whole = false;
  if (int result = read_start(path, file.bytes, file.length, &whole)) return result;
  return whole ? TUNEX_OK : EIO;
}

int put_old_bytes(void* context, int file, int64_t offset, const uint8_t* bytes, size_t size) {
  RecoveredBytes::File& into = static_cast<RecoveredBytes*>(context)->files[1 + file];
  if (offset < 0 || uint64_t(offset) + size > into.length) return TUNEX_E_NOT_FOUND;
  std::memcpy(into.bytes + offset, bytes, size);
  return TUNEX_OK;
}

}  // namespace

RecoveredBytes::~RecoveredBytes() {
  for (File& file : files) platform::release(file.bytes);
}

int recover_in_memory(DbSlot& slot, RecoveredBytes& recovered) {
  if (platform::path_kind(slot.journal_path) != platform::PathKind::kFile) return TUNEX_OK;
  int fd = -1;
  JournalState state;
  if (int result = read_journal(slot.journal_path, &fd, state, false)) return result;
  int result = TUNEX_OK;
  if (state.valid && !state.deleting && bound(slot, state.header)) {
    recovered.used = true;
    for (int i = 1; i < 3 && result == TUNEX_OK; ++i) {
      result = read_all(table_of(slot, i).path, recovered.files[i]);
    }
    if (result == TUNEX_OK && !state.committed) {
      result = journal_roll_back(fd, state, put_old_bytes, &recovered);
      for (int i = 1; i < 3; ++i) {
        RecoveredBytes::File& file = recovered.files[i];
        file.length = std::min<size_t>(file.length, size_t(state.header.old_length[i - 1]));
      }
    } else if (result == TUNEX_OK) {
      for (int i = 1; i < 3; ++i) {
        RecoveredBytes::File& file = recovered.files[i];
        if (file.length >= sizeof(TableHeader)) {
          std::memset(file.bytes + offsetof(TableHeader, update_in_progress), 0, sizeof(int32_t));
        }
      }
      char temporary[sizeof(TableFile::path)];
      temporary_path(slot.index.path, temporary);
      if (state.header.has_index &&
          holds(temporary, state.header.index_length, state.header.index_checksum)) {
        result = read_all(temporary, recovered.files[0]);
      }
    }
  }
  platform::file_close(fd);
  return result;
}

}  // namespace tunex
