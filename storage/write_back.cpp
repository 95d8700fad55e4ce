#include "storage/write_back.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <thread>

#include "platform/file.h"
#include "platform/memory.h"
#include "storage/checksum.h"
#include "storage/file_at.h"
#include "storage/record_marks.h"
#include "storage/replace.h"
#include "storage/speedups.h"
#include "storage/table_load.h"
#include "tunex.h"

namespace tunex {
namespace {

// The page the system's cache holds a file in, signed as file positions are.
constexpr int64_t kFilePage = int64_t{platform::kPageBytes};

int write_bounded(TableFile& table, int64_t position, const void* data, size_t size) {
  errno = 0;
  if (bounded_seek(table.size, table.fd, position, kSeekStart) < 0) return seek_error();
  return platform::file_write_all(table.fd, data, size);
}

int flush(const TableFile& table) {
  return platform::file_flush(table.fd) == 0 ? TUNEX_OK : errno;
}

int32_t descriptor_bytes(const TableFile& table) {
  return table.list_count() * table.layout->descriptor_size;
}

ListDescriptor& planned_descriptor(const TableFile& table, const WritePlan& plan, int list) {
  return *reinterpret_cast<ListDescriptor*>(plan.descriptors +
                                            list * table.layout->descriptor_size);
}

// The layout the file is to have: list totals and back-to-back offsets.
int plan_layout(TableFile& table, WritePlan& plan) {
  const int32_t table_bytes = descriptor_bytes(table);
  int64_t position = kHeaderSize + table_bytes;
  plan.descriptors = platform::allocate_array<uint8_t>(size_t(table_bytes));
  if (plan.descriptors == nullptr) return TUNEX_E_NO_MEMORY;
  std::memcpy(plan.descriptors, table.first.table, size_t(table_bytes));
  for (int list = 0; list < table.list_count(); ++list) {
    const int32_t total = list_total(table, list);
    ListDescriptor& d = planned_descriptor(table, plan, list);
    d.count = static_cast<uint32_t>(total);
    d.offset = total == 0 ? 0 : static_cast<uint32_t>(position);
    position += int64_t{total} * table.record_size();
    // Index lists have no growth bound of their own; the file's i32 size has.
    if (position > kMaxFileSize) return EFBIG;
  }
  plan.size = static_cast<int32_t>(position);
  return TUNEX_OK;
}

int add_range(WritePlan& plan, int64_t position, const uint8_t* bytes, uint32_t size,
              bool follows_equal_bytes) {
  if (plan.count > 0) {
    WriteRange& last = plan.ranges[plan.count - 1];
    if (last.position + last.size == position && last.bytes + last.size == bytes) {
      last.size += size;
      return TUNEX_OK;
    }
  }
  if (!platform::grow_for_one(plan.ranges, plan.count, plan.capacity)) return TUNEX_E_NO_MEMORY;
  plan.ranges[plan.count++] = {position, bytes, size, follows_equal_bytes};
  return TUNEX_OK;
}

// Compares `size` bytes of the image due at `position` with the file, `unit`
// bytes at a time, and plans the units that differ or lie beyond the file.
int plan_changed(TableFile& table, WritePlan& plan, uint8_t* buffer, size_t buffer_size,
                 int64_t position, const uint8_t* bytes, uint32_t size, uint32_t unit) {
  const int64_t on_disk = std::clamp<int64_t>(plan.old_length - position, 0, size);
  const uint32_t comparable = static_cast<uint32_t>(on_disk / unit * unit);
  const uint32_t block = static_cast<uint32_t>(std::max<size_t>(buffer_size / unit, 1) * unit);
  int64_t run = -1;
  bool first = true;
  // Plans the run from `run` to `end`; the units before it since the last
  // run were compared equal.
  const auto plan_run = [&](uint32_t end) {
    const auto start = static_cast<uint32_t>(run);
    run = -1;
    const bool follows = !first;
    first = false;
    return add_range(plan, position + start, bytes + start, end - start, follows);
  };
  for (uint32_t at = 0; at < comparable; at += block) {
    const uint32_t n = std::min(block, comparable - at);
    size_t got = 0;
    if (int result = read_at(table.fd, position + at, buffer, n, &got)) return result;
    for (uint32_t u = 0; u < n; u += unit) {
      const bool same = u + unit <= got && std::memcmp(buffer + u, bytes + at + u, unit) == 0;
      if (!same && run < 0) run = at + u;
      if (same && run >= 0) {
        if (int result = plan_run(at + u)) return result;
      }
    }
  }
  if (run < 0 && comparable < size) run = comparable;
  return run < 0 ? TUNEX_OK : plan_run(size);
}

// What planning a write-back compares with the file, and where it plans.
struct Comparison {
  TableFile& table;
  WritePlan& plan;
  uint8_t* buffer;
  size_t buffer_size;

