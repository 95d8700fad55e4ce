#include "scan/scan_plan.h"

#include <algorithm>
#include <cstdlib>

#include "scan/audio_hash.h"
#include "scan/scan_records.h"
#include "text/ids.h"
#include "text/normalise.h"
#include "text/text.h"

namespace tunex::tool {
namespace {

// FAT keeps modification times to 2 seconds; a file copied there and back
// may come back with its time rounded.
constexpr uint32_t kTimeSlack = 2;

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

bool is_file(uint32_t kind) {
  return kind == KIND_TRACK || kind == KIND_IMAGE;
}

const std::vector<size_t> kNone;

// How the scan compares names of files on disk with those it catalogued,
// where it pairs a file that moved and where it tells why it did not: a
// file copied from another system may spell its accents apart.
std::u16string pairing_name(std::u16string_view name) {
  return matching_form(name);
}

uint32_t size_field(const MusicEntry& file) {
  return static_cast<uint32_t>(file.size);
}

// What pairs a vanished file with a new one, tried in this order.
enum class Evidence { kTimes, kTags, kAudio };

class Planner {
 public:
  Planner(const MusicTree& tree, Inventory& inventory, const AudioHashes& stored, bool force)
      : tree_(tree), inventory_(inventory), stored_(stored), force_(force) {
    plan_.entries.resize(tree.entries.size());
    plan_.tags.resize(tree.entries.size());
    plan_.audio.resize(tree.entries.size());
  }

  ScanPlan run() {
    match_in_place();
    keep_unread(ROOT_ID, tree_.root_complete);
    for (size_t i = 0; i < tree_.entries.size(); ++i) {
      if (tree_.entries[i].kind == EntryKind::kFolder && plan_.entries[i].id != 0) {
        keep_unread(plan_.entries[i].id, tree_.entries[i].complete);
      }
    }
    for (const Evidence evidence : {Evidence::kTimes, Evidence::kTags, Evidence::kAudio}) {
      pair_files(evidence);
    }
    pair_folders();
    settle();
    plan_hashes();
    list_deletions();
    return std::move(plan_);
  }

 private:
  ItemId parent_id(const MusicEntry& entry) const {
    return entry.parent < 0 ? ROOT_ID : plan_.entries[entry.parent].id;
  }

  const TrackInfo& tags(size_t entry) { return entry_tags(plan_, tree_, entry); }

  void claim(Known& known, size_t entry) {
    known.entry = static_cast<int>(entry);
    plan_.entries[entry].id = known.id;
    plan_.entries[entry].change = Change::kNone;
  }

  // Whether the stored track says what a fresh record of the entry would.
  bool stored_as_fresh(const Known& known, size_t entry) {
    const DetailRecord& r = *known.record;
    const PropatyRecord fresh = track_record(tree_.entries[entry], tags(entry));
    return field_text(r.title, kTitleUnits) == field_text(fresh.title, kTitleUnits) &&
           inventory_.value_name(r.top_id, 0) == field_text(fresh.top_name, kCategoryUnits) &&
           inventory_.value_name(r.mid_id, 1) == field_text(fresh.mid_name, kCategoryUnits) &&
           inventory_.value_name(r.low_id, 2) == field_text(fresh.low_name, kCategoryUnits) &&
           r.key16 == fresh.key16 && r.key32 == fresh.key32 && r.extra1 == fresh.extra1 &&
           r.extra2 == fresh.extra2 && r.extra3 == fresh.extra3 && r.extra4 == fresh.extra4 &&
           r.extra5 == fresh.extra5 && r.extra6 == fresh.extra6;
  }

