// The exported write-back of a whole database.
#include "index/pending.h"
#include "slots/slots.h"
#include "slots/update.h"
#include "tunex.h"

using namespace tunex;

extern "C" TUNEX_API int TUNEX_update(int db) {
  DbSlot* slot = slot_at(db);
  if (slot == nullptr) return TUNEX_E_ARGUMENT;
  if (!slot->open) return TUNEX_OK;
  apply_all_pending(*slot);
  return update_database(*slot);
}
