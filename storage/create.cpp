// Making the empty file of each kind.
#include <cerrno>
#include <cstring>

#include "platform/file.h"
#include "storage/file_names.h"
#include "storage/replace.h"
#include "storage/table.h"

namespace tunex {

// Returns 0 or the errno of the failed status call, in which case the header keeps the creation
// time it had.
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
        // Seven lists give the kinds 2 to 8.
        attribute->item_kind = static_cast<uint16_t>(2 + list);
        break;
      }
      case FileKind::kDetail:
        reinterpret_cast<DetailDescriptor*>(d)->free_head = -1;
        break;
    }
  }
}

struct NewFile {
  TableFile* table;
  const char* path;
};

int write_empty_file(int fd, void* context) {
  const NewFile& file = *static_cast<NewFile*>(context);
  TableFile& table = *file.table;
  const FileLayout& layout = *table.layout;
  char temporary[sizeof(table.path)];
  temporary_path(file.path, temporary);
  // Comes before the header is written, as that write carries the stamp to disk. The time is the
  // temporary file's own; if it can't be read, the 0 set by create_table is written.
  stamp_creation_time(table, temporary);
  // Room for the largest case: 36 index descriptors of 16 bytes take 576 of the 864. The zeros
  // leave every count and offset at 0.
  uint8_t descriptors[kMaxLists * 24] = {};
  build_empty_descriptors(layout, descriptors);
  if (int result = platform::file_write_all(fd, &table.header, sizeof(table.header))) return result;
  return platform::file_write_all(fd, descriptors,
                                  size_t(layout.list_count) * size_t(layout.descriptor_size));
}

}  // namespace

// The caller sets table.layout first. The table comes back with its new header but no open
// descriptor.
int create_table(const char* path, TableFile& table) {
  const FileLayout& layout = *table.layout;
  table.fd = -1;
  table.header = TableHeader{static_cast<int32_t>(layout.kind), layout.descriptor_size,
                             layout.list_count, 0, 0};
  NewFile file{&table, path};
  // The bytes go to the temporary name first, so a failed write returns before the step that
  // replaces the file at path.
  if (int result = write_temporary(path, write_empty_file, &file)) return result;
  return replace_with_temporary(path);
}

}  // namespace tunex
