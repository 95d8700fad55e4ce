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
#include "storage/file_names.h"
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
  // got starts at 1 only to enter the loop, which ends on a read of 0 bytes: a 100000-byte file
  // comes as 65536, 34464 and 0.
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
  // The header and descriptors are read in one piece, so the struct must match the file's layout
  // without any padding.
  static_assert(sizeof(start) == kHeaderSize + layout.list_count * layout.descriptor_size);
  bool whole = false;
  platform::FileStatus status;
  if (read_start(path, &start, sizeof(start), &whole) != 0 || !whole ||
      platform::file_status(path, &status) != 0) {
    return false;
  }
  const TableHeader& h = start.header;
  if (!header_of_kind(h, layout) || h.update_in_progress != 0) return false;
  // Lists must lie back to back after the descriptors, and an empty one has offset 0. If the
  // descriptors ended at 200 and records took 8 bytes, counts of 3, 0 and 2 would need offsets
  // 200, 0 and 224 and a file of 240 bytes.
  int64_t position = sizeof(start);
  for (const IndexDescriptor& d : start.lists) {
    if (d.head.record_size != layout.record_size) return false;
    if (d.head.offset != (d.head.count == 0 ? 0 : position)) return false;
    position += int64_t{d.head.count} * layout.record_size;
  }
  return position == status.length;
}

// Writes `value` into the flag of the file at `path` whatever it holds now,
// and flushes it.
int write_flag(const char* path, int32_t value) {
  const int fd = platform::file_open(path);
  if (fd < 0) return errno;
  int result = write_at(fd, offsetof(TableHeader, update_in_progress), &value, sizeof(value));
  if (result == TUNEX_OK && platform::file_flush(fd) != 0) result = errno;
  platform::file_close(fd);
  return result;
}

// Writes old bytes, with the flag kept set wherever a header is among them:
// the files say "in the middle of an update" until every range is back.
int write_old_bytes(void* context, int file, int64_t offset, const uint8_t* bytes, size_t size) {
  const int fd = static_cast<const int*>(context)[file];
  constexpr int64_t kFlag = offsetof(TableHeader, update_in_progress);
  if (offset > kFlag || offset + int64_t(size) < kFlag + 4) {
    return write_at(fd, offset, bytes, size);
  }
  uint8_t* copy = platform::allocate_array<uint8_t>(size);
  if (copy == nullptr) return TUNEX_E_NO_MEMORY;
  std::memcpy(copy, bytes, size);
  const int32_t set = 1;
  std::memcpy(copy + (kFlag - offset), &set, sizeof(set));
  const int result = write_at(fd, offset, copy, size);
  platform::release(copy);
  return result;
}

// The table file that journal file `file` names.
const TableFile& covered_file(const DbSlot& slot, int file) {
  if (file == kJournalIndex) return slot.index;
  return file == 0 ? slot.attributes : slot.details;
}

// The files a journal covers: the index too where the update wrote it in place.
int covered_count(const JournalState& state) {
  return state.index_in_place ? kJournalTables : kJournalFiles;
}

// The length journal file `file` had before the update.
int64_t old_length_of(const JournalState& state, int file) {
  return file == kJournalIndex ? state.index.old_length : state.header.old_length[file];
}

// The flags cleared, the index's first: the detail file stays flagged while
// the index is (see slots/update.cpp).
int clear_flags(const DbSlot& slot, const JournalState& state) {
  for (int file = covered_count(state) - 1; file >= 0; --file) {
    if (int result = write_flag(covered_file(slot, file).path, 0)) return result;
  }
  return TUNEX_OK;
}

