// The records of the detail and attribute files: kinds, parents, category
// references, image links, counters and free lists.
#include <set>
#include <string>
#include <vector>

#include "inspect/check.h"
#include "text/ids.h"
#include "text/text.h"

namespace tunex::tool {
namespace {

// Checks that detail records and attribute values refer to each other consistently. check_details
// goes through the items and has check_track follow each track's category references; check_values
// first counts what the reference counters should be and then compares them with each value. Both
// resolve ids through live_item and value_in_use, which return null for anything out of range,
// free or of the wrong kind, and both end with check_free_chain for the unused records. The table
// of value lists below drives the level, parent and counter rules.
struct ValueList {
  uint32_t kind;
  int32_t level;
  int parent_list;  // -1: a level-1 list
};

// Indexed by attribute list number, and parent_list is a row of the same table. A value in list 6
// thus lies under one in list 4, which lies under one in list 0, giving the levels 3, 2 and 1.
constexpr ValueList kValueLists[7] = {
    {KIND_TOP, 1, -1},    {KIND_MID, 1, -1},    {KIND_LOW, 1, -1},        {KIND_PLAYLIST, 1, -1},
    {KIND_TOP_MID, 2, 0}, {KIND_MID_LOW, 2, 1}, {KIND_TOP_MID_LOW, 3, 4},
};

// The lists that no other row names as its parent, playlists aside. Their counters count tracks,
// those of their ancestors count values.
bool is_leaf_list(int list) {
  return list == 2 || list == 5 || list == 6;
}

// The live detail record that `id` names, its kind byte agreeing; or none.
const DetailRecord* live_item(const CatalogueFiles& files, ItemId id) {
  const uint32_t index = index_part(id);
  if (index == 0 || index > files.items.size()) return nullptr;
  const DetailRecord& record = files.items[index - 1];
  const uint32_t kind = kind_of(record.kind);
  // The kind in the id must match the record, so an id kept from an earlier use of the same index
  // does not resolve to a newer item of another kind.
  if (kind != kind_of(id) || kind == KIND_FREE) return nullptr;
  return &record;
}

// The value in use in attribute list `list` that `id` names; or none.
const AttributeRecord* value_in_use(const CatalogueFiles& files, ItemId id, int list) {
  const uint32_t index = index_part(id);
  if (kind_of(id) != kValueLists[list].kind || index == 0 ||
      list >= static_cast<int>(files.values.size()) || index > files.values[list].size()) {
    return nullptr;
  }
  const AttributeRecord& value = files.values[list][index - 1];
  // The level doubles as the sign of use: a free record has level 0, which matches no row of the
  // table.
  return value.level == kValueLists[list].level ? &value : nullptr;
}

bool is_image_link(const CatalogueFiles& files, ItemId id) {
  // 0 means that no image is set and passes without a lookup.
  return id == 0 || (kind_of(id) == KIND_IMAGE && live_item(files, id) != nullptr);
}

// Walks a free list from `head` and reports a chain that leaves its list,
// loops or holds a record in use, and free records that it misses.
template <typename Record, typename IsFree, typename Label>
void check_free_chain(const std::vector<Record>& records, int32_t head, IsFree is_free, Label label,
                      const std::string& where, Problems& problems) {
  std::vector<bool> on_chain(records.size());
  // The walk ends even on a damaged chain, because each completed step marks a record not seen
  // before. The step to next_free reads records[at] only after the body has found the index in
  // range; a break skips it.
  for (int32_t at = head; at != -1; at = records[at].next_free) {
    if (at < 0 || static_cast<size_t>(at) >= records.size()) {
      problems.push_back(where + ": free list leads to index " + std::to_string(at) +
                         ", outside the list");
      break;
    }
    if (on_chain[at]) {
      problems.push_back(where + ": free list loops at index " + std::to_string(at));
      break;
    }
    on_chain[at] = true;
    if (!is_free(records[at])) {
      problems.push_back(where + ": free list holds " + label(at) + ", which is in use");
      break;
    }
  }
  // After a break above, free records further down the chain are unmarked and are reported here as
  // well. With records 0, 1 and 2 free, head 0 and the links 0 to 1 to 0, the loop is reported
  // first and then record 2 as missed.
  for (size_t i = 0; i < records.size(); ++i) {
    if (is_free(records[i]) && !on_chain[i]) {
      problems.push_back(label(i) + ": free, but not on the free list");
    }
  }
}

std::string value_name(const CatalogueFiles& files, ItemId id, int list) {
  const AttributeRecord* value = value_in_use(files, id, list);
  return value == nullptr ? std::string() : field_utf8(value->name, kAttributeNameUnits);
}

// Ties a reference field of a track to the attribute list it must point into, so that one loop
// serves both the check and the counting.
struct TrackRef {
  const char* field;
  ItemId DetailRecord::*member;
  int list;
};

// List 3, the playlists, has no row, since a track's record holds no reference to a playlist.
constexpr TrackRef kTrackRefs[] = {
    {"top_id", &DetailRecord::top_id, 0},
    {"mid_id", &DetailRecord::mid_id, 1},
    {"low_id", &DetailRecord::low_id, 2},
    {"top_mid_id", &DetailRecord::top_mid_id, 4},
    {"mid_low_id", &DetailRecord::mid_low_id, 5},
    {"top_mid_low_id", &DetailRecord::top_mid_low_id, 6},
};

void check_track(const CatalogueFiles& files, const DetailRecord& track, const std::string& label,
                 Problems& problems) {
  bool all_found = true;
  for (const TrackRef& ref : kTrackRefs) {
    const ItemId id = track.*ref.member;
    if (value_in_use(files, id, ref.list) == nullptr) {
      problems.push_back(label + ": " + ref.field + " " + id_text(id) + " names no " +
                         kind_name(kValueLists[ref.list].kind) + " value in use");
      all_found = false;
    }
  }
  // The comparisons below use the result of value_in_use without a null test, so they may run only
  // when all the references were found.
  if (!all_found) return;
  // Compares the parent stored in a combined value with the id the track itself holds for that
  // parent. If top_id names one value and the track's top_mid value lies under another, the two
  // paths to the track differ and this is reported.
  const auto expect_under = [&](ItemId id, int list, ItemId parent, const char* field) {
    const ItemId actual = value_in_use(files, id, list)->parent_id;
    if (actual == parent) return;
    problems.push_back(label + ": its " + kind_name(kValueLists[list].kind) + " value lies under " +
                       id_text(actual) + ", not under its " + field + " " + id_text(parent));
  };
  expect_under(track.top_mid_id, 4, track.top_id, "top_id");
  expect_under(track.mid_low_id, 5, track.mid_id, "mid_id");
  expect_under(track.top_mid_low_id, 6, track.top_mid_id, "top_mid_id");
  // Combined values carry their own copy of the name: the one in list 4 must match the mid value,
  // those in lists 5 and 6 the low value.
  const std::string mid = value_name(files, track.mid_id, 1);
  const std::string low = value_name(files, track.low_id, 2);
  if (value_name(files, track.top_mid_id, 4) != mid ||
      value_name(files, track.mid_low_id, 5) != low ||
      value_name(files, track.top_mid_low_id, 6) != low) {
    problems.push_back(label + ": its category values disagree on the artist or album name");
  }
}

}  // namespace

// Starts from the kind and index of the id and adds the quoted name only when the index lies in
// the list. It can therefore label a damaged id as well, which then simply has no name.
std::string item_label(const CatalogueFiles& files, ItemId id) {
  const uint32_t kind = kind_of(id);
  const uint32_t index = index_part(id);
  std::string label = kind_name(kind) + " " + id_text(id);
  if (kind == KIND_FOLDER || kind == KIND_TRACK || kind == KIND_IMAGE || kind == KIND_FREE) {
    if (index > 0 && index <= files.items.size()) {
      label += " \"" + field_utf8(files.items[index - 1].name, kNameUnits) + "\"";
    }
  } else if (is_attribute_kind(kind)) {
    const auto list = static_cast<size_t>(attribute_list_of(kind));
    if (list < files.values.size() && index > 0 && index <= files.values[list].size()) {
      label += " \"" + field_utf8(files.values[list][index - 1].name, kAttributeNameUnits) + "\"";
    }
  }
  return label;
}

void check_details(const CatalogueFiles& files, Problems& problems) {
  const std::vector<DetailRecord>& items = files.items;
  // Builds the id from the kind the record states and its position, so the label shows what the
  // record claims to be.
  const auto label_at = [&](size_t i) {
    return item_label(files, make_id(kind_of(items[i].kind), static_cast<uint32_t>(i)));
  };
  for (size_t i = 0; i < items.size(); ++i) {
    const DetailRecord& r = items[i];
    const uint32_t kind = kind_of(r.kind);
    const std::string label = label_at(i);
    // The kind sits in the top byte and the 24 bits below must be 0: for a track 0x0B000000 passes
    // and 0x0B000001 does not. With an unknown kind the other fields have no known meaning, so the
    // record is skipped.
    if ((r.kind & 0xFFFFFFu) != 0 ||
        (kind != KIND_FOLDER && kind != KIND_TRACK && kind != KIND_IMAGE && kind != KIND_FREE)) {
      problems.push_back(label + ": unknown kind word " + id_text(r.kind));
      continue;
    }
    if (kind == KIND_FREE) {
      if (r.depth != 0)
        problems.push_back(label + ": free, but its depth is " + std::to_string(r.depth));
      continue;
    }
    if (r.next_free != -1) {
      problems.push_back(label + ": in use, but its next free index is " +
                         std::to_string(r.next_free));
    }
    if (r.parent == ROOT_ID) {
      if (r.depth != 1)
        problems.push_back(label + ": at the top, but its depth is " + std::to_string(r.depth));
    } else if (const DetailRecord* parent = live_item(files, r.parent)) {
      // Depth grows by one per step down: an item under a folder of depth 2 must have depth 3.
      if (r.depth != parent->depth + 1) {
        problems.push_back(label + ": depth " + std::to_string(r.depth) + ", but the depth of " +
                           item_label(files, r.parent) + " is " + std::to_string(parent->depth));
      }
    } else {
      problems.push_back(label + ": parent " + id_text(r.parent) + " names no item in use");
    }
    if (kind == KIND_TRACK) {
      check_track(files, r, label, problems);
      if (!is_image_link(files, r.image_id)) {
        problems.push_back(label + ": image " + id_text(r.image_id) + " names no image");
      }
    } else if ((r.top_id | r.mid_id | r.low_id | r.top_mid_id | r.mid_low_id | r.top_mid_low_id |
                r.image_id) != 0) {
      problems.push_back(label + ": has category or image references, which only tracks have");
    }
  }
  if (!files.details.descriptors.empty()) {
    // Records count as free here only when the whole kind word says so; one with stray low bits
    // has already been reported as unknown.
    check_free_chain(
        items, files.details.descriptors[kDetailList].free_head,
        [](const DetailRecord& r) { return r.kind == (KIND_FREE << 24); }, label_at,
        std::string(kDetailFileName), problems);
  }
}

void check_values(const CatalogueFiles& files, Problems& problems) {
  // What the counters should say: tracks per leaf value, values per parent.
  std::vector<std::vector<int32_t>> expected(files.values.size());
  for (size_t list = 0; list < files.values.size(); ++list) {
    // One counter per value, in the same shape as files.values, so both are read with the same
    // list and position.
    expected[list].assign(files.values[list].size(), 0);
  }
  for (const DetailRecord& r : files.items) {
    if (r.kind != (KIND_TRACK << 24)) continue;
    for (const TrackRef& ref : kTrackRefs) {
      // A track counts directly only towards its values in lists 2, 5 and 6. A reference that does
      // not resolve is skipped, which also keeps the index below inside the counters. An id with
      // index 5 raises slot 4.
      if (is_leaf_list(ref.list) && value_in_use(files, r.*ref.member, ref.list) != nullptr) {
        ++expected[ref.list][index_part(r.*ref.member) - 1];
      }
    }
  }
  for (size_t list = 0; list < files.values.size(); ++list) {
    const ValueList& shape = kValueLists[list];
    for (size_t i = 0; i < files.values[list].size(); ++i) {
      const AttributeRecord& value = files.values[list][i];
      // Free values and values of a wrong level do not count towards a parent, and level-1 lists
      // have none. Two values in list 4 under the same value of list 0 give that one an expected
      // count of 2.
      if (value.level != shape.level || shape.parent_list < 0) continue;
      const ItemId parent = value.parent_id;
      if (value_in_use(files, parent, shape.parent_list) != nullptr) {
        ++expected[shape.parent_list][index_part(parent) - 1];
      }
    }
  }

  for (size_t list = 0; list < files.values.size(); ++list) {
    const ValueList& shape = kValueLists[list];
    const std::vector<AttributeRecord>& values = files.values[list];
    const auto label_at = [&](size_t i) {
      return item_label(files, make_id(shape.kind, static_cast<uint32_t>(i)));
    };
    for (size_t i = 0; i < values.size(); ++i) {
      const AttributeRecord& value = values[i];
      // Free records are left to check_free_chain below.
      if (value.level == 0) continue;
      const std::string label = label_at(i);
      if (value.level != shape.level) {
        problems.push_back(label + ": level " + std::to_string(value.level) + ", expected " +
                           std::to_string(shape.level));
        // With a wrong level the value is not in use as value_in_use sees it, so its parent and
        // counter are not compared.
        continue;
      }
      if (value.next_free != -1) {
        problems.push_back(label + ": in use, but its next free index is " +
                           std::to_string(value.next_free));
      }
      if (shape.parent_list < 0 && value.parent_id != 0) {
        problems.push_back(label + ": a top value with parent " + id_text(value.parent_id));
      }
      if (shape.parent_list >= 0 &&
          value_in_use(files, value.parent_id, shape.parent_list) == nullptr) {
        problems.push_back(label + ": parent " + id_text(value.parent_id) + " names no " +
                           kind_name(kValueLists[shape.parent_list].kind) + " value in use");
      }
      if (!is_image_link(files, value.image_id)) {
        problems.push_back(label + ": image " + id_text(value.image_id) + " names no image");
      }
      // Nothing was counted for playlists, whose members stand in the index lists; here the number
      // must merely not be negative.
      if (shape.kind == KIND_PLAYLIST) {
        if (value.ref_count < 0) {
          problems.push_back(label + ": in use, but its member count is " +
                             std::to_string(value.ref_count));
        }
      } else if (value.ref_count != expected[list][i]) {
        problems.push_back(
            label + ": reference count " + std::to_string(value.ref_count) + ", but " +
            std::to_string(expected[list][i]) +
            (is_leaf_list(static_cast<int>(list)) ? " tracks use it" : " values lie under it"));
      }
    }
    // The descriptor supplies the head of the free list, so without one there is no chain to walk.
    if (list < files.attributes.descriptors.size()) {
      check_free_chain(
          values, files.attributes.descriptors[list].free_head,
          [](const AttributeRecord& v) { return v.level == 0; }, label_at,
          std::string(kAttributeFileName) + ": list " + std::to_string(list), problems);
    }
  }
}

}  // namespace tunex::tool
