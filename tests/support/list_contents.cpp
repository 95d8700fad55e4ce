/*
 * Copies index lists into tuples that compare by value, and resets dirty flags in memory.
 */
#include "support/list_contents.h"

#include "index/lists.h"
#include "slots/slots.h"

namespace tunex::test {

std::vector<EntryTuple> list_contents(int db, int list) {
  // The view points at the list's own entries; the copy below outlives a later change to the list.
  const ListEntries view = list_entries(*open_slot(db), list);
  std::vector<EntryTuple> out;
  for (uint32_t i = 0; i < view.count; ++i) {
    const IndexEntry& e = view.entries[i];
    out.emplace_back(e.level, e.group_key, e.item_id);
  }
  return out;
}

void clear_index_dirty(int db) {
  TableFile& index = open_slot(db)->index;
  index.first.dirty = false;
  for (int list = 0; list < kIndexListCount; ++list) index.chunks[list].dirty = false;
}

}  // namespace tunex::test
