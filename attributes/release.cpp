// Giving attribute slots back: one slot, and a track's whole filing.
#include "attributes/attributes.h"

#include "storage/item_id.h"

namespace tunex {
namespace {

// A track's category records from a leaf up to its tree's root: the track's
// field naming each and the list the record lies in.
struct Link {
  ItemId DetailRecord::*id;
  int list;
};

struct Chain {
  Link links[3];
  int length;
};

constexpr Chain kChains[] = {
    {{{&DetailRecord::top_mid_low_id, 6},
      {&DetailRecord::top_mid_id, 4},
      {&DetailRecord::top_id, 0}},
     3},
    {{{&DetailRecord::mid_low_id, 5}, {&DetailRecord::mid_id, 1}}, 2},
    {{{&DetailRecord::low_id, 2}}, 1},
};

}  // namespace

void release_attribute_slot(DbSlot& slot, int list, int32_t index, AttributeRecord* record) {
  int32_t& head = free_head(slot.attributes, list);
  record->level = 0;
  if (head != -1) record->next_free = head;
  head = index;
  slot.attributes.first.dirty = true;
}

void release_track_attributes(DbSlot& slot, const DetailRecord& track) {
  for (const Chain& chain : kChains) {
    for (int i = 0; i < chain.length; ++i) {
      const Link& link = chain.links[i];
      const int32_t index = index_of(track.*link.id);
      AttributeRecord* record = attribute_at(slot, link.list, index, true);
      // A count already at 0 belongs to a value released before; it stays.
      if (record == nullptr || record->ref_count <= 0) break;
      if (--record->ref_count != 0) break;
      release_attribute_slot(slot, link.list, index, record);
    }
  }
}

}  // namespace tunex