  // A track found in place: filed again when its file changed, when its tags
  // could not be read last time (no sample rate stored) and can be now, when
  // it was filed before untagged tracks took their folders' names, or with
  // `force` when its tags say something else.
  Change track_change(const Known& known, size_t entry) {
    const DetailRecord& r = *known.record;
    const MusicEntry& file = tree_.entries[entry];
    if (file_changed(file, r.extra1, r.extra2)) return Change::kRefresh;
    if (force_) return stored_as_fresh(known, entry) ? Change::kNone : Change::kRefresh;
    if (lacks_folder_names(file, inventory_.value_name(r.mid_id, 1),
                           inventory_.value_name(r.low_id, 2))) {
      return Change::kRefresh;
    }
    if (r.extra5 == 0) {
      if (tags(entry).readable) return Change::kRefresh;
      // What holds no music at all goes with --yes (music_tree.h).
      plan_.warnings.push_back(escaped(file.file.native()) +
                               ": tags still cannot be read; kept by its file name" +
                               (tags(entry).recognised ? "" : " until a scan with --yes"));
    }
    return Change::kNone;
  }

  // Top down: an entry whose folder is catalogued stands for the item of its
  // kind there whose name the library takes for its own. The walk left at
  // most one such name per folder, so one differing only in letter case is
  // that item renamed.
  void match_in_place() {
    for (size_t i = 0; i < tree_.entries.size(); ++i) {
      const MusicEntry& entry = tree_.entries[i];
      const ItemId parent = parent_id(entry);
      if (parent == 0) continue;
      Known* known = inventory_.unclaimed(parent, kind_of_entry(entry.kind), entry.name);
      if (known == nullptr) continue;
      claim(*known, i);
      if (entry.kind == EntryKind::kTrack) plan_.entries[i].change = track_change(*known, i);
    }
  }

  void keep_subtree(Known& known) {
    if (known.kept) return;
    known.kept = true;
    if (is_file(known.kind)) ++plan_.kept;
    for (const size_t child : inventory_.children(known.id)) {
      keep_subtree(inventory_.items()[child]);
    }
  }

  // What an incomplete folder holds and the walk did not see stays as it is.
  void keep_unread(ItemId folder, bool complete) {
    if (complete) return;
    for (const size_t child : inventory_.children(folder)) {
      Known& known = inventory_.items()[child];
      if (known.entry < 0 && !known.kept) keep_subtree(known);
    }
  }

  bool vanished(const Known& known) const { return known.entry < 0 && !known.kept; }

  // The file's tags (and times, unless a copy may have lost them) against
  // what is stored of a vanished track. The title is left out: the user may
  // have given the track another one in the catalogue, and size, time,
  // length, artist, album and track number already tell one file from
  // another; two equal candidates are no pair.
  bool same_track(const Known& known, size_t entry, bool times) {
    const DetailRecord& r = *known.record;
    const MusicEntry& file = tree_.entries[entry];
    if (r.extra1 != size_field(file)) return false;
    const uint32_t apart = r.extra2 > file.mtime ? r.extra2 - file.mtime : file.mtime - r.extra2;
    if (times && apart > kTimeSlack) return false;
    const PropatyRecord fresh = track_record_at(file, tags(entry), known.path);
    return r.extra3 == fresh.extra3 && r.key16 == fresh.key16 &&
           inventory_.value_name(r.mid_id, 1) == field_text(fresh.mid_name, kCategoryUnits) &&
           inventory_.value_name(r.low_id, 2) == field_text(fresh.low_name, kCategoryUnits);
  }

  bool same_image(const Known& known, size_t entry) const {
    const MusicEntry& file = tree_.entries[entry];
    return known.record->key32 == static_cast<uint32_t>(file.size) &&
           pairing_name(known.name) == pairing_name(file.name);
  }

  std::optional<AudioHash> stored_audio(const Known& known) const {
    return stored_.of(known.id, known.record->extra1, known.record->extra2);
  }

  // What a vanished file and a new one must share to be compared at all.
  std::optional<uint64_t> known_key(const Known& known, Evidence evidence) const {
    if (evidence == Evidence::kTimes) {
      return known.kind == KIND_TRACK ? known.record->extra1 : known.record->key32;
    }
    if (known.kind != KIND_TRACK) return std::nullopt;
    if (evidence == Evidence::kTags) return known.record->extra1;
    const std::optional<AudioHash> audio = stored_audio(known);
    return audio ? std::optional<uint64_t>(audio->hash) : std::nullopt;
  }

