// The lookup indexes change how fast an item is found, never which, and the
// speed-ups change how fast a call runs, never what it does: the same random
// session of edits and views, run with the indexes and with plain scans,
// with every speed-up on and with every one off, and switching between them
// as it goes, must give the same results call by call and the same three
// files byte for byte.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "catalogue/speedups.h"
#include "index/rebuild.h"
#include "index/speedups.h"
#include "platform/fault.h"
#include "platform/file.h"
#include "platform/switches.h"
#include "storage/checksum.h"
#include "storage/file_names.h"
#include "storage/journal.h"
#include "storage/key_index.h"
#include "support/records.h"
#include "support/scratch.h"
#include "tunex.h"

namespace tunex {
namespace {

using test::folder_record;
using test::image_record;
using test::ScratchFolder;
using test::track_record;
using test::u16;

// Names whose spellings differ in letter case, some beyond ASCII (one in a
// supplementary plane), and some that look alike but differ.
const std::vector<std::vector<std::string>> kSpellings = {
    {"Rock", "ROCK", "rock"},
    {"Ärzte", "ÄRZTE", "ärzte"},
    {"Σίσυφος", "ΣΊΣΥΦΟΣ", "σίσυφοσ"},
    {"Straße", "STRASSE", "strasse"},
    {"Ǆemal", "ǅemal", "ǆemal"},
    {"\xE2\x84\xAA"
     "elvin",
     "Kelvin", "kelvin"},
    {"\xF0\x90\x90\x80"
     "rchive",
     "\xF0\x90\x90\xA8"
     "rchive"},
    {"Live 1999", "live 1999", "LIVE 1999"},
};

// An item as the session last saw it placed and named.
struct Item {
  ItemId id;
  std::string path;  // the containing folder
  std::string name;
  PropatyRecord filed = {};  // a track's record as last filed; kind 0 for other items

  std::string full_path() const { return path.empty() ? name : path + "\\" + name; }
};

// A session of edits drawn from one seed. Choices depend on results only
// through the items the session keeps, so two runs diverge only where the
// library answers differently.
class Session {
 public:
  Session(int db, const std::string& folder, std::vector<std::string>* log, uint32_t seed)
      : db_(db), folder_(folder), log_(log), random_(seed) {}

  // With `switching`, the lookups alternate between the indexes and plain
  // scans; with `switching_speedups`, the speed-ups are turned on and off
  // in changing sets, so that work recorded under one set is met under
  // another.
  void run(int steps, bool switching, bool switching_speedups = false) {
    std::mt19937 switches(99);
    for (int step = 0; step < steps; ++step) {
      if (switching && step % 37 == 0) set_plain_lookups(step % 74 == 0);
      if (switching_speedups && step % 23 == 0) platform::set_speedups(switches());
      one_edit();
      page_held();
    }
    note("reset", TUNEX_reset_node(db_));
    note("update", TUNEX_update(db_));
    page_held();
    for (FolderCursor* cursor : held_) TUNEX_close_folder(db_, cursor);
  }

 private:
  uint32_t pick(uint32_t n) { return std::uniform_int_distribution<uint32_t>(0, n - 1)(random_); }

  // A name from a small set, so that additions meet existing items often.
  std::string name(const char* infix, uint32_t variants = 4) {
    const std::vector<std::string>& forms = kSpellings[pick(uint32_t(kSpellings.size()))];
    return forms[pick(uint32_t(forms.size()))] + infix + std::to_string(pick(variants));
  }
  // Text as a host might spell it again: ASCII letters in any case.
  std::string respell(std::string text) {
    for (char& c : text) {
      if (c >= 'a' && c <= 'z' && pick(3) == 0) c = static_cast<char>(c - 32);
      if (c >= 'A' && c <= 'Z' && pick(3) == 0) c = static_cast<char>(c + 32);
    }
    return text;
  }
  // Often the item moved or renamed last, so that it is looked for again
  // before an index built afresh would cover it.
  Item* any(std::vector<Item>& items) {
    if (recent_items_ == &items && pick(2) == 0) return &items[recent_];
    return items.empty() ? nullptr : &items[pick(uint32_t(items.size()))];
  }
  void changed(std::vector<Item>& items, Item* item) {
    recent_items_ = &items;
    recent_ = static_cast<size_t>(item - items.data());
  }
  ItemId id_of(std::vector<Item>& items) {
    const Item* item = any(items);
    return item != nullptr ? item->id : 0;
  }
  std::string folder_path() {
    const Item* folder = pick(5) == 0 ? nullptr : any(folders_);
    return folder != nullptr ? respell(folder->full_path()) : "";
  }

