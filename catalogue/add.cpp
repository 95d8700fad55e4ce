#include "catalogue/add.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <optional>

#include "attributes/attribute_index.h"
#include "attributes/attributes.h"
#include "catalogue/speedups.h"
#include "details/detail.h"
#include "details/name_index.h"
#include "index/lists.h"
#include "index/remove.h"
#include "platform/utf16.h"
#include "storage/item_id.h"

namespace tunex {
namespace {

// The six category records of a track, in the order they are filed: the
// parent of a lower level is read from the track's field that the filing
// of the level above has just set.
struct Filing {
  uint32_t kind;
  uint16_t (PropatyRecord::*name)[kCategoryUnits];
  ItemId DetailRecord::*id;  // where find_or_add_attribute stores the record's id
  int32_t level;
  int above;  // the filing of the level above; -1 at a tree's root
  bool leaf;  // a leaf counts tracks, an inner record the records under it
};

constexpr Filing kFilings[] = {
    {KIND_TOP, &PropatyRecord::top_name, &DetailRecord::top_id, 1, -1, false},
    {KIND_MID, &PropatyRecord::mid_name, &DetailRecord::mid_id, 1, -1, false},
    {KIND_LOW, &PropatyRecord::low_name, &DetailRecord::low_id, 1, -1, true},
    {KIND_TOP_MID, &PropatyRecord::mid_name, &DetailRecord::top_mid_id, 2, 0, false},
    {KIND_MID_LOW, &PropatyRecord::low_name, &DetailRecord::mid_low_id, 2, 1, true},
    {KIND_TOP_MID_LOW, &PropatyRecord::low_name, &DetailRecord::top_mid_low_id, 3, 3, true},
};
constexpr int kFilingCount = sizeof(kFilings) / sizeof(kFilings[0]);

// The id of the record the filing's record lies under, 0 at a tree's root.
ItemId parent_of(const DetailRecord& track, const Filing& filing) {
  return filing.above >= 0 ? track.*kFilings[filing.above].id : 0;
}

// The category records the last track of a batch was filed under, for the
// next one, which mostly has the same values. A record found so stays the
// first of its name and parent: no second record takes a name and parent
// that a live record has, and records are freed within a batch only when a
// track is filed again, which forgets them all. Their chunks were marked
// dirty when they were found, and a mark stays while the image lives.
class CategoryMemo {
 public:
  // The record the last track had for `filing`, when it had the same name
  // and parent; null otherwise.
  AttributeRecord* find(int filing, const uint16_t* name, ItemId parent, ItemId* id) const {
    const Value& value = values_[filing];
    if (value.record == nullptr || value.parent != parent ||
        std::memcmp(value.name, name, sizeof(value.name)) != 0) {
      return nullptr;
    }
    *id = value.id;
    return value.record;
  }

  void keep(int filing, const uint16_t* name, ItemId parent, ItemId id, AttributeRecord* record) {
    Value& value = values_[filing];
    std::memcpy(value.name, name, sizeof(value.name));
    value.parent = parent;
    value.id = id;
    value.record = record;
  }

  void forget() {
    for (Value& value : values_) value.record = nullptr;
  }

  // Starts fetching the buckets of the values of `next` that the lookups
  // of its filing will read: those that differ from the values kept here,
  // where the record above is kept too and so gives the parent.
  void look_ahead(DbSlot& slot, const PropatyRecord& next) const {
    bool kept[kFilingCount];
    for (int i = 0; i < kFilingCount; ++i) {
      const Filing& filing = kFilings[i];
      kept[i] = false;
      if (filing.above >= 0 && !kept[filing.above]) continue;
      const ItemId parent = filing.above >= 0 ? values_[filing.above].id : 0;
      const uint16_t* name = next.*filing.name;
      ItemId id = 0;
      kept[i] = find(i, name, parent, &id) != nullptr;
      if (!kept[i]) prefetch_attribute_key(slot, attribute_list_of(filing.kind), parent, name);
    }
  }