// Every journaled range rewritten and every covered file cut to its old
// length, flushed; then the flags cleared; then the temporary index removed.
int roll_back(DbSlot& slot, int journal, const JournalState& state) {
  const int count = covered_count(state);
  int fds[kJournalTables] = {-1, -1, -1};
  int result = TUNEX_OK;
  for (int i = 0; i < count && result == TUNEX_OK; ++i) {
    fds[i] = platform::file_open(covered_file(slot, i).path);
    if (fds[i] < 0) result = errno;
  }
  if (result == TUNEX_OK) result = journal_roll_back(journal, state, write_old_bytes, fds);
  for (int i = 0; i < count && result == TUNEX_OK; ++i) {
    if (platform::file_truncate(fds[i], old_length_of(state, i)) != 0 ||
        platform::file_flush(fds[i]) != 0) {
      result = errno;
    }
  }
  for (const int fd : fds) {
    if (fd >= 0) platform::file_close(fd);
  }
  if (result == TUNEX_OK) result = clear_flags(slot, state);
  if (result != TUNEX_OK) return result;
  if (int removed = remove_temporary(slot.index.path)) return removed;
  return platform::file_flush_folder(slot.index.path) == 0 ? TUNEX_OK : errno;
}

// The temporary index in the index's place, the folder flushed (whoever did
// the rename: it may not be on the device yet), then the flags cleared.
int roll_forward(DbSlot& slot, const JournalState& state) {
  const JournalHeader& header = state.header;
  char temporary[sizeof(TableFile::path)];
  temporary_path(slot.index.path, temporary);
  if (header.has_index && holds(temporary, header.index_length, header.index_checksum)) {
    if (int result = replace_with_temporary(slot.index.path)) return result;
  } else if (header.has_index &&
             platform::path_kind(slot.index.path) == platform::PathKind::kMissing) {
    return TUNEX_E_MISSING_FILE;
  } else if (platform::file_flush_folder(slot.index.path) != 0) {
    return errno;
  }
  if (int result = clear_flags(slot, state)) return result;
  return remove_temporary(slot.index.path);
}

// What a journal of ours is to do with the files beside it.
enum class Verdict { kIgnore, kRollBack, kRollForward, kRefuse };

// The start of a covered file, as it is and as the journal says it was.
struct FileStart {
  static constexpr size_t kSize = kHeaderSize + kMaxDescriptorBytes;
  uint8_t now[kSize] = {};
  uint8_t old[kSize] = {};
  size_t size = 0;          // header and descriptor table
  bool header_old = false;  // the journal holds the old header
};

struct Starts {
  FileStart files[kJournalTables];
};

int overlay_old_bytes(void* context, int file, int64_t offset, const uint8_t* bytes, size_t size) {
  FileStart& start = static_cast<Starts*>(context)->files[file];
  if (offset == 0 && size >= sizeof(TableHeader)) start.header_old = true;
  const int64_t end = std::min<int64_t>(offset + int64_t(size), int64_t(start.size));
  for (int64_t at = offset; at < end; ++at) start.old[at] = bytes[at - offset];
  return TUNEX_OK;
}

int32_t flag_of(const uint8_t* start) {
  int32_t flag = 0;
  std::memcpy(&flag, start + offsetof(TableHeader, update_in_progress), sizeof(flag));
  return flag;
}

// A covered file checked against the journal: its header the old one but
// for the flag, its length one the update could have left (no shorter than
// it was; for an index written in place, between its old and new lengths),
// its descriptor table the old or the new one.
bool fits(const DbSlot& slot, const JournalState& state, const FileStart& start, int file) {
  platform::FileStatus status;
  if (platform::file_status(covered_file(slot, file).path, &status) != 0 || !start.header_old) {
    return false;
  }
  const int64_t old_length = old_length_of(state, file);
  const int64_t new_length = file == kJournalIndex ? state.index.new_length : status.length;
  if (status.length < std::min(old_length, new_length) ||
      status.length > std::max(old_length, new_length)) {
    return false;
  }
  constexpr size_t kFlag = offsetof(TableHeader, update_in_progress);
  if (std::memcmp(start.now, start.old, kFlag) != 0 ||
      std::memcmp(start.now + kFlag + 4, start.old + kFlag + 4, kHeaderSize - kFlag - 4) != 0) {
    return false;
  }
  if (!state.counted) return true;
  const size_t size = start.size - kHeaderSize;
  const uint64_t fact = file == kJournalIndex ? state.index.descriptors : state.descriptors[file];
  return std::memcmp(start.now + kHeaderSize, start.old + kHeaderSize, size) == 0 ||
         journal_fact_of(start.now + kHeaderSize, size) == fact;
}

