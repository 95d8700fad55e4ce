// The name index kept on disk beside the tables, so that the first path
// lookups after an open read a few of its entries and the records they
// name instead of the whole detail file. It maps the lookup key of every
// live detail record (kind word, parent, folded name: detail_name_key) to
// the record's index, as an open-addressing table of fixed entries.
//
// It is a hint, never the answer: every record it names is read from the
// detail file and put to the full lookup's test, and it is used only while
// its stamp equals the stamp of the folder's files as they stand (lengths,
// modification times, identities, the journal's update sequence; see
// slots/lock.h). The library writes it only after an update committed, when
// its records are the files' records, so a file that matches lists every
// record under every key; a table that another program rewrote within the
// time's resolution, keeping every length and the journal, is the one thing
// the stamp cannot tell. The library's own additions never make two records
// of one kind, parent and name, so the first confirmed record is the one
// the full lookup finds; where such a foreign write put a second one of
// lower index beside it, the answer is the other of the two, which the path
// names just as well.
#ifndef TUNEX_DETAILS_NAME_FILE_H_
#define TUNEX_DETAILS_NAME_FILE_H_

#include <cstddef>
#include <cstdint>

#include "slots/slots.h"

namespace tunex {

constexpr uint32_t kNameFileMagic = 0x494E5854;  // "TXNI" little-endian
constexpr uint32_t kNameFileVersion = 1;

struct NameFileStampedFile {
  int64_t length;
  int64_t modified;
  uint64_t volume;
  uint64_t file;
};
static_assert(sizeof(NameFileStampedFile) == 32);

struct NameFileHeader {
  uint32_t magic;
  uint32_t version;
  // The key of a fixed name, so that a file written with another key
  // function never matches.
  uint64_t key_probe;
  NameFileStampedFile files[4];  // index, attributes, details, journal
  uint64_t journal_sequence;
  uint32_t detail_records;  // the detail list's record count
  uint32_t slot_bits;       // the table has 1 << slot_bits entries
  uint32_t entries;         // entries in use
  uint32_t reserved;
  uint64_t checksum;  // of every byte before it
};
static_assert(sizeof(NameFileHeader) == 176);
static_assert(offsetof(NameFileHeader, key_probe) == 8);
static_assert(offsetof(NameFileHeader, files) == 16);
static_assert(offsetof(NameFileHeader, journal_sequence) == 144);
static_assert(offsetof(NameFileHeader, detail_records) == 152);
static_assert(offsetof(NameFileHeader, slot_bits) == 156);
static_assert(offsetof(NameFileHeader, entries) == 160);
static_assert(offsetof(NameFileHeader, checksum) == 168);

// One slot of the table: the record at `index` (-1: an empty slot) has a
// key whose high half is `tag`. A key's first slot is its low bits.
struct NameFileEntry {
  uint32_t tag;
  int32_t index;
};
static_assert(sizeof(NameFileEntry) == 8);
static_assert(offsetof(NameFileEntry, index) == 4);

// False where the name's part of the lookup key is the same for every name
// (on Windows, whose comparison of names no hash follows): there the keys
// of one folder's items would all be equal, and no index is kept.
bool names_keyed();

// The header the file must have to be used with the folder as it stands
// now, counts and checksum left zero; false when the stamp cannot be taken.
bool current_name_header(DbSlot& slot, NameFileHeader* header);
// True when the two headers' stamps are equal.
bool same_stamp(const NameFileHeader& a, const NameFileHeader& b);
// Sets the header's checksum.
void seal_name_header(NameFileHeader& header);
// Reads the header of the open file `fd` into *header: true when it is
// whole and of this kind and its stamp equals `current`'s.
bool read_matching_header(int fd, const NameFileHeader& current, NameFileHeader* header);

// The slot's name index, opened only when it matches the folder as it
// stands and the records are still in the files only; usable() is false
// otherwise, and once any read or test failed: the caller then looks up
// the full way.
class NameFileReader {
 public:
  explicit NameFileReader(DbSlot& slot);
  ~NameFileReader();
  NameFileReader(const NameFileReader&) = delete;
  NameFileReader& operator=(const NameFileReader&) = delete;

  bool usable() const { return fd_ >= 0; }
  // The id of the first record, in index order, that the full lookup would
  // take for these (see ItemFinder in catalogue/add.h), of those the file
  // lists under their key; 0 when none passes the full lookup's test. A
  // failed read, or more records under one key than are worth reading,
  // makes the reader unusable (and gives 0).
  ItemId find(int32_t depth, ItemId parent, uint32_t kind, const uint16_t* name, size_t size);

 private:
  void give_up();
  DbSlot& slot_;
  int fd_ = -1;
  uint32_t slot_bits_ = 0;
};

// The update's side of the file, around update_database. Before it: whether
// the file on disk matches the folder and the records in memory have kept
// every name, kind and parent and taken no record into use since the files
// were last written, so that only its stamp needs to follow the update (a
// freed record keeps its entry, which a lookup then finds free and leaves
// to the full way).
struct NameFilePlan {
  bool stamp_only = false;
  // The folder's stamp before the update, with the file's counts.
  NameFileHeader before{};
};
NameFilePlan plan_name_file(DbSlot& slot);
// After an update that succeeded: rewrites the stamp in place, or the file
// whole from the records in memory (under its temporary name, renamed over,
// neither flushed: what a power loss leaves of it still answers exactly), or removes it where the
// records are not in memory. A failure here is no failure of the update: the file is then removed,
// or left with a stamp that no longer matches. Nothing on a read-only slot.
void keep_name_file(DbSlot& slot, const NameFilePlan& plan);

}  // namespace tunex

#endif  // TUNEX_DETAILS_NAME_FILE_H_
