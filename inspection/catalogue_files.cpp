/*
 * Reads the three table files of a catalogue folder into memory and composes item paths from the
 * detail records, without a DbSlot. A file is taken as bytes first, then its header, its
 * descriptors and the positions of its records are found, each stage going only as far as the
 * bytes reach. The records are then copied out as structs, and path lookups run on those copies
 * alone. Damaged or absent files give shorter or empty results instead of an error.
 */
#include "inspection/catalogue_files.h"

#include <cstring>
#include <fstream>

#include "details/path_rule.h"
#include "storage/item_id.h"

namespace tunex::inspection {
namespace {

// Bounds are checked with the layouts' sizes but struct_at copies sizeof(T) bytes, so the two must
// agree or a copy could run past the buffer.
static_assert(sizeof(IndexEntry) == kIndexLayout.record_size);
static_assert(sizeof(AttributeRecord) == kAttributeLayout.record_size);
static_assert(sizeof(DetailRecord) == kDetailLayout.record_size);
static_assert(sizeof(IndexDescriptor) == kIndexLayout.descriptor_size);
static_assert(sizeof(AttributeDescriptor) == kAttributeLayout.descriptor_size);
static_assert(sizeof(DetailDescriptor) == kDetailLayout.descriptor_size);

// The struct that lies at `bytes`, which must hold sizeof(T) of them.
template <typename T>
T struct_at(const uint8_t* bytes) {
  // Copied rather than cast, since a position in the byte buffer need not be aligned for T.
  T value;
  std::memcpy(&value, bytes, sizeof value);
  return value;
}

// Every kind of descriptor is read through ListDescriptor first for the three fields they share;
// the fields of other kinds stay as DescriptorFields starts them.
DescriptorFields descriptor_at(const uint8_t* bytes, FileKind kind) {
  DescriptorFields d;
  const auto head = struct_at<ListDescriptor>(bytes);
  d.record_size = head.record_size;
  d.count = head.count;
  d.offset = head.offset;
  switch (kind) {
    case FileKind::kIndex: {
      const auto index = struct_at<IndexDescriptor>(bytes);
      d.list_kind = index.list_kind;
      d.list_flags = index.list_flags;
      break;
    }
    case FileKind::kAttribute: {
      const auto attribute = struct_at<AttributeDescriptor>(bytes);
      d.free_head = attribute.free_head;
      d.item_kind = attribute.item_kind;
      break;
    }
    case FileKind::kDetail: {
      const auto detail = struct_at<DetailDescriptor>(bytes);
      d.free_head = detail.free_head;
      d.play_count = detail.play_count;
      break;
    }
  }
  return d;
}

// Every record of every list of `table`, as the struct of its file.
template <typename Record>
std::vector<std::vector<Record>> records_of(const FileContents& table) {
  std::vector<std::vector<Record>> lists;
  for (const std::vector<size_t>& list : table.records) {
    std::vector<Record>& records = lists.emplace_back();
    records.reserve(list.size());
    // No bounds check is needed here: read_table_file lists a position only when a whole record
    // fits there.
    for (size_t at : list) records.push_back(struct_at<Record>(table.bytes.data() + at));
  }
  return lists;
}

}  // namespace

size_t FileContents::descriptor_table_end() const {
  return kHeaderSize +
         static_cast<size_t>(shape->layout.list_count) * shape->layout.descriptor_size;
}

// The result keeps the address of `shape`, which must outlive it.
FileContents read_table_file(const std::filesystem::path& path, const TableShape& shape) {
  FileContents table;
  table.shape = &shape;
  // Read in one piece: byte by byte, the files of a large catalogue take
  // longer to read than everything that is then done with them.
  // A folder in the file's place opens too, with a length of no file.
  std::error_code unreadable;
  if (!std::filesystem::is_regular_file(path, unreadable)) return table;
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  const std::streamoff length = in ? static_cast<std::streamoff>(in.tellg()) : -1;
  if (length < 0) return table;
  // An empty file counts as present too, with header_complete left unset.
  table.present = true;
  table.bytes.resize(static_cast<size_t>(length));
  in.seekg(0);
  in.read(reinterpret_cast<char*>(table.bytes.data()),
          static_cast<std::streamsize>(table.bytes.size()));
  // A read that comes up short leaves only the bytes that arrived, and the checks below use that
  // size.
  table.bytes.resize(static_cast<size_t>(in.gcount()));
  const size_t size = table.bytes.size();
  const uint8_t* bytes = table.bytes.data();
  if (size < sizeof(TableHeader)) return table;
  table.header_complete = true;
  table.header = struct_at<TableHeader>(bytes);
  const FileLayout& layout = shape.layout;
  for (int32_t list = 0; list < layout.list_count; ++list) {
    const size_t at = kHeaderSize + static_cast<size_t>(list) * layout.descriptor_size;
    if (at + layout.descriptor_size > size) break;
    table.descriptors.push_back(descriptor_at(bytes + at, layout.kind));
  }
  // Records are found by packing the lists one after the other behind the full descriptor table;
  // the descriptors' offsets are not consulted. With counts 3 and 2 but bytes for four records,
  // the lists get 3 and 1.
  size_t position = table.descriptor_table_end();
  for (const DescriptorFields& descriptor : table.descriptors) {
    std::vector<size_t>& records = table.records.emplace_back();
    for (uint32_t i = 0; i < descriptor.count && position + layout.record_size <= size; ++i) {
      records.push_back(position);
      position += layout.record_size;
    }
    if (records.size() < descriptor.count) position = size;
  }
  return table;
}

CatalogueFiles read_catalogue_files(const std::filesystem::path& folder) {
  CatalogueFiles files;
  files.index = read_table_file(folder / kIndexShape.name, kIndexShape);
  files.attributes = read_table_file(folder / kAttributeShape.name, kAttributeShape);
  files.details = read_table_file(folder / kDetailShape.name, kDetailShape);
  files.lists = records_of<IndexEntry>(files.index);
  files.values = records_of<AttributeRecord>(files.attributes);
  std::vector<std::vector<DetailRecord>> details = records_of<DetailRecord>(files.details);
  // A detail file cut off before this list's descriptor leaves `items` empty, so every lookup in
  // item_path finds nothing.
  if (details.size() > kDetailList) files.items = std::move(details[kDetailList]);
  return files;
}

int item_path(const CatalogueFiles& files, uint32_t index, uint16_t* path) {
  const auto read = [&files](int32_t at, DetailRecord* record) {
    // A negative `at` becomes a huge size_t, so this one comparison refuses it along with indexes
    // past the end.
    if (static_cast<size_t>(at) >= files.items.size() || files.items[at].kind == kFreeWord) {
      return TUNEX_E_NOT_FOUND;
    }
    *record = files.items[at];
    return 0;
  };
  return compose_path(static_cast<int32_t>(index), read, path);
}

}  // namespace tunex::inspection
