/*
 * Answers questions about single items, such as name, path, image and properties, and reads or
 * sets the play count. Item lookups work on local copies of the records, fetched by index with
 * read_detail or read_attribute, while the play count is accessed directly in the detail list's
 * descriptor. A path is made in two passes: collect_ancestry climbs the parent links, then
 * item_path walks the collected indices back down and joins the names. Image lookups end in the
 * same routine, because an image is itself an item with a path.
 */
#include "catalogue/query.h"

#include <algorithm>
#include <cstring>

#include "attributes/attributes.h"
#include "details/detail.h"
#include "details/names.h"
#include "platform/utf16.h"
#include "storage/item_id.h"

namespace tunex {
namespace {

constexpr int kMaxPathLevels = 256;
constexpr uint16_t kSeparator = 0x005C;

// The detail indices from an item up to its top-level folder, item first,
// and the lowest level whose name is not empty (`levels` when none is).
struct Ancestry {
  int32_t indices[kMaxPathLevels];
  int levels = 0;
  int lowest_named = -1;
};

int collect_ancestry(DbSlot& slot, int32_t index, Ancestry& chain) {
  DetailRecord record;
  while (true) {
    // Only a damaged file has a chain this long: it loops.
    if (chain.levels == kMaxPathLevels) return TUNEX_E_NOT_FOUND;
    if (int result = read_detail(slot, index, &record)) return result;
    // Remembers the first named level met on the way up: an unnamed item in a named folder gives
    // 1, a named item gives 0.
    if (chain.lowest_named < 0 && record.name[0] != 0) chain.lowest_named = chain.levels;
    chain.indices[chain.levels++] = index;
    if (record.parent == ROOT_ID || index_of(record.parent) < 0) break;
    index = index_of(record.parent);
  }
  // With no name at all the mark lies above every level, so item_path adds no separator.
  if (chain.lowest_named < 0) chain.lowest_named = chain.levels;
  return 0;
}

// Text built front to back that keeps its first kOutputUnits - 1 units and
// counts the rest.
class PathText {
 public:
  void append(const uint16_t* text, size_t n) {
    // Clamping the start keeps kKept - at from wrapping below zero once the text has overflowed.
    // With 3 units of room, a 5-unit name stores 3 but adds 5 to length_, which is how store
    // learns of the cut.
    const size_t at = std::min(length_, kKept);
    std::copy_n(text, std::min(n, kKept - at), units_ + at);
    length_ += n;
  }
  // Stores the kept units and a NUL; TUNEX_E_PATH_TOO_LONG when the text is longer than that.
  int store(uint16_t* path) const {
    const size_t kept = std::min(length_, kKept);
    std::copy_n(units_, kept, path);
    path[kept] = 0;
    // The shortened path has already been written when the error is returned; the caller's buffer
    // must hold kOutputUnits units.
    return length_ > kKept ? TUNEX_E_PATH_TOO_LONG : 0;
  }

