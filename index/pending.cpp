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
  uint32_t room = 0;
  uint32_t clock = 0;
  uint32_t last_deleted = 0;
  uint32_t last_refreshed = 0;
  uint32_t applied[kIndexListCount] = {};  // per list: when it was last brought up to date
};

namespace {

bool make_room(PendingRemovals& p, uint32_t records) {
  if (records <= p.room) return true;
  const uint32_t room = std::max({records, p.room * 2, uint32_t{1024}});
  auto* deleted = platform::allocate_spare_array<uint32_t>(room);
  auto* refreshed = platform::allocate_spare_array<uint32_t>(room);
  if (deleted == nullptr || refreshed == nullptr) {
    platform::release(deleted);
    platform::release(refreshed);
    return false;
  }
  if (p.room > 0) {
    std::memcpy(deleted, p.deleted, size_t{p.room} * sizeof(uint32_t));
    std::memcpy(refreshed, p.refreshed, size_t{p.room} * sizeof(uint32_t));
  }
  platform::release(p.deleted);
  platform::release(p.refreshed);
  p.deleted = deleted;
  p.refreshed = refreshed;
  p.room = room;
  return true;
}

bool derived(DbSlot& slot, int list) {
  return is_derived_list(list_kind(slot, list), list_flags(slot, list));
}

// The derived lists whose entries name detail records.
bool derived_lists_details(DbSlot& slot, int list) {
  return derived(slot, list) && lists_details(list_kind(slot, list));
}

void apply(DbSlot& slot, PendingRemovals& p, int list) {
  const uint32_t since = p.applied[list];
  p.applied[list] = p.clock;
  const bool deletions = p.last_deleted > since && derived_lists_details(slot, list);
  const bool refreshes = p.last_refreshed > since && derived(slot, list);
  if (!deletions && !refreshes) return;
  const ListEntries stored = stored_entries(slot, list);
  // An empty list was left alone when the removals were recorded, as a
  // removal at the call leaves it: a view of it stays usable.
  if (stored.count == 0) return;
  uint32_t kept = 0;
  for (uint32_t i = 0; i < stored.count; ++i) {
    const IndexEntry entry = stored.entries[i];
    const int32_t index = index_of(entry.item_id);
    const bool stamped = index >= 0 && static_cast<uint32_t>(index) < p.room;
    const bool removed =
        stamped &&
        ((deletions && p.deleted[index] > since) ||
         (refreshes && p.refreshed[index] > since && entry.item_id == make_id(KIND_TRACK, index)));
    if (!removed) stored.entries[kept++] = entry;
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
    p.clock = p.last_deleted = p.last_refreshed = 0;
  }
  return ++p.clock;
}

// Few records are deleted at once: the flags are passed over by words.
void stamp_flagged(PendingRemovals& p, const uint8_t* member, int32_t total, uint32_t now) {
  int32_t i = 0;
  for (; i + 8 <= total; i += 8) {
    uint64_t word;
    std::memcpy(&word, member + i, sizeof(word));
    if (word == 0) continue;
    for (int32_t j = i; j < i + 8; ++j) {
      if (member[j] != 0) p.deleted[j] = now;
    }
  }
  for (; i < total; ++i) {
    if (member[i] != 0) p.deleted[i] = now;
  }
}

// The stamps of the slot's image, made on the first recorded call.
PendingRemovals* recording_state(DbSlot& slot, uint32_t records) {
  if (!platform::speedup_on(kDeferredRemovals)) return nullptr;
  if (slot.pending == nullptr) slot.pending = platform::make_spare<PendingRemovals>();
  PendingRemovals* p = slot.pending;
  return p != nullptr && make_room(*p, records) ? p : nullptr;
}

}  // namespace

bool defer_detail_removal(DbSlot& slot, const uint8_t* member, int32_t total, const int32_t* listed,
                          uint32_t listed_count) {
  PendingRemovals* p = recording_state(slot, static_cast<uint32_t>(std::max(total, 0)));
  if (p == nullptr) return false;
  const uint32_t now = tick(slot, *p);
  if (listed != nullptr) {
    for (uint32_t k = 0; k < listed_count; ++k) {
      if (listed[k] >= 0 && listed[k] < total) p->deleted[listed[k]] = now;
    }
  } else {
    stamp_flagged(*p, member, total, now);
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
}

void drop_pending(DbSlot& slot, int list) {
  PendingRemovals* p = slot.pending;
  if (p != nullptr) p->applied[list] = p->clock;
}

void release_pending(DbSlot& slot) {
  if (slot.pending == nullptr) return;
  platform::release(slot.pending->deleted);
  platform::release(slot.pending->refreshed);
  platform::destroy(slot.pending);
}

}  // namespace tunex
