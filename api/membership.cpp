// The exported bookmark and recycle functions.
#include "edited/membership.h"
#include "slots/slots.h"
#include "tunex.h"

using namespace tunex;

namespace {

// Shared by both insert exports, which differ only in the kind that selects the list. A load error
// is returned before the list is touched.
int insert_into(int db, uint16_t kind, ItemId id) {
  DbSlot* slot = open_slot(db);
  if (slot == nullptr) return TUNEX_E_ARGUMENT;
  if (int result = load_files(*slot, kAllFiles)) return result;
  return insert_into_list(*slot, kind, kEditedListFlags, id);
}

// Takes the same steps as insert_into. The id is passed on as given, so one equal to kEveryEntry
// makes the same request that TUNEX_delete_file makes to empty a list.
int remove_from(int db, uint16_t kind, ItemId id) {
  DbSlot* slot = open_slot(db);
  if (slot == nullptr) return TUNEX_E_ARGUMENT;
  if (int result = load_files(*slot, kAllFiles)) return result;
  return remove_from_list(*slot, kind, kEditedListFlags, id);
}

}  // namespace

extern "C" {

TUNEX_API int TUNEX_insert_file_bookmark(int db, ItemId id) {
  return insert_into(db, KIND_BOOKMARKS, id);
}

TUNEX_API int TUNEX_delete_file_bookmark(int db, ItemId id) {
  return remove_from(db, KIND_BOOKMARKS, id);
}

TUNEX_API int TUNEX_insert_file_recycle(int db, ItemId id) {
  return insert_into(db, KIND_RECYCLE, id);
}

TUNEX_API int TUNEX_delete_file_recycle(int db, ItemId id) {
  return remove_from(db, KIND_RECYCLE, id);
}

}  // extern "C"