  void note(const std::string& what, int64_t value) {
    log_->push_back(what + " " + std::to_string(value));
  }
  void add(PropatyRecord record, const std::string& path, const std::string& name,
           std::vector<Item>* items) {
    const int result = TUNEX_add_propaty_file(db_, 1, &record);
    note("add", result);
    note("id", record.id);
    if (result == 0) items->push_back({record.id, path, name, record});
  }
  // A few tracks in one call, as a scan adds an album: mostly the values
  // of the track before, now and then one changed or a track filed again.
  void add_batch() {
    const std::string path = folder_path();
    std::vector<PropatyRecord> records;
    std::vector<std::string> files;
    const uint32_t count = 2 + pick(5);
    for (uint32_t i = 0; i < count; ++i) {
      const Item* again = pick(6) == 0 ? any(tracks_) : nullptr;
      const std::string file = again != nullptr ? respell(again->name) : name(" track ");
      PropatyRecord record = track(again != nullptr ? respell(again->path) : path, file);
      if (!records.empty() && pick(4) != 0) {
        const PropatyRecord& before = records.back();
        std::memcpy(record.top_name, before.top_name, sizeof(record.top_name));
        if (pick(3) != 0) std::memcpy(record.mid_name, before.mid_name, sizeof(record.mid_name));
        if (pick(3) != 0) std::memcpy(record.low_name, before.low_name, sizeof(record.low_name));
      }
      records.push_back(record);
      files.push_back(again != nullptr ? "" : file);
    }
    note("add batch",
         TUNEX_add_propaty_file(db_, static_cast<uint32_t>(records.size()), records.data()));
    for (size_t i = 0; i < records.size(); ++i) {
      note("id", records[i].id);
      if (records[i].id != 0 && !files[i].empty())
        tracks_.push_back({records[i].id, path, files[i], records[i]});
    }
  }
  PropatyRecord track(const std::string& path, const std::string& name) {
    return track_record({path, name, name + " title", this->name(""), this->name(""),
                         this->name(""), pick(1000), static_cast<uint16_t>(pick(20))});
  }
  // A playlist name field from a few names, so that renamed ones are met.
  std::vector<uint16_t> playlist_name() {
    if (pick(2) == 0) return renamed_list_;
    const std::u16string text = u16(respell(name(" list", 2)));
    std::vector<uint16_t> field(32, 0);
    std::copy(text.begin(), text.end(), field.begin());
    return field;
  }

  // Moves a track or folder to another folder, or gives it a new name; the
  // session follows when the change took.
  void move_or_rename(int mode) {
    std::vector<Item>& items = pick(2) ? tracks_ : folders_;
    Item* item = any(items);
    if (item == nullptr) return;
    Item changed_item = *item;
    if (mode == UPDATE_MOVE) {
      changed_item.path = folder_path();
    } else {
      changed_item.name = name(" renamed ");
    }
    const std::string path = mode == UPDATE_MOVE ? changed_item.path : "";
    const std::string file = mode == UPDATE_MOVE ? "" : changed_item.name;
    PropatyRecord record = &items == &tracks_ ? track(path, file) : folder_record(path, file);
    record.id = item->id;
    const int result = TUNEX_update_propaty_file(db_, mode, &record);
    note(mode == UPDATE_MOVE ? "move" : "rename", result);
    if (result == 0) *item = changed_item;
    if (result == 0 && mode == UPDATE_RENAME) {
      std::memcpy(item->filed.name, record.name, sizeof(record.name));
    }
    changed(items, item);
  }

