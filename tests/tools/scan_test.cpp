/*
 * Drives the built program end to end: each test makes the sample music tree in the fixture's own
 * folder, scans it, and then judges the result from printed text, exit statuses and the JSON dump.
 * The helpers at the top turn that dump into maps, by path or by kind, so that two states of a
 * catalogue can be compared. Tests share no state, and a scan has to come before any command that
 * reads the catalogue.
 */
#include <filesystem>
#include <map>
#include <string>

#include "tool_fixture.h"

namespace tunex::tool {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Relative to music(), so the same text names the file on disk, the item on the command line and
// the key in ids_by_path().
const std::string kGlass = "Rock/Cobalt Hearts/Northern Lines/01 Glass Harbor.wav";
const std::string kSignal = "Rock/Cobalt Hearts/Northern Lines/02 Signal Fire.wav";
const std::string kOrbit = "Rock/Cobalt Hearts/Quiet Engines/02 Low Orbit.wav";
const std::string kAube = "Jazz/Café Lumière/Heures Bleues/CD2/01 Aube.wav";

// Returns a reference into `dump`, which must outlive it.
const json& detail_records(const json& dump) {
  return dump["DATADTL.DAT"]["lists"][0]["records"];
}

// Path (joined by '/') to id of every live folder, track and image.
std::map<std::string, uint32_t> ids_by_path(const json& dump) {
  const json& records = detail_records(dump);
  std::map<std::string, uint32_t> ids;
  for (const json& record : records) {
    const std::string kind = record["kind"];
    // Other kinds are left out of the map.
    if (kind != "folder" && kind != "track" && kind != "image") continue;
    std::string path = record["name"];
    // The body moves `parent` one level up on each pass; 0xFFFFFFFF marks an item without a parent
    // and ends the walk.
    for (uint32_t parent = id_value(record["parent"]); parent != 0xFFFFFFFFu;) {
      // The low 24 bits of an id are a position counted from 1: 0x0B000003 is records[2].
      const json& holder = records[(parent & 0xFFFFFF) - 1];
      path = holder["name"].get<std::string>() + "/" + path;
      parent = id_value(holder["parent"]);
    }
    ids[path] = id_value(record["id"]);
  }
  return ids;
}

// A kind that does not occur gets no entry, so at() on it throws and fails the test.
std::map<std::string, int> count_kinds(const json& dump) {
  std::map<std::string, int> counts;
  for (const json& record : detail_records(dump)) ++counts[record["kind"]];
  return counts;
}

using ScanTest = ToolTest;

TEST_F(ScanTest, RegistersTheSampleTreeAndChecksClean) {
  scan_sample();
  const ToolRun rescan = run({"scan", music().string()});
  // Scanning the unchanged tree again must find the same 11 tracks and register none of them anew.
  EXPECT_NE(rescan.out.find("tracks    11 (0 new)"), std::string::npos) << rescan.out;

  const ToolRun check = run({"check", db().string()});
  EXPECT_EQ(check.status, 0) << check.out;

  // The local variable hides the method of the same name even in its own initialiser, hence
  // `this->`.
  const json dump = this->dump(db());
  const std::map<std::string, int> kinds = count_kinds(dump);
  EXPECT_EQ(kinds.at("folder"), 13);
  EXPECT_EQ(kinds.at("track"), 11);
  EXPECT_EQ(kinds.at("image"), 4);
  std::map<std::string, json> tracks;
  // Keyed by bare name, so of records that share a name the last one wins.
  for (const json& record : detail_records(dump)) tracks[record["name"]] = record;
  EXPECT_EQ(tracks["01 Night Drive.wav"]["title"], "Night \xF0\x9F\x8C\x99 Drive");
  // size() counts bytes of UTF-8, not characters.
  EXPECT_EQ(tracks["02 Tidal.wav"]["title"].get<std::string>().size(), 64u);
  // Year 2008, disc 2, track 1 give 20082001.
  EXPECT_EQ(tracks["01 Aube.wav"]["key32"], 2008 * 10000 + 2 * 1000 + 1);
  EXPECT_EQ(tracks["untagged.wav"]["title"], "untagged");

  const ToolRun artist = run({"ls", db().string(), "--by", "artist", "Café Lumière"});
  EXPECT_NE(artist.out.find("Heures Bleues"), std::string::npos) << artist.out;
  const ToolRun show = run({"show", db().string(), kAube});
  EXPECT_NE(show.out.find("image     Jazz\\Café Lumière\\Heures Bleues\\front.bmp"),
            std::string::npos)
      << show.out;
}

// Scans by hand instead of through scan_sample(), because the output of the first scan is what is
// tested.
TEST_F(ScanTest, FirstScanReportsWhatItRegistered) {
  ASSERT_EQ(run({"sample", music().string()}).status, 0);
  const ToolRun scan = run({"scan", music().string()});
  ASSERT_EQ(scan.status, 0) << scan.err;
  for (const char* line : {"folders   13 (13 new)", "tracks    11 (11 new)", "images    4 (4 new)",
                           "covers    4", "warnings  1"}) {
    EXPECT_NE(scan.out.find(line), std::string::npos) << line << "\n" << scan.out;
  }
  // An unreadable file costs a warning on stderr, but the exit status stays 0.
  EXPECT_NE(scan.err.find("broken.mp3: tags cannot be read"), std::string::npos) << scan.err;
}

TEST_F(ScanTest, RescanKeepsIdsPlaylistsAndBookmarks) {
  scan_sample();
  const std::string catalogue = db().string();
  ASSERT_EQ(run({"playlist", "add", catalogue, "Favourites", kGlass, kOrbit, kAube}).status, 0);
  ASSERT_EQ(run({"bookmark", "add", catalogue, kSignal, kOrbit}).status, 0);
  const std::map<std::string, uint32_t> before = ids_by_path(dump(db()));

  // One addition, one newer file and one removal, so the track total stays at 11 + 1 - 1 = 11.
  fs::copy_file(music() / kGlass, music() / "Rock/Cobalt Hearts/Northern Lines/03 Echo.wav");
  // Only the time changes, not the content, so the refresh must come from the time alone.
  fs::last_write_time(music() / kSignal,
                      fs::last_write_time(music() / kSignal) + std::chrono::hours(1));
  fs::remove(music() / kOrbit);
  const ToolRun rescan = run({"scan", music().string()});
  ASSERT_EQ(rescan.status, 0) << rescan.err;
  for (const char* line : {"tracks    11 (1 new)", "refreshed 1", "deleted   1"}) {
    EXPECT_NE(rescan.out.find(line), std::string::npos) << line << "\n" << rescan.out;
  }
  const ToolRun check = run({"check", catalogue});
  EXPECT_EQ(check.status, 0) << check.out;

  const std::map<std::string, uint32_t> after = ids_by_path(dump(db()));
  // Walks the old paths, so the added file is not looked up; at() throws if a kept item has
  // vanished.
  for (const auto& [path, id] : before) {
    if (path == kOrbit) {
      EXPECT_FALSE(after.contains(path));
    } else {
      EXPECT_EQ(after.at(path), id) << path;
    }
  }
  // The removed track was in both lists and must have left both, while the other members stay.
  const ToolRun members = run({"ls", catalogue, "--by", "playlist", "Favourites"});
  EXPECT_NE(members.out.find("Glass Harbor"), std::string::npos) << members.out;
  EXPECT_NE(members.out.find("Aube"), std::string::npos) << members.out;
  EXPECT_EQ(members.out.find("Low Orbit"), std::string::npos) << members.out;
  const ToolRun bookmarks = run({"ls", catalogue, "--by", "bookmarks"});
  EXPECT_NE(bookmarks.out.find("Signal Fire"), std::string::npos) << bookmarks.out;
  EXPECT_EQ(bookmarks.out.find("Low Orbit"), std::string::npos) << bookmarks.out;
}

}  // namespace
}  // namespace tunex::tool
