// The rollback journal: a side file of the catalogue folder that holds, for
// one update of the attribute and detail files (and of the index, where it
// is written in place), the bytes those files had wherever the update
// overwrites them, and once the new bytes are all on the device, a commit
// record. Opening after a crash reads it to put back the old
// catalogue (no commit record) or to finish the new one (commit record).
//
// Layout: a header (its salt from the system's generator, its `reserved`
// field the number of entries), then entries (which file, where, how many
// bytes, the old bytes, a checksum), then the commit record and a summary
// that sums every entry's checksum. Every checksum is seeded with the
// header's, and the journal is kept, never cut below a bound, so that what
// an earlier update left further on is never taken for part of this one:
// the count says where the entries end, and the summary that no earlier
// commit record belongs to them.
//
// The first three entries hold no bytes and carry facts in their offsets
// (63 bits each): the checksums of the two files' descriptor tables as the
// update leaves them, and the update's sequence number. A reader of the
// earlier layout (no count, no summary, no facts) takes them for empty
// ranges, and this one reads a journal of that layout as before: every
// whole entry up to the first that is not, no facts.
//
// An update that writes the index in place adds three more facts, in
// entries that name the index (file 2): its length before and after, and
// the checksum of its new descriptor table. A reader of the earlier layouts
// takes an entry of a third file for the end of a damaged journal, so it
// never applies such a journal in part: with a file flagged, it refuses the
// catalogue and leaves it to this one.
#ifndef TUNEX_STORAGE_JOURNAL_H_
#define TUNEX_STORAGE_JOURNAL_H_

#include <cstddef>
#include <cstdint>

#include "platform/file.h"
#include "storage/checksum.h"
#include "storage/format.h"

