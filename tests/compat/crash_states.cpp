// Crash states of one library build, for another build to recover. Built
// against each tree of the cross-version check, so it uses only what every
// version offers: the public header, the fault seam and the page-cache model.
//
//   crash_states states SCENARIO FOLDER [BASE]
//     writes FOLDER/before.txt and FOLDER/after.txt, the views of the
//     catalogue before and after one update of SCENARIO, and one folder
//     FOLDER/states/MODE-K per page-cache mode and power-loss point K of
//     that update, holding what the device kept; FOLDER/catalogue is the
//     catalogue before with the journal file the update left, a BASE for
//     another library's run of the same scenario.
//   crash_states recover FOLDER [--read-only]
//     opens every FOLDER/states/* in name order where it lies (a journal
//     may be bound to its files' identity) and prints "state NAME" followed
//     by its views, or by the result code of an open that failed; with
//     --read-only, every write to the medium fails as on a locked card.
#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "platform/fault.h"
#include "support/page_cache.h"
#include "support/records.h"
#include "support/scratch.h"
#include "tunex.h"

namespace tunex {
namespace {

namespace fs = std::filesystem;

// A failed step of building a state: the run cannot say anything.
[[noreturn]] void fail(const std::string& what, int code) {
  std::fprintf(stderr, "crash_states: %s gave %d\n", what.c_str(), code);
  std::exit(2);
}

void must(int code, const std::string& what) {
  if (code != 0) fail(what, code);
}

std::string text_of(const uint16_t* field, size_t units) {
  std::string text;
  for (const char16_t unit : test::field_text(field, units)) {
    if (unit >= 0x20 && unit < 0x7F) {
      text += char(unit);
    } else {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04X", unsigned(unit));
      text += escaped;
    }
  }
  return text;
}

std::string hex(uint32_t value) {
  char text[12];
  std::snprintf(text, sizeof text, "%08X", value);
  return text;
}

// The items of one view, one line each; playlists are followed by their
// members and tracks by their stored properties.
void print_view(int db, ItemId list, std::ostream& out, const std::string& indent) {
  uint32_t count = 0;
  FolderCursor* cursor = nullptr;
  const int opened = TUNEX_open_folder(db, list, LIST_ORDER_NAME, &count, &cursor);
  out << indent << "view " << hex(list) << ": " << opened << ", " << count << " entries\n";
  if (opened != 0) return;
  std::vector<FolderItem2> items;
  for (uint32_t n = 1; n > 0;) {
    FolderItem2 page[16]{};
    n = 16;
    const int found = TUNEX_find_folder2(db, cursor, &n, page);
    if (found != 0) out << indent << "page: " << found << "\n";
    items.insert(items.end(), page, page + n);
  }
  TUNEX_close_folder(db, cursor);
  for (const FolderItem2& item : items) {
    // Marks are written for tracks only.
    const bool track = item.id >> 24 == 0x0B;
    out << indent << "  " << hex(item.id) << " " << (track ? hex(item.marks) : "-") << " "
        << text_of(item.name, 64) << "\n";
    if (item.id >> 24 == 0x05) print_view(db, item.id, out, indent + "    ");
    if (!track) continue;
    PropatyView view{};
    const int got = TUNEX_get_propaty_file(db, item.id, &view);
    out << indent << "    " << got << " " << text_of(view.name, 86) << " | "
        << text_of(view.title, 64) << " | " << text_of(view.top_name, 32) << " | "
        << text_of(view.mid_name, 32) << " | " << text_of(view.low_name, 32) << " | " << view.key32
        << " " << view.key16 << " " << hex(view.marks) << "\n";
  }
}

std::string views(int db) {
  std::ostringstream out;
  for (const ItemId list :
       {0x01000000u, 0x0B000000u, 0x02000000u, 0x05000000u, 0x09000000u, 0x0A000000u}) {
    print_view(db, list, out, "");
  }
  int plays = 0;
  out << "plays: " << TUNEX_get_playinfo(db, &plays) << ", " << plays << "\n";
  return out.str();
}

void add_tracks(int db, int from, int to, const std::string& folder) {
  std::vector<PropatyRecord> records;
  for (int i = from; i < to; ++i) {
    const std::string n = std::to_string(i);
    records.push_back(
        test::track_record({folder, "song" + n + ".mp3", "Song " + n,
                            "style" + std::to_string(i % 4), "singer" + std::to_string(i % 5),
                            "record" + std::to_string(i % 90), uint32_t(7 * i), uint16_t(i % 11)}));
  }
  must(TUNEX_add_propaty_file(db, uint32_t(records.size()), records.data()), "adding tracks");
}

void add_folder(int db, const std::string& parent, const std::string& name) {
  PropatyRecord record = test::folder_record(parent, name);
  must(TUNEX_add_propaty_file(db, 1, &record), "adding a folder");
}

ItemId id_of(int db, const std::string& path) {
  ItemId id = 0;
  must(TUNEX_get_id(db, reinterpret_cast<const uint16_t*>(test::u16(path).c_str()), &id), path);
  return id;
}

void playlist(int db, const char16_t* name, std::vector<ItemId> members) {
  ItemId id = 0;
  must(TUNEX_add_playlist(db, reinterpret_cast<const uint16_t*>(name), uint32_t(members.size()),
                          members.data(), &id),
       "adding a playlist");
}

void rebuilt(int db) {
  must(TUNEX_reset_node(db), "rebuilding");
}

void a_few_tracks(int db) {
  add_folder(db, "", "Songs");
  add_tracks(db, 0, 5, "Songs");
  rebuilt(db);
}

struct Scenario {
  const char* name;
  std::function<void(int db)> before;  // the catalogue the update starts from
  std::function<void(int db)> change;  // what the update writes
  uint64_t stride;                     // every how many power-loss points
};

const Scenario kScenarios[] = {
    // Every file changes: records, values and lists.
    {"tracks", a_few_tracks,
     [](int db) {
       add_folder(db, "Songs", "More");
       add_tracks(db, 5, 9, "Songs\\More");
       rebuilt(db);
     },
     1},
    {"lists",
     [](int db) {
       a_few_tracks(db);
       playlist(db, u"mine", {id_of(db, "Songs\\song0.mp3")});
     },
     [](int db) {
       playlist(db, u"yours", {id_of(db, "Songs\\song3.mp3"), id_of(db, "Songs\\song1.mp3")});
       must(TUNEX_insert_file_bookmark(db, id_of(db, "Songs\\song2.mp3")), "bookmarking");
       must(TUNEX_insert_file_recycle(db, id_of(db, "Songs\\song4.mp3")), "recycling");
     },
     1},
    // Few index bytes change: this library writes the index in place.
    {"inplace",
     [](int db) {
       a_few_tracks(db);
       playlist(db, u"mine", {id_of(db, "Songs\\song0.mp3")});
       must(TUNEX_insert_file_bookmark(db, id_of(db, "Songs\\song1.mp3")), "bookmarking");
     },
     [](int db) {
       must(TUNEX_insert_file_bookmark(db, id_of(db, "Songs\\song2.mp3")), "bookmarking");
       must(TUNEX_delete_file_bookmark(db, id_of(db, "Songs\\song1.mp3")), "unbookmarking");
       must(TUNEX_insert_file_recycle(db, id_of(db, "Songs\\song4.mp3")), "recycling");
     },
     1},
    // Freed records and values, reused by the tracks added after.
    {"deletions",
     [](int db) {
       a_few_tracks(db);
       add_folder(db, "Songs", "Gone");
       add_tracks(db, 20, 24, "Songs\\Gone");
       rebuilt(db);
     },
     [](int db) {
       must(TUNEX_delete_file(db, id_of(db, "Songs\\Gone")), "deleting a folder");
       must(TUNEX_delete_file(db, id_of(db, "Songs\\song2.mp3")), "deleting a track");
       add_tracks(db, 30, 32, "Songs");
       rebuilt(db);
     },
     1},
    // The detail file's descriptor table alone.
    {"playcount", a_few_tracks, [](int db) { must(TUNEX_update_playinfo(db), "counting"); }, 1},
    // Lists of more than one chunk, grown by another.
    {"chunks",
     [](int db) {
       add_folder(db, "", "Songs");
       add_tracks(db, 0, 1050, "Songs");
       rebuilt(db);
     },
     [](int db) {
       add_tracks(db, 1050, 1070, "Songs");
       must(TUNEX_update_playinfo(db), "counting");
       rebuilt(db);
     },
     7},
};

// Every file of a folder, by name. Not the test support's: this program is
// built against the previous release's tree too, whose support has none.
using FolderBytes = std::map<std::string, std::string>;

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void write_file(const fs::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), std::streamsize(bytes.size()));
  if (!out) fail("writing " + path.string(), -1);
}

