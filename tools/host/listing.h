// The listings of ls and find: a header line that says what is listed and in
// which order, then one line per item; or, with --json, one document.
#ifndef TUNEX_TOOLS_HOST_LISTING_H_
#define TUNEX_TOOLS_HOST_LISTING_H_

#include <string>
#include <vector>

#include "host/browse.h"
#include "text/output.h"

namespace tunex::tool {

// A track's marks for people: B bookmarked, R in the recycle list, Pn its
// count of playlist entries; "-" for none.
std::string marks_text(uint32_t marks);

// id, kind, name, and for a track bookmarked, recycled, playlist_entries.
Json item_json(const ListedItem& item);

// Orders by the shown name as the library orders names (by UTF-16 unit),
// equal names by id.
void sort_by_name(std::vector<ListedItem>& items);

struct Listing {
  std::string what;        // for the header: "folder 0x01000013 Rock", "genres"
  Json subject;            // the JSON form of what is listed
  std::string order;       // "name", "key32", ...: the order's name in the JSON
  std::string order_text;  // "by name", "in playlist order": the header's words
  std::vector<ListedItem> items;
  bool paths = false;  // each line also shows the item's path, when it has one
};

// "# WHAT: N items, ORDER_TEXT", then "ID  KIND  MARKS  NAME[  PATH]" per item.
std::string listing_text(const Listing& listing);
// {SUBJECT fields..., "order": ORDER, "count": N, "items": [...]}: the
// subject's fields come first.
Json listing_json(const Listing& listing);

}  // namespace tunex::tool

#endif  // TUNEX_TOOLS_HOST_LISTING_H_