 private:
  struct Value {
    uint16_t name[kCategoryUnits];
    ItemId parent;
    ItemId id;
    AttributeRecord* record = nullptr;
  };
  Value values_[kFilingCount];
};

// Files the track under its six category values. Below the first record of
// a tree that is new, every record is set up anew, and the record above it
// gains a child; a tree found whole gains the track at its leaf.
int file_under_categories(DbSlot& slot, const PropatyRecord& record, DetailRecord& track,
                          CategoryMemo& memo) {
  const bool remembered = platform::speedup_on(kBatchCategories);
  AttributeRecord* found[kFilingCount];
  for (int i = 0; i < kFilingCount; ++i) {
    const Filing& filing = kFilings[i];
    const uint16_t* name = record.*filing.name;
    const ItemId parent = parent_of(track, filing);
    found[i] = remembered ? memo.find(i, name, parent, &(track.*filing.id)) : nullptr;
    if (found[i] == nullptr) found[i] = find_or_add_attribute(slot, name, &track, filing.kind);
    if (found[i] == nullptr) return TUNEX_E_NO_MEMORY;
  }
  bool set_up[kFilingCount];
  for (int i = 0; i < kFilingCount; ++i) {
    const Filing& filing = kFilings[i];
    const bool above_set_up = filing.above >= 0 && set_up[filing.above];
    set_up[i] = found[i]->level == 0 || above_set_up;
    if (!set_up[i]) {
      if (filing.leaf) ++found[i]->ref_count;
      continue;
    }
    if (filing.above >= 0 && !above_set_up) ++found[filing.above]->ref_count;
    AttributeRecord& value = *found[i];
    value.level = filing.level;
    value.parent_id = parent_of(track, filing);
    value.ref_count = 1;
    value.next_free = -1;
    std::memcpy(value.name, record.*filing.name, sizeof(value.name));
  }
  for (int i = 0; i < kFilingCount; ++i) {
    const Filing& filing = kFilings[i];
    memo.keep(i, record.*filing.name, parent_of(track, filing), track.*filing.id, found[i]);
  }
  return 0;
}

// Lets the filing of `next`, a track to be added soon, wait less.
void look_ahead_at_categories(DbSlot& slot, const PropatyRecord* next, const CategoryMemo& memo) {
  if (next != nullptr && next->kind == kTrackWord && platform::speedup_on(kKeyLookahead)) {
    memo.look_ahead(slot, *next);
  }
}

// Everything the host gives for the item; child_count, image_id and marks
// keep what the record held.
void fill_record(DetailRecord& item, const PropatyRecord& record, const ResolvedPath& place) {
  item.kind = record.kind;
  item.depth = place.child_depth;
  item.parent = place.id;
  item.next_free = -1;
  item.key32 = record.key32;
  std::memcpy(item.name, record.name, sizeof(item.name));
  if (record.kind == kImageWord) return;
  std::memcpy(item.title, record.title, sizeof(item.title));
  if (record.kind != kTrackWord) return;
  item.extra1 = record.extra1;
  item.extra2 = record.extra2;
  item.extra3 = record.extra3;
  item.extra4 = record.extra4;
  item.extra5 = record.extra5;
  item.extra6 = record.extra6;
  item.key16 = record.key16;
}

// The folders a path walk went through, level by level, for the next walk
// of a batch, which mostly shares the first components of the path before
// it and then meets the same folders, for the reason BatchMemo gives.
class FolderTrail {
 public:
  // True when the walk before met a folder at `level` (0 for the first
  // component) through a component that `name` of `size` units equals
  // ignoring case: a lookup of either finds the first folder of the name.
  bool has(int32_t level, const uint16_t* name, size_t size) const {
    if (level >= count_) return false;
    const Step& step = steps_[level];
    const uint16_t* met = path_ + step.start;
    return size == step.size && (std::equal(name, name + size, met) ||
                                 platform::names_equal_ignore_case(name, size, met, size));
  }
  ItemId folder(int32_t level) const { return steps_[level].folder; }

  // The walk met `folder` at `level` through the component at `start`. Kept
  // beside the steps still to be compared, which lie deeper.
  void step(int32_t level, size_t start, size_t size, ItemId folder) {
    steps_[level] = {start, size, folder};
  }
  // The walk of `path` ended with a folder at each of its first `levels`.
  void finish(const uint16_t* path, size_t length, int32_t levels) {
    std::copy_n(path, length, path_);
    count_ = levels;
  }