  std::optional<uint64_t> entry_key(size_t entry, Evidence evidence) {
    if (evidence != Evidence::kAudio) return size_field(tree_.entries[entry]);
    if (tree_.entries[entry].kind != EntryKind::kTrack) return std::nullopt;
    const std::optional<AudioHash>& audio = entry_audio(plan_, tree_, entry);
    return audio ? std::optional<uint64_t>(audio->hash) : std::nullopt;
  }

  bool same(const Known& known, size_t entry, Evidence evidence) {
    if (known.kind != kind_of_entry(tree_.entries[entry].kind)) return false;
    switch (evidence) {
      case Evidence::kTimes:
        return known.kind == KIND_TRACK ? same_track(known, entry, true) : same_image(known, entry);
      case Evidence::kTags:
        return same_track(known, entry, false);
      case Evidence::kAudio:
        return stored_audio(known) == entry_audio(plan_, tree_, entry);
    }
    return false;
  }

  // A vanished file pairs with a new one when each is the other's only
  // match; one that has two is left out of the later, weaker evidence.
  // New files are hashed only when a vanished track has a hash to meet.
  void pair_files(Evidence evidence) {
    std::map<uint64_t, std::vector<size_t>> vanished_by_key;
    for (size_t k = 0; k < inventory_.items().size(); ++k) {
      const Known& known = inventory_.items()[k];
      if (!is_file(known.kind) || !vanished(known) || candidates_.contains(k)) continue;
      if (const std::optional<uint64_t> key = known_key(known, evidence)) {
        vanished_by_key[*key].push_back(k);
      }
    }
    if (vanished_by_key.empty()) return;
    std::map<size_t, std::vector<size_t>> entries_of;  // known -> matching new entries
    std::map<size_t, std::vector<size_t>> knowns_of;   // new entry -> matching knowns
    for (size_t i = 0; i < tree_.entries.size(); ++i) {
      if (tree_.entries[i].kind == EntryKind::kFolder || plan_.entries[i].id != 0 ||
          ambiguous_.contains(i)) {
        continue;
      }
      const std::optional<uint64_t> key = entry_key(i, evidence);
      const auto keyed = key ? vanished_by_key.find(*key) : vanished_by_key.end();
      if (keyed == vanished_by_key.end()) continue;
      for (const size_t k : keyed->second) {
        if (same(inventory_.items()[k], i, evidence)) {
          entries_of[k].push_back(i);
          knowns_of[i].push_back(k);
        }
      }
    }
    for (const auto& [k, matches] : entries_of) {
      Known& known = inventory_.items()[k];
      if (matches.size() == 1 && knowns_of[matches[0]].size() == 1) {
        claim(known, matches[0]);
        partner_[k] = matches[0];
        continue;
      }
      candidates_[k] = matches.size();
      ambiguous_.insert(matches.begin(), matches.end());
    }
  }

  // The entry `levels` folders above `entry`; -1 for the music folder itself.
  int ancestor(int entry, int levels) const {
    for (; levels > 0 && entry >= 0; --levels) entry = tree_.entries[entry].parent;
    return levels == 0 ? entry : -1;
  }

  // A file below the catalogued folder that paired, and how far below it
  // lies. A path has fewer levels than units, which bounds a damaged
  // catalogue whose parents run in a circle.
  std::optional<std::pair<size_t, int>> paired_file_below(size_t folder, int level = 1) const {
    if (level > static_cast<int>(kMaxPathUnits)) return std::nullopt;
    for (const size_t child : inventory_.children(inventory_.items()[folder].id)) {
      const Known& known = inventory_.items()[child];
      if (partner_.contains(child)) return std::pair{partner_.at(child), level};
      if (known.kind == KIND_FOLDER) {
        if (auto below = paired_file_below(child, level + 1)) return below;
      }
    }
    return std::nullopt;
  }

