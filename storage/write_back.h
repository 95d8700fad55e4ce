// Writing a table image back to its file. Dirty flags are never cleared
// while the image lives, so whatever changed once is written on every later
// write-back, and a failed write-back is completed by the next one.
#ifndef TUNEX_STORAGE_WRITE_BACK_H_
#define TUNEX_STORAGE_WRITE_BACK_H_

#include "storage/table.h"

namespace tunex {

// True when any node or chunk of the image is dirty; false when not loaded.
bool is_dirty(const TableFile& table);

// Stores `value` in the header's update_in_progress, writes the header at the
// start of the file and flushes it to the device. 0, -100 or an errno.
int write_header_flag(TableFile& table, int32_t value);

// Writes the changed chunks. With `full`, or when the descriptor tables
// changed, the whole file is laid out anew: totals and fresh offsets in the
// descriptor table, every moved list's chunks at their new places. Ends with
// a flush. 0, -100 or an errno of the first failure.
int write_back(TableFile& table, bool full);

// Replaces the index file by a complete new one: the current file is first
// marked as being updated, the new one is written under a temporary name,
// flushed and renamed over it, so the index file is never missing and never
// half written while unmarked. The new file is left marked; its flag is
// cleared by write_header_flag once the other files are written too.
int rewrite_index_file(TableFile& table);

}  // namespace tunex

#endif  // TUNEX_STORAGE_WRITE_BACK_H_
