#include "catalogue/delete.h"

#include "attributes/attributes.h"
#include "catalogue/add.h"
#include "catalogue/detail.h"
#include "catalogue/image_links.h"
#include "index/remove.h"
#include "index/views.h"
#include "platform/memory.h"
#include "storage/item_id.h"

namespace tunex {
namespace {

// The folder list: sub-folders and tracks grouped by parent, in name order.
constexpr uint16_t kFolderListKind = 1;
constexpr uint16_t kFolderListFlags = LIST_ORDER_LEVEL | LIST_ORDER_PARENT | LIST_ORDER_NAME;

// Clears, in every record of `list`, the link field `link` where it names
// the image at `image_index`.
template <typename Record>
void clear_links(TableFile& table, int list, ItemId Record::*link, int32_t image_index) {
  for (const ChunkRef& c : ChunkWalk(table, list)) {
    for (uint32_t position = 0; position < c.count(); ++position) {
      auto* record = reinterpret_cast<Record*>(c.record(position));
      if (links_to(record->*link, image_index)) {
        record->*link = 0;
        c.chunk->dirty = true;
      }
    }
  }
}

// Deletes every live record whose parent is `parent`, in index order, each
// with everything below it before the next. This catches the children the
// folder list does not hold yet, and those of a track or image that a host
// used as a folder.
int delete_children(DbSlot& slot, ItemId parent) {
  for (const ChunkRef& c : ChunkWalk(slot.details, kDetailList)) {
    for (uint32_t position = 0; position < c.count(); ++position) {
      const auto* record = reinterpret_cast<const DetailRecord*>(c.record(position));
      if (record->parent != parent || !is_item_kind(record->kind)) continue;
      const ItemId child = make_id(kind_of(record->kind), c.base + static_cast<int32_t>(position));
      const int result = delete_item(slot, child);
      if (result != 0) return result;
    }
  }
  return 0;
}

}  // namespace

int delete_item(DbSlot& slot, ItemId id) {
  const uint32_t kind = kind_of(id);
  if (!is_item_kind(kind_word(kind))) return TUNEX_E_ARGUMENT;
  const int32_t index = index_of(id);
  DetailRecord* record = detail_at(slot, index, false);
  // A slot freed, or handed to an item of another kind, is not this item.
  if (record == nullptr || record->kind != kind_word(kind)) return TUNEX_E_NOT_FOUND;
  detail_at(slot, index, true);

  // The freed record keeps its other fields for the cascade below.
  free_detail(slot, record, index);
  if (record->parent != ROOT_ID) {
    DetailRecord* parent = detail_at(slot, index_of(record->parent), true);
    if (parent != nullptr && parent->child_count != 0) --parent->child_count;
  }

  int result = 0;
  if (kind == KIND_TRACK) {
    release_track_attributes(slot, *record);
  } else if (kind == KIND_IMAGE) {
    unlink_image_everywhere(slot, id);
  } else {
    result = delete_folder_contents(slot, id);
  }
  if (result == 0) result = delete_children(slot, id);
  if (result == 0) result = remove_detail_from_all_lists(slot, index);
  return result;
}

void unlink_image_everywhere(DbSlot& slot, ItemId image) {
  const int32_t index = index_of(image);
  for (int list = 0; list < slot.attributes.list_count(); ++list) {
    clear_links(slot.attributes, list, &AttributeRecord::image_id, index);
  }
  clear_links(slot.details, kDetailList, &DetailRecord::image_id, index);
}

int delete_folder_contents(DbSlot& slot, ItemId folder) {
  FolderCursor view{};
  view.key = folder;
  view.list_kind = kFolderListKind;
  view.list_flags = kFolderListFlags;
  int result = open_list_view(slot, view);
  if (result != 0 || view.count == 0) return result;

  // Every deletion replaces the list's array: work from a copy of the run.
  ItemId* children = platform::allocate_array<ItemId>(view.count);
  if (children == nullptr) return TUNEX_E_NO_MEMORY;
  for (uint32_t i = 0; i < view.count; ++i) children[i] = view.entries[view.first + i].item_id;
  for (uint32_t i = 0; i < view.count && result == 0; ++i) {
    result = delete_item(slot, children[i]);
    // Gone already: moved under an earlier child since the list was built,
    // and deleted with it.
    if (result == TUNEX_E_NOT_FOUND) result = 0;
  }
  platform::release(children);
  return result;
}

}  // namespace tunex
