/*
 * Reads a catalogue view into a vector and finds items in it by name. A cursor is opened for the
 * view, pages are fetched until one comes back empty, and the cursor is closed when its owner goes
 * out of scope, also after an exception. Two page readers exist because the library has two find
 * calls, and the view's id decides which is used. Name lookup is built on the full listing, so
 * each lookup reads the whole view.
 */
#include "host/browse.h"

#include <stdexcept>

#include "host/results.h"
#include "inspection/names.h"
#include "music/category_value.h"
#include "text/ids.h"
#include "text/normalise.h"
#include "text/text.h"

namespace tunex::tool {
namespace {

constexpr uint32_t kPage = 64;

// Owns the cursor. Copying is deleted because two owners would close it twice. When opening fails
// the constructor throws and the destructor does not run, so no close is attempted.
class OpenView {
 public:
  OpenView(int db, ItemId id, int flags) : db_(db) {
    uint32_t count = 0;
    require(TUNEX_open_folder(db, id, flags, &count, &cursor_), "TUNEX_open_folder");
  }
  ~OpenView() { TUNEX_close_folder(db_, cursor_); }
  OpenView(const OpenView&) = delete;
  OpenView& operator=(const OpenView&) = delete;
  FolderCursor* cursor() const { return cursor_; }

 private:
  int db_;
  FolderCursor* cursor_ = nullptr;
};

// Index 0 means the whole list; a single genre or playlist has another index and is read by
// read_pages.
bool filtered_by_find_folder(ItemId id) {
  return index_part(id) == 0 && (kind_of(id) == KIND_TOP || kind_of(id) == KIND_PLAYLIST);
}

void read_named_pages(int db, const OpenView& view, std::vector<ListedItem>& items) {
  FolderItem page[kPage];
  for (;;) {
    // n goes in as the page's capacity and comes back as the number of items, so it must be reset
    // before each call.
    uint32_t n = kPage;
    for (FolderItem& item : page) item = {};
    require(TUNEX_find_folder(db, view.cursor(), &n, page), "TUNEX_find_folder");
    if (n == 0) return;
    for (uint32_t i = 0; i < n; ++i) {
      uint16_t name[kPathUnits] = {};
      require(TUNEX_get_name(db, page[i].id, name), "TUNEX_get_name");
      items.push_back({page[i].id, page[i].marks, field_utf8(name, kPathUnits)});
    }
  }
}

void read_pages(int db, const OpenView& view, std::vector<ListedItem>& items) {
  std::vector<FolderItem2> page(kPage);
  for (;;) {
    uint32_t n = kPage;
    for (FolderItem2& item : page) item = {};
    require(TUNEX_find_folder2(db, view.cursor(), &n, page.data()), "TUNEX_find_folder2");
    if (n == 0) return;
    for (uint32_t i = 0; i < n; ++i) {
      items.push_back(
          {page[i].id, page[i].marks, field_utf8(page[i].name, std::size(page[i].name))});
    }
  }
}

}  // namespace

std::vector<ListedItem> list_view(int db, ItemId id, int flags) {
  const OpenView view(db, id, flags);
  std::vector<ListedItem> items;
  if (filtered_by_find_folder(id)) {
    read_named_pages(db, view, items);
  } else {
    read_pages(db, view, items);
  }
  return items;
}

// An exact match returns at once, even after near matches. NFC makes an accented letter equal to
// its base letter plus a combining accent; two such matches without an exact one give no result.
std::optional<ItemId> named_item(int db, ItemId view, int flags, std::string_view name) {
  // Playlists keep kAttributeNameUnits units of their names, category values
  // what category_value keeps, so a full name finds what was cut from it.
  const std::u16string full = utf8_to_utf16(name);
  const std::string kept = utf16_to_utf8(cut_text(full, kAttributeNameUnits));
  const std::string value = utf16_to_utf8(category_value(full));
  const std::string composed_kept = nfc(kept);
  const std::string composed_value = nfc(value);
  std::vector<ItemId> alike;
  for (const ListedItem& item : list_view(db, view, flags)) {
    if (item.name == kept || item.name == value) return item.id;
    const std::string composed = nfc(item.name);
    if (composed == composed_kept || composed == composed_value) alike.push_back(item.id);
  }
  if (alike.size() != 1) return std::nullopt;
  return alike[0];
}

ItemId find_named(int db, ItemId view, int flags, std::string_view name) {
  if (const std::optional<ItemId> id = named_item(db, view, flags, name)) return *id;
  throw std::runtime_error("nothing named \"" + std::string(name) + "\" in the view of " +
                           id_text(view));
}

}  // namespace tunex::tool