  bool is_new_folder(int entry) const {
    return entry >= 0 && tree_.entries[entry].kind == EntryKind::kFolder &&
           plan_.entries[entry].id == 0;
  }

  bool holds_file(size_t folder, int level = 1) const {
    if (level > static_cast<int>(kMaxPathUnits)) return false;
    for (const size_t child : inventory_.children(inventory_.items()[folder].id)) {
      const Known& known = inventory_.items()[child];
      if (is_file(known.kind) || (known.kind == KIND_FOLDER && holds_file(child, level + 1))) {
        return true;
      }
    }
    return false;
  }

  // Whether every file below the vanished folder paired with a file at the
  // same place below the new one; collects the folder pairs on the way.
  bool folders_pair(size_t folder, int entry, std::vector<std::pair<size_t, int>>& pairs) {
    if (pairs.size() > tree_.entries.size()) return false;
    pairs.emplace_back(folder, entry);
    for (const size_t child : inventory_.children(inventory_.items()[folder].id)) {
      const Known& known = inventory_.items()[child];
      if (is_file(known.kind)) {
        const auto partner = partner_.find(child);
        if (partner == partner_.end() || tree_.entries[partner->second].parent != entry) {
          return false;
        }
        continue;
      }
      const auto below = paired_file_below(child);
      if (!below) {
        if (holds_file(child)) return false;
        continue;  // holds no file: deleted as it stands
      }
      const int inner = ancestor(static_cast<int>(below->first), below->second);
      if (!is_new_folder(inner) || tree_.entries[inner].parent != entry ||
          !folders_pair(child, inner, pairs)) {
        return false;
      }
    }
    return true;
  }

  // Shallowest first, so that a folder pairs as a whole before its parts.
  void pair_folders() {
    std::vector<size_t> folders;
    for (size_t k = 0; k < inventory_.items().size(); ++k) {
      const Known& known = inventory_.items()[k];
      if (known.kind == KIND_FOLDER && vanished(known)) folders.push_back(k);
    }
    std::stable_sort(folders.begin(), folders.end(), [&](size_t a, size_t b) {
      return inventory_.items()[a].depth < inventory_.items()[b].depth;
    });
    for (const size_t k : folders) {
      if (!vanished(inventory_.items()[k])) continue;
      const auto below = paired_file_below(k);
      if (!below) continue;
      const int entry = ancestor(static_cast<int>(below->first), below->second);
      std::vector<std::pair<size_t, int>> pairs;
      if (!is_new_folder(entry) || !folders_pair(k, entry, pairs)) continue;
      for (const auto& [folder, at] : pairs)
        claim(inventory_.items()[folder], static_cast<size_t>(at));
    }
  }

  // Whether the folders of a paired track's new place give it another artist
  // or album, as they do an untagged track's.
  bool folders_refile(const Known& known, size_t entry) {
    const PropatyRecord fresh = track_record(tree_.entries[entry], tags(entry));
    return inventory_.value_name(known.record->mid_id, 1) !=
               field_text(fresh.mid_name, kCategoryUnits) ||
           inventory_.value_name(known.record->low_id, 2) !=
               field_text(fresh.low_name, kCategoryUnits);
  }

  // Moves and renames of the items that stand for entries elsewhere, and the
  // refresh of a paired track whose time moved within the slack or whose
  // folders file it anew.
  void settle() {
    for (size_t i = 0; i < tree_.entries.size(); ++i) {
      EntryPlan& entry = plan_.entries[i];
      if (entry.id == 0) continue;
      const Known& known = inventory_.at(entry.id);
      const ItemId parent = parent_id(tree_.entries[i]);
      entry.move = known.parent != parent;
      entry.rename = known.name != tree_.entries[i].name;
      if (partner_.contains(inventory_.position(entry.id)) && known.kind == KIND_TRACK &&
          (file_changed(tree_.entries[i], known.record->extra1, known.record->extra2) ||
           folders_refile(known, i))) {
        entry.change = Change::kRefresh;
      }
    }
  }

