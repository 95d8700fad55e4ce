/*
 * Fixed-size records are located by arithmetic on the offset and count in the list's first
 * descriptor, and read in blocks or singly. The block reader keeps a cursor that each successful
 * call moves past the records it read. Single reads keep no state, and the copy chooses memory or
 * file by the list's read flag.
 */
#include "storage/record_scan.h"

#include <algorithm>
#include <cstring>

#include "platform/memory.h"
#include "storage/file_at.h"
#include "storage/table_load.h"

namespace tunex {

RecordBlocks::RecordBlocks(const TableFile& table, int list)
    : table_(table),
      record_size_(table.record_size()),
      offset_(descriptor(table, table.first, list).offset),
      left_(descriptor(table, table.first, list).count) {}

RecordBlocks::~RecordBlocks() {
  platform::release(buffer_);
}

int RecordBlocks::next() {
  if (!started_) {
    started_ = true;
    if (int result = check_header_again(table_)) return result;
    // An empty list ends here with count_ still 0, before a buffer is allocated.
    if (left_ == 0) return TUNEX_OK;
    buffer_ = platform::allocate_spare_array<uint8_t>(size_t{kScanBlockRecords} * record_size_);
    if (buffer_ == nullptr) return TUNEX_E_NO_MEMORY;
  }
  // count_ still holds the previous block's size here, so this must come before it is set anew.
  // With 2500 records the blocks start at 0, 1024 and 2048 and hold 1024, 1024 and 452; the next
  // call yields count 0.
  first_index_ += static_cast<int32_t>(count_);
  count_ = std::min(left_, kScanBlockRecords);
  if (count_ == 0) return TUNEX_OK;
  const size_t bytes = size_t{count_} * record_size_;
  size_t got = 0;
  if (int result = read_at(table_.fd, offset_, buffer_, bytes, &got)) return result;
  if (got != bytes) return TUNEX_E_NOT_FOUND;
  offset_ += static_cast<int64_t>(bytes);
  left_ -= count_;
  return TUNEX_OK;
}

int read_stored_record(const TableFile& table, int list, int32_t index, void* out) {
  const ListDescriptor& d = descriptor(table, table.first, list);
  if (index < 0 || static_cast<uint32_t>(index) >= d.count) return TUNEX_E_NOT_FOUND;
  const size_t bytes = table.record_size();
  size_t got = 0;
  const int64_t position = d.offset + int64_t{index} * table.record_size();
  if (int result = read_at(table.fd, position, out, bytes, &got)) return result;
  return got == bytes ? TUNEX_OK : TUNEX_E_NOT_FOUND;
}

int copy_record(TableFile& table, int list, int32_t index, void* out) {
  const size_t bytes = table.record_size();
  int result = TUNEX_E_NOT_FOUND;
  if (!table.chunks[list].read) {
    result = read_stored_record(table, list, index, out);
  } else if (const uint8_t* record = record_at(table, list, index, false)) {
    std::memcpy(out, record, bytes);
    result = TUNEX_OK;
  }
  // A failed read may have left part of a record in `out`.
  if (result != TUNEX_OK) std::memset(out, 0, bytes);
  return result;
}

}  // namespace tunex
