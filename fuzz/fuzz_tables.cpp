// Opens table files made of fuzzer bytes and browses everything in them as a
// player does, then rebuilds the lists, browses again, writes back, closes
// and opens the written files once more.
//
// Input: a choice byte, then the file bytes. Its low two bits choose the
// files: 0 the index file, 1 the attribute file, 2 the detail file, each
// alone (the library creates the missing ones), 3 all three, split by two
// 16-bit lengths that follow (index file, attribute file; the detail file
// takes the rest). Bit 2 browses in exec mode 0, which shows category values
// that no track references.
#include <cstdlib>
#include <iterator>
#include <string>

#include "fuzz/fuzz_support.h"
#include "tunex.h"

namespace {

using tunex::fuzz::ByteReader;
using tunex::fuzz::TempFolder;

constexpr const char* kFiles[] = {"DNODE.DAT", "DATALST.DAT", "DATADTL.DAT"};
constexpr int kOrders[] = {LIST_ORDER_NAME, LIST_ORDER_KEY32, LIST_ORDER_KEY16};
// Views opened on listed items per sweep, so that an input whose lists hold
// many entries still runs quickly.
constexpr int kItemViews = 48;

// The bit that asks a category value for its tracks rather than its
// sub-values; 0 for the kinds that have only one kind of contents.
int tracks_bit(ItemId id) {
  switch (id >> 24) {
    case KIND_TOP:
      return LIST_GROUP_TOP;
    case KIND_MID:
      return LIST_GROUP_MID;
    case KIND_TOP_MID:
      return LIST_GROUP_TOP_MID;
    default:
      return 0;
  }
}

class Browser {
 public:
  explicit Browser(int db) : db_(db) {}

  // Every list of every kind from 1 to 11 in every order, with the tracks
  // of category values too; each item found is queried and opened in turn.
  void sweep() {
    budget_ = kItemViews;
    for (ItemId kind = KIND_FOLDER; kind <= KIND_TRACK; ++kind) {
      for (int order : kOrders) {
        view(kind << 24, order, true);
        if (tracks_bit(kind << 24) != 0) view(kind << 24, order | tracks_bit(kind << 24), true);
      }
    }
  }

 private:
  // Pages through one view: a short page of ids first, then pages with
  // names to the end.
  void view(ItemId id, int flags, bool open_items) {
    uint32_t count = 0;
    FolderCursor* cursor = nullptr;
    if (TUNEX_open_folder(db_, id, flags, &count, &cursor) != 0) return;
    FolderItem items[3];
    uint32_t n = std::size(items);
    TUNEX_find_folder(db_, cursor, &n, items);
    for (uint32_t i = 0; i < n; ++i) query(items[i].id);
    FolderItem2 named[8];
    do {
      n = std::size(named);
      TUNEX_find_folder2(db_, cursor, &n, named);
      for (uint32_t i = 0; i < n; ++i) {
        query(named[i].id);
        if (open_items) open_item(named[i].id);
      }
    } while (n > 0);
    TUNEX_close_folder(db_, cursor);
  }

  void open_item(ItemId id) {
    for (int order : kOrders) {
      if (budget_ == 0) return;
      --budget_;
      view(id, order | tracks_bit(id), false);
    }
  }

  void query(ItemId id) {
    for (int which = 0; which < 4; ++which) tunex::fuzz::query(db_, id, which, false);
  }

  int db_;
  int budget_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const TempFolder folder;
  folder.clear();
  const std::string& base = folder.database(0);
  ByteReader input({data, size});
  const uint8_t choice = input.u8();
  if ((choice & 3) < 3) {
    folder.write(base + kFiles[choice & 3], input.rest());
  } else {
    const uint16_t index_size = input.u16();
    const uint16_t attribute_size = input.u16();
    folder.write(base + kFiles[0], input.take(index_size));
    folder.write(base + kFiles[1], input.take(attribute_size));
    folder.write(base + kFiles[2], input.rest());
  }

  TUNEX_init(0);
  TUNEX_set_execmode(choice & 4 ? 0 : 1, 0);
  int db = -1;
  if (TUNEX_open(base.c_str(), &db) == 0) {
    Browser browser(db);
    browser.sweep();
    TUNEX_reset_node(db);
    browser.sweep();
    const int written = TUNEX_update(db);
    TUNEX_close(db);
    // Files the library wrote whole must load again.
    if (TUNEX_open(base.c_str(), &db) != 0 && written == 0) std::abort();
  }
  TUNEX_destroy();
  return 0;
}
