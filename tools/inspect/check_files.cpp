// The structure of the three files: header, descriptors, back-to-back lists
// and length.
#include <cstdint>
#include <cstdio>
#include <string>

#include "inspect/check.h"

namespace tunex::tool {
namespace {

// Decides whether the records of the index, attribute and detail files can be read as laid out,
// and reports departures from the expected layout on the way. check_structure passes each file to
// check_table, which stops at once when the file is missing or its header or descriptor table is
// cut short, and otherwise hands each descriptor to check_descriptor. Two results travel
// separately: a line added to problems, and a bool that turns false for what rules out reading the
// records. A file can therefore be reported and still count as sound.
std::string hex(uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%04X", static_cast<unsigned>(value));
  return text;
}

// Kind-specific descriptor fields; false when the lists cannot be read by them.
bool check_descriptor(const FileContents& table, size_t list, const DescriptorFields& d,
                      Problems& problems) {
  const FileLayout& layout = table.shape->layout;
  const std::string where = std::string(table.shape->name) + ": list " + std::to_string(list);
  bool sound = true;
  if (d.record_size != layout.record_size) {
    problems.push_back(where + ": record size " + std::to_string(d.record_size) + ", expected " +
                       std::to_string(layout.record_size));
    sound = false;
  }
  // Index descriptors are finished here; the item kind and free list head tested below belong to
  // the other two files.
  if (layout.kind == FileKind::kIndex) {
    const IndexListDefinition& shape = kIndexListDefinitions[list];
    if (d.list_kind != shape.list_kind || d.list_flags != shape.list_flags) {
      problems.push_back(where + ": kind " + std::to_string(d.list_kind) + " flags " +
                         hex(d.list_flags) + ", expected kind " + std::to_string(shape.list_kind) +
                         " flags " + hex(shape.list_flags));
      sound = false;
    }
    return sound;
  }
  const size_t item_kind = KIND_TOP + list;
  if (layout.kind == FileKind::kAttribute && d.item_kind != item_kind) {
    problems.push_back(where + ": item kind " + std::to_string(d.item_kind) + ", expected " +
                       std::to_string(item_kind));
  }
  // -1 stands for an empty free list. Any other head is a zero-based record index, so with 5
  // records 4 passes and 5 is reported. The result stays as it is, since the records can be read
  // without the free list.
  if (d.free_head < -1 || (d.free_head >= 0 && static_cast<uint32_t>(d.free_head) >= d.count)) {
    problems.push_back(where + ": free list head " + std::to_string(d.free_head) +
                       " lies outside its " + std::to_string(d.count) + " records");
  }
  return sound;
}

bool check_table(const FileContents& table, Problems& problems) {
  const FileLayout& layout = table.shape->layout;
  const std::string name = table.shape->name;
  if (!table.present) {
    problems.push_back(name + ": missing");
    return false;
  }
  if (!table.header_complete) {
    problems.push_back(name + ": " + std::to_string(table.bytes.size()) +
                       " bytes, shorter than its header");
    return false;
  }
  const TableHeader& h = table.header;
  bool sound = true;
  const auto expect = [&](const char* field, int32_t value, int32_t expected) {
    if (value == expected) return;
    problems.push_back(name + ": " + field + " " + std::to_string(value) + ", expected " +
                       std::to_string(expected));
    sound = false;
  };
  expect("file kind", h.file_kind, static_cast<int32_t>(layout.kind));
  expect("descriptor size", h.descriptor_size, layout.descriptor_size);
  expect("list count", h.list_count, layout.list_count);
  if (h.update_in_progress != 0) {
    problems.push_back(name + ": left in the middle of an update (update_in_progress " +
                       std::to_string(h.update_in_progress) + ")");
    sound = false;
  }
  if (table.descriptors.size() < static_cast<size_t>(layout.list_count)) {
    problems.push_back(name + ": descriptor table cut short by the end of the file");
    return false;
  }
  // Where the next list with records has to start. If the descriptor table ends at byte 100,
  // records take 20 bytes and the counts are 3, 0 and 2, the expected offsets are 100, 0 and 160,
  // and the file ends at 200.
  uint64_t position = table.descriptor_table_end();
  for (size_t list = 0; list < table.descriptors.size(); ++list) {
    const DescriptorFields& d = table.descriptors[list];
    // The call stands left of && so that the remaining descriptors are still checked after one has
    // failed.
    sound = check_descriptor(table, list, d, problems) && sound;
    const std::string where = name + ": list " + std::to_string(list);
    if (d.count == 0 && d.offset != 0) {
      problems.push_back(where + ": empty, but its offset is " + std::to_string(d.offset) +
                         " instead of 0");
    } else if (d.count != 0 && d.offset != position) {
      problems.push_back(where + ": offset " + std::to_string(d.offset) + ", expected " +
                         std::to_string(position) + " (right behind the list before)");
    }
    // The count is widened first, so that a large damaged count cannot wrap the product at 32
    // bits.
    position += uint64_t{d.count} * layout.record_size;
  }
  if (table.bytes.size() != position) {
    problems.push_back(name + ": " + std::to_string(table.bytes.size()) + " bytes, expected " +
                       std::to_string(position) + " for its header, descriptors and records");
    // Surplus bytes leave every record in place, a short file does not: with 200 expected, 210
    // bytes stay sound and 190 do not.
    sound = sound && table.bytes.size() > position;
  }
  return sound;
}

}  // namespace

bool check_structure(const CatalogueFiles& files, Problems& problems) {
  bool sound = check_table(files.index, problems);
  sound = check_table(files.attributes, problems) && sound;
  return check_table(files.details, problems) && sound;
}

}  // namespace tunex::tool