  int changed(int64_t position, const uint8_t* bytes, uint32_t size, uint32_t unit) const {
    return plan_changed(table, plan, buffer, buffer_size, position, bytes, size, unit);
  }
};

// The descriptor table, against the file's copy in memory where there is one.
int plan_descriptors(const Comparison& compare) {
  const TableFile& table = compare.table;
  WritePlan& plan = compare.plan;
  const auto bytes = static_cast<uint32_t>(descriptor_bytes(table));
  if (table.file_descriptors == nullptr) {
    return compare.changed(kHeaderSize, plan.descriptors, bytes, bytes);
  }
  if (std::memcmp(table.file_descriptors, plan.descriptors, bytes) == 0) return TUNEX_OK;
  return add_range(plan, kHeaderSize, plan.descriptors, bytes, false);
}

// The records marked one by one in the chunk `c`, due at `position`: those
// that differ from the bytes they had when marked, and the appended ones
// compared with the file. Without memory for their order, the chunk whole.
int plan_marked(const Comparison& compare, int64_t position, const ChunkRef& c) {
  const uint16_t record_size = compare.table.record_size();
  MarkedOrder order;
  if (!marked_order(*c.chunk, record_size, &order)) {
    return compare.changed(position, c.chunk->records, c.count() * record_size, record_size);
  }
  int result = TUNEX_OK;
  bool first = true;
  for (uint32_t i = 0; i < order.count && result == TUNEX_OK; ++i) {
    const MarkedRecord& marked = order.records[i];
    const uint8_t* now = c.record(marked.position);
    const int64_t at = position + int64_t{marked.position} * record_size;
    const bool beyond = at + record_size > compare.plan.old_length;
    if (!beyond && std::memcmp(now, marked.old_bytes, record_size) == 0) continue;
    // The records between two marked ones are as the file holds them.
    result = add_range(compare.plan, at, now, record_size, !first);
    first = false;
  }
  if (result == TUNEX_OK && order.appended_from < c.count()) {
    const uint32_t from = order.appended_from;
    result = compare.changed(position + int64_t{from} * record_size, c.record(from),
                             (c.count() - from) * record_size, record_size);
  }
  release_order(order);
  return result;
}

// Hands every chunk that may differ from the file, at the place the file is
// to hold it, to visit(position, chunk, whole): whole for the dirty chunks
// and every chunk of a list that moves, which is written whole at its new
// place; not whole for a chunk with records marked one by one. Stops at the
// first visit that does not return 0 and returns what it returned.
template <typename Visit>
int for_each_changed_chunk(TableFile& table, const WritePlan& plan, Visit visit) {
  for (int list = 0; list < table.list_count(); ++list) {
    const uint32_t offset = planned_descriptor(table, plan, list).offset;
    const bool moved = offset != descriptor(table, table.first, list).offset;
    int64_t position = offset;
    for (const ChunkRef& c : ChunkWalk(table, list)) {
      const uint32_t bytes = c.count() * table.record_size();
      const bool whole = moved || c.chunk->dirty;
      if (bytes > 0 && (whole || has_record_marks(*c.chunk))) {
        if (int result = visit(position, c, whole)) return result;
      }
      position += bytes;
    }
  }
  return TUNEX_OK;
}

// Has the device start on what a file was given, a few MiB of pages at a
// time, while the writing goes on, so that the flush after it finds less to
// wait for. A write counts the pages it touches: a small one costs the
// device a page. Where a start fails, the flush does all the work.
class WritebackStarter {
 public:
  explicit WritebackStarter(int fd) : fd_(fd), on_(platform::speedup_on(kOverlappedWrites)) {}

  // After `size` bytes were written at `position`.
  void wrote(int64_t position, size_t size) {
    if (!on_) return;
    const int64_t end = position + static_cast<int64_t>(size);
    from_ = pending_ == 0 ? position : std::min(from_, position);
    to_ = pending_ == 0 ? end : std::max(to_, end);
    pending_ += static_cast<size_t>((end - 1) / kFilePage - position / kFilePage + 1);
    if (pending_ < kStepPages) return;
    pending_ = 0;
    platform::file_start_writeback(fd_, from_, to_ - from_);
  }

