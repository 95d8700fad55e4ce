/*
 * Brings the catalogue in line with the music folder. scan_music opens the catalogue, walks the
 * folder into a tree, has plan_scan match the tree with the inventory of catalogued items, and
 * then either lists the planned changes (a dry run) or has Scan carry them out through the
 * library. Tree entries, plan entries and ids run in parallel by index. scan_music calls update()
 * only once Scan::apply is through, so an exception on the way leaves before that call. The side
 * files are recorded after it, and the summary comes last, as text and JSON.
 */
#include "scan/scan.h"

#include <chrono>
#include <cstdio>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#include "host/results.h"
#include "host/session.h"
#include "inspection/catalogue_files.h"
#include "music/category_value.h"
#include "music/music_folder.h"
#include "music/music_tree.h"
#include "music/tags.h"
#include "scan/audio_hashes.h"
#include "scan/covers.h"
#include "scan/progress.h"
#include "scan/scan_plan.h"
#include "scan/scan_records.h"
#include "text/ids.h"
#include "text/output.h"
#include "text/text.h"

namespace tunex::tool {
namespace fs = std::filesystem;
namespace {

constexpr size_t kBatch = 256;

// The arrays are indexed by the value of EntryKind, and both summaries name their slots folders,
// tracks and images in that order. covers stays 0 in what Scan::counts returns; scan_music fills
// it in afterwards.
struct Counts {
  size_t on_disk[3] = {};
  size_t added[3] = {};
  size_t refreshed = 0;
  size_t moved = 0;
  size_t renamed = 0;
  size_t deleted = 0;
  size_t unread = 0;
  size_t ignored = 0;  // names left out by the skip rules and ignore files
  size_t covers = 0;
};

// One change as the dry run lists it.
struct PlannedChange {
  const char* action;
  std::u16string path;
  // The new path of a move or rename; empty for the other actions, which is how the output knows
  // to leave it out.
  std::u16string to;
};

// Carries out one plan, or reports it without touching the catalogue. It keeps references, so the
// tree, plan, inventory and progress must outlive it, and it changes the plan as it goes: relocate
// blanks the entry of a file that has to be added anew.
class Scan {
 public:
  Scan(const MusicTree& tree, ScanPlan& plan, Inventory& inventory, Progress& progress)
      : tree_(tree), plan_(plan), inventory_(inventory), progress_(progress) {}

  // Reads the plan as it stands, so after apply a replaced file shows up both as new (its entry
  // has lost its id) and as deleted (through replaced_).
  Counts counts() const {
    Counts counts;
    for (size_t i = 0; i < tree_.entries.size(); ++i) {
      const int kind = static_cast<int>(tree_.entries[i].kind);
      const EntryPlan& entry = plan_.entries[i];
      ++counts.on_disk[kind];
      if (entry.id == 0) ++counts.added[kind];
      if (entry.id != 0 && entry.change == Change::kRefresh) ++counts.refreshed;
      if (entry.move) ++counts.moved;
      if (entry.rename) ++counts.renamed;
    }
    counts.deleted = plan_.deleted_files.size() + plan_.deleted_folders.size() + replaced_;
    counts.unread = plan_.kept;
    counts.ignored = tree_.ignored;
    return counts;
  }

  // Unread and ignored files do not count, so by themselves they give no reason to write the
  // catalogue.
  bool changes_anything() const {
    const Counts c = counts();
    return c.added[0] + c.added[1] + c.added[2] + c.refreshed + c.moved + c.renamed + c.deleted > 0;
  }

  // Lists the changes in the order in which apply works. An item that is both moved and refreshed
  // gives two lines, while a new one gives a single add whatever else its entry says.
  std::vector<PlannedChange> changes() const {
    std::vector<PlannedChange> changes;
    for (const ItemId id : plan_.deleted_files) changes.push_back({"delete", path_of(id), {}});
    for (size_t i = 0; i < tree_.entries.size(); ++i) {
      const MusicEntry& entry = tree_.entries[i];
      const EntryPlan& planned = plan_.entries[i];
      const std::u16string path = joined_path(entry.folder, entry.name);
      if (planned.id == 0) {
        changes.push_back({"add", path, {}});
        continue;
      }
      if (planned.move || planned.rename) {
        const char* action = !planned.rename ? "move" : planned.move ? "move+rename" : "rename";
        changes.push_back({action, path_of(planned.id), path});
      }
      if (planned.change == Change::kRefresh) changes.push_back({"refresh", path, {}});
    }
    for (const ItemId id : plan_.deleted_folders) changes.push_back({"delete", path_of(id), {}});
    return changes;
  }

