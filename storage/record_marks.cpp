/*
 * Tracks what changes in a chunk of a table image, either record by record with the bytes each had
 * before, or as a whole through the chunk's dirty flag. Marking copies a record's current bytes,
 * so it has to come before the change. Appended records are covered by one starting position and
 * keep no old bytes. When single marks cost too much or memory runs out, the chunk is widened to
 * dirty and its marks are dropped, so a failure costs precision but loses no change. A writer then
 * takes the marks sorted by position from marked_order.
 */
#include "storage/record_marks.h"

#include <algorithm>
#include <cstring>

#include "platform/memory.h"
#include "storage/speedups.h"

namespace tunex {

// Each bit set in `seen` has exactly one entry in `entries`, and both are released together with
// the struct.
struct RecordMarks {
  uint64_t* seen;  // a bit per position below seen_bits
  uint32_t seen_bits;
  uint8_t* entries;  // one per marked record, in marking order
  uint32_t count;
  uint32_t room;
  uint32_t appended_from;
};

namespace {

// The largest value, so that a plain comparison or minimum with `appended_from` needs no special
// case.
constexpr uint32_t kNoneAppended = UINT32_MAX;

// Beyond this share of a chunk's records marked, comparing the chunk with
// the file costs less than keeping their bytes.
constexpr uint32_t kMarkedShare = 8;
// A floor for small chunks: one of 200 records may keep 64 marks rather than 25, while one of 4000
// may keep 500.
constexpr uint32_t kAlwaysKept = 64;

RecordMarks* marks_of(Chunk& chunk) {
  if (chunk.marks == nullptr) {
    chunk.marks = platform::allocate_spare_array<RecordMarks>(1);
    // Left at zero, this would say that every record of the chunk was appended.
    if (chunk.marks != nullptr) chunk.marks->appended_from = kNoneAppended;
  }
  return chunk.marks;
}

bool is_seen(const RecordMarks& m, uint32_t position) {
  return position < m.seen_bits && (m.seen[position / 64] >> (position % 64) & 1) != 0;
}

// Room for the bit of `position`, covering at least `count` positions.
bool cover(RecordMarks& m, uint32_t position, uint32_t count) {
  if (position < m.seen_bits) return true;
  // For position 70 in a chunk of 100 records with no bits yet, 100 is wanted and 128 bits are
  // taken. Doubling keeps later growth rare as the chunk gets longer.
  const uint64_t wanted =
      std::max<uint64_t>({uint64_t{position} + 1, count, uint64_t{m.seen_bits} * 2});
  const auto bits =
      static_cast<uint32_t>(std::min<uint64_t>((wanted + 63) / 64 * 64, UINT32_MAX / 64 * 64));
  auto* seen = platform::allocate_spare_array<uint64_t>(bits / 64);
  if (seen == nullptr) return false;
  // `seen_bits` is a multiple of 64, so the division gives whole words.
  if (m.seen != nullptr) std::memcpy(seen, m.seen, m.seen_bits / 8);
  platform::release(m.seen);
  m.seen = seen;
  m.seen_bits = bits;
  return true;
}

// A marked record's entry: its position, then its bytes as they were.
size_t entry_size(uint16_t record_size) {
  return sizeof(uint32_t) + record_size;
}

bool grow(RecordMarks& m, uint16_t record_size) {
  if (m.count < m.room) return true;
  const uint32_t room = m.room == 0 ? 16 : m.room * 2;
  auto* entries = platform::allocate_spare_array<uint8_t>(room * entry_size(record_size));
  if (entries == nullptr) return false;
  if (m.count > 0) std::memcpy(entries, m.entries, m.count * entry_size(record_size));
  platform::release(m.entries);
  m.entries = entries;
  m.room = room;
  return true;
}

// Whether single marks are kept for `c`'s chunk; else it is marked whole.
bool single_marks(const ChunkRef& c) {
  // A dirty chunk is already covered whole, so single marks would add nothing.
  return !c.chunk->dirty && c.table->layout->kind != FileKind::kIndex &&
         platform::speedup_on(kRecordMarks);
}

}  // namespace

// Call before changing the record, while it still has its old bytes.
void mark_record(const ChunkRef& c, uint32_t position) {
  if (!single_marks(c)) {
    c.chunk->dirty = true;
    return;
  }
  RecordMarks* m = marks_of(*c.chunk);
  // The first copy holds the bytes from before any change; a second mark would save altered ones.
  // An appended record has no old bytes to keep.
  if (m != nullptr && (position >= m->appended_from || is_seen(*m, position))) return;
  const uint16_t record_size = c.table->record_size();
  // All room is secured before anything is recorded, so a bit is not set without its entry.
  const bool kept = m != nullptr && m->count < std::max(kAlwaysKept, c.count() / kMarkedShare) &&
                    cover(*m, position, c.count()) && grow(*m, record_size);
  if (!kept) {
    widen_record_marks(*c.chunk);
    return;
  }
  m->seen[position / 64] |= uint64_t{1} << (position % 64);
  uint8_t* entry = m->entries + m->count * entry_size(record_size);
  // Entries are packed without padding, so a position may be unaligned and is copied bytewise.
  std::memcpy(entry, &position, sizeof(position));
  std::memcpy(entry + sizeof(position), c.record(position), record_size);
  ++m->count;
}

void mark_appended(const ChunkRef& c, uint32_t position) {
  if (!single_marks(c)) {
    c.chunk->dirty = true;
    return;
  }
  RecordMarks* m = marks_of(*c.chunk);
  if (m == nullptr) {
    c.chunk->dirty = true;
    return;
  }
  // The lowest position covers everything after it: appending 40 and then 41 leaves 40.
  m->appended_from = std::min(m->appended_from, position);
}

// Marks may be allocated yet empty, so the pointer alone does not tell.
bool has_record_marks(const Chunk& chunk) {
  return chunk.marks != nullptr &&
         (chunk.marks->count > 0 || chunk.marks->appended_from != kNoneAppended);
}

// False when memory ran out. The order's `old_bytes` point into the chunk's marks, so it must be
// used before those are forgotten or grow.
bool marked_order(const Chunk& chunk, uint16_t record_size, MarkedOrder* order) {
  *order = MarkedOrder{};
  const RecordMarks* m = chunk.marks;
  if (m == nullptr) return true;
  order->appended_from = m->appended_from;
  if (m->count == 0) return true;
  order->records = platform::allocate_spare_array<MarkedRecord>(m->count);
  if (order->records == nullptr) return false;
  for (uint32_t i = 0; i < m->count; ++i) {
    const uint8_t* entry = m->entries + i * entry_size(record_size);
    order->records[i].old_bytes = entry + sizeof(uint32_t);
    std::memcpy(&order->records[i].position, entry, sizeof(uint32_t));
  }
  order->count = m->count;
  // Entries lie in marking order. No position occurs twice, as mark_record skips those seen.
  std::sort(order->records, order->records + order->count,
            [](const MarkedRecord& a, const MarkedRecord& b) { return a.position < b.position; });
  return true;
}

void release_order(MarkedOrder& order) {
  platform::release(order.records);
  order = MarkedOrder{};
}

// Leaves the dirty flag alone; widen_record_marks sets it first, so the chunk's changes stay on
// record.
void forget_record_marks(Chunk& chunk) {
  if (chunk.marks == nullptr) return;
  platform::release(chunk.marks->seen);
  platform::release(chunk.marks->entries);
  platform::release(chunk.marks);
  chunk.marks = nullptr;
}

void widen_record_marks(Chunk& chunk) {
  chunk.dirty = true;
  forget_record_marks(chunk);
}

}  // namespace tunex
