// Reading records of a list that is not in memory straight from its file:
// all of them block by block, for a pass that needs every record once but
// not the image (a buffer of a few hundred KiB that the cache keeps, where
// read_lists allocates and faults in memory for every record), or one by
// one, for an operation that needs a few.
#ifndef TUNEX_STORAGE_RECORD_SCAN_H_
#define TUNEX_STORAGE_RECORD_SCAN_H_

#include <cstddef>
#include <cstdint>

#include "storage/table.h"

namespace tunex {

// Records read with one call.
constexpr uint32_t kScanBlockRecords = 1024;

// Hands every stored record of `list`, in global-index order, to
// visit(record bytes, global index), after checking that the file is still
// the one its descriptors were read from (check_header_again). The image is
// left as it is, and the buffer is spare memory (platform/memory.h): a
// caller that can do without the pass falls back when it fails. 0;
// TUNEX_E_NOT_FOUND when the file no longer holds what the descriptors
// promise; TUNEX_E_NO_MEMORY; or a read's error. A failure may come after
// some records were visited.
template <typename Visit>
int scan_list_records(const TableFile& table, int list, Visit visit);

// Reads record `index` of `list`, which is not in memory yet, from the file
// into `out` (record_size bytes), for the few records an operation needs
// before the list is read. 0; TUNEX_E_NOT_FOUND when the list holds no such
// record or the file ends before it; or the read's error.
int read_stored_record(const TableFile& table, int list, int32_t index, void* out);

// Copies record `index` of `list` into `out` (record_size bytes): from
// memory once the list is read, else from the file. 0, or TUNEX_E_NOT_FOUND
// when the list holds no such record, or a read's error; `out` is then all
// zero.
int copy_record(TableFile& table, int list, int32_t index, void* out);

// The part of the scan that is not a template: the buffer and the reads.
class RecordBlocks {
 public:
  RecordBlocks(const TableFile& table, int list);
  ~RecordBlocks();
  RecordBlocks(const RecordBlocks&) = delete;
  RecordBlocks& operator=(const RecordBlocks&) = delete;

  // Reads the next block; 0 with count() == 0 at the end, or the failure.
  int next();
  const uint8_t* record(uint32_t i) const { return buffer_ + size_t{i} * record_size_; }
  uint32_t count() const { return count_; }
  int32_t first_index() const { return first_index_; }

 private:
  const TableFile& table_;
  uint8_t* buffer_ = nullptr;
  uint16_t record_size_;
  int64_t offset_;
  uint32_t left_;
  uint32_t count_ = 0;
  int32_t first_index_ = 0;
  bool started_ = false;
};

template <typename Visit>
int scan_list_records(const TableFile& table, int list, Visit visit) {
  RecordBlocks blocks(table, list);
  for (;;) {
    if (int result = blocks.next()) return result;
    if (blocks.count() == 0) return TUNEX_OK;
    for (uint32_t i = 0; i < blocks.count(); ++i) {
      visit(blocks.record(i), blocks.first_index() + static_cast<int32_t>(i));
    }
  }
}

}  // namespace tunex

#endif  // TUNEX_STORAGE_RECORD_SCAN_H_
