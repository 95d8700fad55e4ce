/*
 * Compares a music folder with a catalogue and changes the catalogue to match. scan_music walks
 * the folder, opens the catalogue and loads an Inventory of its items; Scan::run then decides on a
 * change for each entry, deletes the items that found no match, and adds or refreshes the rest in
 * batches. Within Scan, ids_ and changes_ run parallel to the tree's entries, and matching relies
 * on the tree listing a folder before what it holds. The update of the catalogue comes last, once
 * all changes have gone through.
 */
#include "scan.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "covers.h"
#include "items.h"
#include "music_tree.h"
#include "progress.h"
#include "results.h"
#include "scan_records.h"
#include "session.h"
#include "table_files.h"
#include "tags.h"
#include "text.h"

namespace tunex::tool {
namespace fs = std::filesystem;
namespace {

// The largest number of records handed to the library in one call.
constexpr size_t kBatch = 256;

uint32_t kind_of_entry(EntryKind kind) {
  switch (kind) {
    case EntryKind::kFolder:
      return KIND_FOLDER;
    case EntryKind::kTrack:
      return KIND_TRACK;
    case EntryKind::kImage:
      return KIND_IMAGE;
  }
  return KIND_FREE;
}

struct Known {
  ItemId id;
  int32_t depth;
  uint32_t stored_size;
  uint32_t stored_mtime;
  // Set by Inventory::take; an item still unseen after planning is deleted.
  bool seen = false;
};

// The live folders, tracks and images of the catalogue as it was opened, by
// parent, kind and name. The files on disk are the opened image: nothing has
// changed it yet.
class Inventory {
 public:
  explicit Inventory(const fs::path& db_folder) {
    const CatalogueFiles files = read_catalogue_files(db_folder);
    for (uint32_t index = 0; index < files.items.size(); ++index) {
      const DetailRecord& r = files.items[index];
      // The top byte of the field holds the kind.
      const uint32_t kind = r.kind >> 24;
      if (kind != KIND_FOLDER && kind != KIND_TRACK && kind != KIND_IMAGE) continue;
      // The record's position in the file makes up its id together with the kind. 86 is the length
      // of the name field: 85 units and a NUL.
      known_.emplace(Key{r.parent, kind, field_text(r.name, 86)},
                     Known{make_id(kind, index), r.depth, r.extra1, r.extra2});
    }
  }

  // The item of `kind` named `name` in `parent`, which is then seen.
  Known* take(ItemId parent, uint32_t kind, const std::u16string& name) {
    // The match is exact, letter case included: a file renamed from "a.mp3" to "A.mp3" is not
    // found, so the old item is deleted and a new one added.
    const auto found = known_.find(Key{parent, kind, name});
    if (found == known_.end()) return nullptr;
    found->second.seen = true;
    return &found->second;
  }

  // Every item not seen, in the order in which they can be deleted: images,
  // tracks, then folders deepest first, so that a folder is empty when it goes.
  std::vector<Known> vanished() const {
    // Has meaning only once Scan::plan has marked what it found; before that every item counts as
    // gone.
    std::vector<Known> gone;
    for (const auto& [key, item] : known_) {
      if (!item.seen) gone.push_back(item);
    }
    const auto rank = [](const Known& item) {
      const uint32_t kind = kind_of(item.id);
      return kind == KIND_IMAGE ? 0 : kind == KIND_TRACK ? 1 : 2;
    };
    std::stable_sort(gone.begin(), gone.end(), [&](const Known& a, const Known& b) {
      if (rank(a) != rank(b)) return rank(a) < rank(b);
      return a.depth > b.depth;
    });
    return gone;
  }

 private:
  using Key = std::tuple<ItemId, uint32_t, std::u16string>;
  std::map<Key, Known> known_;
};

struct Counts {
  // Indexed by EntryKind: folders, tracks, images. print_summary lists its names in the same
  // order, so the three must change together.
  size_t on_disk[3] = {};
  size_t added[3] = {};
  size_t refreshed = 0;
  size_t deleted = 0;
  size_t covers = 0;
};

class Scan {
 public:
  // The inventory, tree and progress are held by reference and must outlive the Scan. Every id
  // starts out empty.
  Scan(const Catalogue& catalogue, Inventory& inventory, MusicTree& tree, Progress& progress)
      : db_(catalogue.db()),
        inventory_(inventory),
        tree_(tree),
        progress_(progress),
        ids_(tree.entries.size()) {}

  // Deletes before it adds: the library finds items by name ignoring letter
  // case, so an item added while one that differs only in case is still
  // there would be taken for that one.
  Counts run() {
    // Has to come before vanished(), as it marks the items that stay.
    plan();
    for (const Known& item : inventory_.vanished()) {
      require(TUNEX_delete_file(db_, item.id), "TUNEX_delete_file(" + id_text(item.id) + ")");
      ++counts_.deleted;
    }
    add_changed();
    require(TUNEX_reset_node(db_), "TUNEX_reset_node");
    // By now every entry has its id, from plan() or from flush(), so the covers can be linked by
    // it.
    counts_.covers = link_covers(db_, tree_, ids_);
    return counts_;
  }

 private:
  enum class Change { kNone, kRefresh, kAdd };

