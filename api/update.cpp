// The exported write-back of a whole database.
#include "slots/update.h"
#include "api/catalogue_state.h"
#include "details/name_file.h"
#include "slots/slots.h"
#include "tunex.h"

using namespace tunex;

extern "C" TUNEX_API int TUNEX_update(int db) {
  DbSlot* slot = slot_at(db);
  if (slot == nullptr) return TUNEX_E_ARGUMENT;
  if (!slot->open) return TUNEX_OK;
  settle_catalogue(*slot);
  // Planned after settling, so that it sees the pending changes, and before the write. The plan is
  // kept only if the write succeeds.
  const NameFilePlan names = plan_name_file(*slot);
  const int result = update_database(*slot);
  if (result == TUNEX_OK) keep_name_file(*slot, names);
  return result;
}
