// Marks of single records, for a chunk too large to compare with its file
// at every update. A record is marked before it is changed, and its bytes
// are kept as they were then, which are the file's: the write-back finds
// the records that changed in memory, without reading the file, and a
// record changed back to what it was writes nothing. Records appended to
// the chunk have no old bytes; they are compared with the file. The marks
// take spare memory: where it runs out, or a chunk has many records marked,
// the chunk is marked whole instead (Chunk::dirty) and compared as before.
#ifndef TUNEX_STORAGE_RECORD_MARKS_H_
#define TUNEX_STORAGE_RECORD_MARKS_H_

#include <cstdint>

#include "storage/table.h"

namespace tunex {

// What the chunk's marks say, record by record, in position order.
struct MarkedRecord {
  uint32_t position;
  const uint8_t* old_bytes;  // as the file holds them
};

// The marked records of a chunk in position order.
struct MarkedOrder {
  MarkedRecord* records = nullptr;
  uint32_t count = 0;
  // Records from here to the chunk's end were appended since the file was
  // written; past the end when none were.
  uint32_t appended_from = UINT32_MAX;
};

// Marks the record just appended at `position` of `c`.
void mark_appended(const ChunkRef& c, uint32_t position);

// True when some record of `chunk` is marked.
bool has_record_marks(const Chunk& chunk);

// The marks of `chunk` sorted for the write-back into `order`, which
// release_order frees. False when memory for the order runs out: the chunk
// is then to be compared whole.
bool marked_order(const Chunk& chunk, uint16_t record_size, MarkedOrder* order);
void release_order(MarkedOrder& order);

// Drops the record marks of `chunk`: once the file holds the chunk, or
// when the image goes.
void forget_record_marks(Chunk& chunk);

// Turns the record marks of `chunk` into a mark of the whole chunk: after a
// failed write-back the file may hold neither the old bytes nor the new.
void widen_record_marks(Chunk& chunk);

}  // namespace tunex

#endif  // TUNEX_STORAGE_RECORD_MARKS_H_