  // Matches every entry with the catalogue: below a new folder all is new.
  void plan() {
    // Starting from kAdd lets the loop leave an entry to be added by simply going on to the next.
    changes_.assign(tree_.entries.size(), Change::kAdd);
    for (size_t i = 0; i < tree_.entries.size(); ++i) {
      const MusicEntry& entry = tree_.entries[i];
      ++counts_.on_disk[static_cast<int>(entry.kind)];
      // The parent has a lower index, so its match is already settled. An empty id means that the
      // folder itself is new, and nothing below it can be in the catalogue.
      const std::optional<ItemId> parent = entry.parent < 0 ? ROOT_ID : ids_[entry.parent];
      if (!parent) continue;
      // Besides finding the item, this marks it as seen and so spares it from deletion.
      const Known* known = inventory_.take(*parent, kind_of_entry(entry.kind), entry.name);
      if (known == nullptr) continue;
      ids_[i] = known->id;
      // Only tracks are filed again; a folder or image that was matched stays as it is.
      const bool changed = entry.kind == EntryKind::kTrack &&
                           file_changed(entry, known->stored_size, known->stored_mtime);
      changes_[i] = changed ? Change::kRefresh : Change::kNone;
    }
  }

  // Called only for entries to add or refresh, so the tags of an unchanged track are not read
  // again.
  PropatyRecord record_for(const MusicEntry& entry) {
    switch (entry.kind) {
      case EntryKind::kFolder:
        return folder_record(entry);
      case EntryKind::kImage:
        return image_record(entry);
      case EntryKind::kTrack:
        break;
    }
    const TrackInfo info = read_track_info(entry.file);
    // Only a warning: the track still gets a record.
    if (!info.readable) {
      progress_.warn(entry.file.string() + ": tags cannot be read; registered by its file name");
    }
    return track_record(entry, info);
  }

  void add_changed() {
    for (size_t i = 0; i < tree_.entries.size(); ++i) {
      const MusicEntry& entry = tree_.entries[i];
      if (changes_[i] != Change::kNone) {
        batch_.push_back(record_for(entry));
        batch_entries_.push_back(i);
        if (changes_[i] == Change::kRefresh) ++counts_.refreshed;
        if (changes_[i] == Change::kAdd) ++counts_.added[static_cast<int>(entry.kind)];
        if (batch_.size() == kBatch) flush();
      }
      // Folders are not counted, since the progress total is tree.files; unchanged files do count,
      // or the total would not be reached.
      if (entry.kind != EntryKind::kFolder) progress_.step();
    }
    // Sends the last batch, which is usually not full.
    flush();
  }

  void flush() {
    if (batch_.empty()) return;
    require(TUNEX_add_propaty_file(db_, static_cast<uint32_t>(batch_.size()), batch_.data()),
            "TUNEX_add_propaty_file");
    // After the call each record holds its item's id, and batch_entries_ leads back to the entry:
    // with {4, 9}, the id of batch_[1] goes to ids_[9].
    for (size_t k = 0; k < batch_.size(); ++k) ids_[batch_entries_[k]] = batch_[k].id;
    batch_.clear();
    batch_entries_.clear();
  }

  int db_;
  Inventory& inventory_;
  MusicTree& tree_;
  Progress& progress_;
  std::vector<std::optional<ItemId>> ids_;
  std::vector<Change> changes_;
  std::vector<PropatyRecord> batch_;
  std::vector<size_t> batch_entries_;
  Counts counts_;
};

void print_summary(const Counts& counts, size_t warnings, double seconds) {
  static const char* kNames[] = {"folders", "tracks", "images"};
  for (int kind = 0; kind < 3; ++kind) {
    std::printf("%-9s %zu (%zu new)\n", kNames[kind], counts.on_disk[kind], counts.added[kind]);
  }
  std::printf("%-9s %zu\n%-9s %zu\n%-9s %zu\n%-9s %zu\n%-9s %.2f\n", "refreshed", counts.refreshed,
              "deleted", counts.deleted, "covers", counts.covers, "warnings", warnings, "seconds",
              seconds);
}

}  // namespace

void scan_music(const fs::path& music_dir, const fs::path& db_folder) {
  if (!fs::is_directory(music_dir)) throw std::runtime_error("not a folder: " + music_dir.string());
  fs::create_directories(db_folder);
  // The catalogue may lie inside the music folder; passing it as the folder to skip keeps its
  // files out of the scan.
  MusicTree tree = walk_music_tree(music_dir, db_folder);
  Progress progress(tree.files);
  // Passed on to the progress so that the summary counts them together with the tag warnings.
  for (const std::string& warning : tree.warnings) progress.warn(warning);

  std::optional<Catalogue> catalogue;
  try {
    catalogue.emplace(db_folder, true);
  } catch (const CatalogueError& error) {
    // Only this code is tried again, and only once: any other error, or one from the second
    // opening, goes to the caller.
    if (error.code() != TUNEX_E_NO_LIST) throw;
    progress.warn(db_folder.string() +
                  ": the catalogue was left in the middle of an update and has been deleted; "
                  "scanning anew");
    catalogue.emplace(db_folder, true);
  }
  // Read after the opening, which may have started the catalogue anew, and before Scan changes
  // anything.
  Inventory inventory(db_folder);
  const Counts counts = Scan(*catalogue, inventory, tree, progress).run();
  catalogue->update();
  progress.finish();
  print_summary(counts, progress.warnings(), progress.seconds());
}

}  // namespace tunex::tool