 private:
  struct Step {
    size_t start;
    size_t size;
    ItemId folder;
  };
  uint16_t path_[kPathUnits];
  Step steps_[kPathUnits / 2 + 1];
  int32_t count_ = 0;
};

// resolve_path, taking the folders of the leading components that `trail`
// holds, if any, and leaving this walk's folders there.
// The slot's own lookup by name.
class SlotFinder final : public ItemFinder {
 public:
  explicit SlotFinder(DbSlot& slot) : slot_(slot) {}
  ItemId find(int32_t depth, ItemId parent, uint32_t kind, const uint16_t* name,
              size_t size) const override {
    return find_detail_by_name(slot_, depth, parent, kind, name, size, nullptr);
  }

 private:
  DbSlot& slot_;
};

ResolvedPath walk_path(const ItemFinder& finder, const uint16_t* path, size_t length,
                       FolderTrail* trail) {
  ItemId current = ROOT_ID;
  int32_t level = 0;
  size_t cursor = 0;
  size_t start = 0;
  size_t size = 0;
  bool on_trail = trail != nullptr;
  const auto end = [&](ResolvedPath place) {
    if (trail != nullptr) trail->finish(path, length, level);
    return place;
  };
  while (platform::u16_next_component(path, length, &cursor, &start, &size)) {
    const uint16_t* name = path + start;
    on_trail = on_trail && trail->has(level, name, size);
    const ItemId folder =
        on_trail ? trail->folder(level) : finder.find(level + 1, current, kFolderWord, name, size);
    if (folder != 0) {
      if (trail != nullptr) trail->step(level, start, size, folder);
      current = folder;
      ++level;
      continue;
    }
    for (const uint32_t kind : {kTrackWord, kImageWord}) {
      const ItemId item = finder.find(level + 1, current, kind, name, size);
      if (item != 0) return end({item, level + 2});
    }
    return end({ROOT_ID, 0});
  }
  return end({current, level + 1});
}

// What the last addition of a batch found, for the next one, which mostly
// goes to the same folder. A path that named a folder at every level is
// taken as resolved again: nothing a batch adds can shadow it, since a
// folder is found before a track or an image, and no second record takes a
// folder's kind, parent and name while the folder lives. The parent's record
// had its chunk marked dirty when it was found, and a mark stays while the
// image lives.
class BatchMemo {
 public:
  ResolvedPath resolve(DbSlot& slot, const uint16_t* path) {
    const size_t length = platform::u16_length(path, kPathUnits);
    if (length == path_length_ && std::equal(path, path + length, path_)) return place_;
    const bool trail = platform::speedup_on(kFolderTrail);
    const ResolvedPath place = walk_path(SlotFinder(slot), path, length, trail ? &trail_ : nullptr);
    path_length_ = kind_of(place.id) == KIND_FOLDER ? length : kNoPath;
    std::copy_n(path, length, path_);
    place_ = place;
    return place;
  }

  // Works out the key of the name of `next`, the record after the one being
  // added, where the folders met so far place it, and starts fetching its
  // bucket: the rest of the addition hides the wait.
  void look_ahead(DbSlot& slot, const PropatyRecord* next) {
    ahead_[0] = ahead_[1];
    ahead_[1] = {};
    if (next == nullptr || !platform::speedup_on(kKeyLookahead) || !is_item_kind(next->kind)) {
      return;
    }
    const ItemId parent = known_folder(next->path);
    if (parent == 0) return;
    ahead_[1] = {next, parent, item_name_key(parent, *next)};
    prefetch_detail_key(slot, ahead_[1].name.key);
  }
  NameKey name_key(const PropatyRecord& record, ItemId parent) const {
    const Ahead& ahead = ahead_[0];
    return ahead.record == &record && ahead.parent == parent ? ahead.name
                                                             : item_name_key(parent, record);
  }

  DetailRecord* parent_record(DbSlot& slot, ItemId parent) {
    if (parent_ == nullptr || parent_id_ != parent) {
      parent_id_ = parent;
      parent_ = detail_at(slot, index_of(parent), true);
    }
    return parent_;
  }

  CategoryMemo& categories() { return categories_; }

 private:
  static constexpr size_t kNoPath = kPathUnits + 1;

