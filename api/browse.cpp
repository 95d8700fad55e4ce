// The exported browsing functions.
#include "browse/browse.h"
#include "slots/reads_before_load.h"
#include "slots/slots.h"
#include "tunex.h"

using namespace tunex;

extern "C" {

TUNEX_API int TUNEX_open_folder(int db, ItemId id, int flags, uint32_t* count,
                                FolderCursor** cursor) {
  DbSlot* slot = open_slot(db);
  if (slot == nullptr || count == nullptr || cursor == nullptr) return TUNEX_E_ARGUMENT;
  // The low 16 bits of flags are the order. folder_list and open_folder must get the same value,
  // or the list loaded would not be the one opened.
  const auto order = static_cast<uint16_t>(flags);
  const int list = folder_list(*slot, id, order);
  // Passing list along loads the index list this order needs together with the record files.
  if (int result = load_files(*slot, record_files_to_read(*slot), list)) return result;
  return open_folder(*slot, id, order, count, cursor);
}

TUNEX_API int TUNEX_find_folder(int db, FolderCursor* cursor, uint32_t* n, FolderItem* items) {
  return find_in_folder(db, cursor, n, items);
}

TUNEX_API int TUNEX_find_folder2(int db, FolderCursor* cursor, uint32_t* n, FolderItem2* items) {
  return find_in_folder_named(db, cursor, n, items);
}

TUNEX_API int TUNEX_close_folder(int db, FolderCursor* cursor) {
  // slot_at also accepts a slot that is not open; the db number is only checked, and close_folder
  // works from the cursor alone.
  if (slot_at(db) == nullptr) return TUNEX_E_ARGUMENT;
  return close_folder(cursor);
}

}  // extern "C"
