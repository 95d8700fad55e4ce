#include "catalogue/update_item.h"

#include <cstring>

#include "catalogue/add.h"
#include "details/detail.h"
#include "details/name_index.h"
#include "index/lists.h"
#include "index/rebuild.h"
#include "platform/memory.h"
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

// Work arrays over the detail list, released together.
struct SubtreeWork {
  explicit SubtreeWork(int32_t total)
      : own_id(platform::allocate_array<ItemId>(size_t(total))),
        parent(platform::allocate_array<int32_t>(size_t(total))),
        state(platform::allocate_array<uint8_t>(size_t(total))),
        walk(platform::allocate_array<int32_t>(size_t(total))) {}
  ~SubtreeWork() {
    platform::release(own_id);
    platform::release(parent);
    platform::release(state);
    platform::release(walk);
  }
  SubtreeWork(const SubtreeWork&) = delete;
  SubtreeWork& operator=(const SubtreeWork&) = delete;
  bool ready() const {
    return own_id != nullptr && parent != nullptr && state != nullptr && walk != nullptr;
  }

  ItemId* own_id;   // a live item's id as its record makes it; 0 for a free slot
  int32_t* parent;  // the index of the live item a live item names as parent; -1 for none
  uint8_t* state;
  int32_t* walk;
};

enum SubtreeState : uint8_t { kUnknown, kOnWalk, kUnder, kOutside };

// After the item at `top` moved by `shift` levels, moves every live item
// under it by as many: each whose chain of parents reaches it, wherever it
// stands in the list (a child can sit in a slot reused from before its
// parent). A child names its parent by the id the parent's own record makes,
// kind byte and index. Trees may be as deep as the list is long and a
// damaged file can make a chain loop, so chains are walked without
// recursion and each record is decided once. 0, or TUNEX_E_NO_MEMORY with
// nothing shifted.
int shift_subtree_depth(DbSlot& slot, int32_t top, int32_t shift) {
  const int32_t total = list_total(slot.details, kDetailList);
  if (shift == 0 || top < 0 || top >= total) return 0;
  SubtreeWork work(total);
  if (!work.ready()) return TUNEX_E_NO_MEMORY;
  for_each_record<const DetailRecord>(
      slot.details, kDetailList, [&](const DetailRecord& record, const ChunkRef& c, uint32_t at) {
        const int32_t g = c.index(at);
        if (g < total && is_item_kind(record.kind))
          work.own_id[g] = make_id(kind_of(record.kind), g);
      });
  for_each_record<const DetailRecord>(
      slot.details, kDetailList, [&](const DetailRecord& record, const ChunkRef& c, uint32_t at) {
        const int32_t g = c.index(at);
        if (g >= total) return;
        const int32_t p = index_of(record.parent);
        const bool linked = work.own_id[g] != 0 && record.parent != ROOT_ID && p >= 0 &&
                            p < total && work.own_id[p] == record.parent;
        work.parent[g] = linked ? p : -1;
      });
  // Reaching the moved item puts a chain under it; the item keeps its depth.
  work.state[top] = kUnder;
  for (int32_t g = 0; g < total; ++g) {
    int32_t length = 0;
    int32_t at = g;
    while (at >= 0 && work.state[at] == kUnknown) {
      work.state[at] = kOnWalk;
      work.walk[length++] = at;
      at = work.parent[at];
    }
    // A chain that ends at the root, at a broken link or in a loop is not under it.
    const uint8_t verdict = at >= 0 && work.state[at] == kUnder ? kUnder : kOutside;
    for (int32_t i = 0; i < length; ++i) work.state[work.walk[i]] = verdict;
  }
  work.state[top] = kOutside;
  for_each_record<DetailRecord>(slot.details, kDetailList,
                                [&](DetailRecord& record, const ChunkRef& c, uint32_t at) {
                                  const int32_t g = c.index(at);
                                  if (g >= total || work.state[g] != kUnder) return;
                                  mark_record(c, at);
                                  record.depth += shift;
                                });
  return 0;
}

int move_item(DbSlot& slot, DetailRecord& item, const PropatyRecord& record) {
  const ResolvedPath place = resolve_path(slot, record.path);
  if (!place.found()) return TUNEX_E_NOT_FOUND;
  const int32_t index = index_of(record.id);
  // Under itself or its own subtree the item would be cut off the root.
  if (on_parent_chain(slot, index, place.id)) return TUNEX_E_ARGUMENT;
  const int32_t shift = place.child_depth - item.depth;
  forget_sorted_lists(slot);
  item.parent = place.id;
  note_parent_change(slot);
  item.depth = place.child_depth;
  note_detail_name(slot, index);
  // Whatever kind the host named, all that stands under the item moves with
  // it. Out of memory leaves the depths below unshifted but does not undo
  // the move.
  const int shifted = shift_subtree_depth(slot, index, shift);
  if (shifted != 0 || record.kind == kImageWord) return shifted;
  return rebuild_lists_of_kind(slot, kFolderListKind, LIST_ORDER_LEVEL | LIST_ORDER_PARENT);
}

int rename_item(DbSlot& slot, DetailRecord& item, const PropatyRecord& record) {
  std::memcpy(item.name, record.name, sizeof(item.name));
  forget_sorted_lists(slot);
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
  // A freed slot still holds the deleted item's fields; changing them would
  // report success for an item that no longer exists.
  if (item == nullptr || item->kind == kFreeWord) return TUNEX_E_NOT_FOUND;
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
