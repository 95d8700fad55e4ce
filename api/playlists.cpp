// The exported playlist functions.
#include "edited/playlist_ops.h"
#include "slots/slots.h"
#include "tunex.h"

using namespace tunex;

extern "C" {

TUNEX_API int TUNEX_add_playlist(int db, const uint16_t* name, int count, const ItemId* members,
                                 ItemId* out_id) {
  DbSlot* slot = open_slot(db);
  // count is signed, so a negative one must be refused before the cast below, where -1 would
  // become 4294967295 members.
  if (slot == nullptr || name == nullptr || out_id == nullptr || count < 0) {
    return TUNEX_E_ARGUMENT;
  }
  // A null members array is accepted only with a count of 0, which asks for an empty playlist.
  if (count > 0 && members == nullptr) return TUNEX_E_ARGUMENT;
  if (int result = load_files(*slot, kAllFiles)) return result;
  return add_playlist(*slot, name, static_cast<uint32_t>(count), members, out_id);
}

TUNEX_API int TUNEX_delete_playlist(int db, ItemId playlist) {
  DbSlot* slot = open_slot(db);
  if (slot == nullptr) return TUNEX_E_ARGUMENT;
  if (int result = load_files(*slot, kAllFiles)) return result;
  return delete_playlist(*slot, playlist);
}

TUNEX_API int TUNEX_rename_playlist(int db, ItemId playlist, const uint16_t* name) {
  DbSlot* slot = open_slot(db);
  // Only a null name is refused here; an empty one goes on to rename_playlist.
  if (slot == nullptr || name == nullptr) return TUNEX_E_ARGUMENT;
  if (int result = load_files(*slot, kAllFiles)) return result;
  return rename_playlist(*slot, playlist, name);
}

TUNEX_API int TUNEX_update_playlist(int db, ItemId playlist, uint32_t count, PlaylistEdit* edits) {
  // An empty edit list is done before anything is looked at.
  if (count == 0) return TUNEX_OK;
  DbSlot* slot = open_slot(db);
  // Reached only with a count above 0, so edits must point to something. With a count of 0 even an
  // invalid db has already returned TUNEX_OK.
  if (slot == nullptr || edits == nullptr) return TUNEX_E_ARGUMENT;
  if (int result = load_files(*slot, kAllFiles)) return result;
  return update_playlist(*slot, playlist, count, edits);
}

}  // extern "C"
