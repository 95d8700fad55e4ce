// libtunex as a host drives it. Only the library calls are timed; making the
// host records is not.
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "engines.h"
#include "measure.h"
#include "process.h"
#include "storage/file_names.h"
#include "tunex.h"

namespace tunex::bench {
namespace {

// The largest number of records given to one add call, when adding and when refreshing alike.
constexpr size_t kBatch = 1000;

// Fills a fixed-width field: text longer than `units` is cut there, and shorter text is followed
// by zeros to the field's end. Five units in a field of 32 leave 27 zeros; text that fills the
// field has no zero after it.
void put(uint16_t* field, size_t units, const std::u16string& text) {
  const size_t n = std::min(text.size(), units);
  std::copy_n(text.data(), n, field);
  std::fill(field + n, field + units, uint16_t{0});
}

PropatyRecord record_of(const Item& item) {
  PropatyRecord record{};
  // Indexed by ItemKind, so the order must follow that enum. The kind sits in the top byte: 1, 11
  // and 12, the same numbers the SQLite engine stores in its kind column.
  static constexpr uint32_t kWords[] = {0x01000000, 0x0B000000, 0x0C000000};
  record.kind = kWords[static_cast<int>(item.kind)];
  put(record.path, 256, item.path);
  put(record.name, 86, item.name);
  record.key32 = item.key32;
  if (item.kind != ItemKind::kImage) put(record.title, 64, item.title);
  // Folders and images keep the zeros of the initialization here. The fixed 320 and 44100 are also
  // what the SQLite engine binds, so both engines store equal values.
  if (item.kind == ItemKind::kTrack) {
    put(record.top_name, 32, item.genre);
    put(record.mid_name, 32, item.artist);
    put(record.low_name, 32, item.album);
    record.key16 = item.key16;
    record.extra1 = item.size;
    record.extra2 = item.mtime;
    record.extra3 = item.length_ms;
    record.extra4 = 320;
    record.extra5 = 44100;
    record.extra6 = item.year;
  }
  return record;
}

// The first failing call, named, ends the run.
class Run {
 public:
  // Zeroed, so the error text starts empty, which failed() reads as no failure, and ok stays false
  // until the run reaches its end.
  RunResult result{};

  // Takes 0 as success. Only the first failure writes the message; later ones still return false
  // but leave it alone, so the report names the call where the trouble began.
  bool check(int code, const char* call) {
    if (code == 0) return true;
    if (result.error[0] == 0) {
      std::snprintf(result.error, sizeof(result.error), "%s returned %d", call, code);
    }
    return false;
  }
  bool failed() const { return result.error[0] != 0; }
};

// Batches of host records, added with one call per batch; remembers the id
// of every track, by ordinal.
class Adder {
 public:
  // The ids are taken at once: a block that malloc hands out again and
  // again as it grows would raise its threshold for taking blocks from the
  // system, and with it the library's peak memory.
  Adder(int db, Run& run, uint32_t tracks) : db_(db), run_(run), track_ids_(tracks) {
    // Until a call fails, add() flushes at kBatch, so neither vector has to grow while a batch
    // fills.
    batch_.reserve(kBatch);
    ordinals_.reserve(kBatch);
  }

  void add(const Item& item) {
    batch_.push_back(record_of(item));
    // Runs parallel to batch_: entry i tells whose id record i will bring back. Folders and images
    // get the marker, so flush() skips them.
    ordinals_.push_back(item.kind == ItemKind::kTrack ? item.ordinal : kNoTrack);
    if (batch_.size() == kBatch) flush();
  }
  // add() calls this only for full batches, so the caller must call it once more after the last
  // item, or the remainder is neither stored nor given ids. After a failure it does nothing.
  void flush() {
    if (batch_.empty() || run_.failed()) return;
    const double start = now_seconds();
    const int code =
        TUNEX_add_propaty_file(db_, static_cast<uint32_t>(batch_.size()), batch_.data());
    seconds_ += now_seconds() - start;
    run_.check(code, "TUNEX_add_propaty_file");
    // The ids are read back from the records passed to the call, so this has to come before the
    // clearing. Ordinals index track_ids_ directly and must be below the track count given to the
    // constructor.
    for (size_t i = 0; i < batch_.size(); ++i) {
      if (ordinals_[i] != kNoTrack) track_ids_[ordinals_[i]] = batch_[i].id;
    }
    batch_.clear();
    ordinals_.clear();
  }
  double seconds() const { return seconds_; }
  const std::vector<ItemId>& track_ids() const { return track_ids_; }