  // Deletes the vanished files first, so that no item added or moved is
  // taken by the library (which compares names ignoring case) for one that
  // is about to go; then takes the tree top down, so that every folder is in
  // place before what it holds; then deletes the vanished folders, which by
  // then hold nothing that stays.
  void apply(int db) {
    db_ = db;
    ids_.assign(tree_.entries.size(), std::nullopt);
    std::vector<ItemId> catalogued;
    // Taken from the plan before relocate can blank an entry, so that held_links sees each entry's
    // item as it was read.
    for (const EntryPlan& planned : plan_.entries) catalogued.push_back(planned.id);
    const HeldLinks held = held_links(inventory_.files(), tree_, catalogued);
    for (const ItemId id : plan_.deleted_files) remove(id);
    for (size_t i = 0; i < tree_.entries.size(); ++i) {
      const MusicEntry& entry = tree_.entries[i];
      EntryPlan& planned = plan_.entries[i];
      if (planned.id != 0) ids_[i] = planned.id;
      if (planned.move || planned.rename) {
        // Queued folders have to be in the catalogue before an item is moved into one of them, and
        // item_at only finds what the library has been given.
        flush();
        relocate(i);
      }
      if (planned.change != Change::kNone) queue(i);
      if (planned.hash) entry_audio(plan_, tree_, i);
      if (entry.kind != EntryKind::kFolder) progress_.step();
    }
    // The last batch may be short of kBatch, and new entries in it have no ids for link_covers
    // until it is sent.
    flush();
    warn_cut_values();
    for (const ItemId id : plan_.deleted_folders) remove(id);
    // link_covers finds the albums through the index lists, so this comes after the last change to
    // the items and before the covers.
    require(TUNEX_reset_node(db_), "TUNEX_reset_node");
    covers_ = link_covers(db_, tree_, ids_, held);
  }

  size_t covers() const { return covers_; }
  // The id each entry is filed under: as planned until the plan is applied.
  std::vector<std::optional<ItemId>> ids() const {
    // db_ is set only by apply, so a scan with nothing to change still has ids, from the plan, for
    // the hashes recorded afterwards.
    if (db_ >= 0) return ids_;
    std::vector<std::optional<ItemId>> planned;
    for (const EntryPlan& entry : plan_.entries) {
      planned.push_back(entry.id == 0 ? std::nullopt : std::optional<ItemId>(entry.id));
    }
    return planned;
  }

 private:
  // Scan does not update the inventory, so this is the place the item had when the catalogue was
  // read, even after a move.
  std::u16string path_of(ItemId id) const { return inventory_.at(id).path; }

  void remove(ItemId id) {
    require(TUNEX_delete_file(db_, id), "TUNEX_delete_file(" + id_text(id) + ")");
  }

  const TrackInfo& tags(size_t i) { return entry_tags(plan_, tree_, i); }

  // One line for all the values cut, naming the first.
  void warn_cut_values() {
    // The set holds each value once and sorted, so the count is of distinct values and the example
    // is the lowest in code unit order, not the first one met.
    if (cut_values_.empty()) return;
    const std::u16string& first = *cut_values_.begin();
    progress_.warn(std::to_string(cut_values_.size()) + " category value(s) longer than " +
                   std::to_string(kCategoryUnits) + " units cut, such as \"" +
                   utf16_to_utf8(first) + "\" to \"" + utf16_to_utf8(category_value(first)) + "\"");
  }

