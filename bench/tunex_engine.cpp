// libtunex as a host drives it. Only the library calls are timed; making the
// host records is not.
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "engines.h"
#include "process.h"
#include "storage/file_names.h"
#include "tunex.h"

namespace tunex::bench {
namespace {

// Both the add and the refresh phase pass at most this many records per call, so 2500 items go in
// as calls of 1000, 1000 and 500.
constexpr size_t kBatch = 1000;
constexpr uint32_t kPage = 64;

// Cuts text longer than the field and clears the rest of it, so nothing stale follows a short
// text. A text of `units` or more fills the field with no closing zero: 70 units put into a
// 64-unit title keep the first 64. `units` must be the field's real length.
void put(uint16_t* field, size_t units, const std::u16string& text) {
  const size_t n = std::min(text.size(), units);
  std::copy_n(text.data(), n, field);
  std::fill(field + n, field + units, uint16_t{0});
}

PropatyRecord record_of(const Item& item) {
  PropatyRecord record{};
  static constexpr uint32_t kWords[] = {0x01000000, 0x0B000000, 0x0C000000};
  // The enumerators of ItemKind index this table, so they must run from 0 to 2 in its order.
  record.kind = kWords[static_cast<int>(item.kind)];
  put(record.path, 256, item.path);
  put(record.name, 86, item.name);
  record.key32 = item.key32;
  if (item.kind != ItemKind::kImage) put(record.title, 64, item.title);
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
  RunResult result{};

  // The return value speaks for this call alone, while failed() stays true after any failure.
  // Later failures leave the first text in place.
  bool check(int code, const char* call) {
    if (code == 0) return true;
    if (result.error[0] == 0) {
      std::snprintf(result.error, sizeof(result.error), "%s returned %d", call, code);
    }
    return false;
  }
  bool failed() const { return result.error[0] != 0; }
};

// Batches of host records, added with one call per batch; remembers the ids
// of the tracks the delete phase takes out.
class Adder {
 public:
  Adder(int db, Run& run) : db_(db), run_(run) { batch_.reserve(kBatch); }

  void add(const Item& item) {
    batch_.push_back(record_of(item));
    // Pushed in step with batch_, so that index i means the same item in both until flush() clears
    // them together.
    doomed_.push_back(item.kind == ItemKind::kTrack && Catalogue::deleted(item.ordinal));
    if (batch_.size() == kBatch) flush();
  }
  // Has to be called once more after the last add(), or a final batch of fewer than kBatch records
  // never reaches the library.
  void flush() {
    if (batch_.empty() || run_.failed()) return;
    const double start = now_seconds();
    const int code =
        TUNEX_add_propaty_file(db_, static_cast<uint32_t>(batch_.size()), batch_.data());
    seconds_ += now_seconds() - start;
    run_.check(code, "TUNEX_add_propaty_file");
    // The library fills in the ids during the call, so they are read back here, before the batch
    // is cleared.
    for (size_t i = 0; i < batch_.size(); ++i) {
      if (doomed_[i]) doomed_ids_.push_back(batch_[i].id);
    }
    batch_.clear();
    doomed_.clear();
  }
  double seconds() const { return seconds_; }
  const std::vector<ItemId>& doomed_ids() const { return doomed_ids_; }

 private:
  int db_;
  Run& run_;
  std::vector<PropatyRecord> batch_;
  std::vector<bool> doomed_;
  std::vector<ItemId> doomed_ids_;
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
      // The call overwrites n with the number of items delivered, so the page size has to be set
      // again each time. Only zero or a failure ends the loop; a short page does not.
      uint32_t n = kPage;
      if (!run_.check(TUNEX_find_folder2(db_, cursor, &n, page_.data()), "TUNEX_find_folder2") ||
          n == 0) {
        break;
      }
      for (uint32_t i = 0; i < n; ++i) ids.push_back(page_[i].id);
    }
    TUNEX_close_folder(db_, cursor);
    items_ += ids.size();
    return ids;
  }

