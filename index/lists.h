// Access to the 36 index lists of an open database. Each list is one array
// of entries owned by the index file's image; an edit never resizes it but
// installs a new array in its place.
#ifndef TUNEX_INDEX_LISTS_H_
#define TUNEX_INDEX_LISTS_H_

#include <cstdint>

#include "attributes/attribute_record.h"
#include "details/detail_record.h"
#include "index/index_entry.h"
#include "slots/slots.h"

namespace tunex {

// List kinds and flags that more than one operation names.
constexpr uint16_t kFolderListKind = 1;
constexpr uint16_t kTrackListKind = 11;
// The folder list by name: sub-folders and tracks grouped by parent.
constexpr uint16_t kFolderListFlags = LIST_ORDER_LEVEL | LIST_ORDER_PARENT | LIST_ORDER_NAME;
// The playlist membership list ordered by name, the one whose entries count
// towards their playlist's member count.
constexpr uint16_t kMembersByNameFlags = LIST_GROUP_PLAYLIST | LIST_ORDER_NAME;

// Whether the entries of a list of `kind` name detail records: the folder
// list and the track lists.
inline bool lists_details(uint16_t kind) {
  return kind == kFolderListKind || kind == kTrackListKind;
}

uint16_t list_kind(DbSlot& slot, int list);
uint16_t list_flags(DbSlot& slot, int list);

// The first list whose kind and flags equal these; -1 when there is none.
int find_list(DbSlot& slot, uint16_t kind, uint16_t flags);

// A list's entries as they stand, once the removals recorded for it are
// carried out (index/pending.h). A list with entries always has its array:
// a rebuild that runs out of memory leaves its list empty instead.
struct ListEntries {
  IndexEntry* entries;
  uint32_t count;
};
ListEntries list_entries(DbSlot& slot, int list);
// The entries as stored, recorded removals still in them.
ListEntries stored_entries(DbSlot& slot, int list);

// Makes `entries` (count of them, allocated with platform::allocate_array;
// null when count is 0) the list's array, releasing the old one. Marks the
// list and the descriptor table dirty, and gives the list a new serial so
// views over the old array know it is gone. The list is no longer known to
// be sorted or to be what the index file holds (see below).
void install_list(DbSlot& slot, int list, IndexEntry* entries, uint32_t count);

// Keeps the list's entries as they stand, for a rebuild that made them
// again: `equal`, an array of the same entries allocated as install_list
// takes them, becomes its array unless null. Its recorded removals are
// dropped and it gets a new serial, as an install gives; it is left
// unmarked where the index file holds it.
void keep_list(DbSlot& slot, int list, IndexEntry* equal);

// True when the list's stored entries, count and bytes, are those the index
// file holds for it: the list is clean, or was only touched since it was.
bool list_as_filed(DbSlot& slot, int list);

// True when the list, a derived one, holds what a rebuild would make of the
// records as they stand, once the removals recorded for it are dropped: a
// rebuild installed its entries, and since then no entry was added, removed
// or moved, no item came or went and no key a list sorts or groups by
// changed, in a detail or an attribute record, save for tracks refreshed
// with every such key as it was.
bool list_still_sorted(DbSlot& slot, int list);

// A rebuild made the list's entries from the records as they stand; only
// derived lists are ever known sorted.
void mark_list_sorted(DbSlot& slot, int list);

// Items came or went, or a key a list sorts or groups by changed: no list is
// still sorted.
void forget_sorted_lists(DbSlot& slot);

// A track being filed again. Taken before its entries leave the lists;
// once it is filed, every list still sorted before is so again where the
// track kept every key a list reads, its category records kept theirs, and
// the list's entries did not change meanwhile: only its recorded removal of
// the track, which a rebuild drops, stands between the list and the
// rebuild's.
class RefreshedTrack {
 public:
  static constexpr int kCategories = 6;

  RefreshedTrack(DbSlot& slot, const DetailRecord& track);
  void filed(DbSlot& slot, const DetailRecord& track) const;

 private:
  DetailRecord before_;
  AttributeRecord categories_[kCategories];
  int32_t attributes_[kAttributeLayout.list_count] = {};
  uint64_t sorted_ = 0;
  uint32_t edits_[kIndexListCount] = {};
};

// Frees what is known of the slot's lists, with its image.
void release_list_marks(DbSlot& slot);

// Releases the list's array ahead of install_list, for a rebuild whose new
// array is ready: nothing may read the list until then.
void release_list_array(DbSlot& slot, int list);

// Gives a list with entries a new serial and marks it and the descriptor
// table dirty, as an edit of its entries does.
void touch_list(DbSlot& slot, int list);

// Keeps the first `count` entries of the list's array, where recorded
// removals left the entries that stay; none releases the array.
void shrink_list(DbSlot& slot, int list, uint32_t count);

// Makes the next write-back rewrite the index file, whatever changed.
void mark_index_dirty(DbSlot& slot);

// The serial of the list's current array (see Chunk::serial).
uint64_t list_serial(DbSlot& slot, int list);

}  // namespace tunex

#endif  // TUNEX_INDEX_LISTS_H_
