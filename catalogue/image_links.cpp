#include "catalogue/image_links.h"

#include "attributes/attributes.h"
#include "details/detail.h"
#include "storage/item_id.h"

namespace tunex {
namespace {

// The link field of the record in use that `target` (a track, category
// value or playlist) names, its chunk marked dirty on request; null for a
// missing or free slot.
ItemId* link_field(DbSlot& slot, ItemId target, bool mark_dirty) {
  const uint32_t kind = kind_of(target);
  const int32_t index = index_of(target);
  if (kind == KIND_TRACK) {
    DetailRecord* record = detail_at(slot, index, mark_dirty);
    return record != nullptr && record->kind != kFreeWord ? &record->image_id : nullptr;
  }
  AttributeRecord* record = attribute_at(slot, attribute_list_of(kind), index, mark_dirty);
  return record != nullptr && record->level != 0 ? &record->image_id : nullptr;
}

// Checks a link from `target` to `image` without marking anything: 0 with
// the image's own id in *image_id and the target's link in *link, else the
// error. The field is looked up again, marked, only to be written.
int find_link(DbSlot& slot, ItemId image, ItemId target, ItemId* image_id, ItemId** link) {
  const int32_t image_index = index_of(image);
  const DetailRecord* record = detail_at(slot, image_index, false);
  if (record == nullptr || record->kind != kImageWord) return TUNEX_E_NOT_FOUND;
  const uint32_t kind = kind_of(target);
  if (kind != KIND_TRACK && !names_attribute(kind)) return TUNEX_E_ARGUMENT;
  // These two kinds name whole lists, which have no record to link.
  if (kind == KIND_BOOKMARKS || kind == KIND_RECYCLE) return TUNEX_E_NOT_FOUND;
  *link = link_field(slot, target, false);
  if (*link == nullptr) return TUNEX_E_NOT_FOUND;
  *image_id = make_id(KIND_IMAGE, image_index);
  return 0;
}

}  // namespace

int link_image(DbSlot& slot, ItemId image, ItemId target) {
  ItemId image_id = 0;
  ItemId* link = nullptr;
  if (int result = find_link(slot, image, target, &image_id, &link)) return result;
  *link_field(slot, target, true) = image_id;
  return 0;
}

int unlink_image(DbSlot& slot, ItemId image, ItemId target) {
  ItemId image_id = 0;
  ItemId* link = nullptr;
  if (int result = find_link(slot, image, target, &image_id, &link)) return result;
  if (!links_to(*link, index_of(image_id))) return TUNEX_E_NOT_FOUND;
  *link_field(slot, target, true) = 0;
  return 0;
}

bool links_to(ItemId link, int32_t image_index) {
  return link != 0 && index_of(link) == image_index;
}

}  // namespace tunex
