// The rollback journal: a side file of the catalogue folder that holds, for
// one update of the attribute and detail files, the bytes those files had
// wherever the update overwrites them, and once the new bytes are all on the
// device, a commit record. Opening after a crash reads it to put back the old
// catalogue (no commit record) or to finish the new one (commit record).
//
// Layout: a header bound to the two files it covers, then entries (which
// file, where, how many bytes, the old bytes, a checksum), then the commit
// record. Every checksum is seeded with the header's, whose salt is new for
// each update, so that what an earlier update left further on in the file
// (the journal is kept, never cut) is never taken for part of this one.
#ifndef TUNEX_STORAGE_JOURNAL_H_
#define TUNEX_STORAGE_JOURNAL_H_

#include <cstddef>
#include <cstdint>

#include "platform/file.h"

namespace tunex {

// The files a journal covers, by their place in JournalHeader's arrays:
// 0 the attribute file, 1 the detail file.
constexpr int kJournalFiles = 2;

struct JournalHeader {
  uint32_t magic;
  uint32_t salt;
  uint32_t has_index;  // 1 when the update replaces the index by its temporary file
  uint32_t reserved;
  int64_t index_length;  // of the temporary index, when has_index
  uint64_t index_checksum;
  // The binding: which files these are, and the creation stamps in their headers.
  platform::FileIdentity identity[kJournalFiles];
  int32_t created[kJournalFiles];
  // The files' lengths before the update, as the file system gave them.
  int64_t old_length[kJournalFiles];
  uint64_t checksum;  // of every byte above
};
static_assert(sizeof(JournalHeader) == 96);
static_assert(offsetof(JournalHeader, identity) == 32);
static_assert(offsetof(JournalHeader, checksum) == 88);

// The journal of an update being written.
struct JournalWriter {
  const char* path = nullptr;
  int fd = -1;
  bool created = false;  // the file is new, so its folder needs a flush
  JournalHeader header = {};
  int64_t position = 0;  // where the next entry goes
  uint32_t entries = 0;
  // The bytes before `position` not written yet: entries are gathered here
  // and written a block at a time, or each piece at once (kGatheredWrites off).
  uint8_t* buffer = nullptr;
  size_t buffered = 0;
  bool gather = false;
};

// Opens (or creates) the journal at `path` and writes `header`, completed
// with magic, salt and checksum. 0, TUNEX_E_NOT_A_FILE, -5 or an errno.
int journal_start(const char* path, const JournalHeader& header, JournalWriter& journal);
// Appends the `size` bytes at `offset` of file `file` (0 or 1, as above), read
// from `fd`. 0, -100 or an errno.
int journal_add(JournalWriter& journal, int file, int fd, int64_t offset, uint32_t size);
// Writes and flushes the entries (and the folder, for a new journal). 0, -100
// or an errno.
int journal_seal(JournalWriter& journal);
// Appends the commit record and flushes it. 0 or an errno.
int journal_commit(JournalWriter& journal);
// Makes the journal invalid: its header is overwritten with zeros, flushed.
int journal_invalidate(int fd);
// Writes (and flushes) a journal that says the catalogue is being deleted, so
// that a deletion cut short is finished rather than left half done.
int journal_mark_deleting(const char* path);
void journal_close(JournalWriter& journal);

// What a journal on the disk says.
struct JournalState {
  bool valid = false;     // a whole header
  bool deleting = false;  // the catalogue's deletion was begun
  bool committed = false;
  JournalHeader header = {};
  uint32_t entries = 0;  // whole entries, in order; with a commit record, all of them
};

// Reads the journal at `fd` (opened for reading) and checks every checksum.
// A missing or invalid header gives a state that is not valid. 0 or errno.
int journal_read(int fd, JournalState& state);
// Receives old bytes of file `file` (0 or 1, as above) for `offset`.
using PutOldBytes = int (*)(void* context, int file, int64_t offset, const uint8_t* bytes,
                            size_t size);
// Hands the old bytes of the state's entries, in order, to `put`. 0, -100,
// an errno, or what `put` returned.
int journal_roll_back(int fd, const JournalState& state, PutOldBytes put, void* context);

}  // namespace tunex

#endif  // TUNEX_STORAGE_JOURNAL_H_
