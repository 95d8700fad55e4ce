// The exported functions that add, change and look up items.
#include <optional>

#include "catalogue/add.h"
#include "catalogue/scanned_lookup.h"
#include "catalogue/update_item.h"
#include "slots/slots.h"
#include "tunex.h"

using namespace tunex;

extern "C" {

// A failed step ends the call at once: the slot, the arguments and the load are each settled
// before add_files sees a record.
TUNEX_API int TUNEX_add_propaty_file(int db, uint32_t count, PropatyRecord* records) {
  DbSlot* slot = open_slot(db);
  if (slot == nullptr) return TUNEX_E_ARGUMENT;
  // Tested ahead of records, so an empty batch may come with a null array; the db must still be
  // valid.
  if (count == 0) return TUNEX_OK;
  if (records == nullptr) return TUNEX_E_ARGUMENT;
  if (int result = load_files(*slot, kAllFiles)) return result;
  return add_files(*slot, count, records);
}

TUNEX_API int TUNEX_update_propaty_file(int db, int mode, PropatyRecord* record) {
  DbSlot* slot = open_slot(db);
  if (slot == nullptr || record == nullptr) return TUNEX_E_ARGUMENT;
  if (int result = load_files(*slot, kAllFiles)) return result;
  // Only the low 16 bits of mode are used: 0x10001 arrives as 1.
  return update_item(*slot, static_cast<uint16_t>(mode), record);
}

TUNEX_API int TUNEX_get_id(int db, const uint16_t* path, ItemId* id) {
  DbSlot* slot = open_slot(db);
  if (slot == nullptr || path == nullptr || id == nullptr) return TUNEX_E_ARGUMENT;
  // Tried before any load. An empty result means the scan gave no answer, while a place that is
  // not found is an answer and skips the load.
  std::optional<ResolvedPath> place = resolve_by_scan(*slot, path);
  if (!place) {
    if (int result = load_files(*slot, kRecordFiles)) return result;
    place = resolve_path(*slot, path);
  }
  // On this return *id keeps what the caller had in it.
  if (!place->found()) return TUNEX_E_NOT_FOUND;
  *id = place->id;
  return TUNEX_OK;
}

}  // extern "C"
