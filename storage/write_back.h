// Writing a table image back to its file. A write-back writes only the
// records that differ from the file's: the records marked one by one are
// compared with the bytes they had when marked (storage/record_marks.h),
// and what may have changed anywhere (the chunks marked whole, every chunk
// of a list that moves, the descriptor table when a count or head changed)
// with the bytes on the disk, record by record. An edit of a few records
// costs a few records, whatever the size of their chunks. The marks are
// cleared once the file holds the image.
#ifndef TUNEX_STORAGE_WRITE_BACK_H_
#define TUNEX_STORAGE_WRITE_BACK_H_

#include <cstddef>
#include <cstdint>

#include "storage/table.h"

namespace tunex {

// Bytes of the image that go to `position` of the file.
struct WriteRange {
  int64_t position;
  const uint8_t* bytes;
  uint32_t size;
  // The bytes between the range before and this one follow on in the image
  // and were found equal to the file's: the two may be written as one.
  bool follows_equal_bytes;
};

// What one write-back puts in a file, in file order.
struct WritePlan {
  WriteRange* ranges = nullptr;
  size_t count = 0;
  size_t capacity = 0;
  // The first descriptor table as the file is to hold it: list totals and
  // back-to-back offsets (memory goes on counting the first chunks).
  uint8_t* descriptors = nullptr;
  int32_t size = 0;        // the file's length once written
  int64_t old_length = 0;  // its length on the disk before
};

void release_plan(WritePlan& plan);

// True when any node or chunk of the image is dirty; false when not loaded.
bool is_dirty(const TableFile& table);

// Plans the write-back of an attribute or detail file written in place.
// Reads the file; changes nothing. 0, TUNEX_E_NO_MEMORY, EFBIG or an errno.
int plan_write_back(TableFile& table, WritePlan& plan);

// Stores `value` in the header's update_in_progress, writes the header at the
// start of the file and flushes it to the device. 0, TUNEX_E_SEEK or an errno.
int write_header_flag(TableFile& table, int32_t value);

// Writes the planned ranges and flushes the file. 0, TUNEX_E_SEEK or an errno of the
// first failure, after which nothing more is written.
int write_planned(TableFile& table, const WritePlan& plan);

// Once the file holds the plan: the image takes the new offsets and length,
// and its dirty marks are cleared.
void finish_write_back(TableFile& table, const WritePlan& plan);

// After a failed write-back, which may have left the file with the old
// bytes, the new or a mix: what was marked is compared with the file next
// time, not with the bytes it had when marked.
void distrust_file(TableFile& table);

// Writes the whole index under its temporary name, its flag 0, and flushes
// it; `plan` receives the layout. *length and *checksum describe the bytes
// written (checksum seed 0), so that a recovery can tell the file whole.
// 0, TUNEX_E_NO_MEMORY, TUNEX_E_NOT_A_FILE or an errno.
int write_temporary_index(TableFile& table, WritePlan& plan, int64_t* length, uint64_t* checksum);

// Plans the index's write-back in place, where that costs less than a new
// index: the descriptor table and every list that changed or moves, at its
// new place. The bytes past the new end are then cut (cut_index). Reads
// nothing; *chosen false leaves the plan empty, for the temporary index.
// 0, TUNEX_E_NO_MEMORY, EFBIG or an errno.
int plan_index_in_place(TableFile& table, WritePlan& plan, bool* chosen);

// Cuts an index written in place to its planned length, where it was
// longer, and flushes it. 0 or an errno.
int cut_index(TableFile& table, const WritePlan& plan);

// Puts the temporary index in the index file's place and opens it as the
// table's file. 0 or the errno of the failed step; the table's file is then
// the old one again where it could be opened, else closed (-1).
int replace_index(TableFile& table);

}  // namespace tunex

#endif  // TUNEX_STORAGE_WRITE_BACK_H_
