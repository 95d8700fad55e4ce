/*
 * Saves old table bytes in a checksummed file, so that an update cut short can be undone. A writer
 * goes through prepare, start, an add per range, seal and commit, in that order, and close ends it
 * whether or not a step failed. An entry is a 16-byte head, its bytes and an 8-byte checksum. The
 * header's checksum, seeded with a random salt, seeds those of the entries and the commit record,
 * so bytes left by an earlier journal in the same file don't match. Reading checks all this and
 * fills the state that rolling back relies on.
 */
#include "storage/journal.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/memory.h"
#include "platform/random.h"
#include "storage/checksum.h"
#include "storage/file_at.h"
#include "storage/speedups.h"
#include "storage/table.h"
#include "tunex.h"

namespace tunex {
namespace {

constexpr uint32_t kJournalMagic = 0x314A5854;  // "TXJ1"
constexpr uint32_t kCommitMagic = 0x31435854;   // "TXC1"
constexpr uint32_t kDeleteMagic = 0x31445854;   // "TXD1"
constexpr uint32_t kSummaryMagic = 0x31535854;  // "TXS1"
// An invalidated journal's header: not a journal's to any reader.
constexpr uint32_t kSequenceMagic = 0x314E5854;  // "TXN1"
constexpr size_t kCopyBlock = 64 * 1024;
// A journal longer than this is cut when invalidated; below it, the next
// update reuses its blocks.
constexpr int64_t kKeptJournalBytes = int64_t{16} << 20;

// Stands on disk as it lies in memory. A size of 0 marks a fact: no bytes follow, and offset holds
// the value itself instead of a place in a table.
struct EntryHead {
  uint32_t file;
  uint32_t size;
  int64_t offset;
};
static_assert(sizeof(EntryHead) == 16);

struct CommitRecord {
  uint32_t magic;
  uint32_t entries;
  uint64_t checksum;
};
static_assert(sizeof(CommitRecord) == 16);

// Follows the commit record; a reader of the earlier layout stops before it.
struct Summary {
  uint32_t magic;
  uint32_t entries;
  uint64_t checksum;  // of every entry's checksum, in order, seeded with the header's
};
static_assert(sizeof(Summary) == 16);

// Covers the fields ahead of the checksum. With the salt as seed, equal fields under another salt
// give another sum.
uint64_t header_checksum(const JournalHeader& header) {
  return checksum_of(header.salt, &header, offsetof(JournalHeader, checksum));
}

// Ties the commit record to this header and this number of entries. It says nothing about the
// entries' contents; the summary's checksum covers those.
uint64_t commit_checksum(const JournalHeader& header, uint32_t entries) {
  const CommitRecord record{kCommitMagic, entries, 0};
  return checksum_of(header.checksum, &record, offsetof(CommitRecord, checksum));
}

// Reads exactly `size` bytes at `position`; a short read leaves *whole false.
int read_whole(int fd, int64_t position, void* bytes, size_t size, bool* whole) {
  size_t got = 0;
  if (int result = read_at(fd, position, bytes, size, &got)) return result;
  *whole = got == size;
  return TUNEX_OK;
}

// Scratch space for one reading pass, released on every return path. The allocation can fail, so
// users check get() for null before reading into it.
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

// The sequence number an invalidated journal at `fd` holds in *sequence;
// 0 for any other. 0 or the errno of the failed read.
int sequence_in(int fd, uint64_t* sequence) {
  JournalHeader header;
  bool whole = false;
  *sequence = 0;
  if (int result = read_whole(fd, 0, &header, sizeof(header), &whole)) return result;
  // An invalidated header carries its sequence number in index_checksum. A live, foreign or short
  // header fails this test, and the numbering then begins again from 0.
  if (whole && header.magic == kSequenceMagic && header.checksum == header_checksum(header)) {
    *sequence = header.index_checksum;
  }
  return TUNEX_OK;
}

int start(const char* path, const JournalHeader& header, uint32_t magic, JournalWriter& journal) {
  platform::PathKind kind;
  // Looked up before the file is created, since afterwards a new journal can't be told from an old
  // one, and journal_seal has to know.
  if (platform::file_kind(path, &kind) != 0) return errno;
  if (kind == platform::PathKind::kOther) return TUNEX_E_NOT_A_FILE;
  journal.path = path;
  journal.created = kind == platform::PathKind::kMissing;
  journal.fd = platform::file_create(path);
  if (journal.fd < 0) {
    journal.fd = -1;
    return errno;
  }
  uint64_t last = 0;
  // Must come before the header is written below, which overwrites the number left by the last
  // invalidation.
  if (int result = sequence_in(journal.fd, &last)) return result;
  journal.sequence = (last + 1) & kFactMask;
  // The assignment below replaces the whole header, including the salt that journal_prepare drew,
  // so the salt is carried across it.
  const uint32_t salt = journal.header.salt;
  journal.header = header;
  journal.header.magic = magic;
  journal.header.salt = salt;
  journal.header.checksum = header_checksum(journal.header);
  // journal_read starts its running sum from the same value, so both sides reach the same total
  // over the same entries.
  journal.entry_sums = journal.header.checksum;
  journal.position = sizeof(JournalHeader);
  // The header goes straight to the file, not through the buffer, which therefore holds nothing
  // but what follows the header.
  return write_at(journal.fd, 0, &journal.header, sizeof(JournalHeader));
}

// Writes what the buffer holds at the place it belongs.
int drain(JournalWriter& journal) {
  const size_t n = journal.buffered;
  // Emptied before the write is tried, so a failed write isn't repeated by a later drain; the
  // journal can't be continued after it.
  journal.buffered = 0;
  if (n == 0) return TUNEX_OK;
  // The position already counts the buffered bytes, so they belong just before it: at position
  // 1000 with 24 buffered, the write goes to 976.
  return write_at(journal.fd, journal.position - static_cast<int64_t>(n), journal.buffer, n);
}

// Room left in the buffer.
size_t room(const JournalWriter& journal) {
  return kCopyBlock - journal.buffered;
}

// Appends `size` bytes that fit the buffer whole.
int append(JournalWriter& journal, const void* bytes, size_t size) {
  // Emptying the buffer makes enough room because callers pass no more than a 16-byte head or an
  // 8-byte checksum.
  if (room(journal) < size) {
    if (int result = drain(journal)) return result;
  }
  std::memcpy(journal.buffer + journal.buffered, bytes, size);
  journal.buffered += size;
  journal.position += static_cast<int64_t>(size);
  // Without gathering, each piece is written at once and the buffer is empty again between calls.
  return journal.gather ? TUNEX_OK : drain(journal);
}

// Appends an entry: its head, the `head.size` bytes at `head.offset` of
// `fd`, its checksum.
int add_entry(JournalWriter& journal, const EntryHead& head, int fd) {
  Checksum sum(journal.header.checksum);
  sum.add(&head, sizeof(head));
  if (int result = append(journal, &head, sizeof(head))) return result;
  // A fact has size 0 and skips this loop, which is why journal_start can pass -1 for the
  // descriptor.
  for (uint32_t done = 0; done < head.size;) {
    if (room(journal) == 0) {
      if (int result = drain(journal)) return result;
    }
    // The old bytes are read straight into the buffer.
    uint8_t* to = journal.buffer + journal.buffered;
    // With gathering on and only the head buffered, a range of 100000 bytes is read as 65520
    // bytes, which fill the buffer, and after a drain as the remaining 34480.
    const auto n = static_cast<uint32_t>(std::min<size_t>(room(journal), head.size - done));
    bool whole = false;
    if (int result = read_whole(fd, head.offset + done, to, n, &whole)) return result;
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
  // Chains the entries' checksums in order, so a lost, added or swapped entry changes the total
  // that journal_commit writes.
  journal.entry_sums = checksum_of(journal.entry_sums, &value, sizeof(value));
  ++journal.entries;
  return TUNEX_OK;
}

}  // namespace

// Overwrites the writer without releasing anything, so one already in use must be closed first. No
// file is touched here: a failure for want of memory or randomness leaves the journal on disk as
// it was. The buffer may be held even then, so journal_close is still due.
int journal_prepare(JournalWriter& journal) {
  journal = JournalWriter{};
  journal.buffer = platform::allocate_array<uint8_t>(kCopyBlock);
  if (journal.buffer == nullptr) return TUNEX_E_NO_MEMORY;
  journal.gather = platform::speedup_on(kGatheredWrites);
  uint32_t salt = 0;
  if (platform::random_bytes(&salt, sizeof(salt)) != 0) return TUNEX_E_NO_RANDOMNESS;
  journal.header.salt = salt;
  return TUNEX_OK;
}

// The entry count goes into the header before any entry exists, so the caller must know it in
// advance, with the facts written here included; journal_seal refuses any other number. Facts come
// first because the reader recognises them by their place.
int journal_start(const char* path, const JournalHeader& header, uint32_t entries,
                  const uint64_t (&descriptors)[kJournalFiles], const IndexFacts* index,
                  JournalWriter& journal) {
  JournalHeader counted = header;
  counted.reserved = entries;
  if (int result = start(path, counted, kJournalMagic, journal)) return result;
  const uint64_t facts[kJournalFacts] = {descriptors[0], descriptors[1], journal.sequence};
  for (uint32_t i = 0; i < kJournalFacts; ++i) {
    // The mask fits each value to the signed offset field, where the reader takes a negative
    // number for damage.
    const EntryHead head{i % kJournalFiles, 0, static_cast<int64_t>(facts[i] & kFactMask)};
    if (int result = add_entry(journal, head, -1)) return result;
  }
  if (index == nullptr) return TUNEX_OK;
  const uint64_t index_facts[kJournalFacts] = {uint64_t(index->old_length),
                                               uint64_t(index->new_length), index->descriptors};
  for (const uint64_t fact : index_facts) {
    const EntryHead head{kJournalIndex, 0, static_cast<int64_t>(fact & kFactMask)};
    if (int result = add_entry(journal, head, -1)) return result;
  }
  return TUNEX_OK;
}

// The old bytes are read from fd during this call, so it must come before the table's range is
// overwritten.
int journal_add(JournalWriter& journal, int file, int fd, int64_t offset, uint32_t size) {
  return add_entry(journal, EntryHead{static_cast<uint32_t>(file), size, offset}, fd);
}

int journal_seal(JournalWriter& journal) {
  // A reader stops at the announced count, so a journal with more or fewer entries would be
  // misread. The deletion mark passes with none announced and none added.
  if (journal.entries != journal.header.reserved) return EIO;
  if (int result = drain(journal)) return result;
  // Once this returns, the old bytes are on storage and the tables may be overwritten. With an
  // earlier overwrite, a power loss could take both the old and the new bytes.
  if (platform::file_flush(journal.fd) != 0) return errno;
  // A new file's name lives in its folder, so flushing the file alone could leave a journal that
  // can't be found after a power loss.
  if (journal.created && platform::file_flush_folder(journal.path) != 0) {
    return errno;
  }
  return TUNEX_OK;
}

// Needs journal_seal first: the records go directly to the current position, and bytes still in
// the buffer would be left out of the file before them.
int journal_commit(JournalWriter& journal) {
  const struct {
    CommitRecord record;
    Summary summary;
  } end{{kCommitMagic, journal.entries, commit_checksum(journal.header, journal.entries)},
        {kSummaryMagic, journal.entries, journal.entry_sums}};
  static_assert(sizeof(end) == sizeof(CommitRecord) + sizeof(Summary));
  if (int result = write_at(journal.fd, journal.position, &end, sizeof(end))) return result;
  return platform::file_flush(journal.fd) == 0 ? TUNEX_OK : errno;
}

// Makes the journal void by replacing its header and flushing that; the sequence number stays in
// the file for the next start to continue from.
int journal_invalidate(int fd, uint64_t sequence) {
  JournalHeader header = {};
  header.magic = kSequenceMagic;
  header.index_checksum = sequence;
  header.checksum = header_checksum(header);
  if (int result = write_at(fd, 0, &header, sizeof(header))) return result;
  if (platform::file_flush(fd) != 0) return errno;
  // Cut only once the header no longer says journal, so that no power loss
  // leaves a valid header over a cut file.
  const int64_t length = platform::file_seek(fd, 0, platform::SeekOrigin::kEnd);
  if (length < 0) return errno != 0 ? errno : TUNEX_E_SEEK;
  // Old entries may stay behind the header. The next journal has a new salt, so whatever it
  // doesn't overwrite fails its checksums.
  if (length <= kKeptJournalBytes) return TUNEX_OK;
  if (platform::file_truncate(fd, sizeof(header)) != 0 || platform::file_flush(fd) != 0) {
    return errno;
  }
  return TUNEX_OK;
}

// Leaves a flushed header with the deletion magic and no entries or commit record, which a reader
// takes as complete by itself. The close runs after any failed step too, and the first error is
// what the caller gets.
int journal_mark_deleting(const char* path) {
  JournalWriter journal;
  int result = journal_prepare(journal);
  if (result == TUNEX_OK) result = start(path, JournalHeader{}, kDeleteMagic, journal);
  if (result == TUNEX_OK) result = journal_seal(journal);
  journal_close(journal);
  return result;
}

void journal_close(JournalWriter& journal) {
  if (journal.fd >= 0) platform::file_close(journal.fd);
  journal.fd = -1;
  platform::release(journal.buffer);
  journal.buffer = nullptr;
}

// Only reads, and never creates the file. A missing file, a short header or a wrong checksum gives
// 0 in *sequence without an error; a failed open or read returns its code.
int journal_sequence(const char* path, uint64_t* sequence) {
  *sequence = 0;
  if (platform::path_kind(path) != platform::PathKind::kFile) return TUNEX_OK;
  const int fd = platform::file_open_read_only(path);
  // The file can vanish between the check above and this open, which counts as missing too.
  if (fd < 0) return errno == ENOENT ? TUNEX_OK : errno;
  JournalHeader header;
  bool whole = false;
  const int result = read_whole(fd, 0, &header, sizeof(header), &whole);
  platform::file_close(fd);
  if (result != TUNEX_OK || !whole || header.checksum != header_checksum(header)) return result;
  if (header.magic == kSequenceMagic) *sequence = header.index_checksum;
  // A journal still in force has no number in its header, so its checksum stands in. The bits
  // outside kFactMask are set to keep it apart from the numbers start() hands out, which are
  // masked.
  if (header.magic == kJournalMagic || header.magic == kDeleteMagic) {
    *sequence = header.checksum | ~kFactMask;
  }
  return TUNEX_OK;
}

namespace {

// Reads the entry at `position` and checks it: true in *whole when it is
// one, with its head and checksum.
int read_entry(int fd, const JournalState& state, int64_t position, uint8_t* buffer,
               EntryHead* head, uint64_t* value, bool* whole) {
  if (int result = read_whole(fd, position, head, sizeof(*head), whole)) return result;
  // Checked before the size is used. A damaged size can't overrun the buffer either, as the bytes
  // come in blocks, and one reaching past the end of the file ends in a short read.
  if (!*whole || head->file >= kJournalTables || head->offset < 0) {
    *whole = false;
    return TUNEX_OK;
  }
  Checksum sum(state.header.checksum);
  sum.add(head, sizeof(*head));
  for (uint32_t done = 0; done < head->size;) {
    const auto n = static_cast<uint32_t>(std::min<size_t>(kCopyBlock, head->size - done));
    const int64_t at = position + int64_t{sizeof(*head)} + done;
    if (int result = read_whole(fd, at, buffer, n, whole)) return result;
    if (!*whole) return TUNEX_OK;
    sum.add(buffer, n);
    done += n;
  }
  // For an entry of 100 bytes at position p, the bytes start at p + 16, the checksum at p + 116
  // and the next entry at p + 124.
  const int64_t trailer = position + int64_t{sizeof(*head)} + head->size;
  if (int result = read_whole(fd, trailer, value, sizeof(*value), whole)) return result;
  *whole = *whole && *value == sum.value();
  return TUNEX_OK;
}

// The facts entry `i` of a counted journal: no bytes, the file it names.
bool is_fact(const EntryHead& head, uint32_t i) {
  return head.size == 0 && head.file == i % kJournalFiles;
}

// The first entry after the facts says whether the index facts follow.
bool is_index_fact(const EntryHead& head) {
  return head.size == 0 && head.file == kJournalIndex;
}

// Takes the index fact that entry `i` holds.
void take_index_fact(JournalState& state, uint32_t i, int64_t value) {
  if (i == kJournalFacts) state.index.old_length = value;
  if (i == kJournalFacts + 1) state.index.new_length = value;
  if (i == kJournalFacts + 2) state.index.descriptors = uint64_t(value);
}

}  // namespace

// A return of 0 says that reading worked, not that a journal was found; the state tells that. An
// absent, foreign or invalidated header leaves valid and damaged false, and a broken one under the
// journal magic sets damaged. With a good header, damaged means that a counted entry failed, and
// committed that the closing records match.
int journal_read(int fd, JournalState& state) {
  state = JournalState{};
  bool whole = false;
  size_t got = 0;
  if (int result = read_at(fd, 0, &state.header, sizeof(JournalHeader), &got)) return result;
  const uint32_t magic = got >= sizeof(magic) ? state.header.magic : 0;
  if (got < sizeof(JournalHeader) || (magic != kJournalMagic && magic != kDeleteMagic) ||
      state.header.checksum != header_checksum(state.header)) {
    // Our magic over a header that is not whole: a journal of ours, damaged.
    state.damaged = magic == kJournalMagic;
    return TUNEX_OK;
  }
  state.valid = true;
  state.deleting = magic == kDeleteMagic;
  if (state.deleting) return TUNEX_OK;
  // A count of 0 marks the layout that announces none: its entries run until something isn't an
  // entry, and its commit record is expected there.
  state.counted = state.header.reserved != 0;
  const Buffer buffer;
  if (buffer.get() == nullptr) return TUNEX_E_NO_MEMORY;
  int64_t position = sizeof(JournalHeader);
  uint64_t sums = state.header.checksum;
  for (;;) {
    // Stops before the closing records, which would otherwise be read as an entry and reported as
    // damage.
    if (state.counted && state.entries == state.header.reserved) break;
    EntryHead head;
    uint64_t value = 0;
    if (int result = read_entry(fd, state, position, buffer.get(), &head, &value, &whole)) {
      return result;
    }
    // Facts are told by their place as well as their form, so an entry of another form among them
    // counts as damage.
    if (whole && state.counted && state.entries < kJournalFacts) {
      whole = is_fact(head, state.entries);
      if (state.entries < kJournalFiles) state.descriptors[state.entries] = uint64_t(head.offset);
      if (state.entries == kJournalFiles) state.sequence = uint64_t(head.offset);
    }
    // Decided once, on the entry right behind the facts. From then on the index facts must be
    // complete, and index bytes are accepted only if this was set.
    if (whole && state.counted && state.entries == kJournalFacts) {
      state.index_in_place = is_index_fact(head);
    }
    if (whole && state.index_in_place && state.entries < journal_facts(true)) {
      whole = is_index_fact(head);
      take_index_fact(state, state.entries, head.offset);
    }
    // Bytes of the index only where the update said it writes the index.
    if (whole && head.file == kJournalIndex && !state.index_in_place) whole = false;
    if (!whole) {
      // The earlier layout says no more than where its entries stop.
      state.damaged = state.counted;
      break;
    }
    // Repeats the chaining of add_entry; the total is compared with the summary below.
    sums = checksum_of(sums, &value, sizeof(value));
    ++state.entries;
    position += int64_t{sizeof(head)} + head.size + int64_t{sizeof(value)};
  }
  // Past a broken entry the position of the closing records is unknown, so committed stays false.
  if (state.damaged) return TUNEX_OK;
  struct {
    CommitRecord record;
    Summary summary;
  } end;
  // An uncounted journal has no summary, so only the commit record is asked for; asking for both
  // could come up short at the end of the file.
  const size_t size = state.counted ? sizeof(end) : sizeof(CommitRecord);
  if (int result = read_whole(fd, position, &end, size, &whole)) return result;
  state.committed = whole && end.record.magic == kCommitMagic &&
                    end.record.entries == state.entries &&
                    end.record.checksum == commit_checksum(state.header, state.entries);
  if (state.counted) {
    state.committed = state.committed && end.summary.magic == kSummaryMagic &&
                      end.summary.entries == state.entries && end.summary.checksum == sums;
  }
  return TUNEX_OK;
}

// Expects the state that journal_read filled from this same file, and checks no checksums again.
// Facts carry no bytes, so put is never called for them. The journal is only read and each piece
// names its own place, so a pass that failed halfway can be run again from the start.
int journal_roll_back(int fd, const JournalState& state, PutOldBytes put, void* context) {
  const Buffer buffer;
  if (buffer.get() == nullptr) return TUNEX_E_NO_MEMORY;
  int64_t position = sizeof(JournalHeader);
  for (uint32_t entry = 0; entry < state.entries; ++entry) {
    EntryHead head;
    bool whole = false;
    if (int result = read_whole(fd, position, &head, sizeof(head), &whole)) return result;
    if (!whole) return EIO;
    for (uint32_t done = 0; done < head.size;) {
      const auto n = static_cast<uint32_t>(std::min<size_t>(kCopyBlock, head.size - done));
      const int64_t at = position + int64_t{sizeof(head)} + done;
      if (int result = read_whole(fd, at, buffer.get(), n, &whole)) return result;
      if (!whole) return EIO;
      // A range longer than 64 KiB arrives in several calls, the second at offset + 65536. The
      // first error from put ends the pass, with the earlier pieces already handed over.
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