  // A track as it was last filed where it stands now, but for fields that
  // no list sorts or groups by.
  PropatyRecord refiled(const Item& item) {
    PropatyRecord record = item.filed;
    const std::u16string path = u16(item.path);
    std::fill(std::begin(record.path), std::end(record.path), 0);
    std::copy(path.begin(), path.end(), record.path);
    record.extra1 = pick(1000);
    record.extra4 = pick(1000);
    return record;
  }

  // Pages through a view as a host does, a few rows at a time, noting every
  // row: id, marks and name.
  void view(ItemId id, int flags) {
    uint32_t count = 0;
    FolderCursor* cursor = nullptr;
    note("view", TUNEX_open_folder(db_, id, flags, &count, &cursor));
    if (cursor == nullptr) return;
    note("count", count);
    if (held_.size() < 6 && pick(2) == 0) {
      held_.push_back(cursor);
      return;
    }
    const bool named = pick(3) != 0;
    for (;;) {
      FolderItem2 rows[5] = {};
      FolderItem items[5] = {};
      uint32_t n = 1 + pick(5);
      note("page", named ? TUNEX_find_folder2(db_, cursor, &n, rows)
                         : TUNEX_find_folder(db_, cursor, &n, items));
      if (n == 0) break;
      for (uint32_t i = 0; i < n; ++i) {
        const ItemId row = named ? rows[i].id : items[i].id;
        std::string text =
            std::to_string(row) + " " + std::to_string(named ? rows[i].marks : items[i].marks);
        for (const uint16_t unit : rows[i].name) text += " " + std::to_string(unit);
        log_->push_back(text);
        if (row >> 24 >= KIND_TOP && row >> 24 <= KIND_TOP_MID_LOW)
          values_.push_back({row, "", ""});
      }
    }
    note("close", TUNEX_close_folder(db_, cursor));
  }

  // Views kept open across edits, as a host keeps the one on screen: each
  // is paged a row after every call, so that a view that goes stale when
  // its list was left alone, or stays usable when it was replaced, shows.
  void page_held() {
    for (size_t i = 0; i < held_.size();) {
      FolderItem row = {};
      uint32_t n = 1;
      const int result = TUNEX_find_folder(db_, held_[i], &n, &row);
      note("held", result);
      log_->push_back(std::to_string(n) + " " + std::to_string(row.id) + " " +
                      std::to_string(row.marks));
      if (result == TUNEX_E_ARGUMENT) {
        TUNEX_close_folder(db_, held_[i]);
        held_.erase(held_.begin() + static_cast<std::ptrdiff_t>(i));
      } else {
        ++i;
      }
    }
  }

  // A folder's contents, the whole list of a kind, a category value's
  // sub-values or tracks, or a playlist's members, in one of the orders.
  void some_view() {
    const int order = LIST_ORDER_NAME << pick(3);
    switch (pick(6)) {
      case 0:
        view(pick(3) ? id_of(folders_) : KIND_FOLDER << 24, order);
        break;
      case 1:
        view((KIND_TOP + pick(7)) << 24, order);
        break;
      case 2: {
        const ItemId value = id_of(values_);
        const int groups[] = {0, LIST_GROUP_TOP, LIST_GROUP_MID, LIST_GROUP_TOP_MID};
        view(value, order | groups[pick(4)]);
        break;
      }
      case 3:
        view(id_of(playlists_), order);
        break;
      case 4:
        view(KIND_TRACK << 24, order);
        break;
      default:
        view(pick(2) ? KIND_BOOKMARKS << 24 : KIND_RECYCLE << 24, order);
        break;
    }
  }