  // Which tracks are hashed as they are filed, and whose hash carries over
  // from the side file because their file is the one it was taken of.
  void plan_hashes() {
    for (size_t i = 0; i < tree_.entries.size(); ++i) {
      const MusicEntry& file = tree_.entries[i];
      EntryPlan& entry = plan_.entries[i];
      if (file.kind != EntryKind::kTrack || plan_.audio[i].read) continue;
      if (entry.id == 0) {
        entry.hash = true;
        continue;
      }
      if (const std::optional<AudioHash> kept =
              stored_.of(entry.id, size_field(file), file.mtime)) {
        plan_.audio[i] = {true, kept};
        continue;
      }
      const DetailRecord& r = *inventory_.at(entry.id).record;
      entry.hash = force_ || file_changed(file, r.extra1, r.extra2);
    }
  }

  void warn_deleted(const Known& known, const std::map<std::u16string, size_t>& new_names) {
    std::string why;
    const auto candidates = candidates_.find(inventory_.position(known.id));
    if (candidates != candidates_.end()) {
      why = candidates->second > 1
                ? std::to_string(candidates->second) + " files on disk match it"
                : "the file on disk that matches it matches another gone from disk";
    } else if (new_names.contains(pairing_name(known.name))) {
      why = "a file of its name is new elsewhere, but differs from it";
    } else if ((known.record->marks & (MARK_BOOKMARKED | 0xFFFFu)) == 0) {
      return;
    }
    std::string what = "gone from disk";
    if (!why.empty()) what += " (" + why + ")";
    what += "; deleted";
    if (known.record->marks & MARK_BOOKMARKED) what += " with its bookmark";
    if (known.record->marks & 0xFFFFu) what += ", out of its playlists";
    plan_.warnings.push_back(utf16_to_utf8(known.path) + ": " + what);
  }

  void list_deletions() {
    std::map<std::u16string, size_t> new_names;
    for (size_t i = 0; i < tree_.entries.size(); ++i) {
      if (plan_.entries[i].id == 0) new_names[pairing_name(tree_.entries[i].name)] = i;
    }
    std::vector<const Known*> folders;
    for (const uint32_t kind : {KIND_IMAGE, KIND_TRACK, KIND_FOLDER}) {
      for (const Known& known : inventory_.items()) {
        if (known.kind == KIND_TRACK && kind == KIND_TRACK) ++plan_.catalogued_tracks;
        if (known.kind != kind || !vanished(known)) continue;
        if (kind == KIND_FOLDER) {
          folders.push_back(&known);
          continue;
        }
        plan_.deleted_files.push_back(known.id);
        if (kind == KIND_TRACK) {
          ++plan_.deleted_tracks;
          warn_deleted(known, new_names);
        }
      }
    }
    std::stable_sort(folders.begin(), folders.end(),
                     [](const Known* a, const Known* b) { return a->depth > b->depth; });
    for (const Known* folder : folders) plan_.deleted_folders.push_back(folder->id);
    if (tree_.entries.empty() && tree_.root_complete && !inventory_.items().empty()) {
      plan_.doubt = "the music folder holds nothing that the scan takes";
    } else if (plan_.deleted_tracks * 2 > plan_.catalogued_tracks) {
      plan_.doubt = "it would delete " + std::to_string(plan_.deleted_tracks) + " of the " +
                    std::to_string(plan_.catalogued_tracks) + " catalogued tracks";
    }
  }

