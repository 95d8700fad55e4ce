// The plan of a rebuild: which lists it replaces, which keys each list's
// sorts compare and in which stages, and which lists of a kind share their
// coarse stage.
#ifndef TUNEX_INDEX_REBUILD_PLAN_H_
#define TUNEX_INDEX_REBUILD_PLAN_H_

#include <cstdint>

#include "index/comb_sort.h"
#include "index/detail_excerpt.h"
#include "index/index_entry.h"
#include "index/sorting.h"
#include "storage/format.h"
#include "storage/item_id.h"
#include "tunex.h"

namespace tunex {

// The flags that name an order key, and those that name a group key.
constexpr uint16_t kOrderKeys = LIST_ORDER_NAME | LIST_ORDER_KEY32 | LIST_ORDER_KEY16;
constexpr uint16_t kGroupKeys = LIST_GROUP_TOP | LIST_GROUP_MID | LIST_GROUP_LOW |
                                LIST_GROUP_PLAYLIST | LIST_GROUP_TOP_MID | LIST_GROUP_MID_LOW |
                                LIST_GROUP_TOP_MID_LOW;

// Which lists a rebuild replaces; the membership lists never.
struct Selection {
  bool every_derived;
  uint16_t kind;
  uint16_t mask;

  bool selects(uint16_t candidate, uint16_t flags) const {
    if (every_derived) return is_derived_list(candidate, flags);
    return (flags & LIST_GROUP_PLAYLIST) == 0 && candidate == kind && (flags & mask) != 0;
  }
};

// The field a track list takes its entries' group keys from: the first of
// its group bits in this order, else the parent.
uint16_t track_group_field(uint16_t flags);

// The keys the sorts of a list read, by its flags; each is read from the
// records of the list's family: attribute records for kinds 2 to 10, detail
// records for the others, whatever key a list asks for.
struct SortPlan {
  KeyField coarse[2];
  KeyField order;
  uint16_t coarse_key[2] = {};
  uint16_t order_key = 0;

  SortPlan(uint16_t kind, uint16_t flags) : coarse{kNoField, kNoField}, order(kNoField) {
    const bool attribute_records = names_attribute(kind);
    auto field = [&](uint16_t key) {
      return attribute_records ? attribute_field(key) : detail_field(key);
    };
    auto use = [&](KeyField* slot, uint16_t* slot_key, uint16_t key) {
      *slot = field(key);
      *slot_key = key;
    };
    const uint16_t orders = flags & kOrderKeys;
    if (flags & LIST_ORDER_LEVEL) {
      use(&coarse[0], &coarse_key[0], LIST_ORDER_LEVEL);
      if (flags & LIST_ORDER_PARENT) {
        use(&coarse[1], &coarse_key[1], LIST_ORDER_PARENT);
        use(&order, &order_key, orders);
      }
    } else if (flags & kGroupKeys) {
      use(&coarse[0], &coarse_key[0], flags & kGroupKeys);
      use(&order, &order_key, orders);
    } else if (flags & LIST_ORDER_NAME) {
      use(&order, &order_key, LIST_ORDER_NAME);
    } else if (flags & LIST_ORDER_KEY32) {
      use(&order, &order_key, LIST_ORDER_KEY32);
    } else if (flags & LIST_ORDER_KEY16) {
      use(&order, &order_key, LIST_ORDER_KEY16);
    }
  }

  // The keys of an attribute record.
  EntryKeys read(const uint8_t* record) const {
    return {{static_cast<uint32_t>(coarse[0].read(record).head[0]),
             static_cast<uint32_t>(coarse[1].read(record).head[0])},
            order.read(record)};
  }
  // The keys of a detail record, from its excerpt: the fields detail_field
  // names, read from the same record.
  EntryKeys read(const DetailExcerpt& record) const {
    return {{static_cast<uint32_t>(key_of(record, coarse[0], coarse_key[0]).head[0]),
             static_cast<uint32_t>(key_of(record, coarse[1], coarse_key[1]).head[0])},
            key_of(record, order, order_key)};
  }