FolderBytes snapshot(const fs::path& folder) {
  FolderBytes files;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
    files[entry.path().filename().string()] = read_file(entry.path());
  }
  return files;
}

void restore(const fs::path& folder, const FolderBytes& files) {
  fs::remove_all(folder);
  fs::create_directories(folder);
  for (const auto& [name, bytes] : files) write_file(folder / name, bytes);
}

// The library takes a folder with its trailing separator.
std::string library_path(const fs::path& folder) {
  return folder.string() + "/";
}

int open_at(const fs::path& folder) {
  int db = -1;
  must(TUNEX_open(library_path(folder).c_str(), &db), "opening " + folder.string());
  return db;
}

// With `base`, the catalogue before is the one found there (another
// library's, with the journal file its update left) instead of one built here.
int write_states(const Scenario& scenario, const fs::path& out, const fs::path& base) {
  const fs::path work = out / "work";
  fs::remove_all(out);
  fs::create_directories(work);
  TUNEX_init(0);

  int db = -1;
  if (base.empty()) {
    db = open_at(work);
    scenario.before(db);
    must(TUNEX_update(db), "writing the catalogue before");
  } else {
    restore(work, snapshot(base));
    db = open_at(work);
  }
  write_file(out / "before.txt", views(db));
  TUNEX_close(db);
  const FolderBytes before = snapshot(work);

  db = open_at(work);
  scenario.change(db);
  platform::fault_install(platform::FaultPlan{.ops = platform::kAllFileOps});
  must(TUNEX_update(db), "the update");
  const uint64_t ops = platform::fault_ops_seen();
  platform::fault_clear();
  write_file(out / "after.txt", views(db));
  TUNEX_close(db);
  // For another library to start from: the tables before, and the journal
  // file as this update left it, whose tail the other's journal may not cover.
  FolderBytes handed = before;
  if (fs::exists(work / "TUNEX.JNL")) handed["TUNEX.JNL"] = read_file(work / "TUNEX.JNL");
  restore(out / "catalogue", handed);

  std::mt19937 random(20270101);
  int states = 0;
  for (const test::CacheMode mode :
       {test::CacheMode::kPlain, test::CacheMode::kDrop, test::CacheMode::kRandom}) {
    // The last point, past every operation, is the update done.
    for (uint64_t k = 1; k <= ops + 1;
         k = k == ops + 1 ? k + 1 : std::min(k + scenario.stride, ops + 1)) {
      // Each state is made where it stays: the files the journal names.
      char name[32];
      std::snprintf(name, sizeof name, "%s-%04llu", test::mode_name(mode),
                    static_cast<unsigned long long>(k));
      const fs::path state = out / "states" / name;
      restore(state, before);
      db = open_at(state);
      scenario.change(db);
      test::PageCache cache(library_path(state));
      platform::fault_install(
          platform::FaultPlan{.ops = platform::kAllFileOps, .trigger_at = k, .power_loss = true});
      TUNEX_update(db);
      TUNEX_close(db);
      platform::fault_clear();
      cache.power_loss(mode, random);
      ++states;
    }
  }
  fs::remove_all(work);
  TUNEX_destroy();
  std::printf("%s: %d crash states of an update of %llu operations\n", scenario.name, states,
              static_cast<unsigned long long>(ops));
  return 0;
}

