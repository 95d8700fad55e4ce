// Walking, growing and releasing a table image; table_load.cpp loads it.
#include "storage/table.h"

#include <cerrno>
#include <cstring>

#include "platform/file.h"
#include "platform/memory.h"
#include "storage/chunk_reserve.h"
#include "storage/record_marks.h"
#include "storage/speedups.h"

namespace tunex {

uint64_t next_chunk_serial() {
  static uint64_t serial = 0;
  return ++serial;
}

// Chunks hold fixed numbers of records: every chunk but a list's last is
// full, the first with as many as it was loaded with and each later one with
// chunk_records, so the chunk of an index follows from the index alone. A
// list's directory grows with its chain and goes with the image.
struct ChunkDirectory {
  ChunkRef* refs;
  uint32_t size;
  uint32_t room;
};

namespace {

bool push_chunk(ChunkDirectory& d, const ChunkRef& c) {
  if (!platform::grow_for_one(d.refs, d.size, d.room, true)) return false;
  d.refs[d.size++] = c;
  return true;
}

void forget_chunks(ChunkDirectory& d) {
  platform::release(d.refs);
  d = ChunkDirectory{};
}

// The list's directory, made on first use; null when lookups walk.
ChunkDirectory* directory_of(TableFile& table, int list) {
  if (!platform::speedup_on(kDirectChunks) || !table.lists_read) return nullptr;
  if (table.directories == nullptr) {
    table.directories =
        platform::allocate_spare_array<ChunkDirectory>(static_cast<size_t>(table.list_count()));
    if (table.directories == nullptr) return nullptr;
  }
  ChunkDirectory& d = table.directories[list];
  if (d.size == 0) {
    for (const ChunkRef& c : ChunkWalk(table, list)) {
      if (!push_chunk(d, c)) {
        forget_chunks(d);
        return nullptr;
      }
    }
  }
  return d.size > 0 ? &d : nullptr;
}

// The chunk of the directory that holds `index`; null when the arithmetic
// finds none, and the walk is left to decide.
const ChunkRef* direct_chunk(const TableFile& table, const ChunkDirectory& d, int32_t index) {
  if (index < 0) return nullptr;
  const ChunkRef& first = d.refs[0];
  uint64_t k = 0;
  if (static_cast<uint32_t>(index) >= first.count()) {
    const uint32_t per_chunk = table.layout->chunk_records;
    if (per_chunk == 0) return nullptr;
    k = 1 + (static_cast<uint64_t>(index) - first.count()) / per_chunk;
  }
  if (k >= d.size) return nullptr;
  const ChunkRef& c = d.refs[k];
  return c.holds(index) && c.chunk->records != nullptr ? &c : nullptr;
}

}  // namespace

ChunkRef chunk_holding(TableFile& table, int list, int32_t index) {
  if (const ChunkDirectory* d = directory_of(table, list)) {
    if (d->refs[0].chunk->records == nullptr) return {};
    if (const ChunkRef* c = direct_chunk(table, *d, index)) return *c;
  }
  for (const ChunkRef& c : ChunkWalk(table, list)) {
    if (c.chunk->records == nullptr) return {};
    if (c.holds(index)) return c;
  }
  return {};
}

FoundRecord<uint8_t> find_record(TableFile& table, int list, int32_t index) {
  const ChunkRef c = chunk_holding(table, list, index);
  if (c.chunk == nullptr) return {};
  const auto position = static_cast<uint32_t>(index - c.base);
  return {c.record(position), c, position};
}

uint8_t* record_at(TableFile& table, int list, int32_t index, bool mark_dirty) {
  const FoundRecord<uint8_t> found = find_record(table, list, index);
  if (found.record != nullptr && mark_dirty) found.mark_dirty();
  return found.record;
}

int32_t list_total(TableFile& table, int list) {
  if (const ChunkDirectory* d = directory_of(table, list)) {
    const ChunkRef& last = d->refs[d->size - 1];
    return last.base + static_cast<int32_t>(last.count());
  }
  int32_t total = 0;
  for (const ChunkRef& c : ChunkWalk(table, list)) total += static_cast<int32_t>(c.count());
  return total;
}

namespace {

// A chunk made while the image lives: full capacity, zeroed, dirty.
Chunk* make_chunk(TableFile& table) {
  auto* chunk = platform::allocate_array<Chunk>(1);
  if (chunk == nullptr) return nullptr;
  const size_t bytes = static_cast<size_t>(table.record_size()) * table.layout->chunk_records;
  chunk->records = take_reserved_chunk(table, bytes);
  if (chunk->records == nullptr) {
    chunk->records = platform::allocate_array<uint8_t>(bytes);
    if (chunk->records == nullptr) {
      platform::release(chunk);
      return nullptr;
    }
    // Records are appended until the chunk is full, and a list gets a new
    // chunk only when its last is.
    platform::provide_pages(chunk->records, bytes);
  }
  // The next chunk is as large, and needed once this one is full.
  reserve_next_chunk(table, bytes);
  chunk->dirty = true;
  return chunk;
}

// A descriptor node for a new depth: every list empty, no free records.
DescriptorNode* make_node(const TableFile& table) {
  auto* node = platform::allocate_array<DescriptorNode>(1);
  if (node == nullptr) return nullptr;
  node->table = platform::allocate_array<uint8_t>(static_cast<size_t>(table.list_count()) *
                                                  table.layout->descriptor_size);
  if (node->table == nullptr) {
    platform::release(node);
    return nullptr;
  }
  for (int list = 0; list < table.list_count(); ++list) {
    descriptor(table, *node, list).record_size = table.record_size();
    descriptor_as<AttributeDescriptor>(table, *node, list).free_head = -1;
  }
  node->dirty = true;
  return node;
}

void free_node(DescriptorNode* node) {
  platform::release(node->table);
  platform::release(node);
}

void free_chunk(Chunk* chunk) {
  forget_record_marks(*chunk);
  platform::release(chunk->records);
  platform::release(chunk);
}

}  // namespace

RecordSlot append_record(TableFile& table, int list) {
  const uint16_t record_size = table.record_size();
  if (!table.lists_read || table.layout->chunk_records == 0) return {};
  if (int64_t{table.size} + record_size > kMaxFileSize) return {};

  DescriptorNode* last_node = nullptr;
  Chunk* last_chunk = nullptr;
  int32_t total = 0;
  auto passing = [&](const ChunkRef& c) {
    last_node = c.node;
    last_chunk = c.chunk;
    total = c.base + static_cast<int32_t>(c.count());
    return c.chunk->records != nullptr && c.count() < table.layout->chunk_records;
  };
  // The record at the end of `c`, which has room.
  auto append_in = [&](const ChunkRef& c) -> RecordSlot {
    if (total + int64_t{1} > kMaxListRecords) return {};
    const uint32_t position = c.count()++;
    uint8_t* record = c.record(position);
    std::memset(record, 0, record_size);
    table.size += record_size;
    mark_appended(c, position);
    return {record, c.base + static_cast<int32_t>(position)};
  };
  // Only a list's last chunk can have room: a chunk is chained only once the
  // one before it is full.
  // The list's total changes whatever chunk takes the record.
  table.first.dirty = true;
  ChunkDirectory* d = directory_of(table, list);
  if (d != nullptr) {
    const ChunkRef& last = d->refs[d->size - 1];
    if (passing(last)) return append_in(last);
  } else {
    for (const ChunkRef& c : ChunkWalk(table, list)) {
      if (passing(c)) return append_in(c);
    }
  }
  if (last_chunk == nullptr || total + int64_t{1} > kMaxListRecords) return {};

  // Every chunk is full: chain a chunk, and a node where none is at its depth.
  DescriptorNode* node = last_node->next;
  DescriptorNode* new_node = nullptr;
  if (node == nullptr) {
    new_node = make_node(table);
    if (new_node == nullptr) return {};
    node = new_node;
  }
  Chunk* chunk = make_chunk(table);
  if (chunk == nullptr) {
    if (new_node != nullptr) free_node(new_node);
    return {};
  }
  if (new_node != nullptr) last_node->next = new_node;
  last_chunk->next = chunk;
  descriptor(table, *node, list).count = 1;
  table.size += record_size;
  // A directory made before the speed-up was switched off follows too.
  if (table.directories != nullptr && table.directories[list].size > 0 &&
      !push_chunk(table.directories[list], ChunkRef{&table, node, chunk, total, list})) {
    forget_chunks(table.directories[list]);
  }
  return {chunk->records, total};
}

RecordSlot take_free_record(TableFile& table, int list, size_t next_free_offset,
                            uint32_t free_mark) {
  if (!table.lists_read) return {};
  int32_t& head = free_head(table, list);
  if (head < 0) return {};
  const ChunkRef c = chunk_holding(table, list, head);
  if (c.chunk == nullptr) return {};
  const auto position = static_cast<uint32_t>(head - c.base);
  uint8_t* record = c.record(position);
  uint32_t mark = 0;
  std::memcpy(&mark, record, sizeof(mark));
  if (mark != free_mark) return {};
  mark_record(c, position);
  table.first.dirty = true;
  const int32_t index = head;
  std::memcpy(&head, record + next_free_offset, sizeof(head));
  std::memset(record, 0, table.record_size());
  return {record, index};
}

int64_t bounded_seek(int32_t limit, int fd, int64_t offset, int origin) {
  int64_t target = offset;
  if (origin == kSeekEnd) {
    if (offset != 0) return -1;
    target = 0;
  } else if (origin == kSeekCurrent) {
    const int64_t here = platform::file_seek(fd, 0, platform::SeekOrigin::kCurrent);
    if (here < 0) return -1;
    target = here + offset;
  }
  if (target > limit) return -1;
  const auto how = origin == kSeekEnd       ? platform::SeekOrigin::kEnd
                   : origin == kSeekCurrent ? platform::SeekOrigin::kCurrent
                                            : platform::SeekOrigin::kStart;
  return platform::file_seek(fd, offset, how);
}

int seek_error() {
  return errno != 0 ? errno : TUNEX_E_SEEK;
}

void keep_file_descriptors(TableFile& table, const uint8_t* bytes) {
  // The index is written whole, its descriptor table never compared.
  if (table.layout->kind == FileKind::kIndex) return;
  const size_t size = static_cast<size_t>(table.list_count()) * table.layout->descriptor_size;
  if (table.file_descriptors == nullptr) {
    table.file_descriptors = platform::allocate_spare_array<uint8_t>(size);
    if (table.file_descriptors == nullptr) return;
  }
  std::memcpy(table.file_descriptors, bytes, size);
}

void forget_file_descriptors(TableFile& table) {
  platform::release(table.file_descriptors);
  table.file_descriptors = nullptr;
}

void release_image(TableFile& table) {
  forget_file_descriptors(table);
  release_chunk_reserve(table);
  if (table.directories != nullptr) {
    for (int list = 0; list < table.list_count(); ++list) forget_chunks(table.directories[list]);
    platform::release(table.directories);
    table.directories = nullptr;
  }
  platform::release(table.first.table);
  table.first.table = nullptr;
  for (DescriptorNode* node = table.first.next; node != nullptr;) {
    DescriptorNode* next = node->next;
    free_node(node);
    node = next;
  }
  table.first.next = nullptr;
  table.first.dirty = false;
  if (table.chunks != nullptr) {
    for (int list = 0; list < table.list_count(); ++list) {
      forget_record_marks(table.chunks[list]);
      platform::release(table.chunks[list].records);
      for (Chunk* chunk = table.chunks[list].next; chunk != nullptr;) {
        Chunk* next = chunk->next;
        free_chunk(chunk);
        chunk = next;
      }
    }
    platform::release(table.chunks);
    table.chunks = nullptr;
  }
  table.lists_read = false;
}

}  // namespace tunex
