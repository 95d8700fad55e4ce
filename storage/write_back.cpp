#include "storage/write_back.h"

#include <cerrno>
#include <cstring>

#include "platform/file.h"

namespace tunex {
namespace {

int write_at(TableFile& table, int64_t position, const void* data, size_t size) {
  errno = 0;
  if (bounded_seek(table.size, table.fd, position, kSeekStart) < 0) return seek_error();
  return platform::file_write_all(table.fd, data, size);
}

int flush(const TableFile& table) {
  return platform::file_flush(table.fd) == 0 ? 0 : errno;
}

// Writes the list's chunks back to back from `position`: every chunk when
// `full`, else the dirty ones, each with exactly its count of records.
int write_list(TableFile& table, int list, int64_t position, bool full) {
  for (const ChunkRef& c : ChunkWalk(table, list)) {
    const size_t bytes = size_t{c.count()} * table.record_size();
    if ((full || c.chunk->dirty) && bytes > 0) {
      if (int result = write_at(table, position, c.chunk->records, bytes)) return result;
    }
    position += static_cast<int64_t>(bytes);
  }
  return 0;
}

// The file receives list totals and fresh back-to-back offsets; in memory the
// first table goes on counting only the first chunks.
int write_layout(TableFile& table, bool full) {
  const int lists = table.list_count();
  const int32_t descriptor_bytes = lists * table.layout->descriptor_size;
  uint32_t saved_counts[kMaxLists];
  int64_t length = kHeaderSize + descriptor_bytes;
  for (int list = 0; list < lists; ++list) {
    length += int64_t{list_total(table, list)} * table.record_size();
  }
  // Index lists have no growth bound of their own; the file's i32 size has.
  if (length > kMaxFileSize) return EFBIG;
  int64_t position = kHeaderSize + descriptor_bytes;
  for (int list = 0; list < lists; ++list) {
    ListDescriptor& d = descriptor(table, table.first, list);
    const int32_t total = list_total(table, list);
    const uint32_t offset = total == 0 ? 0 : static_cast<uint32_t>(position);
    position += int64_t{total} * table.record_size();
    saved_counts[list] = d.count;
    d.count = static_cast<uint32_t>(total);
    if (d.offset != offset) table.chunks[list].dirty = true;
    d.offset = offset;
  }
  table.size = static_cast<int32_t>(position);
  const int result = write_at(table, kHeaderSize, table.first.table, size_t(descriptor_bytes));
  for (int list = 0; list < lists; ++list) {
    descriptor(table, table.first, list).count = saved_counts[list];
  }
  if (result != 0) return result;
  for (int list = 0; list < lists; ++list) {
    const uint32_t offset = descriptor(table, table.first, list).offset;
    if (offset == 0) continue;
    if (int r = write_list(table, list, offset, full)) return r;
  }
  return 0;
}

int write_in_place(TableFile& table) {
  for (int list = 0; list < table.list_count(); ++list) {
    const uint32_t offset = descriptor(table, table.first, list).offset;
    if (int result = write_list(table, list, offset, false)) return result;
  }
  return 0;
}

}  // namespace

bool is_dirty(const TableFile& table) {
  if (!table.loaded()) return false;
  for (const DescriptorNode* node = &table.first; node != nullptr; node = node->next) {
    if (node->dirty) return true;
  }
  for (int list = 0; list < table.list_count(); ++list) {
    for (const Chunk* chunk = &table.chunks[list]; chunk != nullptr; chunk = chunk->next) {
      if (chunk->dirty) return true;
    }
  }
  return false;
}

int write_header_flag(TableFile& table, int32_t value) {
  table.header.update_in_progress = value;
  if (int result = write_at(table, 0, &table.header, sizeof(table.header))) return result;
  return flush(table);
}

int write_back(TableFile& table, bool full) {
  const int result =
      (table.first.dirty || full) ? write_layout(table, full) : write_in_place(table);
  return result != 0 ? result : flush(table);
}

int rewrite_index_file(TableFile& table) {
  if (table.fd >= 0) {
    if (int result = write_header_flag(table, 1)) return result;
  }
  char temporary[sizeof(table.path)];
  temporary_path(table.path, temporary);
  platform::file_remove(temporary);
  const int fresh = platform::file_create(temporary);
  if (fresh < 0) return errno;

  const int current = table.fd;
  table.fd = fresh;
  table.header.update_in_progress = 1;
  int result = platform::file_write_all(fresh, &table.header, sizeof(table.header));
  if (result == 0) result = write_back(table, true);
  platform::file_close(fresh);
  table.fd = current;
  if (result != 0) {
    platform::file_remove(temporary);
    return result;
  }

  // Windows cannot rename over an open file: close it first.
  if (current >= 0) platform::file_close(current);
  if (platform::file_rename(temporary, table.path) != 0) result = errno;
  table.fd = platform::file_open(table.path);
  if (table.fd < 0) {
    if (result == 0) result = errno;
    table.fd = -1;
  }
  return result;
}

}  // namespace tunex
