// Removal builds the list anew from the entries that stay, when any go.
// Entries leaving the playlist membership list ordered by name take one
// member off their playlist's count; the two other membership lists hold the
// same members and must not count them again.
#include "index/remove.h"

#include "attributes/attributes.h"
#include "index/lists.h"
#include "index/pending.h"
#include "platform/memory.h"
#include "storage/item_id.h"

namespace tunex {
namespace {

// A deleted playlist keeps its -1, and no count goes below 0.
void lower_member_count(DbSlot& slot, ItemId playlist) {
  AttributeRecord* record = attribute_at(slot, kPlaylistList, index_of(playlist), true);
  if (record != nullptr && record->ref_count > 0) --record->ref_count;
}

// Rebuilds `list` without the entries `match` picks.
template <typename Match>
int remove_matching(DbSlot& slot, int list, const Match& match) {
  const ListEntries source = list_entries(slot, list);
  if (source.count == 0) return 0;
  uint32_t staying = 0;
  for (uint32_t i = 0; i < source.count; ++i) {
    if (!match(source.entries[i])) ++staying;
  }
  // Nothing to take out: the list is marked as a removal marks it, without
  // a copy of what stays.
  if (staying == source.count) {
    touch_list(slot, list);
    return 0;
  }
  IndexEntry* kept = nullptr;
  if (staying > 0) {
    kept = platform::allocate_array<IndexEntry>(staying);
    if (kept == nullptr) return TUNEX_E_NO_MEMORY;
  }
  const bool counts_members = list_flags(slot, list) == kMembersByNameFlags;
  uint32_t next = 0;
  for (uint32_t i = 0; i < source.count; ++i) {
    const IndexEntry& entry = source.entries[i];
    if (!match(entry)) {
      kept[next++] = entry;
    } else if (counts_members) {
      lower_member_count(slot, entry.group_key);
    }
  }
  install_list(slot, list, kept, staying);
  return 0;
}

bool names_detail_records(uint16_t kind) {
  return kind == KIND_FOLDER || kind == KIND_BOOKMARKS || kind == KIND_RECYCLE ||
         kind == KIND_TRACK;
}

}  // namespace

int remove_id_from_list(DbSlot& slot, int list, ItemId id) {
  return remove_matching(slot, list, [id](const IndexEntry& entry) { return entry.item_id == id; });
}

int remove_details_from_lists(DbSlot& slot, const DetailSet& deleted) {
  const auto match = [&deleted](const IndexEntry& entry) {
    return deleted.contains(entry.item_id);
  };
  // The derived lists come first in the table, so recording their removals
  // before the others keeps the order in which the lists change.
  const bool deferred = defer_detail_removal(slot, deleted.listed, deleted.count, deleted.total);
  for (int list = 0; list < kIndexListCount; ++list) {
    const uint16_t kind = list_kind(slot, list);
    if (!names_detail_records(kind)) continue;
    if (deferred && is_derived_list(kind, list_flags(slot, list))) continue;
    if (const int result = remove_matching(slot, list, match)) return result;
  }
  return 0;
}

int remove_from_derived_lists(DbSlot& slot, ItemId id) {
  if (defer_track_removal(slot, id)) return 0;
  for (int list = 0; list < kIndexListCount; ++list) {
    if (!is_derived_list(list_kind(slot, list), list_flags(slot, list))) continue;
    if (const int result = remove_id_from_list(slot, list, id)) return result;
  }
  return 0;
}

}  // namespace tunex
