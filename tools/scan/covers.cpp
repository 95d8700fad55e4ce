#include "scan/covers.h"

#include <map>

#include "host/browse.h"
#include "host/results.h"
#include "text/text.h"

namespace tunex::tool {
namespace {

constexpr int kNoCover = -1;

// 0 for cover, 1 for folder, 2 for front, 3 for any other name.
int preference(const MusicEntry& image) {
  const std::u16string name = ascii_lower(image.name);
  const std::u16string stem = name.substr(0, name.rfind(u'.'));
  static const std::u16string kNames[] = {u"cover", u"folder", u"front"};
  for (int rank = 0; rank < 3; ++rank) {
    if (stem == kNames[rank]) return rank;
  }
  return 3;
}

// The entry index of each folder's own cover, kNoCover where it has none.
std::vector<int> own_covers(const MusicTree& tree) {
  std::vector<int> best(tree.entries.size(), kNoCover);
  std::vector<int> images(tree.entries.size(), 0);
  for (size_t i = 0; i < tree.entries.size(); ++i) {
    const MusicEntry& entry = tree.entries[i];
    if (entry.kind != EntryKind::kImage || entry.parent < 0) continue;
    ++images[entry.parent];
    int& chosen = best[entry.parent];
    if (chosen == kNoCover || preference(entry) < preference(tree.entries[chosen])) {
      chosen = static_cast<int>(i);
    }
  }
  for (size_t folder = 0; folder < best.size(); ++folder) {
    if (best[folder] != kNoCover && images[folder] > 1 &&
        preference(tree.entries[best[folder]]) == 3) {
      best[folder] = kNoCover;
    }
  }
  return best;
}

std::map<ItemId, ItemId> album_of_tracks(int db) {
  std::map<ItemId, ItemId> album_of;
  for (const ListedItem& album : list_view(db, KIND_LOW << 24, LIST_ORDER_NAME)) {
    for (const ListedItem& track : list_view(db, album.id, LIST_ORDER_NAME)) {
      album_of[track.id] = album.id;
    }
  }
  return album_of;
}

}  // namespace

size_t link_covers(int db, const MusicTree& tree, const std::vector<std::optional<ItemId>>& ids) {
  std::vector<int> cover = own_covers(tree);
  bool any = false;
  // Entries come folder before contents, so a folder's holder is settled first.
  for (size_t i = 0; i < tree.entries.size(); ++i) {
    const MusicEntry& entry = tree.entries[i];
    if (entry.kind != EntryKind::kFolder) continue;
    if (cover[i] == kNoCover && entry.parent >= 0) cover[i] = cover[entry.parent];
    any = any || cover[i] != kNoCover;
  }
  if (!any) return 0;

  const std::map<ItemId, ItemId> album_of = album_of_tracks(db);
  std::map<ItemId, ItemId> cover_of_album;
  for (size_t i = 0; i < tree.entries.size(); ++i) {
    const MusicEntry& entry = tree.entries[i];
    if (entry.kind != EntryKind::kTrack || entry.parent < 0 || !ids[i]) continue;
    const int image = cover[entry.parent];
    const auto album = album_of.find(*ids[i]);
    if (image == kNoCover || !ids[image] || album == album_of.end()) continue;
    cover_of_album[album->second] = *ids[image];
  }
  for (const auto& [album, image] : cover_of_album) {
    require(TUNEX_link_image(db, image, album), "TUNEX_link_image");
  }
  return cover_of_album.size();
}

}  // namespace tunex::tool