  PropatyRecord record_for(size_t i) {
    const MusicEntry& entry = tree_.entries[i];
    switch (entry.kind) {
      case EntryKind::kFolder:
        return folder_record(entry);
      case EntryKind::kImage:
        return image_record(entry);
      case EntryKind::kTrack:
        break;
    }
    const TrackInfo& info = tags(i);
    if (!info.readable) {
      progress_.warn(escaped(entry.file.native()) +
                     ": tags cannot be read; registered by its file name");
    }
    // The lengths are tested on the uncut names and only noted, since many tracks may share a
    // value; warn_cut_values reports them in one line.
    const CategoryNames names = category_names(info, entry.folder);
    for (const std::u16string* value : {&names.genre, &names.artist, &names.album}) {
      if (value->size() > kCategoryUnits) cut_values_.insert(*value);
    }
    return track_record(entry, info);
  }

  // batch_entries_ remembers which entry each record came from, which flush needs to file the ids.
  void queue(size_t i) {
    batch_.push_back(record_for(i));
    batch_entries_.push_back(i);
    if (batch_.size() == kBatch) flush();
  }

  void flush() {
    if (batch_.empty()) return;
    require(TUNEX_add_propaty_file(db_, static_cast<uint32_t>(batch_.size()), batch_.data()),
            "TUNEX_add_propaty_file");
    // The ids are read back from the records after the call: with entries 4 and 9 queued,
    // batch_[1].id goes to ids_[9].
    for (size_t k = 0; k < batch_.size(); ++k) ids_[batch_entries_[k]] = batch_[k].id;
    batch_.clear();
    batch_entries_.clear();
  }

  // The item that stands at the entry's place in the catalogue, if any.
  std::optional<ItemId> item_at(const MusicEntry& entry) const {
    uint16_t path[kPathUnits] = {};
    put_field(path, kMaxPathUnits, joined_path(entry.folder, entry.name));
    ItemId id = 0;
    const int result = TUNEX_get_id(db_, path, &id);
    if (result == TUNEX_E_NOT_FOUND) return std::nullopt;
    require(result, "TUNEX_get_id");
    return id;
  }

  // Moves and renames the item that the entry stands for, once no other item
  // of its kind holds the name there; a file that would meet one is deleted
  // and added anew instead.
  void relocate(size_t i) {
    const MusicEntry& entry = tree_.entries[i];
    EntryPlan& planned = plan_.entries[i];
    const std::optional<ItemId> there = item_at(entry);
    // The item may find itself, as when only the letter case of its name changed, and an item of
    // another kind is no obstacle.
    if (there && *there != planned.id && kind_of(*there) == kind_of(planned.id)) {
      const std::string where = utf16_to_utf8(joined_path(entry.folder, entry.name));
      if (entry.kind == EntryKind::kFolder) {
        throw std::runtime_error("scan stopped, nothing written: " + where +
                                 " is catalogued already as " + id_text(*there) +
                                 ", so the folder that moved there cannot follow");
      }
      progress_.warn(where + ": catalogued already as " + id_text(*there) + "; " +
                     utf16_to_utf8(path_of(planned.id)) + " is deleted and the file added anew");
      // The warning above reads planned.id, so the entry is blanked only after it. The emptied
      // slot in ids_ waits for the id that flush files.
      remove(planned.id);
      ++replaced_;
      planned = EntryPlan{};
      ids_[i].reset();
      return;
    }
    // The kind goes in from bit 24 up; fields not set below stay zero.
    PropatyRecord record{};
    record.kind = kind_of(planned.id) << 24;
    record.id = planned.id;
    if (planned.move) {
      put_field(record.path, kMaxPathUnits, entry.folder);
      require(TUNEX_update_propaty_file(db_, UPDATE_MOVE, &record), "TUNEX_update_propaty_file");
    }
    if (planned.rename) {
      put_field(record.name, kMaxNameUnits, entry.name);
      // An untitled track is titled by its file name, which has changed.
      if (entry.kind == EntryKind::kTrack)
        put_field(record.title, kTitleUnits, track_title(entry.name, tags(i)));
      require(TUNEX_update_propaty_file(db_, UPDATE_RENAME, &record), "TUNEX_update_propaty_file");
    }
  }

