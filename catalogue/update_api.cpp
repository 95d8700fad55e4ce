// The exported write-back of a whole database.
#include "slots/slots.h"
#include "slots/update.h"
#include "tunex.h"

using namespace tunex;

extern "C" TUNEX_API int TUNEX_update(int db) {
  DbSlot* slot = slot_at(db);
  if (slot == nullptr) return TUNEX_E_ARGUMENT;
  return slot->open ? update_database(*slot) : TUNEX_OK;
}
