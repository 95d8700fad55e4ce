#include "edited/membership.h"

#include <algorithm>

#include "attributes/attributes.h"
#include "details/detail.h"
#include "edited/marks.h"
#include "index/lists.h"
#include "index/remove.h"
#include "platform/memory.h"
#include "platform/utf16.h"
#include "storage/item_id.h"

namespace tunex {
namespace {

// The marks bit that mirrors membership of a list kind; 0 for a kind whose
// members carry none.
uint32_t mark_bit(uint16_t kind) {
  if (kind == KIND_BOOKMARKS) return MARK_BOOKMARKED;
  if (kind == KIND_RECYCLE) return MARK_RECYCLED;
  return 0;
}

void clear_mark(DbSlot& slot, ItemId id, uint32_t bit) {
  if (bit == 0) return;
  DetailRecord* item = listed_item(slot, id, true);
  if (item != nullptr) item->marks &= ~bit;
}

bool holds(const ListEntries& list, ItemId id) {
  return std::any_of(list.entries, list.entries + list.count,
                     [id](const IndexEntry& entry) { return entry.item_id == id; });
}

// Where a playlist named `name` goes in the playlist list `source`.
int playlist_position(DbSlot& slot, const ListEntries& source, const uint16_t* name,
                      uint32_t* position) {
  NameSlot* slots = platform::allocate_array<NameSlot>(source.count);
  if (slots == nullptr) return TUNEX_E_NO_MEMORY;
  const int result = collect_names(slot, KIND_PLAYLIST, source.entries, source.count, slots);
  if (result == 0) {
    *position = find_insert_position(slots, source.count, name, kAttributeNameUnits);
  }
  platform::release(slots);
  return result;
}

void copy_name_into(NameSlot& name_slot, const uint16_t* name, size_t units) {
  std::copy_n(name, platform::u16_length(name, units), name_slot.units);
}

}  // namespace

int insert_into_list(DbSlot& slot, uint16_t kind, uint16_t flags, ItemId id) {
  const int list = find_list(slot, kind, flags);
  if (list < 0) return TUNEX_E_NO_LIST;

  AttributeRecord playlist{};
  if (kind == KIND_PLAYLIST) {
    const int result = read_attribute(slot, KIND_PLAYLIST, index_of(id), &playlist);
    if (result != 0) return result;
  } else {
    DetailRecord* item = listed_item(slot, id, true);
    if (item == nullptr) return 0;
    // Set even when the item turns out to be listed already.
    item->marks |= mark_bit(kind);
  }

  const ListEntries source = list_entries(slot, list);
  uint32_t position = source.count;
  if (kind == KIND_PLAYLIST) {
    if (source.count > 0) {
      const int result = playlist_position(slot, source, playlist.name, &position);
      if (result != 0) return result;
    }
  } else if (holds(source, id)) {
    return TUNEX_E_DUPLICATE;
  }

  IndexEntry* entries = platform::allocate_array<IndexEntry>(size_t{source.count} + 1);
  if (entries == nullptr) return TUNEX_E_NO_MEMORY;
  std::copy_n(source.entries, position, entries);
  entries[position] = IndexEntry{0, 0, id};
  std::copy(source.entries + position, source.entries + source.count, entries + position + 1);
  install_list(slot, list, entries, source.count + 1);
  return 0;
}

int remove_from_list(DbSlot& slot, uint16_t kind, uint16_t flags, ItemId id) {
  const int list = find_list(slot, kind, flags);
  if (list < 0) return TUNEX_E_NO_LIST;
  const uint32_t bit = mark_bit(kind);

  if (id != kEveryEntry) {
    const int result = remove_id_from_list(slot, list, id);
    if (result != 0) return result;
    // Cleared even when the id was not listed, so a stray bit can be reset.
    clear_mark(slot, id, bit);
    return 0;
  }

  const ListEntries source = list_entries(slot, list);
  for (uint32_t i = 0; i < source.count; ++i) clear_mark(slot, source.entries[i].item_id, bit);
  install_list(slot, list, nullptr, 0);
  return 0;
}

int collect_names(DbSlot& slot, uint16_t kind, const IndexEntry* entries, uint32_t n,
                  NameSlot* slots) {
  for (uint32_t i = 0; i < n; ++i) {
    const int32_t index = index_of(entries[i].item_id);
    int result;
    if (kind == KIND_PLAYLIST) {
      AttributeRecord record;
      result = read_attribute(slot, KIND_PLAYLIST, index, &record);
      if (result == 0) copy_name_into(slots[i], record.name, kAttributeNameUnits);
    } else {
      DetailRecord record;
      result = read_detail(slot, index, &record);
      if (result == 0) copy_name_into(slots[i], record.name, kNameUnits);
    }
    if (result != 0) return result;
  }
  return 0;
}

uint32_t find_insert_position(const NameSlot* slots, uint32_t n, const uint16_t* key,
                              size_t key_units) {
  const auto order = [&](int64_t i) {
    return compare_names(key, key_units, slots[i].units, kNameUnits);
  };
  int64_t lo = 0;
  int64_t hi = int64_t{n} - 1;
  int64_t mid = 0;
  while (lo <= hi) {
    mid = (lo + hi) / 2;
    const int r = order(mid);
    if (r == 0) return static_cast<uint32_t>(mid);
    if (r > 0) {
      lo = mid + 1;
    } else {
      hi = mid - 1;
    }
  }
  return static_cast<uint32_t>(order(mid) > 0 ? mid + 1 : mid);
}

}  // namespace tunex
