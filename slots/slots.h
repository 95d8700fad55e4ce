// The two database slots and the process-wide exec mode. A slot holds the
// images of one database's three table files and everything the floors
// above keep for them; every operation on a database reaches it through its
// slot number.
#ifndef TUNEX_SLOTS_SLOTS_H_
#define TUNEX_SLOTS_SLOTS_H_

#include <cstdint>

#include "storage/key_index.h"
#include "storage/table.h"

namespace tunex {

// What the upper floors keep for one catalogue's loaded image, each defined,
// made and freed by the floor that uses it.
struct PendingRemovals;  // index/pending.h
struct RunIndexes;       // browse/views.h
struct KeptChildren;     // catalogue/delete.h
struct ListMarks;        // index/lists.h

struct DbSlot {
  bool open = false;
  TableFile index;
  TableFile attributes;
  TableFile details;
  // Lookup indexes by name over the detail and attribute records, built on
  // first use and released with the images.
  KeyIndex detail_names;
  KeyIndex attribute_names;
  // Side files of the catalogue folder: the update's rollback journal, and
  // the file whose lock keeps other processes out while the slot is open.
  char journal_path[256] = {};
  char lock_path[256] = {};
  int lock_fd = -1;
  // The detail file opened once more, for the lock that a deleted lock file
  // cannot undo.
  int details_lock_fd = -1;
  // The errno that made the catalogue read-only (its medium or files cannot
  // be written); 0 when it is writable.
  int read_only = 0;
  // A reader on a medium that keeps no locks.
  bool lockless = false;
  // The upper floors' state of this image, null until first use. It cannot
  // predate the image: each part is made by an operation on the open slot
  // from lists already read. It cannot outlive it: the images of an open
  // slot are freed by close_database alone (a failed read frees only the
  // lists it was to read, an update and its recovery change the files and
  // the marks, never the image), and the one caller of close_database on an
  // open slot is the release in api/, which frees these parts first. A slot
  // that is not open holds none.
  PendingRemovals* pending = nullptr;
  RunIndexes* run_indexes = nullptr;
  KeptChildren* kept_children = nullptr;
  ListMarks* list_marks = nullptr;
  // Changes to this image that may give a detail record a parent it did
  // not have: a slot handed out, an item moved.
  uint64_t parent_changes = 0;
  // Changes to this image of a detail record's kind word, parent or name,
  // a record taken into use included (a record freed is not counted), and
  // their count when the files last took the image's records
  // (details/name_file.h).
  uint64_t name_changes = 0;
  uint64_t name_changes_stored = 0;
  // Path lookups answered by a pass over the detail file since the open
  // (catalogue/scanned_lookup.h).
  uint32_t scanned_lookups = 0;
  // Rows views read from the files before the load (slots/reads_before_load.h).
  uint32_t rows_from_files = 0;
};

constexpr int kSlotCount = 2;

// The slot numbered `db`, or null when `db` is not 0 or 1.
DbSlot* slot_at(int db);
// The slot numbered `db` when it holds an open database, else null.
DbSlot* open_slot(int db);

// 1 hides category values that no track references while browsing; the
// mode a process starts in.
constexpr uint16_t kDefaultExecMode = 1;
uint16_t exec_mode();
void set_exec_mode(uint16_t mode);

// The three table files of a slot, in the order index, attributes, details.
TableFile& table_of(DbSlot& slot, int i);

// Sets of a slot's table files, bit i for table_of(slot, i).
enum SlotFiles : unsigned {
  kIndexFile = 1u << 0,
  kAttributeFile = 1u << 1,
  kDetailFile = 1u << 2,
  kRecordFiles = kAttributeFile | kDetailFile,
  kAllFiles = kIndexFile | kRecordFiles,
};

// The one gate between an open slot and its records: reads what is not in
// memory yet of the files in `files`, every list of them, and of the index
// list `index_list` (none when it is kNoIndexList); see read_lists. Every
// exported operation asks once, up front, for each file or index list that
// it or its inner code may read or change, so that no inner code meets an
// unread list: the queries on single items and paths ask for kRecordFiles,
// a view for kRecordFiles and the one index list it shows, the other
// operations for kAllFiles, and an update for every file it writes back
// (the index with all its lists, as it is written whole), before it writes
// anything. Cursors are read through without it: the view
// that made them had their list read, and the record files too or, where
// it put them off (browse/browse.h), reads their rows from the files. 0 or the first
// failure; what was read stays read, what the failed read had read is
// freed, the slot stays usable, and a later call tries the rest again.
constexpr int kNoIndexList = -1;
int load_files(DbSlot& slot, unsigned files, int index_list = kNoIndexList);
// Composes the paths of the database in `folder` (null: the default folder).
// TUNEX_E_PATH_TOO_LONG when they would not fit.
int compose_paths(DbSlot& slot, const char* folder);
// True when a file of `candidate`'s composed paths is already held open by
// a slot, whatever spelling of its folder reached it.
bool held_open(DbSlot& candidate);

// Loads the database in `folder` (null: the default folder) into the first
// free slot, storing its number in *db, after taking the catalogue's locks
// (shared for a read-only slot) and recovering from an update cut short. 0;
// TUNEX_E_ARGUMENT (a null `db`, or a catalogue a slot holds already),
// TUNEX_E_NO_SLOT, TUNEX_E_PATH_TOO_LONG; EBUSY while another process holds
// the catalogue, or, without locks, while it kept changing under the load;
// TUNEX_E_NO_LIST (files moved aside) for another program's update cut
// short; TUNEX_E_MISSING_FILE, TUNEX_E_NOT_A_FILE; TUNEX_E_NOT_FOUND for a
// file not of its kind; TUNEX_E_NO_MEMORY; or an errno. On read-only media
// the slot opens read-only.
int open_database(const char* folder, int* db);
// Releases the slot's images, closes its files without writing and lets go
// of its lock. The caller frees the upper floors' parts first (see DbSlot):
// release_catalogue in api/ does, and nothing else closes an open slot.
void close_database(DbSlot& slot);
// Deletes the three files of the database in `folder`, under its lock and
// announced in its journal, so that a deletion cut short is finished at the
// next open; files missing already are passed over. 0; ENOENT when none of
// the three was there; EBUSY; EACCES while a slot holds it; or an errno.
int delete_database(const char* folder);

}  // namespace tunex

#endif  // TUNEX_SLOTS_SLOTS_H_