// Ignored where no covered file is flagged: the update wrote nothing there
// yet, or its recovery had finished (both write the flags before their
// data). Else the journal must be whole and fit the files, or it is refused.
// A flag that reads clear proves nothing where a flush failed: after a
// failure in this process a whole journal that fits is applied all the same
// (an update sets no flag before its journal is flushed, so a torn one is
// still ignored). And a committed one that is whole and fits, with the
// temporary index gone, is always finished, since the process whose
// clearing of the flags did not reach the device may be gone: finishing it
// again only rewrites the flags. With the temporary index still there, the
// update had set no flag yet and a commit record can only be an earlier
// update's. Committed is a commit record, or a rename that took place (its
// record damaged or cut): the temporary index gone and the index the new
// one. A rollback that removed the temporary index had cleared the flags
// first, so an index equal to the old one never passes for a rename.
int judge(DbSlot& slot, int fd, const JournalState& state, Verdict* verdict) {
  Starts starts;
  bool flagged = false;
  for (int i = 0; i < covered_count(state); ++i) {
    const TableFile& file = covered_file(slot, i);
    FileStart& start = starts.files[i];
    start.size =
        kHeaderSize + size_t(file.layout->list_count) * size_t(file.layout->descriptor_size);
    bool whole = false;
    if (platform::path_kind(file.path) != platform::PathKind::kFile) continue;
    if (int result = read_start(file.path, start.now, start.size, &whole)) return result;
    std::memcpy(start.old, start.now, start.size);
    TableHeader header;
    std::memcpy(&header, start.now, sizeof(header));
    flagged = flagged ||
              (whole && header_of_kind(header, *file.layout) && header.update_in_progress != 0);
  }
  const JournalHeader& header = state.header;
  char temporary[sizeof(TableFile::path)];
  temporary_path(slot.index.path, temporary);
  const bool no_temporary = platform::path_kind(temporary) == platform::PathKind::kMissing;
  *verdict = Verdict::kIgnore;
  const bool distrust =
      !flagged && (platform::file_flush_failed() || (state.committed && no_temporary));
  if ((!flagged && !distrust) || (distrust && state.damaged)) return TUNEX_OK;
  *verdict = distrust ? Verdict::kIgnore : Verdict::kRefuse;
  if (state.damaged) return TUNEX_OK;
  if (int result = journal_roll_back(fd, state, overlay_old_bytes, &starts)) return result;
  for (int i = 0; i < covered_count(state); ++i) {
    const FileStart& start = starts.files[i];
    // A file the update did not write needs no old header: its own stands.
    const bool covered = start.header_old || flag_of(start.now) != 0;
    if (covered && !fits(slot, state, start, i)) return TUNEX_OK;
  }
  const bool renamed = header.has_index && no_temporary &&
                       holds(slot.index.path, header.index_length, header.index_checksum);
  *verdict = state.committed || renamed ? Verdict::kRollForward : Verdict::kRollBack;
  return TUNEX_OK;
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
  // The temporary is used only where there is no index at all; beside an existing index it is just
  // removed below.
  if (platform::path_kind(slot.index.path) == platform::PathKind::kMissing &&
      complete_index(temporary)) {
    if (int result = replace_with_temporary(slot.index.path)) return result;
  }
  for (int i = 0; i < 3; ++i) {
    if (int result = remove_temporary(table_of(slot, i).path)) return result;
  }
  return TUNEX_OK;
}

