#include "catalogue/update_item.h"

#include <cstring>

#include "catalogue/add.h"
#include "details/detail.h"
#include "details/name_index.h"
#include "index/lists.h"
#include "index/rebuild.h"
#include "storage/item_id.h"

namespace tunex {
namespace {

// True when the record at `item` is `start` or one of the items above it.
// A chain of distinct records is no longer than the list, so a chain that a
// damaged file made loop ends the walk there.
bool on_parent_chain(DbSlot& slot, int32_t item, ItemId start) {
  const int32_t bound = list_total(slot.details, kDetailList);
  ItemId current = start;
  for (int32_t step = 0; step <= bound && current != ROOT_ID; ++step) {
    if (index_of(current) == item) return true;
    const DetailRecord* above = detail_at(slot, index_of(current), false);
    if (above == nullptr) return false;
    current = above->parent;
  }
  return false;
}

int move_item(DbSlot& slot, DetailRecord& item, const PropatyRecord& record) {
  const ResolvedPath place = resolve_path(slot, record.path);
  if (!place.found()) return TUNEX_E_NOT_FOUND;
  // Under itself or its own subtree the item would be cut off the root.
  if (on_parent_chain(slot, index_of(record.id), place.id)) return TUNEX_E_ARGUMENT;
  const int32_t old_depth = item.depth;
  item.parent = place.id;
  item.depth = place.child_depth;
  note_detail_name(slot, index_of(record.id));
  if (record.kind == kImageWord) return 0;
  if (record.kind == kFolderWord && place.child_depth != old_depth) {
    // Out of memory leaves the depths unshifted but does not undo the move.
    const int result = shift_subtree_depth(slot, make_id(KIND_FOLDER, index_of(record.id)),
                                           old_depth, place.child_depth);
    if (result != 0) return result;
  }
  return rebuild_lists_of_kind(slot, kFolderListKind, LIST_ORDER_LEVEL | LIST_ORDER_PARENT);
}

int rename_item(DbSlot& slot, DetailRecord& item, const PropatyRecord& record) {
  std::memcpy(item.name, record.name, sizeof(item.name));
  note_detail_name(slot, index_of(record.id));
  if (record.kind == kImageWord) return 0;
  const int result = rebuild_lists_of_kind(slot, kFolderListKind, LIST_ORDER_NAME);
  if (result != 0 || record.kind != kTrackWord) return result;
  // An empty title keeps the old one.
  if (record.title[0] == 0) return 0;
  std::memcpy(item.title, record.title, sizeof(item.title));
  return rebuild_lists_of_kind(slot, kTrackListKind, LIST_ORDER_NAME);
}

// Found by path and name like any addition, so a record whose path or name
// differ from the item's refreshes or adds another item.
int refresh_track(DbSlot& slot, PropatyRecord* record) {
  if (record->kind != kTrackWord) return TUNEX_E_ARGUMENT;
  if (int result = add_file(slot, record)) return result;
  return rebuild_all_lists(slot);
}

}  // namespace

int update_item(DbSlot& slot, uint16_t mode, PropatyRecord* record) {
  if (!is_item_kind(record->kind)) return TUNEX_E_ARGUMENT;
  DetailRecord* item = detail_at(slot, index_of(record->id), true);
  if (item == nullptr) return TUNEX_E_NOT_FOUND;
  switch (mode) {
    case UPDATE_MOVE:
      return move_item(slot, *item, *record);
    case UPDATE_RENAME:
      return rename_item(slot, *item, *record);
    case UPDATE_REFRESH:
      return refresh_track(slot, record);
    default:
      return TUNEX_E_ARGUMENT;
  }
}

}  // namespace tunex