  const MusicTree& tree_;
  ScanPlan& plan_;
  Inventory& inventory_;
  Progress& progress_;
  int db_ = -1;
  std::vector<std::optional<ItemId>> ids_;
  std::vector<PropatyRecord> batch_;
  std::vector<size_t> batch_entries_;
  std::set<std::u16string> cut_values_;
  size_t replaced_ = 0;
  size_t covers_ = 0;
};

struct Summary {
  Counts counts;
  size_t warnings;
  double seconds;
  bool written;
};

std::string summary_text(const Summary& summary) {
  static const char* kNames[] = {"folders", "tracks", "images"};
  const Counts& counts = summary.counts;
  std::string text;
  // snprintf cuts at the buffer's end, so a new label has to stay short. The last use of the
  // buffer holds two rows, which the return joins to the text.
  char line[96];
  for (int kind = 0; kind < 3; ++kind) {
    std::snprintf(line, sizeof line, "%-9s %zu (%zu new)\n", kNames[kind], counts.on_disk[kind],
                  counts.added[kind]);
    text += line;
  }
  const std::pair<const char*, size_t> lines[] = {
      {"refreshed", counts.refreshed}, {"moved", counts.moved},       {"renamed", counts.renamed},
      {"deleted", counts.deleted},     {"unread", counts.unread},     {"ignored", counts.ignored},
      {"covers", counts.covers},       {"warnings", summary.warnings}};
  for (const auto& [label, value] : lines) {
    std::snprintf(line, sizeof line, "%-9s %zu\n", label, value);
    text += line;
  }
  std::snprintf(line, sizeof line, "%-9s %.2f\n%-9s %s\n", "seconds", summary.seconds, "written",
                summary.written ? "yes" : "no");
  return text + line;
}

Json summary_json(const Summary& summary) {
  static const char* kNames[] = {"folders", "tracks", "images"};
  const Counts& counts = summary.counts;
  Json json;
  for (int kind = 0; kind < 3; ++kind) {
    json[kNames[kind]] = {{"on_disk", counts.on_disk[kind]}, {"new", counts.added[kind]}};
  }
  json["refreshed"] = counts.refreshed;
  json["moved"] = counts.moved;
  json["renamed"] = counts.renamed;
  json["deleted"] = counts.deleted;
  json["unread"] = counts.unread;
  json["ignored"] = counts.ignored;
  json["covers"] = counts.covers;
  json["warnings"] = summary.warnings;
  json["seconds"] = summary.seconds;
  json["written"] = summary.written;
  return json;
}

// Whether any file of a catalogue is there, for the library to open (which
// makes none anew where one is missing beside the others). One that is there
// but cannot be looked at is not taken for a new one.
bool catalogue_present(const fs::path& db_folder) {
  bool present = false;
  for (const char* name : kTableFileNames) {
    std::error_code unreadable;
    // A missing file gives not_found, any other failure none.
    const fs::file_type type = fs::symlink_status(db_folder / name, unreadable).type();
    if (type == fs::file_type::none) {
      throw std::runtime_error("cannot read the catalogue in " + db_folder.string() + ": " +
                               unreadable.message() + "; nothing changed");
    }
    // The loop goes on after a hit, so a later file that cannot be looked at still throws. A link
    // counts as present even when its target is missing, since symlink_status does not follow it.
    present = present || type != fs::file_type::not_found;
  }
  return present;
}

double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

// The checks that --yes overrides come before the first change to an item. A dry run goes through
// the same walk and plan but skips apply and the side files.
void scan_music(const fs::path& music_dir, const fs::path& db_folder, const ScanOptions& options) {
  const auto start = std::chrono::steady_clock::now();
  if (!fs::is_directory(music_dir) && !options.yes) {
    throw std::runtime_error("the music folder " + music_dir.string() +
                             " is missing (not mounted?); nothing changed. With --yes it is "
                             "scanned as empty, which deletes every catalogued item");
  }
  // The plan starts from what the library opened: its lock holds off other
  // writers until the scan is written, and its recovery of an update cut
  // short has been applied to the files read here. A first scan makes the
  // catalogue even of an empty folder; a missing folder or a dry run makes
  // none.
  const bool present = catalogue_present(db_folder);
  const bool first = !present && fs::is_directory(music_dir);
  std::optional<Catalogue> catalogue;
  if (present || (first && !options.dry_run)) {
    fs::create_directories(db_folder);
    catalogue.emplace(db_folder, true);
  }
  const CatalogueFiles files =
      catalogue ? inspection::read_catalogue_files(db_folder) : CatalogueFiles{};
  Inventory inventory(files);
  const WalkOptions walk{options.follow_links, options.yes};
  std::set<std::u16string> by_file_name;  // tracks whose tags could not be read
  for (const Known& known : inventory.items()) {
    if (known.kind == KIND_TRACK && known.record->extra5 == 0) by_file_name.insert(known.path);
  }
  const auto held = [&](EntryKind kind, const std::u16string& path) {
    if (!inventory.holds(kind, path)) return Held::kNo;
    const bool by_name = kind == EntryKind::kTrack && by_file_name.contains(path);
    return by_name ? Held::kByFileName : Held::kYes;
  };
  // Without a music folder, which only --yes lets through, the tree is empty and every catalogued
  // item is missing from it.
  const MusicTree tree =
      fs::is_directory(music_dir) ? walk_music_tree(music_dir, db_folder, walk, held) : MusicTree{};
  Progress progress(tree.files);
  for (const std::string& warning : tree.warnings) progress.warn(warning);
  std::string unread_hashes;
  const AudioHashes stored = read_audio_hashes(db_folder, unread_hashes);
  if (!unread_hashes.empty()) progress.warn(unread_hashes);
  ScanPlan plan = plan_scan(tree, inventory, stored, options.force);
  // A dry run goes on in spite of the doubt and reports it at the end; a real scan stops here,
  // with no item touched.
  const bool refused = !plan.doubt.empty() && !options.yes;
  if (refused && !options.dry_run) {
    throw std::runtime_error("scan refused, nothing changed: " + plan.doubt +
                             ". Run it with --yes to go ahead (see --dry-run)");
  }
  for (const std::string& warning : plan.warnings) progress.warn(warning);
  Scan scan(tree, plan, inventory, progress);
  bool written = false;
  // In a real scan catalogue is empty only when neither a catalogue nor a music folder was there.
  // The tree and the inventory are then both empty, so there is nothing to change and the empty
  // optional is not followed.
  if (!options.dry_run && (first || scan.changes_anything())) {
    scan.apply(catalogue->db());
    catalogue->update();
    // Set only once update() has returned, since require_recorded and the summary report it.
    written = true;
  }
  const auto require_recorded = [written](int result, const char* what, const char* file) {
    if (result == 0) return;
    throw std::runtime_error(std::string(written ? "catalogue updated" : "catalogue unchanged") +
                             ", but " + what + " could not be recorded in " + file + ": " +
                             result_text(result));
  };
  // Also done when the catalogue was left alone, since the stored hashes can differ while no item
  // changed.
  if (!options.dry_run && catalogue) {
    require_recorded(
        record_audio_hashes(db_folder, audio_to_keep(tree, plan, scan.ids(), inventory, stored)),
        "the audio hashes", kAudioHashFile);
  }
  if (!options.dry_run && fs::is_directory(db_folder)) {
    require_recorded(record_music_folder(db_folder, music_dir), "the music folder",
                     kMusicFolderFile);
  }
  progress.finish();

  Summary summary{scan.counts(), progress.warnings(), seconds_since(start), written};
  // This is 0 unless apply ran, so a dry run shows no covers.
  summary.counts.covers = scan.covers();
  std::string text;
  Json json = summary_json(summary);
  if (options.dry_run) {
    json["dry_run"] = true;
    if (refused) json["refused"] = plan.doubt;
    json["changes"] = Json::array();
    for (const PlannedChange& change : scan.changes()) {
      Json line = {{"action", change.action}, {"path", utf16_to_utf8(change.path)}};
      if (!change.to.empty()) line["to"] = utf16_to_utf8(change.to);
      json["changes"].push_back(line);
      // The longest action, move+rename, has 11 characters, so paths start at column 13: add is
      // followed by 11 - 3 + 1 = 9 spaces.
      text += change.action + std::string(11 - std::string_view(change.action).size() + 1, ' ') +
              utf16_to_utf8(change.path) +
              (change.to.empty() ? "" : " -> " + utf16_to_utf8(change.to)) + '\n';
    }
    if (refused) text += "refused     without --yes: " + plan.doubt + '\n';
  }
  write_output(options.json, text + summary_text(summary), json);
}

}  // namespace tunex::tool