// On a read-only medium a journal is applied to the image only: the views
// are the same, and the files must stay as they are.
int recover(const fs::path& folder, bool read_only) {
  std::vector<fs::path> states;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder / "states")) {
    if (entry.is_directory()) states.push_back(entry.path());
  }
  std::sort(states.begin(), states.end());
  TUNEX_init(0);
  for (const fs::path& state : states) {
    std::printf("state %s\n", state.filename().string().c_str());
    const FolderBytes found = snapshot(state);
    if (read_only) platform::fault_install(platform::FaultPlan{.read_only_error = EROFS});
    int db = -1;
    const int opened = TUNEX_open(library_path(state).c_str(), &db);
    if (opened == 0) {
      std::fputs(views(db).c_str(), stdout);
      TUNEX_close(db);
    } else {
      std::printf("open: %d\n", opened);
    }
    platform::fault_clear();
    if (read_only && snapshot(state) != found) std::puts("the read-only medium was written");
  }
  TUNEX_destroy();
  return 0;
}

int usage() {
  std::fputs(
      "usage: crash_states states SCENARIO FOLDER [BASE] | recover FOLDER [--read-only]\n"
      "scenarios:",
      stderr);
  for (const Scenario& scenario : kScenarios) std::fprintf(stderr, " %s", scenario.name);
  std::fputs("\n", stderr);
  return 2;
}

}  // namespace
}  // namespace tunex

int main(int argc, char** argv) {
  using namespace tunex;
  const std::vector<std::string> args(argv + 1, argv + argc);
  if (args.size() == 2 && args[0] == "recover") return recover(args[1], false);
  if (args.size() == 3 && args[0] == "recover" && args[2] == "--read-only") {
    return recover(args[1], true);
  }
  if ((args.size() != 3 && args.size() != 4) || args[0] != "states") return usage();
  for (const Scenario& scenario : kScenarios) {
    if (args[1] == scenario.name) {
      return write_states(scenario, args[2], args.size() == 4 ? args[3] : "");
    }
  }
  return usage();
}
