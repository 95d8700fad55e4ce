// Loading a table image from its file: the open reads the header and the
// descriptor table, and read_lists reads the records of the lists later,
// on the first operation that needs them.
#ifndef TUNEX_STORAGE_TABLE_LOAD_H_
#define TUNEX_STORAGE_TABLE_LOAD_H_

#include "storage/table.h"

namespace tunex {

// Opens the file at `table.path` and reads its header and descriptor table,
// creating the file with its defaults when it is missing; a read-only file
// and one loaded from recovered bytes have their lists read too. 0;
// TUNEX_E_NOT_FOUND for a file that does not have the layout of its kind;
// TUNEX_E_NO_LIST when it was left in the middle of an update (the file stays
// open, nothing is loaded); TUNEX_E_NO_MEMORY; or an errno. On other failures
// the table is left closed with nothing allocated.
int load_table(TableFile& table);
// Opens the table's file as the image holds it: for reading only where the
// table is read-only, and renamable for the index, which an update replaces
// by a rename. The descriptor, or -1 and errno.
int open_table_file(const TableFile& table);

// Reads the records of `list` of a loaded table, or with kEveryList those of
// every list, unless they are read already; a list once read stays read
// until the image is released. 0; TUNEX_E_NOT_FOUND when the file no longer
// holds what its descriptors promise (cut short, or its header replaced);
// TUNEX_E_NO_MEMORY; or the errno of the failed read. On failure the lists
// this call was to read hold no records, as before, those read earlier are
// untouched, and a later call tries again.
constexpr int kEveryList = -1;
int read_lists(TableFile& table, int list);

// Whether the file is still the one the descriptors were read from: a
// header of its kind, not flagged. 0, TUNEX_E_NOT_FOUND or a read's error.
int check_header_again(const TableFile& table);
// The same, and the file still long enough for every list the descriptors
// place in it, for a caller that reads none of them now and must know that
// read_lists would find them.
int check_unread_lists(const TableFile& table);

}  // namespace tunex

#endif  // TUNEX_STORAGE_TABLE_LOAD_H_