namespace tunex {

// The files a journal covers, by their place in JournalHeader's arrays:
// 0 the attribute file, 1 the detail file.
constexpr int kJournalFiles = 2;
// The index, in the entries of an update that writes it in place.
constexpr int kJournalIndex = 2;
constexpr int kJournalTables = 3;
// Entries that carry facts, ahead of those that carry bytes.
constexpr uint32_t kJournalFacts = 3;
// The bits of a fact.
constexpr uint64_t kFactMask = ~uint64_t{0} >> 1;
// The most bytes a descriptor table of any table file has.
constexpr size_t kMaxDescriptorBytes =
    size_t{kIndexLayout.list_count} * kIndexLayout.descriptor_size;
static_assert(size_t{kAttributeLayout.list_count} * kAttributeLayout.descriptor_size <=
              kMaxDescriptorBytes);
static_assert(size_t{kDetailLayout.list_count} * kDetailLayout.descriptor_size <=
              kMaxDescriptorBytes);

// The facts of an index written in place.
struct IndexFacts {
  int64_t old_length = 0;
  int64_t new_length = 0;
  uint64_t descriptors = 0;  // journal_fact_of the new descriptor table
};

// The fact that stands for a descriptor table's bytes.
inline uint64_t journal_fact_of(const void* bytes, size_t size) {
  return checksum_of(0, bytes, size) & kFactMask;
}

struct JournalHeader {
  uint32_t magic;
  uint32_t salt;
  uint32_t has_index;    // 1 when the update replaces the index by its temporary file
  uint32_t reserved;     // the number of entries, facts included; 0 in the earlier layout
  int64_t index_length;  // of the temporary index, when has_index
  uint64_t index_checksum;
  // Written for the earlier layout's readers, which compare them; this one
  // binds a journal by what moves with the files (their headers and
  // descriptor tables), never by where a file system puts them.
  platform::FileIdentity identity[kJournalFiles];
  int32_t created[kJournalFiles];
  // The files' lengths before the update, as the file system gave them.
  int64_t old_length[kJournalFiles];
  uint64_t checksum;  // of every byte above
};
static_assert(sizeof(JournalHeader) == 96);
static_assert(offsetof(JournalHeader, reserved) == 12);
static_assert(offsetof(JournalHeader, identity) == 32);
static_assert(offsetof(JournalHeader, checksum) == 88);

// The journal of an update being written.
struct JournalWriter {
  const char* path = nullptr;
  int fd = -1;
  bool created = false;  // the file is new, so its folder needs a flush
  JournalHeader header = {};
  uint64_t sequence = 0;  // of this update: one more than the last finished one's
  int64_t position = 0;   // where the next entry goes
  uint32_t entries = 0;
  uint64_t entry_sums = 0;  // the summary's checksum so far
  // The bytes before `position` not written yet: entries are gathered here
  // and written a block at a time, or each piece at once (kGatheredWrites off).
  uint8_t* buffer = nullptr;
  size_t buffered = 0;
  bool gather = false;
};

// Takes the memory and the salt an update's journal needs, before the update
// writes anything. 0, TUNEX_E_NO_MEMORY or TUNEX_E_NO_RANDOMNESS.
int journal_prepare(JournalWriter& journal);
// Opens (or creates) the journal at `path` and writes `header`, completed
// with magic, salt, the count of `entries` to come (facts included) and
// checksum, then the facts: the checksums of the two descriptor tables as
// the update leaves them, and those of `index` where it is given (counted
// in `entries` too). 0, TUNEX_E_NOT_A_FILE, TUNEX_E_NO_MEMORY or an errno.
int journal_start(const char* path, const JournalHeader& header, uint32_t entries,
                  const uint64_t (&descriptors)[kJournalFiles], const IndexFacts* index,
                  JournalWriter& journal);
// The entries journal_start writes for facts.
inline uint32_t journal_facts(bool index_in_place) {
  return kJournalFacts + (index_in_place ? kJournalFacts : 0);
}
// Appends the `size` bytes at `offset` of file `file` (0 to 2, as above), read
// from `fd`. 0, TUNEX_E_SEEK or an errno.
int journal_add(JournalWriter& journal, int file, int fd, int64_t offset, uint32_t size);
// Writes and flushes the entries (and the folder, for a new journal). 0, TUNEX_E_SEEK,
// an errno, or EIO when the entries are not as many as announced.
int journal_seal(JournalWriter& journal);
// Appends the commit record and the summary, and flushes them. 0 or an errno.
int journal_commit(JournalWriter& journal);
// Makes the journal invalid: its header is overwritten with one that is not
// a journal's but holds `sequence`, and flushed; a journal longer than a
// bound is then cut to that header, and flushed again. 0 or an errno.
int journal_invalidate(int fd, uint64_t sequence);
// Writes (and flushes) a journal that says the catalogue is being deleted, so
// that a deletion cut short is finished rather than left half done.
// 0, TUNEX_E_NO_MEMORY, TUNEX_E_NO_RANDOMNESS, TUNEX_E_NOT_A_FILE or an errno.
int journal_mark_deleting(const char* path);
void journal_close(JournalWriter& journal);

// For a reader that cannot lock the catalogue: a number that differs after
// any update that wrote a journal from what it was before, whatever the
// reader saw in between. 0 when there is no journal (or one of the earlier
// layout's, invalidated); the number an invalidated journal holds (one per
// finished update, counting up); a value with the top bit set, for the
// journal itself, while one is live (an update under way, or cut short and
// not recovered yet). An update that replaces the index alone leaves no
// journal, so the reader tells it by the index file itself. Reads only.
// 0 or the errno of the failed read.
int journal_sequence(const char* path, uint64_t* sequence);

// What a journal on the disk says.
struct JournalState {
  bool valid = false;     // a header of ours: our magic and its checksum
  bool deleting = false;  // the catalogue's deletion was begun
  bool counted = false;   // of this layout: a count of entries, facts, a summary
  // Not valid, but our magic over a torn header; or counted, but fewer
  // whole entries than the count.
  bool damaged = false;
  bool committed = false;
  JournalHeader header = {};
  uint32_t entries = 0;  // whole entries, in order; with a commit record, all of them
  // The facts, where counted.
  uint64_t descriptors[kJournalFiles] = {};
  uint64_t sequence = 0;
  // Entries of the index follow: its facts.
  bool index_in_place = false;
  IndexFacts index;
};

// Reads the journal at `fd` (opened for reading) and checks every checksum.
// A missing or invalid header gives a state that is not valid. 0 or errno.
int journal_read(int fd, JournalState& state);
// Receives old bytes of file `file` (0 to 2, as above) for `offset`.
using PutOldBytes = int (*)(void* context, int file, int64_t offset, const uint8_t* bytes,
                            size_t size);
// Hands the old bytes of the state's entries, in order, to `put`. 0, TUNEX_E_SEEK,
// an errno, or what `put` returned.
int journal_roll_back(int fd, const JournalState& state, PutOldBytes put, void* context);

}  // namespace tunex

#endif  // TUNEX_STORAGE_JOURNAL_H_
