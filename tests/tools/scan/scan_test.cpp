#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "storage/file_names.h"
#include "tool_fixture.h"
#include "tunex.h"

namespace tunex::tool {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

const std::string kGlass = "Rock/Cobalt Hearts/Northern Lines/01 Glass Harbor.wav";
const std::string kSignal = "Rock/Cobalt Hearts/Northern Lines/02 Signal Fire.wav";
const std::string kOrbit = "Rock/Cobalt Hearts/Quiet Engines/02 Low Orbit.wav";
const std::string kAube = "Jazz/Café Lumière/Heures Bleues/CD2/01 Aube.wav";

const json& detail_records(const json& dump) {
  return dump["DATADTL.DAT"]["lists"][0]["records"];
}

// Path (joined by '/') to id of every live folder, track and image.
std::map<std::string, uint32_t> ids_by_path(const json& dump) {
  const json& records = detail_records(dump);
  std::map<std::string, uint32_t> ids;
  for (const json& record : records) {
    const std::string kind = record["kind"];
    if (kind != "folder" && kind != "track" && kind != "image") continue;
    std::string path = record["name"];
    for (uint32_t parent = id_value(record["parent"]); parent != 0xFFFFFFFFu;) {
      const json& holder = records[(parent & 0xFFFFFF) - 1];
      path = holder["name"].get<std::string>() + "/" + path;
      parent = id_value(holder["parent"]);
    }
    ids[path] = id_value(record["id"]);
  }
  return ids;
}

std::map<std::string, int> count_kinds(const json& dump) {
  std::map<std::string, int> counts;
  for (const json& record : detail_records(dump)) ++counts[record["kind"]];
  return counts;
}

using ScanTest = ToolTest;

TEST_F(ScanTest, RegistersTheSampleTreeAndChecksClean) {
  scan_sample();
  const ToolRun rescan = run({"scan", music().string()});
  EXPECT_NE(rescan.out.find("tracks    11 (0 new)"), std::string::npos) << rescan.out;

  const ToolRun check = run({"check", db().string()});
  EXPECT_EQ(check.status, 0) << check.out;

  const json dump = this->dump(db());
  const std::map<std::string, int> kinds = count_kinds(dump);
  EXPECT_EQ(kinds.at("folder"), 13);
  EXPECT_EQ(kinds.at("track"), 11);
  EXPECT_EQ(kinds.at("image"), 4);
  std::map<std::string, json> tracks;
  for (const json& record : detail_records(dump)) tracks[record["name"]] = record;
  EXPECT_EQ(tracks["01 Night Drive.wav"]["title"], "Night \xF0\x9F\x8C\x99 Drive");
  EXPECT_EQ(tracks["02 Tidal.wav"]["title"].get<std::string>().size(), 64u);
  EXPECT_EQ(tracks["01 Aube.wav"]["key32"], 2008 * 10000 + 2 * 1000 + 1);
  EXPECT_EQ(tracks["untagged.wav"]["title"], "untagged");

  const ToolRun artist = run({"ls", db().string(), "--by", "artist", "Café Lumière"});
  EXPECT_NE(artist.out.find("Heures Bleues"), std::string::npos) << artist.out;
  const ToolRun show = run({"show", db().string(), kAube});
  EXPECT_NE(show.out.find("image     Jazz\\Café Lumière\\Heures Bleues\\front.bmp"),
            std::string::npos)
      << show.out;
}

TEST_F(ScanTest, FirstScanReportsWhatItRegistered) {
  ASSERT_EQ(run({"sample", music().string()}).status, 0);
  const ToolRun scan = run({"scan", music().string()});
  ASSERT_EQ(scan.status, 0) << scan.err;
  for (const char* line : {"folders   13 (13 new)", "tracks    11 (11 new)", "images    4 (4 new)",
                           "covers    4", "warnings  1"}) {
    EXPECT_NE(scan.out.find(line), std::string::npos) << line << "\n" << scan.out;
  }
  EXPECT_NE(scan.err.find("broken.mp3: left out: neither tags nor audio can be read"),
            std::string::npos)
      << scan.err;
}

TEST_F(ScanTest, RescanKeepsIdsPlaylistsAndBookmarks) {
  scan_sample();
  const std::string catalogue = db().string();
  ASSERT_EQ(run({"playlist", "add", catalogue, "Favourites", kGlass, kOrbit, kAube}).status, 0);
  ASSERT_EQ(run({"bookmark", "add", catalogue, kSignal, kOrbit}).status, 0);
  const std::map<std::string, uint32_t> before = ids_by_path(dump(db()));

  fs::copy_file(music() / kGlass, music() / "Rock/Cobalt Hearts/Northern Lines/03 Echo.wav");
  fs::last_write_time(music() / kSignal,
                      fs::last_write_time(music() / kSignal) + std::chrono::hours(1));
  fs::remove(music() / kOrbit);
  const std::string disc = "Jazz/Café Lumière/Heures Bleues/Disc 2";
  fs::rename(music() / "Jazz/Café Lumière/Heures Bleues/CD2", music() / disc);
  const ToolRun rescan = run({"scan", music().string()});
  ASSERT_EQ(rescan.status, 0) << rescan.err;
  for (const char* line : {"tracks    11 (1 new)", "refreshed 1", "renamed   1", "deleted   1"}) {
    EXPECT_NE(rescan.out.find(line), std::string::npos) << line << "\n" << rescan.out;
  }
  const ToolRun check = run({"check", catalogue});
  EXPECT_EQ(check.status, 0) << check.out;

  const std::map<std::string, uint32_t> after = ids_by_path(dump(db()));
  for (const auto& [path, id] : before) {
    const std::string renamed = path.starts_with("Jazz/Café Lumière/Heures Bleues/CD2")
                                    ? disc + path.substr(disc.size() - 3)
                                    : path;
    if (path == kOrbit) {
      EXPECT_FALSE(after.contains(path));
    } else {
      EXPECT_EQ(after.at(renamed), id) << path;
    }
  }
  const ToolRun members = run({"ls", catalogue, "--by", "playlist", "Favourites"});
  EXPECT_NE(members.out.find("Glass Harbor"), std::string::npos) << members.out;
  EXPECT_NE(members.out.find("Aube"), std::string::npos) << members.out;
  EXPECT_EQ(members.out.find("Low Orbit"), std::string::npos) << members.out;
  const ToolRun bookmarks = run({"ls", catalogue, "--by", "bookmarks"});
  EXPECT_NE(bookmarks.out.find("Signal Fire"), std::string::npos) << bookmarks.out;
  EXPECT_EQ(bookmarks.out.find("Low Orbit"), std::string::npos) << bookmarks.out;
}

// The three catalogue files' bytes and modification times.
std::string catalogue_state(const fs::path& db) {
  std::string state;
  for (const char* file : kTableFileNames) {
    state += read_file(db / file) +
             std::to_string(fs::last_write_time(db / file).time_since_epoch().count());
  }
  return state;
}

// A copy of the untagged sample file with an album tag: an ID3v2.3 tag of
// one frame in an "id3 " chunk.
void write_with_album(const fs::path& from, const fs::path& to, const std::string& album) {
  const auto be32 = [](uint32_t n, int bits) {
    std::string out;
    for (int shift = 3 * bits; shift >= 0; shift -= bits) {
      out += static_cast<char>((n >> shift) & ((1u << bits) - 1));
    }
    return out;
  };
  const std::string frame = "TALB" + be32(album.size() + 1, 8) + std::string(3, '\0') + album;
  std::string tag = "ID3\x03" + std::string(2, '\0') + be32(frame.size(), 7) + frame;
  if (tag.size() % 2 != 0) tag += '\0';
  std::string bytes = read_file(from);
  const uint32_t size = static_cast<uint32_t>(tag.size());
  bytes += "id3 " + std::string(reinterpret_cast<const char*>(&size), 4) + tag;
  const uint32_t riff = static_cast<uint32_t>(bytes.size() - 8);
  std::memcpy(bytes.data() + 4, &riff, 4);
  std::ofstream(to, std::ios::binary) << bytes;
}

const std::string kAlbum40 = "An Album Whose Name Runs On Past 32 Units";

struct TreeChange {
  const char* what;
  std::function<void(const fs::path& music)> change;
  std::vector<std::string> scan_args;  // after "scan MUSIC DB"
  bool as_other_user;                  // run the scan where root could read all
  int status;
  std::vector<std::string> reported;  // in the scan's output and warnings
  std::string glass_after;            // where the bookmarked track is then; "" for gone
  bool catalogue_untouched;
};

void move(const fs::path& music, const std::string& from, const std::string& to) {
  fs::create_directories((music / to).parent_path());
  fs::rename(music / from, music / to);
}

const TreeChange kTreeChanges[] = {
    {"rename the file",
     [](const fs::path& m) { move(m, kGlass, "Rock/Cobalt Hearts/Northern Lines/01 Glass.wav"); },
     {},
     false,
     0,
     {"renamed   1", "deleted   0"},
     "Rock/Cobalt Hearts/Northern Lines/01 Glass.wav",
     false},
    {"move it to another folder",
     [](const fs::path& m) { move(m, kGlass, "Jazz/01 Glass Harbor.wav"); },
     {},
     false,
     0,
     {"moved     1", "renamed   0", "deleted   0"},
     "Jazz/01 Glass Harbor.wav",
     false},
    {"move it into a new folder",
     [](const fs::path& m) { move(m, kGlass, "New/01 Glass Harbor.wav"); },
     {},
     false,
     0,
     {"folders   14 (1 new)", "moved     1", "deleted   0"},
     "New/01 Glass Harbor.wav",
     false},
    {"rename its folder",
     [](const fs::path& m) {
       move(m, "Rock/Cobalt Hearts/Northern Lines", "Rock/Cobalt Hearts/Northern Lines (2019)");
     },
     {},
     false,
     0,
     {"folders   13 (0 new)", "renamed   1", "moved     0", "deleted   0"},
     "Rock/Cobalt Hearts/Northern Lines (2019)/01 Glass Harbor.wav",
     false},
    {"move its artist folder, letter case changed",
     [](const fs::path& m) { move(m, "Rock/Cobalt Hearts", "COBALT HEARTS"); },
     {},
     false,
     0,
     {"folders   13 (0 new)", "moved     1", "renamed   1", "deleted   0"},
     "COBALT HEARTS/Northern Lines/01 Glass Harbor.wav",
     false},
    {"copy it: two candidates",
     [](const fs::path& m) {
       fs::copy(m / kGlass, m / "Jazz/a.wav", fs::copy_options::none);
       fs::last_write_time(m / "Jazz/a.wav", fs::last_write_time(m / kGlass));
       fs::copy(m / "Jazz/a.wav", m / "Jazz/b.wav");
       fs::last_write_time(m / "Jazz/b.wav", fs::last_write_time(m / kGlass));
       fs::remove(m / kGlass);
     },
     {},
     false,
     0,
     {"tracks    12 (2 new)", "2 files on disk match it"},
     "",
     false},
    {"make its folder unreadable",
     [](const fs::path& m) {
       fs::permissions(m / "Rock/Cobalt Hearts", fs::perms::none);
       fs::remove(m / "Misc/untagged.wav");
     },
     {},
     true,
     0,
     {"cannot be read", "unread    6", "deleted   1"},
     kGlass,
     false},
    {"empty the music folder",
     [](const fs::path& m) {
       for (const char* top : {"Rock", "Jazz", "Electronic", "Misc"}) fs::remove_all(m / top);
     },
     {},
     false,
     1,
     {"scan refused, nothing changed", "--yes"},
     kGlass,
     true},
    {"empty it, with --yes",
     [](const fs::path& m) {
       for (const char* top : {"Rock", "Jazz", "Electronic", "Misc"}) fs::remove_all(m / top);
     },
     {"--yes"},
     false,
     0,
     {"deleted   28"},
     "",
     false},
    {"delete most tracks",
     [](const fs::path& m) {
       fs::remove_all(m / "Rock");
       fs::remove_all(m / "Jazz");
     },
     {},
     false,
     1,
     {"it would delete 7 of the 11 catalogued tracks"},
     kGlass,
     true},
    {"a rename, dry run",
     [](const fs::path& m) { move(m, kGlass, "Rock/Cobalt Hearts/Northern Lines/01 Glass.wav"); },
     {"--dry-run"},
     false,
     0,
     {"rename      Rock\\Cobalt Hearts\\Northern Lines\\01 Glass Harbor.wav -> "
      "Rock\\Cobalt Hearts\\Northern Lines\\01 Glass.wav",
      "written   no"},
     kGlass,
     true},
    {"link a folder outside, and one inside that loops",
     [](const fs::path& m) {
       fs::create_directories(m.parent_path() / "elsewhere");
       fs::copy(m / "Misc/untagged.wav", m.parent_path() / "elsewhere/far.wav");
       fs::create_directory_symlink(m.parent_path() / "elsewhere", m / "Misc/elsewhere");
       fs::create_directory_symlink(m / "Misc", m / "Misc/loop");
     },
     {},
     false,
     0,
     {"tracks    12 (1 new)", "loop: left out: a link to a folder that the scan takes"},
     kGlass,
     false},
    {"link a folder, --no-follow",
     [](const fs::path& m) { fs::create_directory_symlink(m / "Jazz", m / "Misc/jazz"); },
     {"--no-follow"},
     false,
     0,
     {"tracks    11 (0 new)", "jazz: left out: a link to a folder"},
     kGlass,
     false},
    {"nothing changed, --force",
     [](const fs::path&) {},
     {"--force"},
     false,
     0,
     {"refreshed 0", "written   no"},
     kGlass,
     true},
    {"a name that is not UTF-8",
     [](const fs::path& m) { fs::copy(m / kGlass, m / "Misc/bad\xFF.wav"); },
     {},
     false,
     0,
     {"Misc/bad\\xFF.wav: left out: its name is not UTF-8", "tracks    11 (0 new)"},
     kGlass,
     false},
    {"\u00DCber and \u00FCber",
     [](const fs::path& m) {
       fs::copy(m / "Misc/untagged.wav", m / "Misc/\u00FCber.wav");
       fs::copy(m / kSignal, m / "Misc/\u00DCber.wav");
     },
     {},
     false,
     0,
     {"tracks    12 (1 new)", "\u00FCber.wav: left out", "that of \u00DCber.wav"},
     kGlass,
     false},
    {"a name of 120 characters",
     [](const fs::path& m) {
       fs::copy(m / "Misc/untagged.wav", m / ("Misc/" + std::string(116, 'n') + ".wav"));
     },
     {},
     false,
     0,
     {"tracks    12 (1 new)", "name cut to 85 units"},
     kGlass,
     false},
    {"an album tag of 40 characters",
     [](const fs::path& m) {
       write_with_album(m / "Misc/untagged.wav", m / "Misc/long.wav", kAlbum40);
     },
     {},
     false,
     0,
     {"tracks    12 (1 new)", "1 category value(s) longer than 32 units cut"},
     kGlass,
     false},
};

// Each change of the sample tree, made after a scan and a bookmark and
// playlist on one track; the next scan keeps that track's id and lists
// wherever its file still is, and leaves a clean catalogue.
TEST_F(ScanTest, FollowsTreeChangesKeepingWhatTheUserMade) {
  scan_sample();
  const std::string catalogue = db().string();
  ASSERT_EQ(run({"bookmark", "add", catalogue, kGlass}).status, 0);
  ASSERT_EQ(run({"playlist", "add", catalogue, "Favourites", kGlass, kOrbit}).status, 0);
  const std::map<std::string, uint32_t> before = ids_by_path(dump(db()));
  // Each case starts from a copy that keeps the files' times, as the catalogue has them.
  const fs::path scanned = root_ / "scanned";
  fs::rename(music(), scanned);
  for (const TreeChange& c : kTreeChanges) {
    SCOPED_TRACE(c.what);
    fs::remove_all(root_ / "elsewhere");
    fs::remove_all(music());
    ASSERT_EQ(std::system(("cp -a '" + scanned.string() + "' '" + music().string() + "'").c_str()),
              0);
    const std::string state = catalogue_state(db());

    c.change(music());
    std::vector<std::string> args = {"scan", music().string(), catalogue};
    args.insert(args.end(), c.scan_args.begin(), c.scan_args.end());
    std::vector<std::string> prefix;
    if (c.as_other_user && geteuid() == 0) {
      std::system(("chmod -R a+rwX " + root_.string() + " 2>/dev/null").c_str());
      fs::permissions(music() / "Rock/Cobalt Hearts", fs::perms::none);
      prefix = {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};
    }
    const ToolRun scan = run_as(prefix, args);
    if (c.as_other_user) fs::permissions(music() / "Rock/Cobalt Hearts", fs::perms::owner_all);
    EXPECT_EQ(scan.status, c.status) << scan.out << scan.err;
    for (const std::string& line : c.reported) {
      EXPECT_NE((scan.out + scan.err).find(line), std::string::npos) << line << "\n"
                                                                     << scan.out << scan.err;
    }
    if (c.catalogue_untouched) {
      EXPECT_EQ(catalogue_state(db()), state);
    }
    const ToolRun check = run({"check", catalogue});
    EXPECT_EQ(check.status, 0) << check.out;

    // check holds the lists to the marks, so the marks tell the bookmark and
    // the playlist entry (one entry counts 3, once per member list).
    const json dumped = dump(db());
    const std::map<std::string, uint32_t> after = ids_by_path(dumped);
    const auto marks_of = [&](const std::string& path) -> uint32_t {
      return detail_records(dumped)[(after.at(path) & 0xFFFFFF) - 1]["marks"];
    };
    if (c.glass_after.empty()) {
      for (const auto& [path, id] : after) EXPECT_EQ(marks_of(path) & MARK_BOOKMARKED, 0u) << path;
      continue;
    }
    ASSERT_TRUE(after.contains(c.glass_after)) << c.glass_after;
    EXPECT_EQ(after.at(c.glass_after), before.at(kGlass));
    EXPECT_EQ(marks_of(c.glass_after), MARK_BOOKMARKED | 3u);
    if (c.catalogue_untouched) continue;
    // What a rescan finds again is not new.
    const ToolRun again = run({"scan", music().string(), catalogue});
    EXPECT_NE(again.out.find("written   no"), std::string::npos) << c.what << again.out;
  }
  // The last change: the full tag finds the value cut from it.
  const ToolRun album = run({"ls", db().string(), "--by", "album", kAlbum40});
  EXPECT_EQ(album.status, 0) << album.err;
  EXPECT_NE(album.out.find("long"), std::string::npos) << album.out;
}

// A music folder whose storage is not mounted: the catalogue kept elsewhere
// is left as it is.
TEST_F(ScanTest, MissingMusicFolderChangesNothing) {
  ASSERT_EQ(run({"sample", music().string()}).status, 0);
  const fs::path outside = root_ / "catalogue";
  ASSERT_EQ(run({"scan", music().string(), outside.string()}).status, 0);
  const std::string state = catalogue_state(outside);
  fs::rename(music(), root_ / "unmounted");
  const ToolRun scan = run({"scan", music().string(), outside.string()});
  EXPECT_EQ(scan.status, 1);
  EXPECT_NE(scan.err.find("is missing (not mounted?); nothing changed"), std::string::npos)
      << scan.err;
  EXPECT_EQ(catalogue_state(outside), state);
  EXPECT_EQ(read_file(outside / "TUNEXDIR.TXT"), music().string() + "\n");
}

// A side file that cannot be written is reported after the catalogue is
// written, and the line it held before stays.
TEST_F(ScanTest, UnrecordedMusicFolderIsReported) {
  ASSERT_EQ(run({"sample", music().string()}).status, 0);
  const fs::path outside = root_ / "catalogue";
  ASSERT_EQ(run({"scan", music().string(), outside.string()}).status, 0);
  const fs::path moved = root_ / "moved";
  fs::rename(music(), moved);
  fs::copy_file(moved / kGlass, moved / "glass copy.wav");
  fs::create_directory(outside / "TUNEXDIR.NEW");
  const ToolRun scan = run({"scan", moved.string(), outside.string()});
  EXPECT_EQ(scan.status, 1);
  EXPECT_EQ(scan.out, "");
  EXPECT_NE(scan.err.find("tunex: catalogue updated, but the music folder could not be recorded "
                          "in TUNEXDIR.TXT: -11 ("),
            std::string::npos)
      << scan.err;
  EXPECT_EQ(read_file(outside / "TUNEXDIR.TXT"), music().string() + "\n");
  EXPECT_TRUE(fs::is_directory(outside / "TUNEXDIR.NEW"));
  EXPECT_EQ(ids_by_path(dump(outside)).count("glass copy.wav"), 1u);
}

TEST_F(ScanTest, UnchangedRescanWritesNothing) {
  scan_sample();
  const std::string state = catalogue_state(db());
  const ToolRun rescan = run({"scan", music().string(), "--json"});
  ASSERT_EQ(rescan.status, 0) << rescan.err;
  const json summary = json::parse(rescan.out);
  EXPECT_EQ(summary["written"], false);
  EXPECT_EQ(summary["tracks"]["new"], 0);
  EXPECT_EQ(catalogue_state(db()), state);
  EXPECT_EQ(read_file(db() / "TUNEXDIR.TXT"), "../..\n");
}

TEST_F(ScanTest, MoveAndRenameActOnDiskAndInTheCatalogue) {
  scan_sample();
  const std::string catalogue = db().string();
  ASSERT_EQ(run({"bookmark", "add", catalogue, kGlass}).status, 0);
  const uint32_t id = ids_by_path(dump(db())).at(kGlass);
  ASSERT_EQ(run({"mv", catalogue, kGlass, "Jazz"}).status, 0);
  const ToolRun rename =
      run({"rename", catalogue, "Jazz/01 Glass Harbor.wav", "glass.wav", "--title", "Glass"});
  ASSERT_EQ(rename.status, 0) << rename.err;
  EXPECT_TRUE(fs::exists(music() / "Jazz/glass.wav"));
  EXPECT_FALSE(fs::exists(music() / kGlass));
  ASSERT_EQ(run({"mv", catalogue, "Rock/Cobalt Hearts", ""}).status, 0);
  EXPECT_TRUE(fs::is_directory(music() / "Cobalt Hearts/Quiet Engines"));

  // Never over a file that is there: the disk refuses, the catalogue is left as it was.
  fs::copy(music() / "Jazz/glass.wav", music() / "Jazz/taken.wav");
  const std::string state = catalogue_state(db());
  EXPECT_EQ(run({"rename", catalogue, "Jazz/glass.wav", "taken.wav"}).status, 1);
  EXPECT_EQ(catalogue_state(db()), state);
  fs::remove(music() / "Jazz/taken.wav");
  // Nor onto a name that the catalogue holds there.
  EXPECT_EQ(run({"mv", catalogue, "Cobalt Hearts/Quiet Engines", "Rock"}).status, 0);
  EXPECT_EQ(run({"rename", catalogue, "Rock/Quiet Engines", "quiet engines"}).status, 0);

  const ToolRun rescan = run({"scan", music().string()});
  for (const char* line : {"moved     0", "renamed   0", "deleted   0"}) {
    EXPECT_NE(rescan.out.find(line), std::string::npos) << line << "\n" << rescan.out;
  }
  const std::map<std::string, uint32_t> after = ids_by_path(dump(db()));
  EXPECT_EQ(after.at("Jazz/glass.wav"), id);
  EXPECT_NE(run({"show", catalogue, "Jazz/glass.wav"}).out.find("title     Glass"),
            std::string::npos);
  EXPECT_TRUE(after.contains("Rock/quiet engines/02 Low Orbit.wav"));

  // Given a title of the user's, the track still pairs when moved on disk.
  fs::rename(music() / "Jazz/glass.wav", music() / "Rock/glass.wav");
  const ToolRun moved = run({"scan", music().string()});
  for (const char* line : {"moved     1", "deleted   0"}) {
    EXPECT_NE(moved.out.find(line), std::string::npos) << line << "\n" << moved.out;
  }
  EXPECT_EQ(ids_by_path(dump(db())).at("Rock/glass.wav"), id);
  EXPECT_NE(run({"show", catalogue, "Rock/glass.wav"}).out.find("title     Glass\n"),
            std::string::npos);
  // mv and rename leave the index lists as the library does, stale until reindex.
  ASSERT_EQ(run({"reindex", catalogue}).status, 0);
  const ToolRun check = run({"check", catalogue});
  EXPECT_EQ(check.status, 0) << check.out;
}

TEST_F(ScanTest, EditsOnDiskRefuseANameThatStandsForTwoFiles) {
  scan_sample();
  const std::string catalogue = db().string();
  const std::string stem = "Misc/" + std::string(100, 'n');
  fs::copy(music() / "Misc/untagged.wav", music() / (stem + "1.wav"));
  fs::copy(music() / "Misc/untagged.wav", music() / (stem + "2.wav"));
  ASSERT_EQ(run({"scan", music().string()}).status, 0);
  std::string cut;
  for (const auto& [path, id] : ids_by_path(dump(db()))) {
    if (path.starts_with("Misc/nnn")) cut = path;
  }
  ASSERT_FALSE(cut.empty());
  const std::string state = catalogue_state(db());
  const ToolRun rename = run({"rename", catalogue, cut, "short.wav"});
  EXPECT_EQ(rename.status, 1);
  EXPECT_NE(rename.err.find("more than one name"), std::string::npos) << rename.err;
  EXPECT_TRUE(fs::exists(music() / (stem + "1.wav")));
  EXPECT_TRUE(fs::exists(music() / (stem + "2.wav")));
  EXPECT_FALSE(fs::exists(music() / "Misc/short.wav"));
  EXPECT_EQ(catalogue_state(db()), state);
}

}  // namespace
}  // namespace tunex::tool
