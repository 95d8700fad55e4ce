#include "host/listing.h"

#include <algorithm>
#include <cstdio>

#include "text/ids.h"
#include "text/text.h"

namespace tunex::tool {

std::string marks_text(uint32_t marks) {
  std::string text;
  if (marks & MARK_BOOKMARKED) text += "B";
  if (marks & MARK_RECYCLED) text += "R";
  if (marks & 0xFFFFu) text += "P" + std::to_string(marks & 0xFFFFu);
  return text.empty() ? "-" : text;
}

Json item_json(const ListedItem& item) {
  Json out = {{"id", id_json(item.id)}, {"kind", kind_name(kind_of(item.id))}, {"name", item.name}};
  if (!item.path.empty()) out["path"] = item.path;
  if (kind_of(item.id) == KIND_TRACK) {
    out["bookmarked"] = (item.marks & MARK_BOOKMARKED) != 0;
    out["recycled"] = (item.marks & MARK_RECYCLED) != 0;
    out["playlist_entries"] = item.marks & 0xFFFFu;
  }
  return out;
}

void sort_by_name(std::vector<ListedItem>& items) {
  std::vector<std::pair<std::u16string, size_t>> keys;
  for (size_t i = 0; i < items.size(); ++i) keys.emplace_back(utf8_to_utf16(items[i].name), i);
  std::sort(keys.begin(), keys.end(), [&](const auto& a, const auto& b) {
    if (a.first != b.first) return a.first < b.first;
    return items[a.second].id < items[b.second].id;
  });
  std::vector<ListedItem> sorted;
  sorted.reserve(items.size());
  for (const auto& key : keys) sorted.push_back(std::move(items[key.second]));
  items = std::move(sorted);
}

std::string listing_text(const Listing& listing) {
  std::string text = "# " + listing.what + ": " + counted(listing.items.size(), "item", "items") +
                     ", " + listing.order_text + '\n';
  for (const ListedItem& item : listing.items) {
    char line[64];
    std::snprintf(line, sizeof line, "%s  %-12s %-6s ", id_text(item.id).c_str(),
                  kind_name(kind_of(item.id)).c_str(),
                  kind_of(item.id) == KIND_TRACK ? marks_text(item.marks).c_str() : "");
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
  for (const ListedItem& item : listing.items) items.push_back(item_json(item));
  out["items"] = std::move(items);
  return out;
}

}  // namespace tunex::tool
