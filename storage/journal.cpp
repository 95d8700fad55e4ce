/*
 * Writes, checks and replays the old bytes of ranges an update is about to overwrite. A writer
 * goes through journal_start, a journal_add for each range, journal_seal before the covered files
 * change, and journal_commit once the new bytes are on the device; journal_close releases it after
 * success or failure. Entries pass through one 64 KiB buffer, and the writer's position counts
 * gathered bytes as well as written ones. Recovery takes two passes: journal_read verifies the
 * entries and counts the whole ones, then journal_roll_back hands out that many without checking
 * their checksums again.
 */
#include "storage/journal.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>

#include "platform/memory.h"
#include "platform/switches.h"
#include "storage/checksum.h"
#include "storage/file_at.h"
#include "storage/table.h"
#include "tunex.h"

namespace tunex {
namespace {

constexpr uint32_t kJournalMagic = 0x314A5854;  // "TXJ1"
constexpr uint32_t kCommitMagic = 0x31435854;   // "TXC1"
constexpr uint32_t kDeleteMagic = 0x31445854;   // "TXD1"
constexpr size_t kCopyBlock = 64 * 1024;

struct EntryHead {
  uint32_t file;
  uint32_t size;
  int64_t offset;
};
static_assert(sizeof(EntryHead) == 16);

// Has to stay as large as EntryHead, because journal_read reads 16 bytes before it knows which of
// the two they are.
struct CommitRecord {
  uint32_t magic;
  uint32_t entries;
  uint64_t checksum;
};
static_assert(sizeof(CommitRecord) == 16);

// Covers the 88 bytes ahead of the checksum field, so every other field must be final by then.
uint64_t header_checksum(const JournalHeader& header) {
  return checksum_of(header.salt, &header, offsetof(JournalHeader, checksum));
}

uint64_t commit_checksum(const JournalHeader& header, uint32_t entries) {
  const CommitRecord record{kCommitMagic, entries, 0};
  return checksum_of(header.checksum, &record, offsetof(CommitRecord, checksum));
}

// Differs from one update to the next, within a process and across them.
uint32_t fresh_salt() {
  // The counter separates updates within a process; the clock and the counter's address help to
  // separate one process from another.
  static uint32_t counter = 0;
  static const uint32_t start = static_cast<uint32_t>(std::time(nullptr)) ^
                                static_cast<uint32_t>(reinterpret_cast<uintptr_t>(&counter) >> 4);
  return static_cast<uint32_t>(checksum_of(++counter, &start, sizeof(start)));
}

// Reads exactly `size` bytes at `position`; a short read leaves *whole false.
int read_whole(int fd, int64_t position, void* bytes, size_t size, bool* whole) {
  size_t got = 0;
  if (int result = read_at(fd, position, bytes, size, &got)) return result;
  *whole = got == size;
  return TUNEX_OK;
}

// Owns one copy block for a scope, so the early returns of its users free it; get() is null when
// the allocation failed.
class Buffer {
 public:
  Buffer() : bytes_(platform::allocate_array<uint8_t>(kCopyBlock)) {}
  ~Buffer() { platform::release(bytes_); }
  Buffer(const Buffer&) = delete;
  Buffer& operator=(const Buffer&) = delete;
  uint8_t* get() const { return bytes_; }

