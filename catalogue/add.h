// Adding items to the catalogue: resolving a folder path through the detail
// records, filling an item's record and filing a track under its category
// values.
#ifndef TUNEX_CATALOGUE_ADD_H_
#define TUNEX_CATALOGUE_ADD_H_

#include <cstddef>
#include <cstdint>

#include "slots/slots.h"
#include "tunex.h"

namespace tunex {

// The item a path names and the depth an item directly under it gets.
// ROOT_ID with child depth 1 is the root; with child depth 0, nothing.
struct ResolvedPath {
  ItemId id;
  int32_t child_depth;

  bool found() const { return id != ROOT_ID || child_depth != 0; }
};

// Walks `path` (at most 256 units, components split by '\', empty ones
// skipped) down from the root, matching names ignoring case. At each step a
// folder wins over a track, a track over an image; a track or image ends
// the walk, the components after it unread.
ResolvedPath resolve_path(DbSlot& slot, const uint16_t* path);

// How a walk finds each item: the id of the first record, in index order,
// of kind word `kind` at `depth` under `parent` whose name equals `name`
// (of `size` units) ignoring case; 0 when there is none.
class ItemFinder {
 public:
  virtual ItemId find(int32_t depth, ItemId parent, uint32_t kind, const uint16_t* name,
                      size_t size) const = 0;

 protected:
  ~ItemFinder() = default;
};

// resolve_path with the items found by `finder` instead of the slot's
// lookup.
ResolvedPath resolve_path(const uint16_t* path, const ItemFinder& finder);

// True for the kind words of the three items the detail file holds.
bool is_item_kind(uint32_t kind);

// Adds the item `record` describes under the folder its path names, or
// refreshes the track of the same kind, folder and name (a folder or image
// found so is left as it was). A track is filed under its six category
// values. Writes record->id. 0; TUNEX_E_ARGUMENT for a kind word that names no item
// (nothing changed); TUNEX_E_NOT_FOUND when the path names nothing; TUNEX_E_NO_MEMORY.
int add_file(DbSlot& slot, PropatyRecord* record);

// add_file on records[0..count-1], stopping at the first failure, whose
// result it returns; the records before it stay added.
int add_files(DbSlot& slot, uint32_t count, PropatyRecord* records);

}  // namespace tunex

#endif  // TUNEX_CATALOGUE_ADD_H_
