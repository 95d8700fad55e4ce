// The listings of ls and find: a header line that says what is listed and in
// which order, then one line per item; or, with --json, one document.
#ifndef TUNEX_TOOLS_HOST_LISTING_H_
#define TUNEX_TOOLS_HOST_LISTING_H_

#include <map>
#include <string>
#include <vector>

#include "host/browse.h"
#include "text/output.h"

namespace tunex::tool {

// How many playlists hold each track (a track twice in one counts twice),
// counted from the members of every live playlist. A track's marks count its
// entries as the files store them, one per member list, three for each
// playlist: they tell the lists, not the user.
using Memberships = std::map<ItemId, uint32_t>;
Memberships count_memberships(int db);

// A track's marks for people: B bookmarked, R in the recycle list, Pn in n
// playlists; "-" for none.
std::string marks_text(uint32_t marks, uint32_t playlists);

// id, kind, name, and for a track bookmarked, recycled, playlist_entries (as
// stored) and playlists.
Json item_json(const ListedItem& item, uint32_t playlists);

// Orders by the shown name as the library orders names (by UTF-16 unit),
// equal names by id.
void sort_by_name(std::vector<ListedItem>& items);

struct Listing {
  std::string what;        // for the header: "folder 0x01000013 Rock", "genres"
  Json subject;            // the JSON form of what is listed
  std::string order;       // "name", "key32", ...: the order's name in the JSON
  std::string order_text;  // "by name", "in playlist order": the header's words
  std::vector<ListedItem> items;
  Memberships memberships;  // of the listed tracks, or of every track
  bool paths = false;       // each line also shows the item's path, when it has one
};

// "# WHAT: N items, ORDER_TEXT", then "ID  KIND  MARKS  NAME[  PATH]" per item.
std::string listing_text(const Listing& listing);
// {SUBJECT fields..., "order": ORDER, "count": N, "items": [...]}: the
// subject's fields come first.
Json listing_json(const Listing& listing);

}  // namespace tunex::tool

#endif  // TUNEX_TOOLS_HOST_LISTING_H_
