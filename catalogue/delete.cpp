#include "catalogue/delete.h"

#include <algorithm>

#include "attributes/attributes.h"
#include "browse/views.h"
#include "catalogue/add.h"
#include "catalogue/image_links.h"
#include "catalogue/speedups.h"
#include "details/detail.h"
#include "index/lists.h"
#include "index/remove.h"
#include "platform/memory.h"
#include "storage/item_id.h"

namespace tunex {
namespace {

// Clears, in every record of `list`, the link field `link` where it names
// the image at `image_index`.
template <typename Record>
void clear_links(TableFile& table, int list, ItemId Record::*link, int32_t image_index) {
  for_each_record<Record>(table, list, [&](Record& record, const ChunkRef& c, uint32_t) {
    if (!links_to(record.*link, image_index)) return;
    record.*link = 0;
    c.chunk->dirty = true;
  });
}

// The live items under each record, for one deletion: the indices of the
// children of record p, ascending, are child[start[p]] to child[start[p+1]-1].
// Deleting only frees slots, so the grouping holds for the whole deletion;
// a child is still checked against its record before it is deleted.
class Children {
 public:
  Children() = default;
  Children(const Children&) = delete;
  Children& operator=(const Children&) = delete;
  ~Children() { release(); }
  void release() {
    platform::release(start_);
    platform::release(child_);
    start_ = child_ = nullptr;
  }
  int build(DbSlot& slot) {
    release();
    const int32_t total = list_total(slot.details, kDetailList);
    start_ = platform::allocate_array<int32_t>(size_t(total) + 2);
    child_ = platform::allocate_array<int32_t>(size_t(total) + 1);
    if (start_ == nullptr || child_ == nullptr) return TUNEX_E_NO_MEMORY;
    // Counts land one place ahead, so that after the prefix sum start_[p]
    // is where p's children begin and filling can advance it.
    for_each_child(slot, total, [this](int32_t parent, int32_t) { ++start_[parent + 2]; });
    for (int32_t p = 0; p <= total; ++p) start_[p + 1] += start_[p];
    for_each_child(slot, total,
                   [this](int32_t parent, int32_t index) { child_[start_[parent + 1]++] = index; });
    return 0;
  }
  const int32_t* begin(int32_t parent) const { return child_ + start_[parent]; }
  const int32_t* end(int32_t parent) const { return child_ + start_[parent + 1]; }

 private:
  template <typename Visit>
  static void for_each_child(DbSlot& slot, int32_t total, Visit visit) {
    for_each_record<const DetailRecord>(
        slot.details, kDetailList,
        [&](const DetailRecord& record, const ChunkRef& c, uint32_t position) {
          const int32_t parent = index_of(record.parent);
          if (record.parent == ROOT_ID || !is_item_kind(record.kind)) return;
          if (parent < 0 || parent >= total) return;
          visit(parent, c.index(position));
        });
  }

  int32_t* start_ = nullptr;
  int32_t* child_ = nullptr;
};

// One item being deleted: its children from the folder list first, then
// every other live child, each deleted whole before the next.
struct Step {
  ItemId id;
  int32_t index;
  ItemId* listed;  // snapshot of the folder list's run; null for none
  uint32_t listed_count;
  uint32_t next_listed;
  const int32_t* next_child;
};

// Copies the item ids of the folder list's run of `folder`: every deletion
// replaces the list's array, so the run cannot be walked while deleting.
int snapshot_folder_contents(DbSlot& slot, ItemId folder, Step& step) {
  FolderCursor view{};
  view.key = folder;
  view.list_kind = kFolderListKind;
  view.list_flags = kFolderListFlags;
  if (const int result = open_list_view(slot, view)) return result;
  if (view.count == 0) return 0;
  step.listed = platform::allocate_array<ItemId>(view.count);
  if (step.listed == nullptr) return TUNEX_E_NO_MEMORY;
  for (uint32_t i = 0; i < view.count; ++i) step.listed[i] = view.entries[view.first + i].item_id;
  step.listed_count = view.count;
  return 0;
}

// The records freed by one deletion, whose entries leave the index lists
// together once the whole tree is gone: their list, and with the speed-up
// off a flag per record as well.
class Freed {
 public:
  ~Freed() {
    platform::release(member_);
    platform::release(listed_);
  }
  int build(DbSlot& slot) {
    total_ = list_total(slot.details, kDetailList);
    if (platform::speedup_on(kFreedList)) return 0;
    member_ = platform::allocate_array<uint8_t>(size_t(total_) + 1);
    return member_ == nullptr ? TUNEX_E_NO_MEMORY : 0;
  }
  // Room for one more, made before the record is freed, so that no freed
  // record goes unlisted.
  bool make_room() { return platform::grow_for_one(listed_, listed_count_, listed_room_); }
  void add(int32_t index) {
    if (member_ != nullptr) member_[index] = 1;
    listed_[listed_count_++] = index;
  }
  DetailSet set() {
    if (member_ == nullptr) std::sort(listed_, listed_ + listed_count_);
    return {listed_, listed_count_, total_, member_};
  }