  void one_edit() {
    if (const uint32_t roll = pick(100); roll < 2) {
      // Views kept open go on over the written image; after a reopen, later
      // lookups go through an index built from the loaded files.
      note("update", TUNEX_update(db_));
      if (roll == 0) {
        TUNEX_close(db_);
        note("reopen", TUNEX_open(folder_.c_str(), &db_));
      }
      return;
    }
    switch (pick(20)) {
      case 0:
      case 1: {
        const std::string path = folder_path();
        const std::string folder = name(" folder ");
        add(folder_record(path, folder), path, folder, &folders_);
        break;
      }
      case 2:
      case 3: {
        const std::string path = folder_path();
        const std::string file = name(" track ");
        add(track(path, file), path, file, &tracks_);
        break;
      }
      case 4:
        add_batch();
        break;
      case 5: {
        const std::string path = folder_path();
        const std::string file = name(".jpg");
        add(image_record(path, file), path, file, &images_);
        break;
      }
      case 6: {
        // Found again whatever the case of its folder and name.
        std::vector<Item>& items = pick(2) ? tracks_ : folders_;
        const Item* item = any(items);
        if (item == nullptr) break;
        const std::string path = respell(item->path), file = respell(item->name);
        add(&items == &tracks_ ? track(path, file) : folder_record(path, file), path, file, &items);
        break;
      }
      case 7: {
        // Now and then with every key the lists read as it was, and the
        // lists rebuilt at once, which may find them as they stand.
        Item* item = any(tracks_);
        if (item == nullptr) break;
        const bool as_filed = item->filed.kind != 0 && pick(3) == 0;
        PropatyRecord record =
            as_filed ? refiled(*item) : track(respell(item->path), respell(item->name));
        record.id = item->id;
        const int result = TUNEX_update_propaty_file(db_, UPDATE_REFRESH, &record);
        note("refresh", result);
        if (result == 0) item->filed = record;
        if (as_filed && pick(2) == 0) note("reset", TUNEX_reset_node(db_));
        break;
      }
      case 8:
        move_or_rename(UPDATE_MOVE);
        break;
      case 9:
        move_or_rename(UPDATE_RENAME);
        break;
      case 10: {
        std::vector<Item>* kinds[] = {&tracks_, &images_, &folders_, &tracks_};
        note("delete", TUNEX_delete_file(db_, id_of(*kinds[pick(4)])));
        break;
      }
      case 11:
      case 12: {
        std::vector<Item>* kinds[] = {&tracks_, &images_, &folders_};
        const Item* item = any(*kinds[pick(3)]);
        if (item == nullptr) break;
        const std::u16string path = u16(respell(item->full_path()));
        ItemId id = 0;
        note("get_id", TUNEX_get_id(db_, reinterpret_cast<const uint16_t*>(path.c_str()), &id));
        note("id", id);
        break;
      }
      case 13: {
        const ItemId members[] = {id_of(tracks_), id_of(tracks_)};
        ItemId id = 0;
        note("playlist", TUNEX_add_playlist(db_, playlist_name().data(), 2, members, &id));
        note("id", id);
        if (id != 0) playlists_.push_back({id, "", ""});
        break;
      }
      case 14:
        if (pick(3)) {
          note("rename list",
               TUNEX_rename_playlist(db_, id_of(playlists_), playlist_name().data()));
        } else {
          note("delete list", TUNEX_delete_playlist(db_, id_of(playlists_)));
        }
        break;
      case 15:
        note("bookmark", pick(3) ? TUNEX_insert_file_bookmark(db_, id_of(tracks_))
                                 : TUNEX_delete_file_bookmark(db_, id_of(tracks_)));
        break;
      case 16:
      case 17:
      case 18:
        some_view();
        break;
      default:
        note("reset", TUNEX_reset_node(db_));
        break;
    }
  }

