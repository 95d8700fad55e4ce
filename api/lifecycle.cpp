// The exported lifecycle functions.
#include "api/catalogue_state.h"
#include "slots/slots.h"
#include "tunex.h"

using namespace tunex;

extern "C" {

TUNEX_API int TUNEX_init(uint16_t) {
  // Each number below kSlotCount has a slot, so the pointer needs no check. A database still open
  // is closed with its unsaved changes dropped.
  for (int db = 0; db < kSlotCount; ++db) release_catalogue(*slot_at(db));
  set_exec_mode(kDefaultExecMode);
  return TUNEX_OK;
}

TUNEX_API int TUNEX_destroy(void) {
  int result = TUNEX_close(0);
  // Combined with |= so that slot 1 is closed even when closing slot 0 fails.
  result |= TUNEX_close(1);
  return result;
}

TUNEX_API int TUNEX_set_execmode(uint16_t mode, uint16_t) {
  set_exec_mode(mode);
  return TUNEX_OK;
}

TUNEX_API int TUNEX_open(const char* folder, int* db) {
  return open_database(folder, db);
}

TUNEX_API int TUNEX_status(int db, uint16_t* status) {
  // Any valid slot number reports 0, open or not.
  if (slot_at(db) == nullptr || status == nullptr) return TUNEX_E_ARGUMENT;
  *status = 0;
  return TUNEX_OK;
}

TUNEX_API int TUNEX_close(int db) {
  DbSlot* slot = slot_at(db);
  if (slot == nullptr) return TUNEX_E_ARGUMENT;
  // Nothing is written here; call TUNEX_update first to keep changes.
  release_catalogue(*slot);
  return TUNEX_OK;
}

TUNEX_API int TUNEX_delete_db(const char* folder) {
  return delete_database(folder);
}

}  // extern "C"