  // The folder `path` names by what the walks before met alone; 0 when
  // that takes a lookup.
  ItemId known_folder(const uint16_t* path) const {
    const size_t length = platform::u16_length(path, kPathUnits);
    if (length == path_length_ && std::equal(path, path + length, path_)) return place_.id;
    if (!platform::speedup_on(kFolderTrail)) return 0;
    ItemId folder = ROOT_ID;
    int32_t level = 0;
    size_t cursor = 0;
    size_t start = 0;
    size_t size = 0;
    while (platform::u16_next_component(path, length, &cursor, &start, &size)) {
      if (!trail_.has(level, path + start, size)) return 0;
      folder = trail_.folder(level++);
    }
    return folder;
  }

  uint16_t path_[kPathUnits] = {};
  size_t path_length_ = kNoPath;
  ResolvedPath place_{ROOT_ID, 0};
  FolderTrail trail_;
  // The record being added and the next, with the key worked out ahead.
  struct Ahead {
    const PropatyRecord* record = nullptr;
    ItemId parent = 0;
    NameKey name = {};
  };
  Ahead ahead_[2];
  ItemId parent_id_ = 0;
  DetailRecord* parent_ = nullptr;
  CategoryMemo categories_;
};

// Starts fetching the host's `record`, two ahead in the batch, whose fields
// the look-ahead of the next addition reads.
void fetch_ahead(const PropatyRecord& record) {
  if (!platform::speedup_on(kKeyLookahead)) return;
  const auto* bytes = reinterpret_cast<const char*>(&record);
  for (size_t at = 0; at < sizeof(record); at += 64) __builtin_prefetch(bytes + at);
}

// `next` is the record to be added after this one, if any.
int add_item(DbSlot& slot, PropatyRecord* record, const PropatyRecord* next, BatchMemo& memo) {
  if (!is_item_kind(record->kind)) return TUNEX_E_ARGUMENT;
  const ResolvedPath place = memo.resolve(slot, record->path);
  memo.look_ahead(slot, next);
  if (!place.found()) return TUNEX_E_NOT_FOUND;
  DetailRecord* item = allocate_detail(slot, place.id, record, memo.name_key(*record, place.id));
  if (item == nullptr) return TUNEX_E_NO_MEMORY;

  const bool existing = item->depth != 0;
  std::optional<RefreshedTrack> refreshed;
  // A new item joins the lists.
  if (!existing) forget_sorted_lists(slot);
  if (existing) {
    if (record->kind != kTrackWord) return 0;
    // The existing record comes back unmarked; its refreshed fields have to
    // reach the file.
    detail_at(slot, index_of(record->id), true);
    refreshed.emplace(slot, *item);
    memo.categories().forget();
    release_track_attributes(slot, *item);
    // A track filed again leaves the lists derived from its old values; its
    // playlist, bookmark and recycle entries stay. A failure only ends the
    // removal: what is left goes at the next rebuild.
    remove_from_derived_lists(slot, record->id);
  }
  fill_record(*item, *record, place);
  if (record->kind == kTrackWord) {
    if (int result = file_under_categories(slot, *record, *item, memo.categories())) return result;
  }
  if (refreshed) refreshed->filed(slot, *item);
  look_ahead_at_categories(slot, next, memo.categories());
  if (!existing && place.id != ROOT_ID) {
    DetailRecord* parent = memo.parent_record(slot, place.id);
    if (parent != nullptr) ++parent->child_count;
  }
  return 0;
}

}  // namespace

ResolvedPath resolve_path(DbSlot& slot, const uint16_t* path) {
  return resolve_path(path, SlotFinder(slot));
}

ResolvedPath resolve_path(const uint16_t* path, const ItemFinder& finder) {
  return walk_path(finder, path, platform::u16_length(path, kPathUnits), nullptr);
}

bool is_item_kind(uint32_t kind) {
  return kind == kFolderWord || kind == kTrackWord || kind == kImageWord;
}

int add_file(DbSlot& slot, PropatyRecord* record) {
  BatchMemo memo;
  return add_item(slot, record, nullptr, memo);
}

int add_files(DbSlot& slot, uint32_t count, PropatyRecord* records) {
  BatchMemo memo;
  for (uint32_t i = 0; i < count; ++i) {
    const PropatyRecord* next = i + 1 < count ? &records[i + 1] : nullptr;
    if (i + 2 < count) fetch_ahead(records[i + 2]);
    if (int result = add_item(slot, &records[i], next, memo)) return result;
  }
  return 0;
}

}  // namespace tunex
