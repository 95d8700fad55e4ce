/*
 * Turns a cursor's list kind, flags and key into a window, first and count, over the entries of
 * one list. The list is found and the whole of it taken as the window; a key that names an item,
 * or a folder list without one, then narrows it to a single run.
 */
#include "index/views.h"

#include "index/lists.h"
#include "storage/item_id.h"

namespace tunex {
namespace {

// Narrows the cursor to the first run of entries that `matches`; to nothing,
// at 0, when no entry does.
template <typename Match>
void keep_first_run(FolderCursor& cursor, const ListEntries& list, Match matches) {
  // With matches at entries 3, 4, 5 and 8, the window is first 3, count 3; entry 8 lies past the
  // run and stays out.
  uint32_t begin = 0;
  while (begin < list.count && !matches(list.entries[begin])) ++begin;
  uint32_t end = begin;
  while (end < list.count && matches(list.entries[end])) ++end;
  cursor.first = begin == list.count ? 0 : begin;
  cursor.count = end - begin;
}

}  // namespace

int open_list_view(DbSlot& slot, FolderCursor& cursor) {
  const int list = find_list(slot, cursor.list_kind, cursor.list_flags);
  if (list < 0) return TUNEX_E_NO_LIST;
  const ListEntries entries = list_entries(slot, list);
  cursor.list = list;
  cursor.serial = list_serial(slot, list);
  cursor.entries = entries.entries;
  cursor.first = 0;
  cursor.count = entries.count;

  const ItemId key = cursor.key;
  if (index_of(key) >= 0) {
    keep_first_run(cursor, entries, [key](const IndexEntry& entry) {
      return entry.level != 0 && entry.group_key == key;
    });
  } else if (cursor.list_kind == KIND_FOLDER) {
    keep_first_run(cursor, entries,
                   [](const IndexEntry& entry) { return entry.group_key == ROOT_ID; });
  }
  cursor.position = cursor.first;
  return 0;
}

}  // namespace tunex
