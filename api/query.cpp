// The exported queries on single items and the play counter.
#include "catalogue/query.h"
#include "slots/reads_before_load.h"
#include "slots/slots.h"
#include "tunex.h"

using namespace tunex;

extern "C" {

TUNEX_API int TUNEX_get_name(int db, ItemId id, uint16_t* name) {
  DbSlot* slot = open_slot(db);
  if (slot == nullptr || name == nullptr) return TUNEX_E_ARGUMENT;
  // The slot is asked on each call which files this read needs, where the exports that change
  // items load kAllFiles.
  if (int result = load_files(*slot, record_files_to_read(*slot))) return result;
  // No buffer size is passed, so the caller must provide room for the longest name item_name can
  // write.
  return item_name(*slot, id, name);
}

TUNEX_API int TUNEX_get_path(int db, ItemId id, uint16_t* path) {
  DbSlot* slot = open_slot(db);
  if (slot == nullptr || path == nullptr) return TUNEX_E_ARGUMENT;
  if (int result = load_files(*slot, record_files_to_read(*slot))) return result;
  return item_path(*slot, id, path);
}

TUNEX_API int TUNEX_get_image(int db, ItemId id, uint16_t* path) {
  DbSlot* slot = open_slot(db);
  if (slot == nullptr || path == nullptr) return TUNEX_E_ARGUMENT;
  if (int result = load_files(*slot, record_files_to_read(*slot))) return result;
  return item_image(*slot, id, path);
}

TUNEX_API int TUNEX_get_propaty_file(int db, ItemId id, PropatyView* view) {
  DbSlot* slot = open_slot(db);
  if (slot == nullptr || view == nullptr) return TUNEX_E_ARGUMENT;
  if (int result = load_files(*slot, record_files_to_read(*slot))) return result;
  // The view is filled from the slot's loaded records, so this must come after the load has
  // succeeded.
  return item_properties(*slot, id, view);
}

// A slot that is not open has no counter: the counter functions then change
// nothing and succeed.

TUNEX_API int TUNEX_update_playinfo(int db) {
  // slot_at and not open_slot, because a slot that is not open must get past this check and
  // succeed.
  DbSlot* slot = slot_at(db);
  if (slot == nullptr) return TUNEX_E_ARGUMENT;
  // Reads the counter and stores it one higher, with no load_files call before it.
  if (slot->open) set_play_count(*slot, play_count(*slot) + 1);
  return TUNEX_OK;
}

TUNEX_API int TUNEX_update_playinfo_count(int db, int count) {
  DbSlot* slot = slot_at(db);
  if (slot == nullptr) return TUNEX_E_ARGUMENT;
  // A negative count is not refused: -1 is handed on as 4294967295.
  if (slot->open) set_play_count(*slot, static_cast<uint32_t>(count));
  return TUNEX_OK;
}

TUNEX_API int TUNEX_get_playinfo(int db, int* count) {
  DbSlot* slot = slot_at(db);
  if (slot == nullptr || count == nullptr) return TUNEX_E_ARGUMENT;
  // When the slot is not open, *count is left unwritten although the call succeeds, so callers
  // should set it beforehand.
  if (slot->open) *count = static_cast<int>(play_count(*slot));
  return TUNEX_OK;
}

}  // extern "C"
