// The exported lifecycle functions. They stand on the top floor so that
// releasing a slot also frees what the upper floors keep for its image.
#include "browse/views.h"
#include "catalogue/delete.h"
#include "index/pending.h"
#include "slots/slots.h"
#include "tunex.h"

using namespace tunex;

namespace {

void release_slot(int db) {
  DbSlot* slot = slot_at(db);
  if (slot->open) close_database(*slot);
  release_pending(db);
  release_views(db);
  release_kept_children(db);
}

}  // namespace

extern "C" {

TUNEX_API int TUNEX_init(uint16_t) {
  for (int db = 0; db < kSlotCount; ++db) release_slot(db);
  reset_slots();
  return TUNEX_OK;
}

TUNEX_API int TUNEX_destroy(void) {
  int result = TUNEX_close(0);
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
  if (slot_at(db) == nullptr || status == nullptr) return TUNEX_E_ARGUMENT;
  *status = 0;
  return TUNEX_OK;
}

TUNEX_API int TUNEX_close(int db) {
  if (slot_at(db) == nullptr) return TUNEX_E_ARGUMENT;
  release_slot(db);
  return TUNEX_OK;
}

TUNEX_API int TUNEX_delete_db(const char* folder) {
  return delete_database(folder);
}

}  // extern "C"