  void folders(ItemId folder) {
    for (const ItemId child : view(folder, LIST_ORDER_NAME)) {
      // The top byte of an id is its kind. Tracks and images were already counted by view() and
      // are not opened.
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

  // Counts listings, not distinct items: a track seen in its folder and under three values adds
  // four.
  uint64_t items() const { return items_; }

 private:
  int db_;
  Run& run_;
  std::vector<FolderItem2> page_;
  uint64_t items_ = 0;
};

// A missing file and an empty one both give 0.
uint64_t file_size(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? static_cast<uint64_t>(st.st_size) : 0;
}

}  // namespace

RunResult run_libtunex(const Catalogue& catalogue, const std::string& folder) {
  Run run;
  RunResult& r = run.result;
  // A phase that is never reached keeps -1, which no measured time can be mistaken for.
  std::fill(std::begin(r.seconds), std::end(r.seconds), -1.0);
  // The library appends the file names to the folder as given.
  const std::string base = folder + "/";
  TUNEX_init(0);
  // Must come before the open: items left by an earlier run would be found as existing records,
  // and the add phase would time something else.
  TUNEX_delete_db(base.c_str());
  int db = -1;
  if (!run.check(TUNEX_open(base.c_str(), &db), "TUNEX_open")) return r;

  Adder adder(db, run);
  catalogue.for_each_item([&](const Item& item) { adder.add(item); });
  adder.flush();
  r.seconds[kAdd] = adder.seconds();
  r.seconds[kRebuild] = timed([&] { run.check(TUNEX_reset_node(db), "TUNEX_reset_node"); });
  r.seconds[kUpdate] = timed([&] { run.check(TUNEX_update(db), "TUNEX_update"); });
  for (int i = 0; i < 3; ++i) r.file_bytes[i] = file_size(base + kTableFileNames[i]);

  // The browsing works on a loaded file, as after a player's start.
  TUNEX_close(db);
  // The handle may change here. `adder` still holds the earlier one, so from now on only its
  // collected ids are used.
  run.check(TUNEX_open(base.c_str(), &db), "TUNEX_open");

  Browser browser(db, run);
  r.seconds[kBrowse] = timed([&] {
    browser.folders(KIND_FOLDER << 24);
    browser.values(KIND_TOP, LIST_GROUP_TOP | LIST_ORDER_NAME, KIND_TOP_MID,
                   LIST_GROUP_TOP_MID | LIST_ORDER_NAME, KIND_TOP_MID_LOW);
    browser.values(KIND_MID, LIST_GROUP_MID | LIST_ORDER_NAME, KIND_MID_LOW, LIST_ORDER_NAME, 0);
    browser.values(KIND_LOW, LIST_ORDER_NAME, 0, 0, 0);
  });
  r.browsed = browser.items();

  std::vector<PropatyRecord> refreshed;
  catalogue.for_each_item([&](const Item& item) {
    if (item.kind == ItemKind::kTrack && Catalogue::refreshed(item.ordinal)) {
      refreshed.push_back(record_of(Catalogue::refreshed_copy(item)));
    }
  });
  // One figure covers adding the changed tracks again, the rebuild and the update. A failed batch
  // skips the other two.
  r.seconds[kRefresh] = timed([&] {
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

  r.seconds[kDelete] = timed([&] {
    for (const ItemId id : adder.doomed_ids()) {
      if (!run.check(TUNEX_delete_file(db, id), "TUNEX_delete_file")) return;
    }
    run.check(TUNEX_update(db), "TUNEX_update");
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
  const double opened = now_seconds() - start;
  // Read while the database is open, and between the two timed stretches so that it adds to
  // neither.
  result.huge_kib = huge_page_kib();
  result.seconds = opened + timed([&] { TUNEX_close(db); });
  TUNEX_destroy();
  return result;
}

}  // namespace tunex::bench
