#include "edited/playlist_ops.h"

#include <algorithm>

#include "attributes/attribute_index.h"
#include "attributes/attributes.h"
#include "browse/views.h"
#include "edited/marks.h"
#include "edited/membership.h"
#include "edited/playlists.h"
#include "index/lists.h"
#include "index/rebuild.h"
#include "platform/memory.h"
#include "storage/item_id.h"
#include "tunex.h"

namespace tunex {
namespace {

constexpr uint16_t kAddTrack = 1;

// The lists compare whole ids, so the kind byte the host passed is replaced.
ItemId playlist_id(ItemId id) {
  return kind_word(KIND_PLAYLIST) | (id & 0xFFFFFF);
}

// The playlist record in use that `playlist` names, marked dirty on
// request; null past the end of the list or for a free slot.
AttributeRecord* playlist_record(DbSlot& slot, ItemId playlist, bool mark_dirty) {
  const auto found =
      find_record_as<AttributeRecord>(slot.attributes, kPlaylistList, index_of(playlist));
  if (found.record == nullptr || found.record->level == 0) return nullptr;
  if (mark_dirty) found.mark_dirty();
  return found.record;
}

// Copies `name` up to and including its NUL, at most the field's 32 units;
// the units after the NUL stay as they were.
void store_name(AttributeRecord& record, const uint16_t* name) {
  for (size_t i = 0; i < kAttributeNameUnits; ++i) {
    record.name[i] = name[i];
    if (name[i] == 0) break;
  }
}

bool names_live_item(DbSlot& slot, ItemId member) {
  return listed_item(slot, member, false) != nullptr;
}

// Applies the edits to the current members: a member stays unless the first
// edit naming it removes it; then the tracks newly added, in edit order.
// Returns the number of ids written to `members`.
uint32_t edit_members(DbSlot& slot, const IndexEntry* current, uint32_t current_count,
                      PlaylistEdit* edits, uint32_t count, ItemId* members) {
  PlaylistEdit* const edits_end = edits + count;
  for (PlaylistEdit* edit = edits; edit != edits_end; ++edit) {
    const bool adds_live = edit->operation == kAddTrack && names_live_item(slot, edit->item_id);
    edit->status = adds_live ? 0 : TUNEX_E_NOT_FOUND;
  }
  uint32_t n = 0;
  for (uint32_t i = 0; i < current_count; ++i) {
    const ItemId member = current[i].item_id;
    PlaylistEdit* edit = std::find_if(
        edits, edits_end, [member](const PlaylistEdit& e) { return e.item_id == member; });
    if (edit == edits_end) {
      members[n++] = member;
    } else if (edit->operation == kAddTrack) {
      edit->status = TUNEX_E_DUPLICATE;
      members[n++] = member;
    } else {
      edit->status = 0;
    }
  }
  for (PlaylistEdit* edit = edits; edit != edits_end; ++edit) {
    if (edit->operation == kAddTrack && edit->status == 0) members[n++] = edit->item_id;
  }
  return n;
}

}  // namespace

int add_playlist(DbSlot& slot, const uint16_t* name, uint32_t count, const ItemId* members,
                 ItemId* out_id) {
  // Taken before the record, so that running out of memory changes nothing.
  ItemId* kept = nullptr;
  if (count > 0) {
    kept = platform::allocate_array<ItemId>(count);
    if (kept == nullptr) return TUNEX_E_NO_MEMORY;
  }
  ItemId* kept_end = std::copy_if(members, members + count, kept,
                                  [&slot](ItemId member) { return names_live_item(slot, member); });
  const uint32_t kept_count = static_cast<uint32_t>(kept_end - kept);

  ItemId id = 0;
  AttributeRecord* record = find_or_add_playlist(slot, name, &id);
  if (record == nullptr) {
    platform::release(kept);
    return TUNEX_E_NO_MEMORY;
  }
  *out_id = id;
  record->ref_count = static_cast<int32_t>(kept_count);

  int result = 0;
  PlaylistState state = PlaylistState::kExisting;
  if (record->level == 0) {
    record->level = 1;
    record->next_free = -1;
    store_name(*record, name);
    state = PlaylistState::kCreated;
    result = insert_into_list(slot, KIND_PLAYLIST, kEditedListFlags, id);
  }
  if (result == 0) result = set_playlist_members(slot, id, kept_count, kept, state);
  platform::release(kept);
  return result;
}

int delete_playlist(DbSlot& slot, ItemId playlist) {
  const ItemId id = playlist_id(playlist);
  AttributeRecord* record = playlist_record(slot, id, true);
  if (record == nullptr) return TUNEX_E_NOT_FOUND;
  record->ref_count = -1;
  release_attribute_slot(slot, kPlaylistList, index_of(id), record);
  const int result = remove_from_list(slot, KIND_PLAYLIST, kEditedListFlags, id);
  if (result != 0) return result;
  return set_playlist_members(slot, id, 0, nullptr, PlaylistState::kDeleted);
}

int rename_playlist(DbSlot& slot, ItemId playlist, const uint16_t* name) {
  AttributeRecord* record = playlist_record(slot, playlist_id(playlist), true);
  if (record == nullptr) return TUNEX_E_NOT_FOUND;
  store_name(*record, name);
  note_attribute_name(slot, kPlaylistList, index_of(playlist_id(playlist)));
  return rebuild_lists_of_kind(slot, KIND_PLAYLIST, LIST_ORDER_NAME);
}

int update_playlist(DbSlot& slot, ItemId playlist, uint32_t count, PlaylistEdit* edits) {
  const ItemId id = playlist_id(playlist);
  if (playlist_record(slot, id, false) == nullptr) return TUNEX_E_NOT_FOUND;

  FolderCursor view{};
  view.key = id;
  view.list_kind = KIND_TRACK;
  view.list_flags = kMembersByNameFlags;
  const int opened = open_list_view(slot, view);
  if (opened != 0) return opened;

  const uint64_t room = uint64_t{view.count} + count;
  if (room > SIZE_MAX) return TUNEX_E_NO_MEMORY;
  ItemId* members = platform::allocate_array<ItemId>(static_cast<size_t>(room));
  if (members == nullptr) return TUNEX_E_NO_MEMORY;
  const uint32_t n =
      edit_members(slot, view.entries + view.first, view.count, edits, count, members);
  const int result = set_playlist_members(slot, id, n, members, PlaylistState::kExisting);
  platform::release(members);
  return result;
}

}  // namespace tunex
