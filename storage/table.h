// The in-memory image of one table file. Each list is a chain of chunks, and
// beside it runs the chain of descriptor tables: the k-th table holds the
// record count of every list's k-th chunk. Growth appends chunks and never
// moves a record, so a record's address holds until the image is released.
//
// The file is read, never mapped, so that a medium failing under an open
// catalogue gives result codes and no signal. The open reads the header
// and the descriptor table; the records of a list are read, with one read,
// by read_lists (storage/table_load.h) on the first operation that needs
// them (see load_files in slots/slots.h), either that list alone or every
// list not read yet. Until then the list holds no records; until every list
// is read the image is not to be walked, grown or written back, only its
// read lists looked at.
#ifndef TUNEX_STORAGE_TABLE_H_
#define TUNEX_STORAGE_TABLE_H_

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "storage/format.h"

namespace tunex {

struct DescriptorNode {
  bool dirty = false;
  DescriptorNode* next = nullptr;
  uint8_t* table = nullptr;  // list_count descriptors, laid out as in the file
};

struct RecordMarks;

struct Chunk {
  // The chunk may hold changes anywhere: compared with the file whole.
  bool dirty = false;
  // Set on a list's first chunk once the list's records are in memory.
  bool read = false;
  Chunk* next = nullptr;
  // None before the list is read, and for an index list read empty.
  uint8_t* records = nullptr;
  // Changes whenever an index list's array is installed or released, so a view
  // can tell that the array it borrowed is gone. Unique across the process.
  uint64_t serial = 0;
  // The records marked one by one (storage/record_marks.h); none for the
  // index, whose chunks are marked whole.
  RecordMarks* marks = nullptr;
};

struct ChunkDirectory;
struct ChunkReserve;

struct TableFile {
  int fd = -1;
  int32_t size = 0;  // the seek bound: the length the file has or will have
  char path[256] = {};
  TableHeader header = {};
  DescriptorNode first;     // first->table is null while nothing is loaded
  Chunk* chunks = nullptr;  // the first chunk of every list
  const FileLayout* layout = &kDetailLayout;
  // Every list's chunks in chain order, made on first use so that a record
  // is found by its index without a walk; spare memory, none without it.
  ChunkDirectory* directories = nullptr;
  // The block made ready for the next chunk (storage/chunk_reserve.h).
  ChunkReserve* reserve = nullptr;
  bool read_only = false;   // opened for reading only: its medium cannot be written
  bool lists_read = false;  // every list's records are in memory (see Chunk::read)
  // The descriptor table as the file holds it, so that an update finds
  // whether it changed without reading the file; null while not known.
  uint8_t* file_descriptors = nullptr;
  // Bytes to load instead of the file's: those of a read-only catalogue
  // whose journal was applied in memory. Borrowed for the load only.
  const uint8_t* recovered = nullptr;
  size_t recovered_length = 0;

  bool loaded() const { return first.table != nullptr; }
  uint16_t record_size() const { return layout->record_size; }
  int list_count() const { return layout->list_count; }
};

// The descriptor of `list` in one node's table.
inline ListDescriptor& descriptor(const TableFile& table, const DescriptorNode& node, int list) {
  return *reinterpret_cast<ListDescriptor*>(node.table + list * table.layout->descriptor_size);
}
template <typename D>
D& descriptor_as(const TableFile& table, const DescriptorNode& node, int list) {
  return *reinterpret_cast<D*>(node.table + list * table.layout->descriptor_size);
}
// Head of the free-record chain of an attribute or detail list (the same
// place in both descriptors), kept in the first table only.
inline int32_t& free_head(TableFile& table, int list) {
  return descriptor_as<AttributeDescriptor>(table, table.first, list).free_head;
}

// One step of the walk along a list's chunks with the descriptor tables in
// step: the node and chunk at one depth and the global index of the chunk's
// first record.
struct ChunkRef {
  const TableFile* table;
  DescriptorNode* node;
  Chunk* chunk;
  int32_t base;
  int list;

  uint32_t& count() const { return descriptor(*table, *node, list).count; }
  uint8_t* record(uint32_t position) const {
    return chunk->records + static_cast<size_t>(position) * table->record_size();
  }
  // The global index of the record at `position`.
  int32_t index(uint32_t position) const { return base + static_cast<int32_t>(position); }
  // True when the chunk holds global index `index`.
  bool holds(int64_t index) const { return base <= index && index < int64_t{base} + count(); }
};

// Range over the chunks of a list, first to last; it ends where either chain
// ends. Every operation on records by position is built on this walk.
class ChunkWalk {
 public:
  class Iterator {
   public:
    Iterator(const TableFile* table, DescriptorNode* node, Chunk* chunk, int list)
        : ref_{table, node, chunk, 0, list} {}
    const ChunkRef& operator*() const { return ref_; }
    const ChunkRef* operator->() const { return &ref_; }
    Iterator& operator++() {
      ref_.base += static_cast<int32_t>(ref_.count());
      ref_.node = ref_.node->next;
      ref_.chunk = ref_.chunk->next;
      return *this;
    }
    bool operator==(const Iterator& other) const { return at_end() == other.at_end(); }

   private:
    bool at_end() const { return ref_.node == nullptr || ref_.chunk == nullptr; }
    ChunkRef ref_;
  };

