// The exported functions that delete items and link images.
#include "catalogue/delete.h"
#include "catalogue/image_links.h"
#include "edited/membership.h"
#include "slots/slots.h"
#include "tunex.h"

using namespace tunex;

namespace {

// The ids that name the bookmark and the recycle list as a whole.
constexpr ItemId kBookmarkList = KIND_BOOKMARKS << 24;
// The kind sits in the top byte and the lower 24 bits are 0, the same layout the two comparisons
// in TUNEX_delete_file rely on.
constexpr ItemId kRecycleList = KIND_RECYCLE << 24;

}  // namespace

extern "C" {

TUNEX_API int TUNEX_delete_file(int db, ItemId id) {
  DbSlot* slot = open_slot(db);
  if (slot == nullptr) return TUNEX_E_ARGUMENT;
  if (int result = load_files(*slot, kAllFiles)) return result;
  // The two list ids are picked out before delete_item, which handles single items. Here
  // kEveryEntry stands where an entry's id would, so the list is emptied and not itself deleted.
  if (id == kBookmarkList) {
    return remove_from_list(*slot, KIND_BOOKMARKS, kEditedListFlags, kEveryEntry);
  }
  if (id == kRecycleList) {
    return remove_from_list(*slot, KIND_RECYCLE, kEditedListFlags, kEveryEntry);
  }
  return delete_item(*slot, id);
}

TUNEX_API int TUNEX_link_image(int db, ItemId image, ItemId target) {
  DbSlot* slot = open_slot(db);
  if (slot == nullptr) return TUNEX_E_ARGUMENT;
  // The load comes first because link_image works on the loaded slot; neither id is checked here,
  // so its result is what reports a bad one.
  if (int result = load_files(*slot, kAllFiles)) return result;
  return link_image(*slot, image, target);
}

TUNEX_API int TUNEX_unlink_image(int db, ItemId image, ItemId target) {
  DbSlot* slot = open_slot(db);
  if (slot == nullptr) return TUNEX_E_ARGUMENT;
  if (int result = load_files(*slot, kAllFiles)) return result;
  return unlink_image(*slot, image, target);
}

}  // extern "C"
