#include "storage/table_load.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/file.h"
#include "platform/huge_pages.h"
#include "platform/memory.h"
#include "storage/file_at.h"
#include "storage/speedups.h"

namespace tunex {

namespace {

// Record sizes, counts and offsets must describe the back-to-back layout, and
// the data must lie within the file. Returns the data size, or -1.
int64_t data_size_if_consistent(const TableFile& table, int64_t file_length) {
  const FileLayout& layout = *table.layout;
  int64_t position = kHeaderSize + int64_t{layout.list_count} * layout.descriptor_size;
  for (int list = 0; list < layout.list_count; ++list) {
    const ListDescriptor& d = descriptor(table, table.first, list);
    if (d.record_size != layout.record_size) return -1;
    if (d.count > kMaxListRecords) return -1;
    const uint32_t expected_offset = d.count == 0 ? 0 : static_cast<uint32_t>(position);
    if (d.offset != expected_offset) return -1;
    position += int64_t{d.count} * layout.record_size;
    if (position > file_length) return -1;
  }
  return position;
}

// Reads `size` bytes at `position` of the file: from the recovered bytes
// where the file's are there, else from the file itself. TUNEX_E_NOT_FOUND
// when the file ends before them.
int read_exactly(const TableFile& table, int64_t position, void* into, size_t size) {
  if (table.recovered != nullptr) {
    const auto length = static_cast<int64_t>(table.recovered_length);
    if (position > length || int64_t(size) > length - position) return TUNEX_E_NOT_FOUND;
    std::memcpy(into, table.recovered + position, size);
    return TUNEX_OK;
  }
  size_t got = 0;
  if (int error = read_at(table.fd, position, into, size, &got)) return error;
  return got == size ? TUNEX_OK : TUNEX_E_NOT_FOUND;
}

// Lists this large or larger share their file's block on huge pages; a
// smaller one costs a few page faults of its own.
constexpr size_t kSharedListBytes = size_t{16} << 10;

// The bytes a list's first chunk holds in memory: its records and the room
// left for appends.
size_t first_chunk_bytes(const TableFile& table, int list) {
  const FileLayout& layout = *table.layout;
  const size_t capacity =
      std::max<size_t>(descriptor(table, table.first, list).count, layout.chunk_records);
  return capacity > SIZE_MAX / layout.record_size ? SIZE_MAX : capacity * layout.record_size;
}

// The lists from `first` to `last` whose records are not in memory yet.
template <typename Each>
void for_each_unread(TableFile& table, int first, int last, Each each) {
  for (int list = first; list <= last; ++list) {
    if (!table.chunks[list].read) each(list);
  }
}

bool all_read(TableFile& table, int first, int last) {
  bool all = true;
  for_each_unread(table, first, last, [&](int) { all = false; });
  return all;
}

int read_list(TableFile& table, int list, platform::SharedBlock* block) {
  const FileLayout& layout = *table.layout;
  Chunk& chunk = table.chunks[list];
  chunk.serial = next_chunk_serial();
  const size_t bytes = first_chunk_bytes(table, list);
  if (bytes == 0) return TUNEX_OK;
  if (bytes == SIZE_MAX) return TUNEX_E_NO_MEMORY;
  const ListDescriptor& d = descriptor(table, table.first, list);
  const size_t stored = size_t{d.count} * layout.record_size;
  const bool shared = block != nullptr && bytes >= kSharedListBytes;
  chunk.records =
      shared ? static_cast<uint8_t*>(platform::take_from_block(block, bytes, d.offset)) : nullptr;
  if (chunk.records == nullptr) {
    chunk.records = platform::allocate_array<uint8_t>(bytes);
  } else {
    std::memset(chunk.records + stored, 0, bytes - stored);
  }
  if (chunk.records == nullptr) return TUNEX_E_NO_MEMORY;
  return read_exactly(table, d.offset, chunk.records, stored);
}

int read_into_memory(TableFile& table, int first, int last) {
  platform::SharedBlock* block = nullptr;
  if (platform::kHugePagesOffered && platform::speedup_on(kHugePages)) {
    size_t shared = 0;
    int arrays = 0;
    for_each_unread(table, first, last, [&](int list) {
      const size_t bytes = first_chunk_bytes(table, list);
      if (bytes < kSharedListBytes || bytes > SIZE_MAX / 2 - shared) return;
      shared += bytes;
      ++arrays;
    });
    if (shared >= platform::kHugePageBytes) {
      block = platform::begin_shared_block(shared, arrays);
      if (block == nullptr) return TUNEX_E_NO_MEMORY;
    }
  }
  int result = TUNEX_OK;
  for_each_unread(table, first, last, [&](int list) {
    if (result == TUNEX_OK) result = read_list(table, list, block);
  });
  if (block != nullptr) platform::end_shared_block(block);
  return result;
}

int load_opened(TableFile& table) {
  const FileLayout& layout = *table.layout;
  platform::FileStatus status;
  const int64_t length = table.recovered != nullptr ? int64_t(table.recovered_length)
                         : platform::file_status(table.path, &status) == 0 ? status.length
                                                                           : 0;
  if (length > kMaxFileSize) return TUNEX_E_NOT_FOUND;
  table.size = static_cast<int32_t>(length);

  if (int error = read_exactly(table, 0, &table.header, sizeof(table.header))) return error;
  if (!header_of_kind(table.header, *table.layout)) return TUNEX_E_NOT_FOUND;
  if (table.header.update_in_progress != 0) return TUNEX_E_NO_LIST;

  const size_t table_bytes = static_cast<size_t>(layout.list_count) * layout.descriptor_size;
  table.first.table = platform::allocate_array<uint8_t>(table_bytes);
  if (table.first.table == nullptr) return TUNEX_E_NO_MEMORY;
  if (int error = read_exactly(table, kHeaderSize, table.first.table, table_bytes)) return error;
  if (data_size_if_consistent(table, length) < 0) return TUNEX_E_NOT_FOUND;
  // A read-only file is never written back; recovered bytes load only for one.
  if (!table.read_only) keep_file_descriptors(table, table.first.table);
  table.chunks = platform::allocate_array<Chunk>(static_cast<size_t>(layout.list_count));
  if (table.chunks == nullptr) return TUNEX_E_NO_MEMORY;
  // Recovered bytes are borrowed for the open only. A read-only catalogue
  // is read whole now, so that what it shows is the files of one moment.
  if (table.recovered != nullptr || table.read_only) return read_lists(table, kEveryList);
  return TUNEX_OK;
}

}  // namespace

int open_table_file(const TableFile& table) {
  const platform::Sharing sharing = table.layout->kind == FileKind::kIndex
                                        ? platform::Sharing::kRenamable
                                        : platform::Sharing::kKeepName;
  return table.read_only ? platform::file_open_read_only(table.path, sharing)
                         : platform::file_open(table.path, sharing);
}

int load_table(TableFile& table) {
  platform::FileStatus status;
  errno = 0;
  if (platform::file_status(table.path, &status) != 0 && errno == ENOENT) {
    if (int result = create_table(table.path, table)) return result;
  }
  table.header = TableHeader{};
  table.fd = open_table_file(table);
  if (table.fd < 0) {
    table.fd = -1;
    return errno;
  }
  const int result = load_opened(table);
  if (result != 0 && result != TUNEX_E_NO_LIST) {
    release_image(table);
    platform::file_close(table.fd);
    table.fd = -1;
  }
  return result;
}

int check_header_again(const TableFile& table) {
  TableHeader header;
  const int result = read_exactly(table, 0, &header, sizeof(header));
  if (result != TUNEX_OK) return result;
  return header_of_kind(header, *table.layout) && header.update_in_progress == 0
             ? TUNEX_OK
             : TUNEX_E_NOT_FOUND;
}

int check_unread_lists(const TableFile& table) {
  if (int result = check_header_again(table)) return result;
  platform::FileStatus status;
  if (platform::file_status(table.path, &status) != 0) return errno;
  return data_size_if_consistent(table, status.length) < 0 ? TUNEX_E_NOT_FOUND : TUNEX_OK;
}

int read_lists(TableFile& table, int list) {
  const int first = list == kEveryList ? 0 : list;
  const int last = list == kEveryList ? table.list_count() - 1 : list;
  if (table.lists_read || all_read(table, first, last)) return TUNEX_OK;
  int result = check_header_again(table);
  if (result == TUNEX_OK) result = read_into_memory(table, first, last);
  // Lists read before this call stay: a view may be paging through one.
  for_each_unread(table, first, last, [&](int unread) {
    Chunk& chunk = table.chunks[unread];
    if (result == TUNEX_OK) {
      chunk.read = true;
      return;
    }
    platform::release(chunk.records);
    chunk.records = nullptr;
  });
  if (result != TUNEX_OK) return result;
  table.lists_read = all_read(table, 0, table.list_count() - 1);
  return TUNEX_OK;
}

}  // namespace tunex