 private:
  static constexpr uint32_t kNoTrack = UINT32_MAX;
  int db_;
  Run& run_;
  std::vector<PropatyRecord> batch_;
  std::vector<uint32_t> ordinals_;
  std::vector<ItemId> track_ids_;
  double seconds_ = 0;
};

// Walks views as a host's browser does, page by page, counting the items.
class Browser {
 public:
  Browser(int db, Run& run) : db_(db), run_(run), page_(kPage) {}

  // The ids in the view of `id` with `flags`.
  std::vector<ItemId> view(ItemId id, int flags) {
    std::vector<ItemId> ids;
    uint32_t count = 0;
    FolderCursor* cursor = nullptr;
    if (!run_.check(TUNEX_open_folder(db_, id, flags, &count, &cursor), "TUNEX_open_folder")) {
      return ids;
    }
    for (;;) {
      // Goes in as the room in page_ and comes back as the number filled, so it is set anew each
      // round. An empty page or a failing call ends the loop, a short page does not.
      uint32_t n = kPage;
      if (!run_.check(TUNEX_find_folder2(db_, cursor, &n, page_.data()), "TUNEX_find_folder2") ||
          n == 0) {
        break;
      }
      for (uint32_t i = 0; i < n; ++i) ids.push_back(page_[i].id);
    }
    TUNEX_close_folder(db_, cursor);
    // Counts listings, not distinct items: a track shown in several views adds one for each.
    items_ += ids.size();
    return ids;
  }

  void folders(ItemId folder) {
    for (const ItemId child : view(folder, LIST_ORDER_NAME)) {
      // The top byte of an id is its kind, so only folders are descended into.
      if (child >> 24 == KIND_FOLDER) folders(child);
    }
  }

  // The tracks of every value and, below an upper level, its sub-values.
  void values(uint32_t kind, int track_flags, uint32_t sub_kind, int sub_track_flags,
              uint32_t leaf_kind) {
    for (const ItemId value : view(kind << 24, LIST_ORDER_NAME)) {
      view(value, track_flags);
      if (sub_kind == 0) continue;
      for (const ItemId sub : view(value, LIST_ORDER_NAME)) {
        view(sub, sub_track_flags);
        if (leaf_kind == 0) continue;
        for (const ItemId leaf : view(sub, LIST_ORDER_NAME)) view(leaf, LIST_ORDER_NAME);
      }
    }
  }

  uint64_t items() const { return items_; }