 private:
  static constexpr size_t kKept = kOutputUnits - 1;
  uint16_t units_[kKept];
  size_t length_ = 0;
};

int attribute_image(DbSlot& slot, uint32_t kind, int32_t index, uint16_t* path) {
  AttributeRecord record;
  if (int result = read_attribute(slot, kind, index, &record)) return result;
  return item_path(slot, record.image_id, path);
}

// A failed read leaves the field as it was, which for item_properties means the zeros it was
// cleared to.
void copy_category_name(DbSlot& slot, uint32_t kind, ItemId id, uint16_t* field) {
  AttributeRecord record;
  if (read_attribute(slot, kind, index_of(id), &record) == 0) {
    std::memcpy(field, record.name, sizeof(record.name));
  }
}

DetailDescriptor& detail_descriptor(DbSlot& slot) {
  return descriptor_as<DetailDescriptor>(slot.details, slot.details.first, kDetailList);
}

}  // namespace

int item_name(DbSlot& slot, ItemId id, uint16_t* name) {
  const uint8_t kind = kind_of(id);
  if (names_attribute(kind)) {
    AttributeRecord record;
    if (int result = read_attribute(slot, kind, index_of(id), &record)) return result;
    copy_name(name, kOutputUnits, record.name, kAttributeNameUnits);
    return 0;
  }
  DetailRecord record;
  if (int result = read_detail(slot, index_of(id), &record)) return result;
  // A track answers with its title, while other detail items give their record name, limited to
  // kShortNameUnits.
  if (kind == KIND_TRACK) {
    copy_name(name, kOutputUnits, record.title, kTitleUnits);
  } else {
    copy_name_max(name, kOutputUnits, record.name, kNameUnits, kShortNameUnits);
  }
  return 0;
}

int item_path(DbSlot& slot, ItemId id, uint16_t* path) {
  const int32_t index = index_of(id);
  if (index < 0) return TUNEX_E_ARGUMENT;
  Ancestry chain;
  if (int result = collect_ancestry(slot, index, chain)) return result;

  // Built from the item upward, the path gets a separator after a name
  // only when something other than empty names follows it.
  PathText text;
  DetailRecord record;
  for (int level = chain.levels - 1; level >= 0; --level) {
    if (int result = read_detail(slot, chain.indices[level], &record)) return result;
    text.append(record.name, platform::u16_length(record.name, kNameUnits));
    // For items a, b, c from the top down, lowest_named is 0 and the result is a\b\c. If c has no
    // name it is 1, so b gets no separator and the result is a\b. An empty name between two others
    // still adds its separator.
    if (level > chain.lowest_named) text.append(&kSeparator, 1);
  }
  return text.store(path);
}

int item_image(DbSlot& slot, ItemId id, uint16_t* path) {
  const uint8_t kind = kind_of(id);
  if (names_attribute(kind)) return attribute_image(slot, kind, index_of(id), path);
  if (kind != KIND_TRACK) return TUNEX_E_ARGUMENT;

  DetailRecord track;
  if (int result = read_detail(slot, index_of(id), &track)) return result;
  // The track's own image comes first, and a failure there is returned without trying the
  // category. Only a track with no link falls back to the image of its low_id value.
  if (track.image_id != 0) return item_path(slot, track.image_id, path);
  if (track.low_id == 0) return TUNEX_E_ARGUMENT;
  return attribute_image(slot, KIND_LOW, index_of(track.low_id), path);
}

int item_properties(DbSlot& slot, ItemId id, PropatyView* view) {
  std::memset(view, 0, sizeof(*view));
  DetailRecord record;
  if (int result = read_detail(slot, index_of(id), &record)) return result;

  static_assert(sizeof(view->name) == sizeof(record.name));
  static_assert(sizeof(view->title) == sizeof(record.title));
  std::memcpy(view->name, record.name, sizeof(record.name));
  std::memcpy(view->title, record.title, sizeof(record.title));
  // Category names are optional: a value that cannot be read leaves its name empty and the call
  // still succeeds.
  copy_category_name(slot, KIND_TOP_MID, record.top_mid_id, view->mid_name);
  copy_category_name(slot, KIND_TOP, record.top_id, view->top_name);
  copy_category_name(slot, KIND_TOP_MID_LOW, record.top_mid_low_id, view->low_name);
  view->key32 = record.key32;
  view->extra1 = record.extra1;
  view->extra2 = record.extra2;
  view->extra3 = record.extra3;
  view->extra4 = record.extra4;
  view->extra5 = record.extra5;
  view->extra6 = record.extra6;
  view->key16 = record.key16;
  view->marks = record.marks;
  return 0;
}

uint32_t play_count(DbSlot& slot) {
  return detail_descriptor(slot).play_count;
}

void set_play_count(DbSlot& slot, uint32_t count) {
  detail_descriptor(slot).play_count = count;
  // The descriptor belongs to the first chunk, so that is the one to mark as changed.
  slot.details.first.dirty = true;
}

}  // namespace tunex
