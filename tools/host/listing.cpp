/*
 * Prepares rows for output, either as aligned text or as one JSON document. Both forms walk the
 * same Listing and look up each item's playlist count in its memberships, which must be filled
 * beforehand, for instance from count_memberships; an id missing there counts as 0. Marks and
 * playlist counts are shown for tracks alone.
 */
#include "host/listing.h"

#include <algorithm>
#include <cstdio>

#include "text/ids.h"
#include "text/text.h"

namespace tunex::tool {
namespace {

uint32_t playlists_of(const Listing& listing, ItemId id) {
  const auto found = listing.memberships.find(id);
  return found == listing.memberships.end() ? 0 : found->second;
}

}  // namespace

Memberships count_memberships(int db) {
  Memberships memberships;
  for (const ListedItem& playlist : list_view(db, KIND_PLAYLIST << 24, LIST_ORDER_NAME)) {
    for (const ListedItem& member : list_view(db, playlist.id, LIST_ORDER_NAME)) {
      // A new key starts at 0, and a track in no playlist gets no entry at all.
      ++memberships[member.id];
    }
  }
  return memberships;
}

std::string marks_text(uint32_t marks, uint32_t playlists) {
  std::string text;
  // The parts join in a fixed order: both flags and 2 playlists give BRP2.
  if (marks & MARK_BOOKMARKED) text += "B";
  if (marks & MARK_RECYCLED) text += "R";
  if (playlists > 0) text += "P" + std::to_string(playlists);
  return text.empty() ? "-" : text;
}

Json item_json(const ListedItem& item, uint32_t playlists) {
  Json out = {{"id", id_json(item.id)}, {"kind", kind_name(kind_of(item.id))}, {"name", item.name}};
  if (!item.path.empty()) out["path"] = item.path;
  if (kind_of(item.id) == KIND_TRACK) {
    out["bookmarked"] = (item.marks & MARK_BOOKMARKED) != 0;
    out["recycled"] = (item.marks & MARK_RECYCLED) != 0;
    out["playlist_entries"] = item.marks & 0xFFFFu;
    out["playlists"] = playlists;
  }
  return out;
}

void sort_by_name(std::vector<ListedItem>& items) {
  std::vector<std::pair<std::u16string, size_t>> keys;
  // UTF-8 bytes would order differently above U+FFFF: U+1F600 begins with unit 0xD83D and so sorts
  // before U+FF5E, though its first byte is the larger.
  for (size_t i = 0; i < items.size(); ++i) keys.emplace_back(utf8_to_utf16(items[i].name), i);
  std::sort(keys.begin(), keys.end(), [&](const auto& a, const auto& b) {
    if (a.first != b.first) return a.first < b.first;
    return items[a.second].id < items[b.second].id;
  });
  std::vector<ListedItem> sorted;
  sorted.reserve(items.size());
  // Moved out only once sorting is over, since the comparison still reads items by their old
  // positions.
  for (const auto& key : keys) sorted.push_back(std::move(items[key.second]));
  items = std::move(sorted);
}

std::string listing_text(const Listing& listing) {
  std::string text = "# " + listing.what + ": " + counted(listing.items.size(), "item", "items") +
                     ", " + listing.order_text + '\n';
  for (const ListedItem& item : listing.items) {
    // Holds just the short columns, which snprintf would cut at 63 characters; name and path have
    // no such bound and are appended to the string.
    char line[64];
    std::snprintf(line, sizeof line, "%s  %-12s %-6s ", id_text(item.id).c_str(),
                  kind_name(kind_of(item.id)).c_str(),
                  kind_of(item.id) == KIND_TRACK
                      ? marks_text(item.marks, playlists_of(listing, item.id)).c_str()
                      : "");
    text += line;
    text += item.name.empty() ? "(no name)" : item.name;
    if (listing.paths && !item.path.empty()) text += "  " + item.path;
    text += '\n';
  }
  return text;
}

Json listing_json(const Listing& listing) {
  Json out = listing.subject;
  out["order"] = listing.order;
  out["count"] = listing.items.size();
  Json items = Json::array();
  for (const ListedItem& item : listing.items) {
    items.push_back(item_json(item, playlists_of(listing, item.id)));
  }
  out["items"] = std::move(items);
  return out;
}

}  // namespace tunex::tool