  static SortKey key_of(const DetailExcerpt& record, const KeyField& field, uint16_t key) {
    if (field.type == KeyField::Type::kNone) return SortKey{};
    auto value = [](uint32_t word) { return SortKey{{word, 0}, nullptr}; };
    switch (key) {
      case LIST_ORDER_LEVEL:
        return value(static_cast<uint32_t>(record.depth));
      case LIST_ORDER_PARENT:
        return value(record.parent);
      case LIST_ORDER_NAME:
        return record.name;
      case LIST_ORDER_KEY32:
        return value(record.key32);
      case LIST_ORDER_KEY16:
        return value(record.key16);
      case LIST_GROUP_TOP:
        return value(record.top_id);
      case LIST_GROUP_MID:
        return value(record.mid_id);
      case LIST_GROUP_LOW:
        return value(record.low_id);
      case LIST_GROUP_TOP_MID:
        return value(record.top_mid_id);
      case LIST_GROUP_MID_LOW:
        return value(record.mid_low_id);
      default:
        return value(record.top_mid_low_id);
    }
  }

  static constexpr KeyField kNoField{KeyField::Type::kNone, 0, 0};
};

// The keys the coarse stage of a list compares; lists of one kind with the
// same ones form a group family.
uint16_t coarse_keys(uint16_t flags);

// Calls each(first, length) for the runs of entries[first..first + n): a run
// begins at an entry and goes on while the next entry's value is not greater
// than the first's. In entries sorted by the value these are the runs of
// equal values.
template <typename Value, typename Each>
void for_each_run(const IndexEntry* entries, uint32_t first, uint32_t n, Value value, Each each) {
  uint32_t start = first;
  const uint32_t end_of_all = first + n;
  while (start < end_of_all) {
    uint32_t end = start + 1;
    while (end < end_of_all && !(value(entries[end]) > value(entries[start]))) ++end;
    each(start, end - start);
    start = end;
  }
}

inline uint32_t level_value(const IndexEntry& entry) {
  return static_cast<uint32_t>(entry.level);
}
inline int32_t group_value(const IndexEntry& entry) {
  return static_cast<int32_t>(entry.group_key);
}

// The stage of sort(first, length, stage) that orders by the order key,
// after the coarse stages 0 and 1.
constexpr int kOrderStage = 2;

// The sorts of one list: the coarse stage orders the whole list by level
// and parent or by group, and the fine stage orders the runs of equal
// values it left by the order key. sort(first, length, stage) orders a run
// by a coarse key (stage 0 or 1) or by the order key (kOrderStage). The lists of a group family
// share the coarse stage: their entries are the same and it compares none of their order keys, so
// it makes the same exchanges for each. The stages touch distinct runs of the same level, so
// running all the coarse sorts first changes no exchange.
template <typename Sort>
class ListSorts {
 public:
  ListSorts(IndexEntry* entries, uint32_t n, uint16_t flags, const Sort& sort)
      : entries_(entries), n_(n), flags_(flags), sort_(sort) {}

  void coarse() const {
    if (flags_ & LIST_ORDER_LEVEL) {
      sort_(0, n_, 0);
      if (flags_ & LIST_ORDER_PARENT) {
        for_each_run(entries_, 0, n_, level_value,
                     [&](uint32_t first, uint32_t length) { sort_(first, length, 1); });
      }
    } else if (flags_ & kGroupKeys) {
      sort_(0, n_, 0);
    }
  }

  void fine() const {
    if (flags_ & LIST_ORDER_LEVEL) {
      if (flags_ & LIST_ORDER_PARENT) {
        for_each_run(entries_, 0, n_, level_value,
                     [&](uint32_t first, uint32_t length) { sort_groups(first, length); });
      }
    } else if (flags_ & kGroupKeys) {
      sort_groups(0, n_);
    } else {
      sort_(0, n_, kOrderStage);
    }
  }

 private:
  void sort_groups(uint32_t first, uint32_t length) const {
    if ((flags_ & kOrderKeys) == 0) return;
    for_each_run(entries_, first, length, group_value,
                 [&](uint32_t run, uint32_t run_length) { sort_(run, run_length, kOrderStage); });
  }

  IndexEntry* entries_;
  uint32_t n_;
  uint16_t flags_;
  const Sort& sort_;
};

}  // namespace tunex

#endif  // TUNEX_INDEX_REBUILD_PLAN_H_