  int db_;
  std::string folder_;
  std::vector<std::string>* log_;
  std::mt19937 random_;
  std::vector<Item> folders_, tracks_, images_, playlists_, values_;
  std::vector<FolderCursor*> held_;
  std::vector<Item>* recent_items_ = nullptr;
  size_t recent_ = 0;
  std::vector<uint16_t> renamed_list_ = std::vector<uint16_t>(32, 0);
};

struct Outcome {
  std::vector<std::string> log;
  std::vector<uint8_t> files[3];
};

// Closes the library and keeps the files it left.
void finish(const ScratchFolder& scratch, Outcome* outcome) {
  TUNEX_destroy();
  for (int i = 0; i < 3; ++i) {
    outcome->files[i] = scratch.bytes(kTableFileNames[i]);
    // The creation time in each header is the only byte that may differ.
    if (outcome->files[i].size() >= 20) std::fill_n(outcome->files[i].begin() + 16, 4, 0);
  }
}

struct Mode {
  bool plain = false;
  bool switching = false;
  uint32_t speedups = platform::kAllSpeedups;
  bool switching_speedups = false;
  uint32_t seed = 20240611;
  int steps = 1500;
};

Outcome run_session(const Mode& mode) {
  ScratchFolder scratch;
  TUNEX_init(0);
  set_plain_lookups(mode.plain);
  platform::set_speedups(mode.speedups);
  Outcome outcome;
  int db = -1;
  EXPECT_EQ(TUNEX_open(scratch.folder().c_str(), &db), 0);
  Session session(db, scratch.folder(), &outcome.log, mode.seed);
  session.run(mode.steps, mode.switching, mode.switching_speedups);
  finish(scratch, &outcome);
  set_plain_lookups(false);
  platform::set_speedups(platform::kAllSpeedups);
  return outcome;
}

// Records in adding order, each under a folder or track added before it,
// its path spelled in any case. Names come in few spellings and are shared
// by folders and tracks, so that a path runs through a track until a folder
// of that name arrives, and items are added again.
std::vector<PropatyRecord> batch_records() {
  std::mt19937 random(7);
  const char* names[] = {"Alpha", "alpha", "BETA", "Beta", "\xC3\x84rger", "\xC3\xA4rger"};
  std::vector<std::string> places = {""};
  std::vector<PropatyRecord> records;
  for (int i = 0; i < 800; ++i) {
    std::string path = places[random() % places.size()];
    for (char& c : path) {
      if (c >= 'a' && c <= 'z' && random() % 3 == 0) c = static_cast<char>(c - 32);
    }
    const std::string name = std::string(names[random() % 6]) + (random() % 2 ? "" : " 2");
    const std::string place = path.empty() ? name : path + "\\" + name;
    switch (random() % 5) {
      case 0:
      case 1:
        records.push_back(folder_record(path, name));
        places.push_back(place);
        break;
      case 2:
      case 3:
        records.push_back(track_record({path, name, name, "Genre", "Artist", name}));
        places.push_back(place);
        break;
      default:
        records.push_back(image_record(path, name));
        break;
    }
  }
  return records;
}

// Adds the records in as few calls as it takes, or in one call each, with
// `speedups` on. A batch stops at a record whose path names nothing (one
// that ran through a track until a folder of the name arrived); the next
// call goes on after it.
Outcome add_records(bool batches, uint32_t speedups = platform::kAllSpeedups) {
  ScratchFolder scratch;
  TUNEX_init(0);
  platform::set_speedups(speedups);
  Outcome outcome;
  int db = -1;
  EXPECT_EQ(TUNEX_open(scratch.folder().c_str(), &db), 0);
  std::vector<PropatyRecord> records = batch_records();
  for (size_t next = 0; next < records.size();) {
    const size_t count = batches ? records.size() - next : 1;
    const int result = TUNEX_add_propaty_file(db, static_cast<uint32_t>(count), &records[next]);
    if (result == 0) {
      next += count;
      continue;
    }
    // The records before the failing one were added; it is the first without an id.
    while (records[next].id != 0) ++next;
    outcome.log.push_back(std::to_string(next) + " failed: " + std::to_string(result));
    ++next;
  }
  for (const PropatyRecord& record : records) outcome.log.push_back(std::to_string(record.id));
  EXPECT_EQ(TUNEX_reset_node(db), 0);
  EXPECT_EQ(TUNEX_update(db), 0);
  finish(scratch, &outcome);
  platform::set_speedups(platform::kAllSpeedups);
  return outcome;
}

// Each of `others` gave the results and left the files of `plain`, whose
// files each hold more than `least` bytes: more than empty ones.
void expect_same(const Outcome& plain, std::initializer_list<const Outcome*> others,
                 size_t least = 600) {
  for (int i = 0; i < 3; ++i) EXPECT_GT(plain.files[i].size(), least);
  for (const Outcome* other : others) {
    ASSERT_EQ(other->log, plain.log);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(other->files[i], plain.files[i]) << "file " << i;
  }
}

TEST(Sameness, IndexesFindWhatScansFind) {
  const Outcome indexed = run_session({});
  const Outcome switched = run_session({.switching = true});
  expect_same(run_session({.plain = true}), {&indexed, &switched});
}

TEST(Sameness, SpeedupsChangeNoResultAndNoByte) {
  const Outcome fast = run_session({});
  const Outcome switched = run_session({.switching_speedups = true});
  expect_same(run_session({.speedups = 0}), {&fast, &switched});
}

// A view kept open goes stale exactly when a removal at the call would
// replace its list, whether removals run at once or when a list is next
// read: many short sessions (a sample of them under valgrind, the
// sanitizers and Wine), where lists are still empty when the first removals
// meet them, and some of which add next to nothing.
TEST(Sameness, RemovalsLaterMakeTheViewsStaleThatRemovalsAtOnceMake) {
  for (uint32_t seed = 1; seed <= 200; seed += uint32_t(test::sweep_stride())) {
    SCOPED_TRACE(seed);
    const Outcome later = run_session({.seed = seed, .steps = 40});
    expect_same(
        run_session(
            {.speedups = platform::kAllSpeedups & ~kDeferredRemovals, .seed = seed, .steps = 40}),
        {&later}, 0);
  }
}

// A catalogue where every order has ties: few names, few key values, long
// runs of tracks under one value, folders among tracks at every depth.
// Added and rebuilt with `speedups` on `threads` threads; the files written.
Outcome rebuilt_files(uint32_t speedups, unsigned threads) {
  ScratchFolder scratch;
  TUNEX_init(0);
  platform::set_speedups(speedups);
  set_rebuild_threads(threads);
  int db = -1;
  EXPECT_EQ(TUNEX_open(scratch.folder().c_str(), &db), 0);
  std::mt19937 random(5);
  const char* names[] = {"b", "B", "a", "\xC3\xA4", "ab", "a b", "Ab"};
  std::vector<std::string> folders = {""};
  for (int i = 0; i < 5800; ++i) {
    const std::string& path = folders[random() % folders.size()];
    const std::string name = std::string(names[random() % 7]) + std::to_string(random() % 40);
    if (random() % 8 == 0) {
      PropatyRecord folder = folder_record(path, name, random() % 3);
      TUNEX_add_propaty_file(db, 1, &folder);
      if (folder.id != 0) folders.push_back(path.empty() ? name : path + "\\" + name);
      continue;
    }
    PropatyRecord track =
        track_record({path, name, name, names[random() % 7], std::to_string(random() % 30),
                      std::to_string(random() % 90), static_cast<uint32_t>(random() % 5),
                      static_cast<uint16_t>(random() % 4)});
    TUNEX_add_propaty_file(db, 1, &track);
  }
  EXPECT_EQ(TUNEX_reset_node(db), 0);
  EXPECT_EQ(TUNEX_update(db), 0);
  // Loaded again, its detail list large enough for huge pages, and
  // deleted from and rebuilt from there.
  TUNEX_close(db);
  EXPECT_EQ(TUNEX_open(scratch.folder().c_str(), &db), 0);
  for (ItemId id = 0x0B000001; id < 0x0B000000 + 5800; id += 499) TUNEX_delete_file(db, id);
  EXPECT_EQ(TUNEX_reset_node(db), 0);
  EXPECT_EQ(TUNEX_update(db), 0);
  Outcome outcome;
  finish(scratch, &outcome);
  set_rebuild_threads(0);
  platform::set_speedups(platform::kAllSpeedups);
  return outcome;
}

// Also past the first chunks of the detail and attribute lists, and loaded
// with and without huge pages.
TEST(Sameness, RebuildWritesTheSameBytesOnAnyNumberOfThreads) {
  const Outcome plain = rebuilt_files(0, 1);
  EXPECT_GT(plain.files[0].size(), 5000u * 12);
  EXPECT_GT(plain.files[2].size(), size_t{2} << 20);
  const Outcome one = rebuilt_files(platform::kAllSpeedups, 1);
  const Outcome six = rebuilt_files(platform::kAllSpeedups, 6);
  const Outcome sixteen = rebuilt_files(platform::kAllSpeedups, 16);
  // The detail keys and word passes in the rebuild that builds one list
  // after another, and the word passes on keys read from the records.
  const Outcome keys_alone = rebuilt_files(kDetailKeys | kWordPasses, 1);
  const Outcome without_keys = rebuilt_files(platform::kAllSpeedups & ~kDetailKeys, 6);
  expect_same(plain, {&one, &six, &sixteen, &keys_alone, &without_keys});
}

// Writes and writeback starts of the library's files.
class WriteCounter final : public platform::FileObserver {
 public:
  void observe(const platform::FileEvent& event) override {
    writes += event.op == platform::FileOp::kWrite;
    writebacks += event.op == platform::FileOp::kStartWriteback;
  }
  uint64_t writes = 0, writebacks = 0;
};

// What an update of files of several MiB left when its index could not be
// renamed into place: the journal as a recovery reads it, the new index under
// its temporary name, the files written in place; then the index a recovery
// puts in place.
struct UpdateLeft {
  std::vector<std::string> journal;
  std::vector<uint8_t> files[4];
  WriteCounter counted;
};

// The bytes, without the creation time of a table header at their start.
std::string unstamped(int64_t offset, const uint8_t* bytes, size_t size) {
  std::string text(reinterpret_cast<const char*>(bytes), size);
  if (offset == 0 && size >= 20) std::fill_n(text.begin() + 16, 4, '\0');
  return text;
}

UpdateLeft update_left(uint32_t speedups) {
  ScratchFolder scratch;
  TUNEX_init(0);
  platform::set_speedups(speedups);
  UpdateLeft left;
  platform::fault_observe(&left.counted);
  int db = -1;
  EXPECT_EQ(TUNEX_open(scratch.folder().c_str(), &db), 0);
  test::add(db, folder_record("", "Music"));
  std::vector<PropatyRecord> records;
  for (int i = 0; i < 16000; ++i) {
    records.push_back(
        track_record({"Music", "t" + std::to_string(i) + ".mp3", "Title",
                      "genre" + std::to_string(i % 40), "artist" + std::to_string(i % 900),
                      "album" + std::to_string(i % 1500), uint32_t(i), uint16_t(i % 20)}));
  }
  for (size_t at = 0; at < records.size(); at += 1000) {
    EXPECT_EQ(TUNEX_add_propaty_file(db, 1000, &records[at]), 0);
  }
  EXPECT_EQ(TUNEX_reset_node(db), 0);
  EXPECT_EQ(TUNEX_update(db), 0);
  for (ItemId id = 0x0B000001; id < 0x0B000000 + 16000; id += 97) TUNEX_delete_file(db, id);
  EXPECT_EQ(TUNEX_add_propaty_file(db, 50, records.data()), 0);
  EXPECT_EQ(TUNEX_reset_node(db), 0);
  platform::fault_install(
      {.ops = uint32_t(platform::FileOp::kRename), .trigger_at = 1, .error = EIO});
  EXPECT_EQ(TUNEX_update(db), EIO);
  platform::fault_clear();
  platform::fault_observe(nullptr);
  TUNEX_close(db);

  const int fd = platform::file_open_read_only(scratch.file(kJournalFileName).c_str());
  JournalState state;
  EXPECT_EQ(journal_read(fd, state), 0);
  EXPECT_TRUE(state.committed);
  const JournalHeader& header = state.header;
  const std::vector<uint8_t> index = scratch.bytes("DNODE.NEW");
  // The checksum names the new index, creation time and all.
  EXPECT_EQ(header.index_checksum, checksum_of(0, index.data(), index.size()));
  left.journal.push_back(std::to_string(header.index_length) + " " +
                         std::to_string(header.old_length[0]) + " " +
                         std::to_string(header.old_length[1]));
  EXPECT_EQ(journal_roll_back(
                fd, state,
                [](void* context, int file, int64_t offset, const uint8_t* bytes, size_t size) {
                  static_cast<std::vector<std::string>*>(context)->push_back(
                      std::to_string(file) + " " + std::to_string(offset) + " " +
                      unstamped(offset, bytes, size));
                  return 0;
                },
                &left.journal),
            0);
  platform::file_close(fd);
  left.files[0] = index;
  left.files[1] = scratch.bytes(kAttributeFileName);
  left.files[2] = scratch.bytes(kDetailFileName);
  EXPECT_EQ(TUNEX_open(scratch.folder().c_str(), &db), 0);
  TUNEX_close(db);
  left.files[3] = scratch.bytes(kIndexFileName);
  TUNEX_destroy();
  for (std::vector<uint8_t>& file : left.files) std::fill_n(file.begin() + 16, 4, 0);
  platform::set_speedups(platform::kAllSpeedups);
  return left;
}

// The journal, the new index and its checksum, and every file written in
// place are the same whether an update gathers its writes, sums the index on
// a second thread and starts the writeback early, or not.
TEST(Sameness, UpdatesWriteTheSameWithTheirSpeedupsOnAndOff) {
  const UpdateLeft fast = update_left(platform::kAllSpeedups);
  const UpdateLeft plain = update_left(0);
  EXPECT_GT(plain.journal.size(), 100u);
  EXPECT_TRUE(fast.journal == plain.journal);
  EXPECT_GT(plain.files[0].size(), size_t{4} << 20);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(fast.files[i], plain.files[i]) << "file " << i;
  // The recovery took the new index, its checksum matching.
  EXPECT_EQ(plain.files[3], plain.files[0]);
  EXPECT_GT(fast.counted.writebacks, 0u);
  EXPECT_EQ(plain.counted.writebacks, 0u);
  EXPECT_LT(fast.counted.writes, plain.counted.writes);
}

// An addition in a batch finds the folder of its path as one on its own
// would, whatever the batch took over from the additions before it.
TEST(Sameness, BatchesAddWhatSingleAdditionsAdd) {
  using platform::kAllSpeedups;
  const Outcome single = add_records(false);
  for (const uint32_t speedups :
       {kAllSpeedups, 0u, kAllSpeedups & ~kFolderTrail, kAllSpeedups & ~kKeyLookahead}) {
    const Outcome batch = add_records(true, speedups);
    EXPECT_EQ(batch.log, single.log) << "speed-ups " << speedups;
    for (int i = 0; i < 3; ++i) EXPECT_EQ(batch.files[i], single.files[i]) << "file " << i;
  }
}

}  // namespace
}  // namespace tunex
