// Making the empty file of each kind.
#include <cerrno>
#include <cstring>

#include "platform/file.h"
#include "storage/table.h"

namespace tunex {

int stamp_creation_time(TableFile& table, const char* path) {
  platform::FileStatus status;
  if (platform::file_status(path, &status) != 0) return errno;
  table.header.created = static_cast<int32_t>(status.created);
  return 0;
}

namespace {

// The descriptor table of an empty file: every list empty, no free records.
void build_empty_descriptors(const FileLayout& layout, uint8_t* table) {
  for (int list = 0; list < layout.list_count; ++list) {
    uint8_t* d = table + list * layout.descriptor_size;
    reinterpret_cast<ListDescriptor*>(d)->record_size = layout.record_size;
    switch (layout.kind) {
      case FileKind::kIndex: {
        auto* index = reinterpret_cast<IndexDescriptor*>(d);
        index->list_kind = kIndexListDefinitions[list].list_kind;
        index->list_flags = kIndexListDefinitions[list].list_flags;
        break;
      }
      case FileKind::kAttribute: {
        auto* attribute = reinterpret_cast<AttributeDescriptor*>(d);
        attribute->free_head = -1;
        attribute->item_kind = static_cast<uint16_t>(2 + list);
        break;
      }
      case FileKind::kDetail:
        reinterpret_cast<DetailDescriptor*>(d)->free_head = -1;
        break;
    }
  }
}

}  // namespace

int create_table(const char* path, TableFile& table) {
  const FileLayout& layout = *table.layout;
  table.fd = -1;
  char temporary[sizeof(table.path)];
  temporary_path(path, temporary);
  platform::file_remove(temporary);
  const int fd = platform::file_create(temporary);
  if (fd < 0) return errno;
  table.header = TableHeader{static_cast<int32_t>(layout.kind), layout.descriptor_size,
                             layout.list_count, 0, 0};
  stamp_creation_time(table, temporary);

  uint8_t descriptors[kMaxLists * 24] = {};
  build_empty_descriptors(layout, descriptors);
  int result = platform::file_write_all(fd, &table.header, sizeof(table.header));
  if (result == 0) {
    result = platform::file_write_all(fd, descriptors,
                                      size_t(layout.list_count) * size_t(layout.descriptor_size));
  }
  if (result == 0 && platform::file_flush(fd) != 0) result = errno;
  platform::file_close(fd);
  if (result == 0 && platform::file_rename(temporary, path) != 0) result = errno;
  if (result != 0) platform::file_remove(temporary);
  return result;
}

}  // namespace tunex