  const MusicTree& tree_;
  Inventory& inventory_;
  const AudioHashes& stored_;
  bool force_;
  ScanPlan plan_;
  std::map<size_t, size_t> partner_;     // paired known file -> entry
  std::map<size_t, size_t> candidates_;  // unpaired known file -> number of matches
  std::set<size_t> ambiguous_;           // new entries that matched more than one
};

}  // namespace

Inventory::Inventory(const CatalogueFiles& files) : files_(files) {
  for (uint32_t index = 0; index < files.items.size(); ++index) {
    const DetailRecord& r = files.items[index];
    const uint32_t kind = kind_of(r.kind);
    if (kind != KIND_FOLDER && kind != KIND_TRACK && kind != KIND_IMAGE) continue;
    const ItemId id = make_id(kind, index);
    position_[id] = items_.size();
    items_.push_back({id, kind, r.parent, r.depth, field_text(r.name, kNameUnits), {}, &r});
  }
  for (size_t k = 0; k < items_.size(); ++k) {
    Known& known = items_[k];
    by_name_[{known.parent, known.kind, fold_name(known.name)}].push_back(k);
    children_[known.parent].push_back(k);
    // The parent chain of a sound catalogue is no longer than its depth.
    std::u16string path = known.name;
    ItemId parent = known.parent;
    for (int32_t depth = known.depth; depth > 1 && position_.contains(parent); --depth) {
      const Known& above = items_[position_.at(parent)];
      path = above.name + u'\\' + path;
      parent = above.parent;
    }
    known.path = path;
    paths_.insert({known.kind, path});
  }
}

Known* Inventory::unclaimed(ItemId parent, uint32_t kind, const std::u16string& name) {
  const auto found = by_name_.find({parent, kind, fold_name(name)});
  if (found == by_name_.end()) return nullptr;
  for (const size_t k : found->second) {
    if (items_[k].entry < 0) return &items_[k];
  }
  return nullptr;
}

const std::vector<size_t>& Inventory::children(ItemId parent) const {
  const auto found = children_.find(parent);
  return found == children_.end() ? kNone : found->second;
}

bool Inventory::holds(EntryKind kind, const std::u16string& path) const {
  return paths_.contains({kind_of_entry(kind), path});
}

std::u16string Inventory::value_name(ItemId id, int list) const {
  const uint32_t index = index_part(id);
  if (static_cast<size_t>(list) >= files_.values.size() || index == 0 ||
      index > files_.values[list].size()) {
    return {};
  }
  return field_text(files_.values[list][index - 1].name, kAttributeNameUnits);
}

const TrackInfo& entry_tags(ScanPlan& plan, const MusicTree& tree, size_t entry) {
  std::optional<TrackInfo>& info = plan.tags[entry];
  if (!info)
    info = tree.entries[entry].tags ? *tree.entries[entry].tags
                                    : read_track_info(tree.entries[entry].file);
  return *info;
}

const std::optional<AudioHash>& entry_audio(ScanPlan& plan, const MusicTree& tree, size_t entry) {
  EntryAudio& audio = plan.audio[entry];
  if (!audio.read) audio = {true, hash_audio(tree.entries[entry].file)};
  return audio.hash;
}

ScanPlan plan_scan(const MusicTree& tree, Inventory& inventory, const AudioHashes& stored,
                   bool force) {
  return Planner(tree, inventory, stored, force).run();
}

AudioHashes audio_to_keep(const MusicTree& tree, ScanPlan& plan,
                          const std::vector<std::optional<ItemId>>& ids, const Inventory& inventory,
                          const AudioHashes& stored) {
  AudioHashes kept;
  for (size_t i = 0; i < tree.entries.size(); ++i) {
    if (plan.entries[i].hash) entry_audio(plan, tree, i);
    const std::optional<AudioHash>& audio = plan.audio[i].hash;
    if (ids[i] && audio) {
      kept.tracks[*ids[i]] = {size_field(tree.entries[i]), tree.entries[i].mtime, *audio};
    }
  }
  for (const Known& known : inventory.items()) {
    if (!known.kept || known.kind != KIND_TRACK) continue;
    const DetailRecord& r = *known.record;
    if (const std::optional<AudioHash> audio = stored.of(known.id, r.extra1, r.extra2)) {
      kept.tracks[known.id] = {r.extra1, r.extra2, *audio};
    }
  }
  return kept;
}

}  // namespace tunex::tool
