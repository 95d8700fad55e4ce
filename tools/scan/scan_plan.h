// What a scan is to do, worked out from the catalogue's files and the music
// folder before anything changes: which catalogued item each file on disk
// stands for (found in place, renamed in letter case, or paired with one that
// moved, was renamed, copied without its time or retagged), what is new,
// what changed, what is gone and what lies where the disk could not be read.
#ifndef TUNEX_TOOLS_SCAN_SCAN_PLAN_H_
#define TUNEX_TOOLS_SCAN_SCAN_PLAN_H_

#include <cstddef>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "inspection/catalogue_files.h"
#include "music/music_tree.h"
#include "music/tags.h"
#include "scan/audio_hashes.h"

namespace tunex::tool {

using inspection::CatalogueFiles;

// One live folder, track or image of the catalogue as it was opened.
struct Known {
  ItemId id;
  uint32_t kind;
  ItemId parent;
  int32_t depth;
  std::u16string name;
  std::u16string path;  // the item's own catalogue path
  const DetailRecord* record;
  int entry = -1;     // the disk entry it stands for
  bool kept = false;  // not seen, but where the disk could not be read
};

// The catalogue's items, indexed by parent, kind and folded name.
class Inventory {
 public:
  explicit Inventory(const CatalogueFiles& files);
  const CatalogueFiles& files() const { return files_; }
  std::vector<Known>& items() { return items_; }
  const std::vector<Known>& items() const { return items_; }
  // The unclaimed item of `kind` under `parent` whose name folds as `name`.
  Known* unclaimed(ItemId parent, uint32_t kind, const std::u16string& name);
  const std::vector<size_t>& children(ItemId parent) const;
  size_t position(ItemId id) const { return position_.at(id); }
  Known& at(ItemId id) { return items_[position(id)]; }
  bool holds(EntryKind kind, const std::u16string& path) const;
  // A track's stored category value of attribute list `list`.
  std::u16string value_name(ItemId id, int list) const;

 private:
  const CatalogueFiles& files_;
  std::vector<Known> items_;
  std::map<ItemId, size_t> position_;
  std::map<std::tuple<ItemId, uint32_t, std::u16string>, std::vector<size_t>> by_name_;
  std::map<ItemId, std::vector<size_t>> children_;
  std::set<std::pair<uint32_t, std::u16string>> paths_;
};

enum class Change { kNone, kAdd, kRefresh };

struct EntryPlan {
  ItemId id = 0;  // the catalogued item the entry stands for; 0 when it is added
  Change change = Change::kAdd;
  bool move = false;    // into another folder (UPDATE_MOVE)
  bool rename = false;  // to the entry's name (UPDATE_RENAME)
  bool hash = false;    // a track whose audio the scan hashes as it files it
};

// A track entry's audio hash: `read` once known or taken over from the
// side file; `hash` none when the file holds no audio that can be read.
struct EntryAudio {
  bool read = false;
  std::optional<AudioHash> hash;
};

struct ScanPlan {
  std::vector<EntryPlan> entries;              // one per tree entry
  std::vector<std::optional<TrackInfo>> tags;  // per entry, when read while planning
  std::vector<EntryAudio> audio;               // per entry
  std::vector<ItemId> deleted_files;           // images, then tracks
  std::vector<ItemId> deleted_folders;         // deepest first
  size_t deleted_tracks = 0;
  size_t catalogued_tracks = 0;
  size_t kept = 0;  // catalogued files kept where the disk could not be read
  std::vector<std::string> warnings;
  // Why the scan should not go ahead without being told to; empty when it may.
  std::string doubt;
};

// The tags of the tree's entry `entry`, read once.
const TrackInfo& entry_tags(ScanPlan& plan, const MusicTree& tree, size_t entry);

// The audio hash of the tree's entry `entry`, computed once.
const std::optional<AudioHash>& entry_audio(ScanPlan& plan, const MusicTree& tree, size_t entry);

// A vanished track pairs with a new file, each the other's only match, on
// the first of these that finds one: size, modification time (within 2 s),
// length, artist, album and track number; the same but the time; its audio
// hash in `stored`. One with two matches at any of them pairs with neither.
// Tracks are hashed where they are new or their file changed, and with
// `force` where they have no hash yet; `force` also re-reads the tags of
// every catalogued track.
ScanPlan plan_scan(const MusicTree& tree, Inventory& inventory, const AudioHashes& stored,
                   bool force);

// The hashes to keep once the plan is carried out, each tree entry filed
// under the id `ids` gives it: those of the entries (hashing those due that
// are not hashed yet), and those in `stored` of the tracks kept where the
// disk could not be read.
AudioHashes audio_to_keep(const MusicTree& tree, ScanPlan& plan,
                          const std::vector<std::optional<ItemId>>& ids, const Inventory& inventory,
                          const AudioHashes& stored);

}  // namespace tunex::tool

#endif  // TUNEX_TOOLS_SCAN_SCAN_PLAN_H_
