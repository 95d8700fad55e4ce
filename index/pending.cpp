// A stamp is the value of a clock that ticks at every recorded call. A list
// remembers the clock when it was last brought up to date; it loses exactly
// the entries whose record was stamped after that. A slot freed, stamped and
// handed to a new item keeps its stamp, but the new item can reach a list
// only through a rebuild or an edit of that list, and both bring the list up
// to date first, so only the entries of the old item ever match.
//
// The stamps belong to the slot's loaded image and go with it (see
// DbSlot). Their memory is spare: without it the removals run at once.
#include "index/pending.h"

#include <algorithm>
#include <cstring>

#include "index/lists.h"
#include "index/speedups.h"
#include "platform/memory.h"
#include "storage/item_id.h"

namespace tunex {

struct PendingRemovals {
  uint32_t* deleted = nullptr;    // per detail index: when its record was last deleted
  uint32_t* refreshed = nullptr;  // per detail index: when its track was last refreshed
  // A bit per detail index: stamped since every list was last up to date.
  // The words from first_marked to end_marked are all that may hold one.
  uint64_t* marked = nullptr;
  uint32_t first_marked = UINT32_MAX;
  uint32_t end_marked = 0;
  uint32_t room = 0;  // a multiple of the bits in a word
  uint32_t clock = 0;
  uint32_t last_deleted = 0;
  uint32_t last_refreshed = 0;
  uint32_t applied[kIndexListCount] = {};  // per list: when it was last brought up to date
};

namespace {

constexpr uint32_t kWordBits = 64;

// `array`, of `room` elements, copied into a spare one of `grown`; null,
// with `array` left as it is, when memory runs out.
template <typename T>
T* grown_copy(const T* array, uint32_t room, uint32_t grown) {
  T* copy = platform::allocate_spare_array<T>(grown);
  if (copy != nullptr && room > 0) std::memcpy(copy, array, size_t{room} * sizeof(T));
  return copy;
}

bool make_room(PendingRemovals& p, uint32_t records) {
  if (records <= p.room) return true;
  const uint64_t wanted = std::max({uint64_t{records}, uint64_t{p.room} * 2, uint64_t{1024}});
  const uint64_t rounded = (wanted + kWordBits - 1) / kWordBits * kWordBits;
  if (rounded > UINT32_MAX) return false;
  const auto room = static_cast<uint32_t>(rounded);
  uint32_t* deleted = grown_copy(p.deleted, p.room, room);
  uint32_t* refreshed = grown_copy(p.refreshed, p.room, room);
  uint64_t* marked = grown_copy(p.marked, p.room / kWordBits, room / kWordBits);
  if (deleted == nullptr || refreshed == nullptr || marked == nullptr) {
    platform::release(deleted);
    platform::release(refreshed);
    platform::release(marked);
    return false;
  }
  platform::release(p.deleted);
  platform::release(p.refreshed);
  platform::release(p.marked);
  p.deleted = deleted;
  p.refreshed = refreshed;
  p.marked = marked;
  p.room = room;
  return true;
}

void mark(PendingRemovals& p, uint32_t index) {
  const uint32_t word = index / kWordBits;
  p.marked[word] |= uint64_t{1} << (index % kWordBits);
  p.first_marked = std::min(p.first_marked, word);
  p.end_marked = std::max(p.end_marked, word + 1);
}

bool is_marked(const PendingRemovals& p, uint32_t index) {
  return ((p.marked[index / kWordBits] >> (index % kWordBits)) & 1) != 0;
}

// Once every list is up to date, no stamp can remove anything.
void clear_marks(PendingRemovals& p) {
  if (p.first_marked < p.end_marked) {
    std::fill(p.marked + p.first_marked, p.marked + p.end_marked, uint64_t{0});
  }
  p.first_marked = UINT32_MAX;
  p.end_marked = 0;
}

bool derived(DbSlot& slot, int list) {
  return is_derived_list(list_kind(slot, list), list_flags(slot, list));
}

// The derived lists whose entries name detail records.
bool derived_lists_details(DbSlot& slot, int list) {
  return derived(slot, list) && lists_details(list_kind(slot, list));
}

// Whether `entry` goes from a list brought up to date last at `since`, by
// the kinds of removal the list is passed for.
struct Removal {
  const PendingRemovals& p;
  uint32_t since;
  bool deletions;
  bool refreshes;
  // Entries of records not marked are kept without looking at their
  // stamps, and those before the first that goes are not copied.
  bool by_marks;

