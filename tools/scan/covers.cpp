/*
 * Picks a cover image for each folder and links it to albums and tracks in the catalogue.
 * link_covers settles the folders' covers from the tree, lets each album take the one that most of
 * its tracks have, and then links the tracks that need another than their album's. held_links
 * works on the catalogue as it was read, and its result tells link_covers which tracks it may
 * relink.
 */
#include "scan/covers.h"

#include <map>

#include "host/browse.h"
#include "host/results.h"
#include "text/ids.h"
#include "text/text.h"

namespace tunex::tool {
namespace {

constexpr int kNoCover = -1;

// 0 for cover, 1 for folder, 2 for front, 3 for any other name.
int preference(const MusicEntry& image) {
  // A name without a dot makes rfind give npos, and substr then takes it whole.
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
    // Only a better rank replaces the choice, so of two equals, such as cover.jpg and cover.png,
    // the first in the tree stays.
    if (chosen == kNoCover || preference(entry) < preference(tree.entries[chosen])) {
      chosen = static_cast<int>(i);
    }
  }
  for (size_t folder = 0; folder < best.size(); ++folder) {
    // An image of any other name counts only when alone: a.jpg is the cover by itself, but with
    // b.jpg beside it the folder has none.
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

const DetailRecord* record_of(const inspection::CatalogueFiles& files, ItemId id) {
  // The index part counts from 1, so 0 names no record and index 1 is items[0].
  const uint32_t index = index_part(id);
  return index == 0 || index > files.items.size() ? nullptr : &files.items[index - 1];
}

// Whether the image lay in `folder` or in a folder above it. A path has
// fewer levels than units, which bounds parents that run in a circle.
bool lay_at_or_above(const inspection::CatalogueFiles& files, ItemId image, ItemId folder) {
  const DetailRecord* record = record_of(files, image);
  if (record == nullptr || kind_of(record->kind) != KIND_IMAGE) return false;
  for (size_t level = 0; level <= kMaxPathUnits; ++level) {
    if (record->parent == folder) return true;
    // The root is compared above like any folder, but there is no record to climb from.
    const DetailRecord* holder = folder == ROOT_ID ? nullptr : record_of(files, folder);
    if (holder == nullptr) return false;
    folder = holder->parent;
  }
  return false;
}

// The cover of most of each album's tracks; the first of those as common.
std::map<ItemId, ItemId> album_covers(const MusicTree& tree,
                                      const std::vector<std::optional<ItemId>>& ids,
                                      const std::vector<int>& cover,
                                      const std::map<ItemId, ItemId>& album_of) {
  std::map<ItemId, std::map<ItemId, size_t>> tracks;  // album -> image -> tracks
  std::map<ItemId, ItemId> chosen;
  for (size_t i = 0; i < tree.entries.size(); ++i) {
    const MusicEntry& entry = tree.entries[i];
    if (entry.kind != EntryKind::kTrack || entry.parent < 0 || !ids[i]) continue;
    const int image = cover[entry.parent];
    const auto album = album_of.find(*ids[i]);
    if (image == kNoCover || !ids[image] || album == album_of.end()) continue;
    std::map<ItemId, size_t>& counts = tracks[album->second];
    const size_t count = ++counts[*ids[image]];
    // The running count decides: with images A, A, B, B, B the third B makes 3 against 2 and takes
    // over, while at 2 to 2 A stays, having got there first.
    const auto best = chosen.find(album->second);
    if (best == chosen.end() || count > counts[best->second]) chosen[album->second] = *ids[image];
  }
  return chosen;
}

}  // namespace

HeldLinks held_links(const inspection::CatalogueFiles& files, const MusicTree& tree,
                     const std::vector<ItemId>& catalogued) {
  HeldLinks held(tree.entries.size(), ItemId{0});
  for (size_t i = 0; i < tree.entries.size(); ++i) {
    const DetailRecord* track = catalogued[i] == 0 ? nullptr : record_of(files, catalogued[i]);
    if (tree.entries[i].kind != EntryKind::kTrack || track == nullptr || track->image_id == 0) {
      continue;
    }
    held[i] = track->image_id;
    // An empty value marks a link to leave alone, unlike 0, which says that there was none.
    if (!lay_at_or_above(files, track->image_id, track->parent)) held[i].reset();
  }
  return held;
}

size_t link_covers(int db, const MusicTree& tree, const std::vector<std::optional<ItemId>>& ids,
                   const HeldLinks& held) {
  std::vector<int> cover = own_covers(tree);
  bool any = false;
  // Entries come folder before contents, so a folder's holder is settled first.
  for (size_t i = 0; i < tree.entries.size(); ++i) {
    const MusicEntry& entry = tree.entries[i];
    if (entry.kind != EntryKind::kFolder) continue;
    if (cover[i] == kNoCover && entry.parent >= 0) cover[i] = cover[entry.parent];
    any = any || cover[i] != kNoCover;
  }
  // Without a cover in any folder the album views need not be read.
  if (!any) return 0;

  const std::map<ItemId, ItemId> album_of = album_of_tracks(db);
  const std::map<ItemId, ItemId> cover_of_album = album_covers(tree, ids, cover, album_of);
  for (const auto& [album, image] : cover_of_album) {
    require(TUNEX_link_image(db, image, album), "TUNEX_link_image");
  }
  for (size_t i = 0; i < tree.entries.size(); ++i) {
    const MusicEntry& entry = tree.entries[i];
    if (entry.kind != EntryKind::kTrack || entry.parent < 0 || !ids[i] || !held[i]) continue;
    const int image = cover[entry.parent];
    if (image == kNoCover || !ids[image]) continue;
    const auto album = album_of.find(*ids[i]);
    // The album has an entry here: this track passed the same tests in album_covers and was
    // counted there, so at() does not throw.
    const bool albums_own =
        album != album_of.end() && cover_of_album.at(album->second) == *ids[image];
    // A link left from elsewhere is mended even where the album's cover would do.
    if (!albums_own || (*held[i] != 0 && *held[i] != *ids[image])) {
      // A track that held image 12 while its folder's cover is now 30 is linked to 30 even if its
      // album has 30 as well.
      require(TUNEX_link_image(db, *ids[image], *ids[i]), "TUNEX_link_image");
    }
  }
  return cover_of_album.size();
}

}  // namespace tunex::tool
