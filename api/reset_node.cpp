// The exported rebuild of the derived index lists.
#include "index/rebuild.h"
#include "slots/slots.h"
#include "tunex.h"

using namespace tunex;

extern "C" TUNEX_API int TUNEX_reset_node(int db) {
  DbSlot* slot = open_slot(db);
  if (slot == nullptr) return TUNEX_E_ARGUMENT;
  if (int result = load_files(*slot, kAllFiles)) return result;
  return rebuild_all_lists(*slot);
}