 private:
  uint8_t* bytes_;
};

int start(const char* path, const JournalHeader& header, uint32_t magic, JournalWriter& journal) {
  platform::PathKind kind;
  if (platform::file_kind(path, &kind) != 0) return errno;
  if (kind == platform::PathKind::kOther) return TUNEX_E_NOT_A_FILE;
  // Drops whatever the writer held without releasing it, so a used writer must have gone through
  // journal_close first.
  journal = JournalWriter{};
  journal.path = path;
  // Has to be learned before file_create makes the file; journal_seal flushes the folder only when
  // this is set.
  journal.created = kind == platform::PathKind::kMissing;
  journal.fd = platform::file_create(path);
  if (journal.fd < 0) {
    journal.fd = -1;
    return errno;
  }
  journal.header = header;
  journal.header.magic = magic;
  journal.header.salt = fresh_salt();
  // Comes after magic and salt, which it covers; the checksums of the entries and the commit
  // record are seeded with it.
  journal.header.checksum = header_checksum(journal.header);
  journal.position = sizeof(JournalHeader);
  return write_at(journal.fd, 0, &journal.header, sizeof(JournalHeader));
}

// Writes what the buffer holds at the place it belongs.
int drain(JournalWriter& journal) {
  const size_t n = journal.buffered;
  journal.buffered = 0;
  if (n == 0) return TUNEX_OK;
  // The position already includes the gathered bytes. After the 96-byte header, an entry with 16
  // old bytes takes 16 + 16 + 8 = 40, so the position is 136 and the write goes to 96.
  return write_at(journal.fd, journal.position - static_cast<int64_t>(n), journal.buffer, n);
}

// Room left in the buffer.
size_t room(const JournalWriter& journal) {
  return kCopyBlock - journal.buffered;
}

// Appends `size` bytes that fit the buffer whole.
int append(JournalWriter& journal, const void* bytes, size_t size) {
  if (room(journal) < size) {
    if (int result = drain(journal)) return result;
  }
  std::memcpy(journal.buffer + journal.buffered, bytes, size);
  journal.buffered += size;
  journal.position += static_cast<int64_t>(size);
  return journal.gather ? TUNEX_OK : drain(journal);
}

}  // namespace

int journal_start(const char* path, const JournalHeader& header, JournalWriter& journal) {
  auto* buffer = platform::allocate_array<uint8_t>(kCopyBlock);
  if (buffer == nullptr) return TUNEX_E_NO_MEMORY;
  const int result = start(path, header, kJournalMagic, journal);
  // Set after start, which resets the whole writer, and even when start failed, so that
  // journal_close frees the buffer.
  journal.buffer = buffer;
  journal.gather = platform::speedup_on(platform::kGatheredWrites);
  return result;
}

// Must run before the update writes over the range, since the old bytes are read from the file
// itself. The checksum that ends an entry covers its head and its bytes.
int journal_add(JournalWriter& journal, int file, int fd, int64_t offset, uint32_t size) {
  const EntryHead head{static_cast<uint32_t>(file), size, offset};
  Checksum sum(journal.header.checksum);
  sum.add(&head, sizeof(head));
  if (int result = append(journal, &head, sizeof(head))) return result;
  for (uint32_t done = 0; done < size;) {
    if (room(journal) == 0) {
      if (int result = drain(journal)) return result;
    }
    // The old bytes are read straight into the buffer.
    uint8_t* to = journal.buffer + journal.buffered;
    // With gathering on and an empty buffer at the start, the head leaves room for 65,520 bytes,
    // so a range of 100,000 is read as 65,520 and then 34,480.
    const auto n = static_cast<uint32_t>(std::min<size_t>(room(journal), size - done));
    bool whole = false;
    if (int result = read_whole(fd, offset + done, to, n, &whole)) return result;
    // The ranges lie within the file's length; a short read means it changed under us.
    if (!whole) return EIO;
    sum.add(to, n);
    journal.buffered += n;
    journal.position += n;
    if (!journal.gather) {
      if (int result = drain(journal)) return result;
    }
    done += n;
  }
  const uint64_t value = sum.value();
  if (int result = append(journal, &value, sizeof(value))) return result;
  ++journal.entries;
  return TUNEX_OK;
}

// Until this succeeds the old bytes may not be on the device, and a crash during the overwriting
// could leave nothing to put back.
int journal_seal(JournalWriter& journal) {
  if (int result = drain(journal)) return result;
  if (platform::file_flush(journal.fd) != 0) return errno;
  // Flushing a new file does not by itself secure its name in the folder.
  if (journal.created && platform::file_flush_folder(journal.path) != 0) {
    return errno;
  }
  return TUNEX_OK;
}

// Writes past the buffer, so journal_seal must have emptied it. Calling this before the new bytes
// are flushed would tell recovery to keep an update that may be incomplete.
int journal_commit(JournalWriter& journal) {
  const CommitRecord record{kCommitMagic, journal.entries,
                            commit_checksum(journal.header, journal.entries)};
  if (int result = write_at(journal.fd, journal.position, &record, sizeof(record))) return result;
  return platform::file_flush(journal.fd) == 0 ? TUNEX_OK : errno;
}

int journal_invalidate(int fd) {
  // A zero magic is neither of the two journal_read accepts, so whatever entries follow are no
  // longer looked at.
  const JournalHeader zero = {};
  if (int result = write_at(fd, 0, &zero, sizeof(zero))) return result;
  return platform::file_flush(fd) == 0 ? TUNEX_OK : errno;
}

int journal_mark_deleting(const char* path) {
  JournalWriter journal;
  int result = start(path, JournalHeader{}, kDeleteMagic, journal);
  // The header alone is the mark; with no entries there is nothing to drain, and sealing just
  // flushes.
  if (result == TUNEX_OK) result = journal_seal(journal);
  journal_close(journal);
  return result;
}

// Neither drains nor flushes: bytes still gathered are dropped.
void journal_close(JournalWriter& journal) {
  if (journal.fd >= 0) platform::file_close(journal.fd);
  journal.fd = -1;
  platform::release(journal.buffer);
  journal.buffer = nullptr;
}

int journal_read(int fd, JournalState& state) {
  state = JournalState{};
  bool whole = false;
  if (int result = read_whole(fd, 0, &state.header, sizeof(JournalHeader), &whole)) return result;
  const uint32_t magic = state.header.magic;
  if (!whole || (magic != kJournalMagic && magic != kDeleteMagic) ||
      state.header.checksum != header_checksum(state.header)) {
    return TUNEX_OK;
  }
  state.valid = true;
  state.deleting = magic == kDeleteMagic;
  if (state.deleting) return TUNEX_OK;
  const Buffer buffer;
  if (buffer.get() == nullptr) return TUNEX_E_NO_MEMORY;
  int64_t position = sizeof(JournalHeader);
  for (;;) {
    EntryHead head;
    if (int result = read_whole(fd, position, &head, sizeof(head), &whole)) return result;
    // The end of the file or a torn head is no error: the scan stops, uncommitted, and the entries
    // counted so far stand.
    if (!whole) return TUNEX_OK;
    // An entry has its file number, 0 or 1, in this word, so the magic cannot be mistaken for one.
    if (head.file == kCommitMagic) {
      CommitRecord record;
      std::memcpy(&record, &head, sizeof(record));
      state.committed = record.entries == state.entries &&
                        record.checksum == commit_checksum(state.header, state.entries);
      return TUNEX_OK;
    }
    if (head.file >= kJournalFiles || head.offset < 0) return TUNEX_OK;
    Checksum sum(state.header.checksum);
    sum.add(&head, sizeof(head));
    for (uint32_t done = 0; done < head.size;) {
      const auto n = static_cast<uint32_t>(std::min<size_t>(kCopyBlock, head.size - done));
      const int64_t at = position + int64_t{sizeof(head)} + done;
      if (int result = read_whole(fd, at, buffer.get(), n, &whole)) return result;
      if (!whole) return TUNEX_OK;
      sum.add(buffer.get(), n);
      done += n;
    }
    uint64_t stored = 0;
    // For an entry at 96 with 100 old bytes, the checksum lies at 212 and the next head at 220.
    const int64_t trailer = position + int64_t{sizeof(head)} + head.size;
    if (int result = read_whole(fd, trailer, &stored, sizeof(stored), &whole)) return result;
    if (!whole || stored != sum.value()) return TUNEX_OK;
    ++state.entries;
    position = trailer + int64_t{sizeof(stored)};
  }
}

// Takes the state journal_read made from the same file. An entry of 70,000 bytes reaches put as
// two calls, 65,536 bytes and then 4,464, and the first failure ends the replay.
int journal_roll_back(int fd, const JournalState& state, PutOldBytes put, void* context) {
  const Buffer buffer;
  if (buffer.get() == nullptr) return TUNEX_E_NO_MEMORY;
  int64_t position = sizeof(JournalHeader);
  for (uint32_t entry = 0; entry < state.entries; ++entry) {
    EntryHead head;
    bool whole = false;
    if (int result = read_whole(fd, position, &head, sizeof(head), &whole)) return result;
    // journal_read found this entry whole, so a short read now means an error, not a torn tail.
    if (!whole) return EIO;
    for (uint32_t done = 0; done < head.size;) {
      const auto n = static_cast<uint32_t>(std::min<size_t>(kCopyBlock, head.size - done));
      const int64_t at = position + int64_t{sizeof(head)} + done;
      if (int result = read_whole(fd, at, buffer.get(), n, &whole)) return result;
      if (!whole) return EIO;
      if (int result = put(context, int(head.file), head.offset + done, buffer.get(), n)) {
        return result;
      }
      done += n;
    }
    position += int64_t{sizeof(head)} + head.size + int64_t{sizeof(uint64_t)};
  }
  return TUNEX_OK;
}

}  // namespace tunex
