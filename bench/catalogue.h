// The music catalogue the benchmark works on, made up from a fixed seed so
// that every run and every engine sees the same items: artists with about
// 2.5 albums each, about 10 tracks an album and a cover image per album, in
// folders Genre\Artist\Album or Artist\Album, a few hundred genres. Names
// mix letter case and carry some non-ASCII letters; some paths spell a folder
// in another case than it was created with.
#ifndef TUNEX_BENCH_CATALOGUE_H_
#define TUNEX_BENCH_CATALOGUE_H_

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace tunex::bench {

enum class ItemKind { kFolder, kTrack, kImage };

// One item as the host registers it.
struct Item {
  ItemKind kind;
  std::u16string path;  // the containing folder, components split by '\'
  std::u16string name;
  std::u16string title;  // tracks and folders
  std::u16string genre;  // top, middle and low category of a track
  std::u16string artist;
  std::u16string album;
  uint32_t key32;  // album order of a track; the file size of an image
  uint16_t key16;  // track number
  uint32_t size;
  uint32_t mtime;
  uint32_t length_ms;
  uint16_t year;
  uint32_t ordinal;  // of a track, 0 to tracks - 1, in adding order
};

class Catalogue {
 public:
  explicit Catalogue(uint32_t tracks);

  uint32_t tracks() const { return tracks_; }
  uint32_t albums() const { return static_cast<uint32_t>(albums_.size()); }
  uint32_t artists() const { return static_cast<uint32_t>(artists_.size()); }
  uint32_t genres() const { return static_cast<uint32_t>(genres_.size()); }

  // Every item in adding order: a folder before everything it holds.
  void for_each_item(const std::function<void(const Item&)>& visit) const;

  // The tracks that the refresh and the delete phases work on: 1 in 100 each,
  // disjoint.
  static bool refreshed(uint32_t ordinal) { return ordinal % 100 == 37; }
  static bool deleted(uint32_t ordinal) { return ordinal % 100 == 71; }

  // The track of the `i`th run of single operation `kind` (0 to 3, in the
  // order of the phases from refresh one): spread over the catalogue (of
  // 200 tracks or more), a different one for every run and kind, and none
  // that the refresh or delete phases touch.
  uint32_t single_track(int kind, int i) const;

  // A track four levels deep (Genre\Artist\Album\track), from the middle
  // of the catalogue: its folder's path and its name.
  void deep_track(std::u16string* folder, std::u16string* name) const;

  // A refreshed track as its second scan sees it: same place and name, a
  // newer modification time.
  static Item refreshed_copy(const Item& track);

 private:
  struct Artist {
    std::u16string name;
    uint32_t genre;
    bool under_genre;  // Genre\Artist\Album, else Artist\Album
    uint32_t first_album;
    uint32_t album_count;
  };
  struct Album {
    std::u16string name;
    uint32_t track_count;
    uint16_t year;
  };

  uint32_t tracks_;
  std::vector<std::u16string> genres_;
  std::vector<Artist> artists_;
  std::vector<Album> albums_;
};

}  // namespace tunex::bench

#endif  // TUNEX_BENCH_CATALOGUE_H_