  bool removes(const IndexEntry& entry) const {
    const int32_t index = index_of(entry.item_id);
    if (index < 0 || static_cast<uint32_t>(index) >= p.room) return false;
    if (by_marks && !is_marked(p, static_cast<uint32_t>(index))) return false;
    return (deletions && p.deleted[index] > since) ||
           (refreshes && p.refreshed[index] > since && entry.item_id == make_id(KIND_TRACK, index));
  }
};

void apply(DbSlot& slot, PendingRemovals& p, int list) {
  const uint32_t since = p.applied[list];
  p.applied[list] = p.clock;
  const Removal removal{p, since, p.last_deleted > since && derived_lists_details(slot, list),
                        p.last_refreshed > since && derived(slot, list),
                        platform::speedup_on(kPendingMarks)};
  if (!removal.deletions && !removal.refreshes) return;
  const ListEntries stored = stored_entries(slot, list);
  // An empty list was left alone when the removals were recorded, as a
  // removal at the call leaves it: a view of it stays usable.
  if (stored.count == 0) return;
  uint32_t kept = 0;
  if (removal.by_marks) {
    while (kept < stored.count && !removal.removes(stored.entries[kept])) ++kept;
  }
  for (uint32_t i = kept; i < stored.count; ++i) {
    const IndexEntry entry = stored.entries[i];
    if (!removal.removes(entry)) stored.entries[kept++] = entry;
  }
  shrink_list(slot, list, kept);
}

// The stamp of a call being recorded. Before the clock would wrap, every
// list is brought up to date and the clock starts again.
uint32_t tick(DbSlot& slot, PendingRemovals& p) {
  if (p.clock == UINT32_MAX) {
    for (int list = 0; list < kIndexListCount; ++list) apply(slot, p, list);
    std::fill_n(p.deleted, p.room, 0u);
    std::fill_n(p.refreshed, p.room, 0u);
    std::fill_n(p.applied, kIndexListCount, 0u);
    clear_marks(p);
    p.clock = p.last_deleted = p.last_refreshed = 0;
  }
  return ++p.clock;
}

// The stamps of the slot's image, made on the first recorded call.
PendingRemovals* recording_state(DbSlot& slot, uint32_t records) {
  if (!platform::speedup_on(kDeferredRemovals)) return nullptr;
  if (slot.pending == nullptr) slot.pending = platform::make_spare<PendingRemovals>();
  PendingRemovals* p = slot.pending;
  return p != nullptr && make_room(*p, records) ? p : nullptr;
}

}  // namespace

bool defer_detail_removal(DbSlot& slot, const int32_t* listed, uint32_t count, int32_t total) {
  PendingRemovals* p = recording_state(slot, static_cast<uint32_t>(std::max(total, 0)));
  if (p == nullptr) return false;
  const uint32_t now = tick(slot, *p);
  for (uint32_t k = 0; k < count; ++k) {
    if (listed[k] < 0 || listed[k] >= total) continue;
    p->deleted[listed[k]] = now;
    mark(*p, static_cast<uint32_t>(listed[k]));
  }
  p->last_deleted = now;
  for (int list = 0; list < kIndexListCount; ++list) {
    if (derived_lists_details(slot, list)) touch_list(slot, list);
  }
  return true;
}

bool defer_track_removal(DbSlot& slot, ItemId track) {
  const int32_t index = index_of(track);
  if (kind_of(track) != KIND_TRACK || index < 0) return false;
  PendingRemovals* p = recording_state(slot, static_cast<uint32_t>(index) + 1);
  if (p == nullptr) return false;
  const uint32_t now = tick(slot, *p);
  p->refreshed[index] = now;
  mark(*p, static_cast<uint32_t>(index));
  p->last_refreshed = now;
  for (int list = 0; list < kIndexListCount; ++list) {
    if (derived(slot, list)) touch_list(slot, list);
  }
  return true;
}

void apply_pending(DbSlot& slot, int list) {
  PendingRemovals* p = slot.pending;
  if (p != nullptr && p->clock > p->applied[list]) apply(slot, *p, list);
}

void apply_all_pending(DbSlot& slot) {
  for (int list = 0; list < kIndexListCount; ++list) apply_pending(slot, list);
  if (slot.pending != nullptr) clear_marks(*slot.pending);
}

void drop_pending(DbSlot& slot, int list) {
  PendingRemovals* p = slot.pending;
  if (p != nullptr) p->applied[list] = p->clock;
}

void release_pending(DbSlot& slot) {
  if (slot.pending == nullptr) return;
  platform::release(slot.pending->deleted);
  platform::release(slot.pending->refreshed);
  platform::release(slot.pending->marked);
  platform::destroy(slot.pending);
}

}  // namespace tunex
