/*
 * Answers lookups by item id (name, path, image, properties) and holds the play count in the
 * detail list's descriptor. The id's kind picks the source in the name and image lookups:
 * attribute kinds go through read_attribute, the rest through read_live_detail. Records are read
 * into locals, and a failed read's code is passed on, except for category names.
 */
#include "catalogue/query.h"

#include <cstring>

#include "attributes/attributes.h"
#include "details/detail.h"
#include "details/names.h"
#include "details/path_rule.h"
#include "storage/item_id.h"

namespace tunex {
namespace {

int attribute_image(DbSlot& slot, uint32_t kind, int32_t index, uint16_t* path) {
  AttributeRecord record;
  if (int result = read_attribute(slot, kind, index, &record)) return result;
  return item_path(slot, record.image_id, path);
}

// A failed read leaves `field` untouched, so the caller must have cleared it first.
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
  if (int result = read_live_detail(slot, index_of(id), &record)) return result;
  // The id's kind, not the record's, chooses between title and name.
  if (kind == KIND_TRACK) {
    copy_name(name, kOutputUnits, record.title, kTitleUnits);
  } else {
    copy_name_max(name, kOutputUnits, record.name, kNameUnits, kShortNameUnits);
  }
  return 0;
}

// Only the index part of `id` counts, so an image link can be passed as it is.
int item_path(DbSlot& slot, ItemId id, uint16_t* path) {
  const auto read = [&slot](int32_t index, DetailRecord* record) {
    return read_live_detail(slot, index, record);
  };
  return compose_path(index_of(id), read, path);
}

int item_image(DbSlot& slot, ItemId id, uint16_t* path) {
  const uint8_t kind = kind_of(id);
  if (names_attribute(kind)) return attribute_image(slot, kind, index_of(id), path);
  if (kind != KIND_TRACK) return TUNEX_E_ARGUMENT;

  DetailRecord track;
  if (int result = read_live_detail(slot, index_of(id), &track)) return result;
  // The track's own image wins, and an error from it does not fall through to the category. With
  // image_id 0 and low_id set, the KIND_LOW value's image is used; with both 0 the result is
  // TUNEX_E_ARGUMENT.
  if (track.image_id != 0) return item_path(slot, track.image_id, path);
  if (track.low_id == 0) return TUNEX_E_ARGUMENT;
  return attribute_image(slot, KIND_LOW, index_of(track.low_id), path);
}

int item_properties(DbSlot& slot, ItemId id, PropatyView* view) {
  // Clearing first means a failed read leaves a zeroed view, and an unreadable category leaves an
  // empty name.
  std::memset(view, 0, sizeof(*view));
  DetailRecord record;
  if (int result = read_live_detail(slot, index_of(id), &record)) return result;

  static_assert(sizeof(view->name) == sizeof(record.name));
  static_assert(sizeof(view->title) == sizeof(record.title));
  std::memcpy(view->name, record.name, sizeof(record.name));
  std::memcpy(view->title, record.title, sizeof(record.title));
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
  // The count was written in place through a reference into this chunk, so the chunk must be
  // marked here.
  slot.details.first.dirty = true;
}

}  // namespace tunex