 private:
  static constexpr size_t kStepPages = (size_t{4} << 20) / kFilePage;
  int fd_;
  bool on_;
  size_t pending_ = 0;
  int64_t from_ = 0, to_ = 0;
};

struct IndexFile {
  TableFile* table;
  WritePlan* plan;
  TableHeader header;  // as written: its flag clear
};

// Hands the bytes of the whole index, in file order, to visit(bytes, size):
// header, descriptor table, every list back to back. Stops at the first
// visit that does not return 0 and returns what it returned.
template <typename Visit>
int for_each_index_span(const IndexFile& file, Visit visit) {
  TableFile& table = *file.table;
  if (int result = visit(&file.header, sizeof(file.header))) return result;
  if (int result = visit(file.plan->descriptors, size_t(descriptor_bytes(table)))) return result;
  for (int list = 0; list < table.list_count(); ++list) {
    for (const ChunkRef& c : ChunkWalk(table, list)) {
      const size_t bytes = size_t{c.count()} * table.record_size();
      if (bytes == 0) continue;
      if (int result = visit(c.chunk->records, bytes)) return result;
    }
  }
  return TUNEX_OK;
}

// The checksum of the new index. Summed on a second thread over the same
// bytes while they are written, where there is a core for it and a thread
// can be started; else with each write. The value is the same either way.
class IndexSum {
 public:
  explicit IndexSum(const IndexFile& file) {
    if (!platform::speedup_on(kOverlappedWrites) || std::thread::hardware_concurrency() < 2) {
      return;
    }
    try {
      thread_ = std::thread([this, &file] {
        for_each_index_span(file, [this](const void* bytes, size_t size) {
          sum_.add(bytes, size);
          return TUNEX_OK;
        });
      });
      threaded_ = true;
    } catch (...) {
      // Summed with the writes instead.
    }
  }
  ~IndexSum() {
    if (thread_.joinable()) thread_.join();
  }
  IndexSum(const IndexSum&) = delete;
  IndexSum& operator=(const IndexSum&) = delete;

  // Bytes just written.
  void written(const void* bytes, size_t size) {
    if (!threaded_) sum_.add(bytes, size);
  }
  // Once every byte was written.
  uint64_t value() {
    if (thread_.joinable()) thread_.join();
    return sum_.value();
  }

