#include "browse/browse.h"

#include <optional>

#include "attributes/attributes.h"
#include "browse/speedups.h"
#include "browse/views.h"
#include "details/detail.h"
#include "details/names.h"
#include "index/lists.h"
#include "platform/memory.h"
#include "slots/reads_before_load.h"
#include "storage/item_id.h"
#include "storage/record_scan.h"
#include "tunex.h"

namespace tunex {
namespace {

// Folder lists and sub-value lists are ordered by level and parent, whatever
// order is asked for.
constexpr uint16_t kByLevelAndParent = LIST_ORDER_LEVEL | LIST_ORDER_PARENT;

constexpr size_t kItemNameUnits = sizeof(FolderItem2::name) / sizeof(uint16_t);

// Cursors handed to the host and not yet closed.
FolderCursor* live_cursors = nullptr;

void register_cursor(FolderCursor* cursor) {
  cursor->live_prev = nullptr;
  cursor->live_next = live_cursors;
  if (live_cursors != nullptr) live_cursors->live_prev = cursor;
  live_cursors = cursor;
}

bool is_live(const FolderCursor* cursor) {
  for (const FolderCursor* live = live_cursors; live != nullptr; live = live->live_next) {
    if (live == cursor) return true;
  }
  return false;
}

void unregister_cursor(FolderCursor* cursor) {
  if (cursor->live_prev != nullptr) {
    cursor->live_prev->live_next = cursor->live_next;
  } else {
    live_cursors = cursor->live_next;
  }
  if (cursor->live_next != nullptr) cursor->live_next->live_prev = cursor->live_prev;
}

// The slot a live cursor may still page on: its own, open, and holding the
// very array the cursor borrowed. Null otherwise.
DbSlot* current_slot(int db, const FolderCursor* cursor) {
  if (!is_live(cursor)) return nullptr;
  DbSlot* slot = open_slot(db);
  if (slot == nullptr || slot != cursor->slot) return nullptr;
  if (list_serial(*slot, cursor->list) != cursor->serial) return nullptr;
  return slot;
}

struct ListChoice {
  uint16_t kind;
  uint16_t flags;
};

// The list that shows the item `id` with the order bits in `flags`: a
// folder's contents, a category value's sub-values or tracks, a playlist's
// members; with index 0, the whole list of the id's kind. None for an item
// that no list can show (a track, or a kind outside 1 to 10).
std::optional<ListChoice> choose_list(ItemId id, uint16_t flags) {
  const uint8_t kind = kind_of(id);
  if (kind == KIND_FOLDER) return ListChoice{KIND_FOLDER, uint16_t(flags | kByLevelAndParent)};
  if (index_of(id) < 0) return ListChoice{kind, flags};

  auto tracks = [flags](uint16_t group) { return ListChoice{KIND_TRACK, uint16_t(flags | group)}; };
  auto values = [flags](uint16_t list_kind) {
    return ListChoice{list_kind, uint16_t(flags | kByLevelAndParent)};
  };
  switch (kind) {
    case KIND_TOP:
      return flags & LIST_GROUP_TOP ? tracks(0) : values(KIND_TOP_MID);
    case KIND_MID:
      return flags & LIST_GROUP_MID ? tracks(0) : values(KIND_MID_LOW);
    case KIND_TOP_MID:
      return flags & LIST_GROUP_TOP_MID ? tracks(0) : values(KIND_TOP_MID_LOW);
    case KIND_LOW:
      return tracks(LIST_GROUP_LOW);
    case KIND_MID_LOW:
      return tracks(LIST_GROUP_MID_LOW);
    case KIND_TOP_MID_LOW:
      return tracks(LIST_GROUP_TOP_MID_LOW);
    case KIND_PLAYLIST:
    case KIND_BOOKMARKS:
    case KIND_RECYCLE:
      return tracks(LIST_GROUP_PLAYLIST);
    default:
      return std::nullopt;
  }
}

}  // namespace

int folder_list(DbSlot& slot, ItemId id, uint16_t flags) {
  const std::optional<ListChoice> choice = choose_list(id, flags);
  const int list = choice ? find_list(slot, choice->kind, choice->flags) : -1;
  return list >= 0 ? list : kNoIndexList;
}

int open_folder(DbSlot& slot, ItemId id, uint16_t flags, uint32_t* count_out,
                FolderCursor** cursor_out) {
  const std::optional<ListChoice> choice = choose_list(id, flags);
  if (!choice) return TUNEX_E_ARGUMENT;
  FolderCursor* cursor = platform::allocate_array<FolderCursor>(1);
  if (cursor == nullptr) return TUNEX_E_NO_MEMORY;
  cursor->key = id;
  cursor->list_kind = choice->kind;
  cursor->list_flags = choice->flags;
  cursor->slot = &slot;
  if (int result = open_list_view(slot, *cursor)) {
    platform::release(cursor);
    return result;
  }
  register_cursor(cursor);
  *count_out = cursor->count;
  *cursor_out = cursor;
  return 0;
}

namespace {

bool is_category_list(uint16_t list_kind) {
  return is_attribute_kind(list_kind) && list_kind != KIND_PLAYLIST;
}

// A view opened before the record files were read reads its rows from
// them, one by one, until an operation reads them into memory; the records
// in memory are the files' until then.
bool in_memory(const TableFile& table, int list) {
  return table.chunks[list].read;
}

template <typename R>
const R* stored_row(DbSlot& slot, const TableFile& table, int list, int32_t index, R* copy,
                    int& status) {
  ++slot.rows_from_files;
  status = read_stored_record(table, list, index, copy);
  return status == 0 ? copy : nullptr;
}

// True when the entry's record in the attribute list of `list_kind` exists
// and has this ref_count.
bool has_ref_count(DbSlot& slot, uint16_t list_kind, const IndexEntry& entry, int32_t ref_count) {
  const int list = attribute_list_of(list_kind);
  const int32_t index = index_of(entry.item_id);
  AttributeRecord copy;
  int status = 0;
  const AttributeRecord* record =
      in_memory(slot.attributes, list)
          ? attribute_at(slot, list, index, false)
          : stored_row(slot, slot.attributes, list, index, &copy, status);
  return record != nullptr && record->ref_count == ref_count;
}

// The record of a row, read in place; with the speed-up off, copied whole
// into *copy as a record read gives it. Null, with the read's status, when
// there is none.
const DetailRecord* detail_row(DbSlot& slot, int32_t index, DetailRecord* copy, int& status) {
  if (!in_memory(slot.details, kDetailList)) {
    return stored_row(slot, slot.details, kDetailList, index, copy, status);
  }
  if (!platform::speedup_on(kIndexedViews)) {
    status = read_detail(slot, index, copy);
    return status == 0 ? copy : nullptr;
  }
  const DetailRecord* record = detail_at(slot, index, false);
  status = record != nullptr ? 0 : TUNEX_E_NOT_FOUND;
  return record;
}

const AttributeRecord* attribute_row(DbSlot& slot, uint8_t kind, int32_t index,
                                     AttributeRecord* copy, int& status) {
  if (is_attribute_kind(kind) && !in_memory(slot.attributes, attribute_list_of(kind))) {
    return stored_row(slot, slot.attributes, attribute_list_of(kind), index, copy, status);
  }
  if (!platform::speedup_on(kIndexedViews)) {
    status = read_attribute(slot, kind, index, copy);
    return status == 0 ? copy : nullptr;
  }
  const AttributeRecord* record = kind >= KIND_TOP && kind <= KIND_TOP_MID_LOW
                                      ? attribute_at(slot, attribute_list_of(kind), index, false)
                                      : nullptr;
  status = record != nullptr ? 0 : TUNEX_E_NOT_FOUND;
  return record;
}

// Pages through the cursor's view from its position: entries `hidden`
// rejects are consumed, the others are handed to `emit` as element j until
// *n are written; an entry that does not fit stays for the next call. The
// status is that of the last record read `emit` made.
template <typename Hidden, typename Emit>
int page(FolderCursor& cursor, uint32_t* n, Hidden hidden, Emit emit) {
  int status = 0;
  uint32_t written = 0;
  const uint32_t end = cursor.first + cursor.count;
  for (; cursor.position < end; ++cursor.position) {
    const IndexEntry& entry = cursor.entries[cursor.position];
    if (hidden(entry)) continue;
    if (written == *n) break;
    emit(entry, written++, status);
  }
  *n = written;
  return status;
}

int find_items(DbSlot& slot, FolderCursor& cursor, uint32_t* n, FolderItem* items) {
  const uint16_t list_kind = cursor.list_kind;
  const bool hide_unreferenced = exec_mode() == 1 && is_category_list(list_kind);
  auto hidden = [&](const IndexEntry& entry) {
    if (list_kind == KIND_PLAYLIST) return has_ref_count(slot, list_kind, entry, -1);
    return hide_unreferenced && has_ref_count(slot, list_kind, entry, 0);
  };
  auto emit = [&](const IndexEntry& entry, uint32_t j, int& status) {
    FolderItem& item = items[j];
    item.id = entry.item_id;
    const uint8_t kind = kind_of(entry.item_id);
    if (names_attribute(kind)) return;
    DetailRecord copy;
    const DetailRecord* record = detail_row(slot, index_of(entry.item_id), &copy, status);
    if (record != nullptr && kind == KIND_TRACK) item.marks = record->marks;
  };
  return page(cursor, n, hidden, emit);
}

int find_named_items(DbSlot& slot, FolderCursor& cursor, uint32_t* n, FolderItem2* items) {
  const uint16_t list_kind = cursor.list_kind;
  const bool hide_unreferenced =
      exec_mode() == 1 && is_category_list(list_kind) && list_kind != KIND_TOP;
  auto hidden = [&](const IndexEntry& entry) {
    return hide_unreferenced && has_ref_count(slot, list_kind, entry, 0);
  };
  auto emit = [&](const IndexEntry& entry, uint32_t j, int& status) {
    FolderItem2& item = items[j];
    item.id = entry.item_id;
    const uint8_t kind = kind_of(entry.item_id);
    const int32_t index = index_of(entry.item_id);
    if (names_attribute(kind)) {
      AttributeRecord copy;
      const AttributeRecord* record = attribute_row(slot, kind, index, &copy, status);
      if (record != nullptr) {
        copy_name(item.name, kItemNameUnits, record->name, kAttributeNameUnits);
      }
      return;
    }
    DetailRecord copy;
    const DetailRecord* record = detail_row(slot, index, &copy, status);
    if (record == nullptr) return;
    if (kind == KIND_TRACK) {
      copy_name(item.name, kItemNameUnits, record->title, kTitleUnits);
      item.marks = record->marks;
    } else {
      copy_name_max(item.name, kItemNameUnits, record->name, kNameUnits, kShortNameUnits);
    }
  };
  return page(cursor, n, hidden, emit);
}

// The checks both find functions make before `find` pages: a stale view or a
// pointer the library does not know gets TUNEX_E_ARGUMENT with nothing written but *n = 0.
template <typename Item>
int find_in_view(int db, FolderCursor* cursor, uint32_t* n, Item* items,
                 int (*find)(DbSlot&, FolderCursor&, uint32_t*, Item*)) {
  if (cursor == nullptr || n == nullptr || items == nullptr) return TUNEX_E_ARGUMENT;
  DbSlot* slot = current_slot(db, cursor);
  if (slot == nullptr) {
    *n = 0;
    return TUNEX_E_ARGUMENT;
  }
  // A view that has read many rows from the files goes on from memory.
  if (int result = load_files(*slot, record_files_to_read(*slot))) {
    *n = 0;
    return result;
  }
  return find(*slot, *cursor, n, items);
}

}  // namespace

int find_in_folder(int db, FolderCursor* cursor, uint32_t* n, FolderItem* items) {
  return find_in_view(db, cursor, n, items, find_items);
}

int find_in_folder_named(int db, FolderCursor* cursor, uint32_t* n, FolderItem2* items) {
  return find_in_view(db, cursor, n, items, find_named_items);
}

int close_folder(FolderCursor* cursor) {
  if (cursor == nullptr || !is_live(cursor)) return TUNEX_E_ARGUMENT;
  unregister_cursor(cursor);
  platform::release(cursor);
  return 0;
}

}  // namespace tunex
