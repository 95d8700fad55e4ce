// The exported write-back of a whole database.
#include "slots/update.h"
#include "api/catalogue_state.h"
#include "slots/slots.h"
#include "tunex.h"

using namespace tunex;

extern "C" TUNEX_API int TUNEX_update(int db) {
  DbSlot* slot = slot_at(db);
  if (slot == nullptr) return TUNEX_E_ARGUMENT;
  if (!slot->open) return TUNEX_OK;
  settle_catalogue(*slot);
  return update_database(*slot);
}