  ChunkWalk(TableFile& table, int list) : table_(table), list_(list) {}
  Iterator begin() const {
    return Iterator(&table_, table_.loaded() ? &table_.first : nullptr,
                    table_.chunks ? &table_.chunks[list_] : nullptr, list_);
  }
  Iterator end() const { return Iterator(&table_, nullptr, nullptr, list_); }

 private:
  TableFile& table_;
  int list_;
};

// Hands every record of `list` as an R, in global-index order, to
// visit(record, chunk, position); a visit that returns bool stops the walk by
// returning false. A chunk without records (an index list loaded empty) also
// ends the walk. True when every record was visited.
template <typename R, typename Visit>
bool for_each_record(TableFile& table, int list, Visit visit) {
  for (const ChunkRef& c : ChunkWalk(table, list)) {
    if (c.chunk->records == nullptr) return false;
    for (uint32_t position = 0; position < c.count(); ++position) {
      R& record = *reinterpret_cast<R*>(c.record(position));
      if constexpr (std::is_same_v<decltype(visit(record, c, position)), bool>) {
        if (!visit(record, c, position)) return false;
      } else {
        visit(record, c, position);
      }
    }
  }
  return true;
}

// Marks the record at `position` of `c` as one about to change, keeping its
// bytes as they are (see storage/record_marks.h). Marks the chunk whole
// where single marks are switched off, cannot be had, or the file is one
// written whole (the index).
void mark_record(const ChunkRef& c, uint32_t position);

// A record found by global index with the chunk that holds it, so that the
// caller marks it dirty only once it knows the record is one it changes,
// and before it changes it.
template <typename R>
struct FoundRecord {
  R* record = nullptr;  // null when no chunk with records holds the index
  ChunkRef where = {};
  uint32_t position = 0;  // in where.chunk

  void mark_dirty() const { mark_record(where, position); }
};

// The chunk of `list` that holds global `index`, found from the index where
// the chunks allow it and by walking the chain otherwise; its chunk is null
// when no chunk with records holds the index (a negative one included).
ChunkRef chunk_holding(TableFile& table, int list, int32_t index);

// The record at global `index` of `list` (a negative index holds none).
FoundRecord<uint8_t> find_record(TableFile& table, int list, int32_t index);

template <typename R>
FoundRecord<R> find_record_as(TableFile& table, int list, int32_t index) {
  const FoundRecord<uint8_t> found = find_record(table, list, index);
  return {reinterpret_cast<R*>(found.record), found.where, found.position};
}

// The record at global `index` of `list`, marking it dirty on request (which
// is to come before the record changes); null when no chunk with records
// holds the index (a negative one included).
uint8_t* record_at(TableFile& table, int list, int32_t index, bool mark_dirty);

template <typename R>
R* record_at_as(TableFile& table, int list, int32_t index, bool mark_dirty) {
  return reinterpret_cast<R*>(record_at(table, list, index, mark_dirty));
}

// Records in a list across all its chunks.
int32_t list_total(TableFile& table, int list);

// A record handed out by the growth rules, and its global index.
struct RecordSlot {
  uint8_t* record = nullptr;
  int32_t index = -1;
};

// Appends a zeroed record to `list`: into the first chunk with room, else
// into a new chunk (and a new descriptor node where none is at that depth).
// Marks the record and the descriptor table and raises `size` by a record.
// None when the lists are not read, memory runs out or the list or file
// would outgrow its bound; then nothing but the descriptor table's mark has
// changed.
RecordSlot append_record(TableFile& table, int list);

// Takes the head of `list`'s free chain, whose links are the i32 at
// `next_free_offset` of each record: the head moves on, the record is zeroed
// and it and the descriptor table are marked. A free record begins with the
// u32 `free_mark`: a head that names a record in use (a damaged chain, or
// one that loops) is not taken, so that no live record is handed out twice.
// None, and nothing changed, when the lists are not read, the chain is empty
// or its head lies in no chunk or is not free.
RecordSlot take_free_record(TableFile& table, int list, size_t next_free_offset,
                            uint32_t free_mark);

// Positions `fd` for the library's reads and writes, refusing every target
// beyond `limit`. Returns the new position, or -1 (errno untouched when the
// bound refused).
int64_t bounded_seek(int32_t limit, int fd, int64_t offset, int origin);
constexpr int kSeekStart = 0;
constexpr int kSeekCurrent = 1;
constexpr int kSeekEnd = 2;

// The result code of a failed seek: the current errno, or TUNEX_E_SEEK without one.
int seek_error();

// Keeps a copy of `bytes`, the descriptor table the file holds now, in spare
// memory; without any, none is kept and an update reads the file's. None is
// kept for the index, which is written whole.
void keep_file_descriptors(TableFile& table, const uint8_t* bytes);
void forget_file_descriptors(TableFile& table);

// Frees every descriptor table and chunk; the file stays open.
void release_image(TableFile& table);

// Makes the empty file of `table.layout` at `path`, building its header in
// `table.header`. The file is written under its temporary name, flushed and
// renamed into place, so a failure or a power loss never leaves a partial
// file where the database is looked for. 0 or the errno of the failed step.
int create_table(const char* path, TableFile& table);

// Stores the creation time of the file at `path` in the header. 0 or the
// errno of the query.
int stamp_creation_time(TableFile& table, const char* path);

// A fresh serial for an index list's array (see Chunk::serial).
uint64_t next_chunk_serial();

}  // namespace tunex

#endif  // TUNEX_STORAGE_TABLE_H_