 private:
  int db_;
  Run& run_;
  std::vector<FolderItem2> page_;
  uint64_t items_ = 0;
};

uint64_t file_size(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? static_cast<uint64_t>(st.st_size) : 0;
}

}  // namespace

RunResult run_libtunex(const Catalogue& catalogue, const std::string& folder) {
  Run run;
  RunResult& r = run.result;
  // Phases not measured here, such as kOpen and kFirstLookup, keep this negative mark.
  std::fill(std::begin(r.seconds), std::end(r.seconds), -1.0);
  // The library appends the file names to the folder as given.
  const std::string base = folder + "/";
  std::vector<std::string> files;
  for (const char* name : kTableFileNames) files.push_back(base + name);
  Meter meter(r, Counting::kLibrary, files);
  TUNEX_init(0);
  TUNEX_delete_db(base.c_str());
  int db = -1;
  if (!run.check(TUNEX_open(base.c_str(), &db), "TUNEX_open")) return r;

  Adder adder(db, run, catalogue.tracks());
  // The closing flush belongs inside the phase, as the later phases need the ids of the last,
  // partly filled batch.
  meter.phase(kAdd, [&] {
    catalogue.for_each_item([&](const Item& item) { adder.add(item); });
    adder.flush();
  });
  // Only the library calls count, not making the records.
  r.seconds[kAdd] = adder.seconds();
  meter.phase(kRebuild, [&] { run.check(TUNEX_reset_node(db), "TUNEX_reset_node"); });
  meter.phase(kUpdate, [&] { run.check(TUNEX_update(db), "TUNEX_update"); });
  for (int i = 0; i < 3; ++i) r.file_bytes[i] = file_size(files[i]);

  // The browsing works on a loaded file, as after a player's start.
  TUNEX_close(db);
  run.check(TUNEX_open(base.c_str(), &db), "TUNEX_open");

  Browser browser(db, run);
  meter.phase(kBrowse, [&] {
    browser.folders(KIND_FOLDER << 24);
    browser.values(KIND_TOP, LIST_GROUP_TOP | LIST_ORDER_NAME, KIND_TOP_MID,
                   LIST_GROUP_TOP_MID | LIST_ORDER_NAME, KIND_TOP_MID_LOW);
    // This tree is one level shorter: its sub-values are already leaves, so plain name order lists
    // their tracks and no leaf kind follows.
    browser.values(KIND_MID, LIST_GROUP_MID | LIST_ORDER_NAME, KIND_MID_LOW, LIST_ORDER_NAME, 0);
    browser.values(KIND_LOW, LIST_ORDER_NAME, 0, 0, 0);
  });
  r.browsed = browser.items();

  std::vector<PropatyRecord> refreshed;
  // Slot i holds the track of single operation i, whatever order the catalogue yields them in. The
  // records are built before the phases, so building them is not timed.
  std::vector<PropatyRecord> refreshed_one(kSingleOps);
  catalogue.for_each_item([&](const Item& item) {
    if (item.kind != ItemKind::kTrack) return;
    if (Catalogue::refreshed(item.ordinal)) {
      refreshed.push_back(record_of(Catalogue::refreshed_copy(item)));
    }
    for (int i = 0; i < kSingleOps; ++i) {
      if (catalogue.single_track(0, i) == item.ordinal) {
        refreshed_one[i] = record_of(Catalogue::refreshed_copy(item));
      }
    }
  });
  meter.phase(kRefresh, [&] {
    // 2500 records go out as 1000, 1000 and 500. A failure leaves only this lambda, skipping the
    // rebuild and the update; the run itself goes on.
    for (size_t at = 0; at < refreshed.size(); at += kBatch) {
      const auto n = static_cast<uint32_t>(std::min(kBatch, refreshed.size() - at));
      if (!run.check(TUNEX_add_propaty_file(db, n, &refreshed[at]), "TUNEX_add_propaty_file")) {
        return;
      }
    }
    if (run.check(TUNEX_reset_node(db), "TUNEX_reset_node")) {
      run.check(TUNEX_update(db), "TUNEX_update");
    }
  });

  const std::vector<ItemId>& ids = adder.track_ids();
  meter.phase(kDelete, [&] {
    for (uint32_t ordinal = 0; ordinal < ids.size(); ++ordinal) {
      if (!Catalogue::deleted(ordinal)) continue;
      if (!run.check(TUNEX_delete_file(db, ids[ordinal]), "TUNEX_delete_file")) return;
    }
    run.check(TUNEX_update(db), "TUNEX_update");
  });

  // The deletions left the lists as deleting edits them; a rebuild orders
  // equal keys by their place in the records instead. Rebuilt once here,
  // untimed, the first single operation writes only what it changes.
  if (run.check(TUNEX_reset_node(db), "TUNEX_reset_node")) {
    run.check(TUNEX_update(db), "TUNEX_update");
  }
  // Each single operation ends with the update a host makes after it.
  const auto updated = [&](int code, const char* call) {
    if (run.check(code, call)) run.check(TUNEX_update(db), "TUNEX_update");
  };
  // The offset from kRefreshOne picks the set of tracks: 1 for deleting, 2 for bookmarks, 3 for
  // playlist edits. Set 0 was used above for the refreshed copies.
  const auto track = [&](int phase, int i) {
    return ids[catalogue.single_track(phase - kRefreshOne, i)];
  };
  meter.single_operations(kRefreshOne, [&](int i) {
    if (run.check(TUNEX_add_propaty_file(db, 1, &refreshed_one[i]), "TUNEX_add_propaty_file")) {
      updated(TUNEX_reset_node(db), "TUNEX_reset_node");
    }
  });
  meter.single_operations(kDeleteOne, [&](int i) {
    updated(TUNEX_delete_file(db, track(kDeleteOne, i)), "TUNEX_delete_file");
  });
  meter.single_operations(kBookmarkOne, [&](int i) {
    updated(TUNEX_insert_file_bookmark(db, track(kBookmarkOne, i)), "TUNEX_insert_file_bookmark");
  });
  static const uint16_t kPlaylist[] = {u'B', u'e', u'n', u'c', u'h', 0};
  ItemId playlist = 0;
  // Made outside the meter, so the edits below are timed without the cost of creating their
  // playlist.
  updated(TUNEX_add_playlist(db, kPlaylist, 0, nullptr, &playlist), "TUNEX_add_playlist");
  meter.single_operations(kPlaylistEdit, [&](int i) {
    PlaylistEdit edit{};
    edit.item_id = track(kPlaylistEdit, i);
    edit.operation = 1;
    updated(TUNEX_update_playlist(db, playlist, 1, &edit), "TUNEX_update_playlist");
  });

  r.peak_kib = peak_memory_kib();
  TUNEX_close(db);
  TUNEX_destroy();
  r.ok = !run.failed();
  return r;
}

OpenResult open_libtunex(const std::string& folder) {
  const std::string base = folder + "/";
  TUNEX_init(0);
  int db = -1;
  OpenResult result{-1, 0};
  const double start = now_seconds();
  if (TUNEX_open(base.c_str(), &db) != 0) return result;
  // The time is the sum of opening and closing. The huge-page figure is read between the two,
  // while the database is still open, and its reading is left out of the sum.
  const double opened = now_seconds() - start;
  result.huge_kib = huge_page_kib();
  result.seconds = opened + timed([&] { TUNEX_close(db); });
  TUNEX_destroy();
  return result;
}

OpenResult first_lookup_libtunex(const std::string& folder, const std::u16string& track_folder,
                                 const std::u16string& track_name) {
  const std::string base = folder + "/";
  TUNEX_init(0);
  // Both paths, zero-terminated, and the page buffer are made before the clock starts. Folder a\b
  // and name c give a\b\c.
  std::vector<uint16_t> folder_path(track_folder.begin(), track_folder.end());
  folder_path.push_back(0);
  std::u16string track = track_folder + u"\\" + track_name;
  std::vector<uint16_t> track_path(track.begin(), track.end());
  track_path.push_back(0);
  std::vector<FolderItem2> page(kPage);
  OpenResult result{-1, 0};
  bool ok = false;
  int db = -1;
  const double seconds = timed([&] {
    if (TUNEX_open(base.c_str(), &db) != 0) return;
    ItemId track_id = 0, folder_id = 0;
    uint32_t count = 0, n = kPage;
    FolderCursor* cursor = nullptr;
    // The chain stops at the first call that does not return 0, and an empty first page counts as
    // failure too.
    ok = TUNEX_get_id(db, track_path.data(), &track_id) == 0 &&
         TUNEX_get_id(db, folder_path.data(), &folder_id) == 0 &&
         TUNEX_open_folder(db, folder_id, LIST_ORDER_NAME, &count, &cursor) == 0 &&
         TUNEX_find_folder2(db, cursor, &n, page.data()) == 0 && n > 0;
    // Also reached when reading the page failed, so an opened cursor is closed either way; this
    // close is within the timed part.
    if (cursor != nullptr) TUNEX_close_folder(db, cursor);
  });
  result.huge_kib = huge_page_kib();
  // Closing the database is not timed here, unlike in open_libtunex.
  if (db >= 0) TUNEX_close(db);
  TUNEX_destroy();
  // Without a complete answer the time stays at -1.
  if (ok) result.seconds = seconds;
  return result;
}

}  // namespace tunex::bench