// On success the caller owns *fd and must close it; on failure it is closed here or was never
// opened.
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
  if (!state.valid && !state.damaged) {
    platform::file_close(fd);
    return tidy_without_journal(slot);
  }
  Verdict verdict = Verdict::kRefuse;
  int result = judge(slot, fd, state, &verdict);
  if (result == TUNEX_OK && verdict == Verdict::kRefuse) result = TUNEX_E_DAMAGED_JOURNAL;
  if (result == TUNEX_OK) {
    if (verdict == Verdict::kRollForward) result = roll_forward(slot, state);
    if (verdict == Verdict::kRollBack) result = roll_back(slot, fd, state);
    if (verdict == Verdict::kIgnore) result = tidy_without_journal(slot);
  }
  if (result == TUNEX_OK) result = journal_invalidate(fd, state.sequence);
  platform::file_close(fd);
  return result;
}

namespace {

// A whole file's bytes, in room for at least `room` of them (zeros past
// its end), where old bytes may go back beyond the length it was cut to.
int read_all(const char* path, size_t room, RecoveredBytes::File& file) {
  platform::FileStatus status;
  if (platform::file_status(path, &status) != 0) return errno;
  file.length = static_cast<size_t>(status.length);
  file.room = std::max(file.length, room);
  file.bytes = platform::allocate_array<uint8_t>(file.room);
  if (file.bytes == nullptr) return TUNEX_E_NO_MEMORY;
  std::memset(file.bytes + file.length, 0, file.room - file.length);
  bool whole = false;
  if (int result = read_start(path, file.bytes, file.length, &whole)) return result;
  return whole ? TUNEX_OK : EIO;
}

// The place in RecoveredBytes::files (table order) of journal file `file`.
int table_of_journal_file(int file) {
  return file == kJournalIndex ? 0 : 1 + file;
}

int put_old_bytes(void* context, int file, int64_t offset, const uint8_t* bytes, size_t size) {
  RecoveredBytes::File& into =
      static_cast<RecoveredBytes*>(context)->files[table_of_journal_file(file)];
  if (offset < 0 || uint64_t(offset) + size > into.room) return TUNEX_E_NOT_FOUND;
  std::memcpy(into.bytes + offset, bytes, size);
  into.length = std::max(into.length, size_t(offset) + size);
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
  Verdict verdict = Verdict::kIgnore;
  int result = TUNEX_OK;
  if ((state.valid || state.damaged) && !state.deleting) {
    result = judge(slot, fd, state, &verdict);
  }
  if (result == TUNEX_OK && verdict == Verdict::kRefuse) result = TUNEX_E_DAMAGED_JOURNAL;
  if (result == TUNEX_OK && verdict != Verdict::kIgnore) {
    recovered.used = true;
    for (int j = 0; j < covered_count(state) && result == TUNEX_OK; ++j) {
      result = read_all(covered_file(slot, j).path, size_t(old_length_of(state, j)),
                        recovered.files[table_of_journal_file(j)]);
    }
    if (result == TUNEX_OK && verdict == Verdict::kRollBack) {
      result = journal_roll_back(fd, state, put_old_bytes, &recovered);
      for (int j = 0; j < covered_count(state); ++j) {
        RecoveredBytes::File& file = recovered.files[table_of_journal_file(j)];
        file.length = std::min<size_t>(file.length, size_t(old_length_of(state, j)));
      }
    }
    for (int j = 0; j < covered_count(state); ++j) {
      RecoveredBytes::File& file = recovered.files[table_of_journal_file(j)];
      if (file.length >= sizeof(TableHeader)) {
        std::memset(file.bytes + offsetof(TableHeader, update_in_progress), 0, sizeof(int32_t));
      }
    }
    char temporary[sizeof(TableFile::path)];
    temporary_path(slot.index.path, temporary);
    if (result == TUNEX_OK && verdict == Verdict::kRollForward && state.header.has_index &&
        holds(temporary, state.header.index_length, state.header.index_checksum)) {
      result = read_all(temporary, 0, recovered.files[0]);
    }
  }
  platform::file_close(fd);
  return result;
}

}  // namespace tunex