 private:
  Checksum sum_{0};
  std::thread thread_;
  bool threaded_ = false;
};

struct IndexWrite {
  const IndexFile& file;
  IndexSum& sum;
};

int write_index_content(int fd, void* context) {
  const IndexWrite& write = *static_cast<IndexWrite*>(context);
  WritebackStarter starter(fd);
  int64_t position = 0;
  return for_each_index_span(write.file, [&](const void* bytes, size_t size) {
    write.sum.written(bytes, size);
    if (int result = platform::file_write_all(fd, bytes, size)) return result;
    starter.wrote(position, size);
    position += static_cast<int64_t>(size);
    return TUNEX_OK;
  });
}

}  // namespace

void release_plan(WritePlan& plan) {
  platform::release(plan.ranges);
  platform::release(plan.descriptors);
  plan = WritePlan{};
}

bool is_dirty(const TableFile& table) {
  if (!table.loaded()) return false;
  for (const DescriptorNode* node = &table.first; node != nullptr; node = node->next) {
    if (node->dirty) return true;
  }
  for (int list = 0; list < table.list_count(); ++list) {
    for (const Chunk* chunk = &table.chunks[list]; chunk != nullptr; chunk = chunk->next) {
      if (chunk->dirty || has_record_marks(*chunk)) return true;
    }
  }
  return false;
}

int plan_write_back(TableFile& table, WritePlan& plan) {
  if (int result = plan_layout(table, plan)) return result;
  platform::FileStatus status;
  if (platform::file_status(table.path, &status) != 0) return errno;
  plan.old_length = status.length;

  constexpr size_t kBufferSize = 64 * 1024;
  auto* buffer = platform::allocate_array<uint8_t>(kBufferSize);
  if (buffer == nullptr) return TUNEX_E_NO_MEMORY;
  const Comparison compare{table, plan, buffer, kBufferSize};
  int result = TUNEX_OK;
  if (table.first.dirty) result = plan_descriptors(compare);
  if (result == TUNEX_OK) {
    result =
        for_each_changed_chunk(table, plan, [&](int64_t position, const ChunkRef& c, bool whole) {
          if (!whole) return plan_marked(compare, position, c);
          const uint32_t record_size = table.record_size();
          return compare.changed(position, c.chunk->records, c.count() * record_size, record_size);
        });
  }
  platform::release(buffer);
  return result;
}

int write_header_flag(TableFile& table, int32_t value) {
  table.header.update_in_progress = value;
  if (int result = write_bounded(table, 0, &table.header, sizeof(table.header))) return result;
  return flush(table);
}

int write_planned(TableFile& table, const WritePlan& plan) {
  table.size = std::max(table.size, plan.size);
  const bool join = platform::speedup_on(kGatheredWrites);
  WritebackStarter starter(table.fd);
  for (size_t i = 0; i < plan.count;) {
    const WriteRange& range = plan.ranges[i];
    int64_t end = range.position + range.size;
    // A range that starts in the page where the one before ends, or in the
    // next, goes out with it in one write: the bytes between are the file's
    // already, and no page is written that would not be anyway.
    for (++i; join && i < plan.count && plan.ranges[i].follows_equal_bytes &&
              plan.ranges[i].position / kFilePage <= (end - 1) / kFilePage + 1;
         ++i) {
      end = plan.ranges[i].position + plan.ranges[i].size;
    }
    const auto size = static_cast<size_t>(end - range.position);
    if (int result = write_bounded(table, range.position, range.bytes, size)) return result;
    starter.wrote(range.position, size);
  }
  return flush(table);
}

void finish_write_back(TableFile& table, const WritePlan& plan) {
  for (int list = 0; list < table.list_count(); ++list) {
    descriptor(table, table.first, list).offset = planned_descriptor(table, plan, list).offset;
  }
  table.size = plan.size;
  // Unmarked, the file's descriptor table was neither compared nor written.
  if (table.first.dirty) keep_file_descriptors(table, plan.descriptors);
  for (DescriptorNode* node = &table.first; node != nullptr; node = node->next) {
    node->dirty = false;
  }
  for (int list = 0; list < table.list_count(); ++list) {
    for (Chunk* chunk = &table.chunks[list]; chunk != nullptr; chunk = chunk->next) {
      chunk->dirty = false;
      forget_record_marks(*chunk);
    }
  }
}

void distrust_file(TableFile& table) {
  if (!table.loaded()) return;
  forget_file_descriptors(table);
  for (int list = 0; list < table.list_count(); ++list) {
    for (Chunk* chunk = &table.chunks[list]; chunk != nullptr; chunk = chunk->next) {
      if (has_record_marks(*chunk)) widen_record_marks(*chunk);
    }
  }
}

int write_temporary_index(TableFile& table, WritePlan& plan, int64_t* length, uint64_t* checksum) {
  if (int result = plan_layout(table, plan)) return result;
  // The index being replaced is on the device and its image in memory: its
  // cached pages can go to the new file, which would otherwise need as much
  // memory again. Where they cannot, the new file takes fresh memory.
  if (platform::speedup_on(kOverlappedWrites) && table.fd >= 0) {
    platform::file_drop_cache(table.fd);
  }
  IndexFile file{&table, &plan, table.header};
  file.header.update_in_progress = 0;
  IndexSum sum(file);
  IndexWrite write{file, sum};
  if (int result = write_temporary(table.path, write_index_content, &write)) return result;
  *length = plan.size;
  *checksum = sum.value();
  return TUNEX_OK;
}

int plan_index_in_place(TableFile& table, WritePlan& plan, bool* chosen) {
  *chosen = false;
  if (!platform::speedup_on(kIndexInPlace)) return TUNEX_OK;
  if (int result = plan_layout(table, plan)) return result;
  platform::FileStatus status;
  if (platform::file_status(table.path, &status) != 0) return errno;
  plan.old_length = status.length;
  const auto table_bytes = static_cast<uint32_t>(descriptor_bytes(table));
  if (int result = add_range(plan, kHeaderSize, plan.descriptors, table_bytes, false)) {
    return result;
  }
  int64_t written = table_bytes;
  // The index's lists are never marked record by record: each chunk goes whole.
  const int planned =
      for_each_changed_chunk(table, plan, [&](int64_t position, const ChunkRef& c, bool) {
        const uint32_t bytes = c.count() * table.record_size();
        written += bytes;
        return add_range(plan, position, c.chunk->records, bytes, false);
      });
  if (planned != TUNEX_OK) return planned;
  // In place, the old bytes of what is overwritten or cut are journaled
  // first: twice the writing of the changed part, against once the whole.
  const int64_t cut = std::max<int64_t>(plan.old_length - plan.size, 0);
  *chosen = 2 * (written + cut) < plan.size;
  if (!*chosen) release_plan(plan);
  return TUNEX_OK;
}

int cut_index(TableFile& table, const WritePlan& plan) {
  if (plan.old_length <= plan.size) return TUNEX_OK;
  if (platform::file_truncate(table.fd, plan.size) != 0) return errno;
  return flush(table);
}

int replace_index(TableFile& table) {
  // Windows renames nothing over an open file.
  if (table.fd >= 0) platform::file_close(table.fd);
  const int result = replace_with_temporary(table.path);
  table.fd = open_table_file(table);
  if (table.fd < 0) {
    table.fd = -1;
    return result != TUNEX_OK ? result : errno;
  }
  return result;
}

}  // namespace tunex