 private:
  uint8_t* member_ = nullptr;
  int32_t total_ = 0;
  int32_t* listed_ = nullptr;
  uint32_t listed_count_ = 0;
  uint32_t listed_room_ = 0;
};

// Frees the item's slot and runs the cascade of its kind. TUNEX_E_ARGUMENT,
// TUNEX_E_NOT_FOUND and no room to list the freed record change nothing.
int begin_delete(DbSlot& slot, ItemId id, const Children& children, Freed& freed, Step& step) {
  const uint32_t kind = kind_of(id);
  if (!is_item_kind(kind_word(kind))) return TUNEX_E_ARGUMENT;
  const int32_t index = index_of(id);
  const auto found = find_record_as<DetailRecord>(slot.details, kDetailList, index);
  DetailRecord* record = found.record;
  // A slot freed, or handed to an item of another kind, is not this item.
  if (record == nullptr || record->kind != kind_word(kind)) return TUNEX_E_NOT_FOUND;
  if (!freed.make_room()) return TUNEX_E_NO_MEMORY;
  found.mark_dirty();

  step = Step{id, index, nullptr, 0, 0, children.begin(index)};
  // The freed record keeps its other fields for the cascade.
  free_detail(slot, record, index);
  freed.add(index);
  if (record->parent != ROOT_ID) {
    DetailRecord* parent = detail_at(slot, index_of(record->parent), true);
    if (parent != nullptr && parent->child_count != 0) --parent->child_count;
  }
  if (kind == KIND_TRACK) {
    release_track_attributes(slot, *record);
  } else if (kind == KIND_IMAGE) {
    unlink_image_everywhere(slot, id);
  } else {
    return snapshot_folder_contents(slot, id, step);
  }
  return 0;
}

// The next child of the step's item still to delete; 0 when none is left.
ItemId next_child(DbSlot& slot, const Children& children, Step& step) {
  while (step.next_listed < step.listed_count) {
    const ItemId child = step.listed[step.next_listed++];
    // Gone already: moved under an earlier child since the list was built,
    // and deleted with it.
    const DetailRecord* record = detail_at(slot, index_of(child), false);
    if (record != nullptr && is_item_kind(record->kind) &&
        record->kind == kind_word(kind_of(child))) {
      return child;
    }
  }
  for (; step.next_child != children.end(step.index); ++step.next_child) {
    const DetailRecord* record = detail_at(slot, *step.next_child, false);
    if (record->parent == step.id && is_item_kind(record->kind)) {
      return make_id(kind_of(record->kind), *step.next_child++);
    }
  }
  return 0;
}

// Steps of the items being deleted, the outermost first. Trees may be as
// deep as the list is long, so they are walked without recursion.
class StepStack {
 public:
  ~StepStack() {
    for (uint32_t i = 0; i < size_; ++i) platform::release(steps_[i].listed);
    platform::release(steps_);
  }
  bool empty() const { return size_ == 0; }
  Step& top() { return steps_[size_ - 1]; }
  Step* push() {
    if (!platform::grow_for_one(steps_, size_, capacity_)) return nullptr;
    steps_[size_] = Step{};
    return &steps_[size_++];
  }
  void pop() { platform::release(steps_[--size_].listed); }

 private:
  Step* steps_ = nullptr;
  uint32_t size_ = 0;
  uint32_t capacity_ = 0;
};

// Deletes the item and its tree; a failure part way leaves done what is done.
int delete_tree(DbSlot& slot, ItemId id, const Children& children, Freed& freed) {
  StepStack stack;
  Step* first = stack.push();
  if (first == nullptr) return TUNEX_E_NO_MEMORY;
  if (const int result = begin_delete(slot, id, children, freed, *first)) return result;
  while (!stack.empty()) {
    if (const ItemId child = next_child(slot, children, stack.top())) {
      Step* step = stack.push();
      if (step == nullptr) return TUNEX_E_NO_MEMORY;
      if (const int result = begin_delete(slot, child, children, freed, *step)) return result;
      continue;
    }
    stack.pop();
  }
  return 0;
}

}  // namespace

// The grouping of a slot's last deletion, kept for the next one: deleting
// only frees slots, so it holds until a record takes a parent it did not
// have, which the slot counts, and goes with the slot's image.
struct KeptChildren {
  uint64_t parent_changes = 0;
  Children children;
};

namespace {

// The grouping for a deletion in `slot`: the kept one, made anew when it no
// longer holds, or, with the speed-up off or no memory to keep it, one made
// in `own` for this call.
int group_children(DbSlot& slot, Children& own, const Children** children) {
  KeptChildren*& kept = slot.kept_children;
  const bool keep = platform::speedup_on(kKeptChildren);
  if (keep && kept != nullptr && kept->parent_changes == slot.parent_changes) {
    *children = &kept->children;
    return 0;
  }
  if (keep && kept == nullptr) kept = platform::make_spare<KeptChildren>();
  Children& made = keep && kept != nullptr ? kept->children : own;
  if (const int result = made.build(slot)) {
    release_kept_children(slot);
    return result;
  }
  if (&made != &own) kept->parent_changes = slot.parent_changes;
  *children = &made;
  return 0;
}

}  // namespace

void release_kept_children(DbSlot& slot) {
  platform::destroy(slot.kept_children);
}

int delete_item(DbSlot& slot, ItemId id) {
  if (!is_item_kind(kind_word(kind_of(id)))) return TUNEX_E_ARGUMENT;
  const DetailRecord* record = detail_at(slot, index_of(id), false);
  if (record == nullptr || record->kind != kind_word(kind_of(id))) return TUNEX_E_NOT_FOUND;
  forget_sorted_lists(slot);

  Children own;
  const Children* children = nullptr;
  if (const int result = group_children(slot, own, &children)) return result;
  Freed freed;
  if (const int result = freed.build(slot)) return result;
  const int result = delete_tree(slot, id, *children, freed);
  // Even after a failure, no entry may go on naming a slot already freed.
  const int removed = remove_details_from_lists(slot, freed.set());
  return result != 0 ? result : removed;
}

void unlink_image_everywhere(DbSlot& slot, ItemId image) {
  const int32_t index = index_of(image);
  for (int list = 0; list < slot.attributes.list_count(); ++list) {
    clear_links(slot.attributes, list, &AttributeRecord::image_id, index);
  }
  clear_links(slot.details, kDetailList, &DetailRecord::image_id, index);
}

}  // namespace tunex
