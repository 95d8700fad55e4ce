/*
 * Rebuilds each list grouped by playlist as a whole new array and installs it in place of the old
 * one. Both failure returns come before the first mark changes, so a failing list stays untouched.
 */
#include "edited/playlists.h"

#include <algorithm>

#include "edited/marks.h"
#include "index/lists.h"
#include "platform/memory.h"

namespace tunex {
namespace {

// An id for which listed_item gives null is passed over without an error.
void step_member_marks(DbSlot& slot, ItemId member, int step) {
  DetailRecord* item = listed_item(slot, member, true);
  if (item != nullptr) step_membership_count(item->marks, step);
}

}  // namespace

int set_playlist_members(DbSlot& slot, ItemId playlist, uint32_t count, const ItemId* members,
                         PlaylistState state) {
  for (int list = 0; list < kIndexListCount; ++list) {
    if ((list_flags(slot, list) & LIST_GROUP_PLAYLIST) == 0) continue;
    const int result = replace_list_members(slot, list, playlist, count, members, state);
    if (result != 0) return result;
  }
  return 0;
}

int replace_list_members(DbSlot& slot, int list, ItemId playlist, uint32_t count,
                         const ItemId* members, PlaylistState state) {
  const ListEntries old = list_entries(slot, list);
  const auto in_block = [playlist](const IndexEntry& entry) { return entry.group_key == playlist; };
  // With 5 entries, 2 of them this playlist's, kept is 3; 4 new members then make n 7.
  const uint32_t kept = old.count - static_cast<uint32_t>(std::count_if(
                                        old.entries, old.entries + old.count, in_block));
  if (count > UINT32_MAX - kept) return TUNEX_E_NO_MEMORY;
  const uint32_t n = kept + count;
  IndexEntry* entries = nullptr;
  if (n > 0) {
    entries = platform::allocate_array<IndexEntry>(n);
    if (entries == nullptr) return TUNEX_E_NO_MEMORY;
  }

  // Must run before install_list replaces the old entries. A created playlist skips only the
  // marks: entries already under its id are still dropped below.
  if (state != PlaylistState::kCreated) {
    for (uint32_t i = 0; i < old.count; ++i) {
      if (in_block(old.entries[i])) step_member_marks(slot, old.entries[i].item_id, -1);
    }
  }
  IndexEntry* end = std::remove_copy_if(old.entries, old.entries + old.count, entries, in_block);
  for (uint32_t j = 0; j < count; ++j) *end++ = IndexEntry{1, playlist, members[j]};
  install_list(slot, list, entries, n);
  // A member given twice has two entries and is raised twice.
  for (uint32_t j = 0; j < count; ++j) step_member_marks(slot, members[j], +1);
  return 0;
}

}  // namespace tunex
