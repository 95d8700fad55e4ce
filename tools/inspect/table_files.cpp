/*
 * Loads each table file whole, works out where its records lie, and decodes them into structs.
 * read_catalogue_files runs read_table_file on the three files and then passes the recorded
 * offsets to the decoders. The bounds checks are all in read_table_file; the decoders take a
 * complete record for granted, so their fixed offsets and the layout's record size must be changed
 * together.
 */
#include "inspect/table_files.h"

#include <cstring>
#include <fstream>

namespace tunex::tool {
namespace {

// Copied with memcpy because `offset` may not be aligned for T, which a pointer cast would need.
// The bytes are taken in the machine's own byte order.
template <typename T>
T field_at(const uint8_t* bytes, size_t offset) {
  T value;
  std::memcpy(&value, bytes + offset, sizeof value);
  return value;
}

void read_units(uint16_t* units, size_t count, const uint8_t* bytes, size_t offset) {
  std::memcpy(units, bytes + offset, count * sizeof(uint16_t));
}

// The bytes from 12 on depend on the file kind: two 16-bit fields in kind 1, a free head and one
// more field in kinds 2 and 3. Fields of another kind keep their defaults. Kind 3 reads up to byte
// 20, so its descriptors must be at least that long.
DescriptorFields descriptor_at(const uint8_t* bytes, int32_t file_kind) {
  DescriptorFields d;
  d.record_size = field_at<uint16_t>(bytes, 0);
  d.count = field_at<uint32_t>(bytes, 4);
  d.offset = field_at<uint32_t>(bytes, 8);
  if (file_kind == 1) {
    d.list_kind = field_at<uint16_t>(bytes, 12);
    d.list_flags = field_at<uint16_t>(bytes, 14);
  } else {
    d.free_head = field_at<int32_t>(bytes, 12);
    if (file_kind == 2) d.item_kind = field_at<uint16_t>(bytes, 16);
    if (file_kind == 3) d.play_count = field_at<uint32_t>(bytes, 16);
  }
  return d;
}

}  // namespace

// The result keeps a pointer to `layout`, which must therefore outlive it; the constants passed
// below do.
FileContents read_table_file(const std::filesystem::path& path, const FileShape& layout) {
  FileContents table;
  table.layout = &layout;
  // Read in one piece: byte by byte, the files of a large catalogue take
  // longer to read than everything that is then done with them.
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  // A file that can't be opened comes back with `present` false and no records.
  if (!in) return table;
  table.present = true;
  table.bytes.resize(static_cast<size_t>(in.tellg()));
  in.seekg(0);
  in.read(reinterpret_cast<char*>(table.bytes.data()),
          static_cast<std::streamsize>(table.bytes.size()));
  // Cut to what was really read, so that the checks below never count bytes that did not arrive.
  table.bytes.resize(static_cast<size_t>(in.gcount()));
  const size_t size = table.bytes.size();
  const uint8_t* bytes = table.bytes.data();
  // The header is five 32-bit fields, 20 bytes.
  if (size < 20) return table;
  table.header_complete = true;
  table.header = {field_at<int32_t>(bytes, 0), field_at<int32_t>(bytes, 4),
                  field_at<int32_t>(bytes, 8), field_at<int32_t>(bytes, 12),
                  field_at<int32_t>(bytes, 16)};
  // Number and size of the descriptors come from the layout, not from the header just read, so a
  // damaged header does not shift them.
  for (int32_t list = 0; list < layout.list_count; ++list) {
    const size_t at = 20 + static_cast<size_t>(list) * layout.descriptor_size;
    if (at + layout.descriptor_size > size) break;
    table.descriptors.push_back(descriptor_at(bytes + at, layout.file_kind));
  }
  // If the descriptor table itself is cut short, this position is already past the end of the file
  // and no list gets a record.
  size_t position = table.descriptor_table_end();
  for (const DescriptorFields& descriptor : table.descriptors) {
    std::vector<size_t>& records = table.records.emplace_back();
    // `count` comes from the file and may be far too large; the size test ends the loop at the
    // last complete record.
    for (uint32_t i = 0; i < descriptor.count && position + layout.record_size <= size; ++i) {
      records.push_back(position);
      position += layout.record_size;
    }
    if (records.size() < descriptor.count) position = size;
  }
  return table;
}

IndexEntry index_entry_at(const uint8_t* bytes) {
  return {field_at<int32_t>(bytes, 0), field_at<uint32_t>(bytes, 4), field_at<uint32_t>(bytes, 8)};
}

// The name's 32 units take 64 bytes, from 20 to 84, where image_id follows; the record ends at 88.
AttributeRecord attribute_record_at(const uint8_t* bytes) {
  AttributeRecord r;
  r.level = field_at<int32_t>(bytes, 0);
  r.parent_id = field_at<uint32_t>(bytes, 4);
  r.ref_count = field_at<int32_t>(bytes, 8);
  r.next_free = field_at<int32_t>(bytes, 12);
  r.reserved = field_at<uint32_t>(bytes, 16);
  read_units(r.name, 32, bytes, 20);
  r.image_id = field_at<uint32_t>(bytes, 84);
  return r;
}

// The name's 86 units fill bytes 24 to 196 and the title's 64 units bytes 196 to 324. The last
// field ends at 384, which the caller must have available.
DetailRecord detail_record_at(const uint8_t* bytes) {
  DetailRecord r;
  r.kind = field_at<uint32_t>(bytes, 0);
  r.depth = field_at<int32_t>(bytes, 4);
  r.parent = field_at<uint32_t>(bytes, 8);
  r.child_count = field_at<uint32_t>(bytes, 12);
  r.next_free = field_at<int32_t>(bytes, 16);
  r.key32 = field_at<uint32_t>(bytes, 20);
  read_units(r.name, 86, bytes, 24);
  read_units(r.title, 64, bytes, 196);
  r.mid_id = field_at<uint32_t>(bytes, 324);
  r.low_id = field_at<uint32_t>(bytes, 328);
  r.top_id = field_at<uint32_t>(bytes, 332);
  r.image_id = field_at<uint32_t>(bytes, 336);
  r.top_mid_id = field_at<uint32_t>(bytes, 340);
  r.mid_low_id = field_at<uint32_t>(bytes, 344);
  r.top_mid_low_id = field_at<uint32_t>(bytes, 348);
  r.extra1 = field_at<uint32_t>(bytes, 352);
  r.extra2 = field_at<uint32_t>(bytes, 356);
  r.extra3 = field_at<uint32_t>(bytes, 360);
  r.extra4 = field_at<uint32_t>(bytes, 364);
  r.extra5 = field_at<uint32_t>(bytes, 368);
  r.key16 = field_at<uint16_t>(bytes, 372);
  r.extra6 = field_at<uint16_t>(bytes, 374);
  r.reserved = field_at<uint32_t>(bytes, 376);
  r.marks = field_at<uint32_t>(bytes, 380);
  return r;
}

CatalogueFiles read_catalogue_files(const std::filesystem::path& folder) {
  CatalogueFiles files;
  files.index = read_table_file(folder / kIndexShape.name, kIndexShape);
  files.attributes = read_table_file(folder / kAttributeShape.name, kAttributeShape);
  files.details = read_table_file(folder / kDetailShape.name, kDetailShape);
  for (const std::vector<size_t>& list : files.index.records) {
    std::vector<IndexEntry>& entries = files.lists.emplace_back();
    for (size_t at : list) entries.push_back(index_entry_at(files.index.bytes.data() + at));
  }
  for (const std::vector<size_t>& list : files.attributes.records) {
    std::vector<AttributeRecord>& records = files.values.emplace_back();
    for (size_t at : list)
      records.push_back(attribute_record_at(files.attributes.bytes.data() + at));
  }
  // Only the first detail list is decoded; without any descriptor there is no list 0 to read.
  // Records keep their file order, so a position in `items` is the record's index.
  if (!files.details.records.empty()) {
    for (size_t at : files.details.records[0]) {
      files.items.push_back(detail_record_at(files.details.bytes.data() + at));
    }
  }
  return files;
}

}  // namespace tunex::tool
