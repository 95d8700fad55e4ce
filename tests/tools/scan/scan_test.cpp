/*
 * Runs the tool's scan over small music trees and checks what the catalogue holds afterwards. A
 * typical test scans a sample tree, changes files on disk, scans again, and compares the printed
 * counts with what dump, show, ls and check read back. Identity is followed by id: ids_by_path
 * turns a dump into a map from path to id, and a map taken before a change is held against one
 * taken after it. Where a command must leave the catalogue alone, catalogue_state is taken before
 * and after instead. Changes on disk reach the catalogue only through a later scan, so the order
 * of these steps matters.
 */
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "music/category_value.h"
#include "storage/file_names.h"
#include "text/text.h"
#include "tool_fixture.h"
#include "tunex.h"

namespace tunex::tool {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Relative to the music folder: joined to music() they name the file, and given to a command they
// name the catalogued item. They must stay above kTreeChanges, which copies kGlass while globals
// are initialised in order of definition.
const std::string kGlass = "Rock/Cobalt Hearts/Northern Lines/01 Glass Harbor.wav";
const std::string kSignal = "Rock/Cobalt Hearts/Northern Lines/02 Signal Fire.wav";
const std::string kOrbit = "Rock/Cobalt Hearts/Quiet Engines/02 Low Orbit.wav";
const std::string kAube = "Jazz/Café Lumière/Heures Bleues/CD2/01 Aube.wav";

// Returns a reference into the dump, so the dump must live as long as the result is used. Records
// stand in slot order, which lets callers find one by its id.
const json& detail_records(const json& dump) {
  return dump["DATADTL.DAT"]["lists"][0]["records"];
}

// Path (joined by '/') to id of every live folder, track and image.
std::map<std::string, uint32_t> ids_by_path(const json& dump) {
  const json& records = detail_records(dump);
  std::map<std::string, uint32_t> ids;
  for (const json& record : records) {
    const std::string kind = record["kind"];
    // Records of other kinds are no items with a path, so they stay out of the map.
    if (kind != "folder" && kind != "track" && kind != "image") continue;
    std::string path = record["name"];
    // Climbs from the item to the top, putting each folder's name in front. 0xFFFFFFFF is the
    // parent of a top-level item and ends the climb, so paths have no leading slash.
    for (uint32_t parent = id_value(record["parent"]); parent != 0xFFFFFFFFu;) {
      // The low 24 bits of an id are a slot number counted from 1, the top byte its kind:
      // 0x01000005 is found at records[4].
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
  // Counts records of whatever kind; the caller's at() throws for a kind that never occurred.
  for (const json& record : detail_records(dump)) ++counts[record["kind"]];
  return counts;
}

using ScanTest = ToolTest;

TEST_F(ScanTest, RegistersTheSampleTreeAndChecksClean) {
  scan_sample();
  // Nothing changed since the scan before, so each of the 11 tracks must be recognised and none
  // counted as new.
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
  // The title has a character outside the 16-bit range, which takes two UTF-16 units in the
  // catalogue and must come back as the same four UTF-8 bytes.
  EXPECT_EQ(tracks["01 Night Drive.wav"]["title"], "Night \xF0\x9F\x8C\x99 Drive");
  EXPECT_EQ(tracks["02 Tidal.wav"]["title"].get<std::string>().size(), 64u);
  // 20082001: the year weighs more than the disc and the disc more than the track, so sorting by
  // this number sorts an album's tracks by disc and then by track.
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
  // Makes and scans the tree in two separate steps, to keep the output of the first scan.
  ASSERT_EQ(run({"sample", music().string()}).status, 0);
  const ToolRun scan = run({"scan", music().string()});
  ASSERT_EQ(scan.status, 0) << scan.err;
  for (const char* line : {"folders   13 (13 new)", "tracks    11 (11 new)", "images    4 (4 new)",
                           "covers    4", "warnings  1"}) {
    EXPECT_NE(scan.out.find(line), std::string::npos) << line << "\n" << scan.out;
  }
  // The one warning of the summary: a file that has the name of an audio file but no content that
  // can be read as such.
  EXPECT_NE(scan.err.find("broken.mp3: left out: neither tags nor audio can be read"),
            std::string::npos)
      << scan.err;
}

TEST_F(ScanTest, RescanKeepsIdsPlaylistsAndBookmarks) {
  scan_sample();
  const std::string catalogue = db().string();
  // Low Orbit goes into both the playlist and the bookmarks, so its later removal must show in
  // both lists, while the other members must stay.
  ASSERT_EQ(run({"playlist", "add", catalogue, "Favourites", kGlass, kOrbit, kAube}).status, 0);
  ASSERT_EQ(run({"bookmark", "add", catalogue, kSignal, kOrbit}).status, 0);
  const std::map<std::string, uint32_t> before = ids_by_path(dump(db()));

  // Four changes for one scan: a copy whose original stays, a file with a new time, a deleted file
  // and a renamed folder. One track comes and one goes, so the count stays at 11.
  fs::copy_file(music() / kGlass, music() / "Rock/Cobalt Hearts/Northern Lines/03 Echo.wav");
  fs::last_write_time(music() / kSignal,
                      fs::last_write_time(music() / kSignal) + std::chrono::hours(1));
  fs::remove(music() / kOrbit);
  const std::string disc = "Jazz/Café Lumière/Heures Bleues/Disc 2";
  // Renames the folder, not the file in it; the summary counts this as one rename although the
  // path of the track changes too.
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
    // The old prefix ends in "CD2", three bytes shorter than "Disc 2", so disc.size() - 3 is its
    // length. What follows it, "/01 Aube.wav" or nothing for the folder itself, is put behind the
    // new name.
    const std::string renamed = path.starts_with("Jazz/Café Lumière/Heures Bleues/CD2")
                                    ? disc + path.substr(disc.size() - 3)
                                    : path;
    if (path == kOrbit) {
      EXPECT_FALSE(after.contains(path));
    } else {
      // at() throws when the path is missing, so an item lost by the scan fails the test as surely
      // as one with another id.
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

// A copy of the untagged sample file with an album tag: an ID3v2.3 tag of
// one frame in an "id3 " chunk.
void write_with_album(const fs::path& from, const fs::path& to, const std::string& album) {
  // Writes a number in four groups of the given width, highest first. A size of 200 is 0, 0, 0,
  // 200 with 8 bits and 0, 0, 1, 72 with 7; ID3v2.3 takes the first for a frame and the second for
  // the whole tag.
  const auto be32 = [](uint32_t n, int bits) {
    std::string out;
    for (int shift = 3 * bits; shift >= 0; shift -= bits) {
      out += static_cast<char>((n >> shift) & ((1u << bits) - 1));
    }
    return out;
  };
  // The frame's size counts the text and one byte for its encoding. The three zeros are two flag
  // bytes and that encoding byte, where 0 means Latin-1, so the album should be plain ASCII.
  const std::string frame = "TALB" + be32(album.size() + 1, 8) + std::string(3, '\0') + album;
  std::string tag = "ID3\x03" + std::string(2, '\0') + be32(frame.size(), 7) + frame;
  // Makes the chunk's length even, so no separate padding byte is needed after it. The added zero
  // lies behind the size that the tag declares for itself.
  if (tag.size() % 2 != 0) tag += '\0';
  std::string bytes = read_file(from);
  const uint32_t size = static_cast<uint32_t>(tag.size());
  bytes += "id3 " + std::string(reinterpret_cast<const char*>(&size), 4) + tag;
  // The RIFF size counts everything after the first 8 bytes. It must be written again after the
  // chunk is added, or the chunk would lie past the declared end of the file. Both sizes are
  // copied in the machine's byte order, so this expects a little-endian one.
  const uint32_t riff = static_cast<uint32_t>(bytes.size() - 8);
  std::memcpy(bytes.data() + 4, &riff, 4);
  std::ofstream(to, std::ios::binary) << bytes;
}

// Longer than the 32 units of a category value, so the scan stores it cut; the end of
// FollowsTreeChangesKeepingWhatTheUserMade looks it up by its full length.
const std::string kAlbum40 = "An Album Whose Name Runs On Past 32 Units";

// `from` retagged as another program would, under the name `to`: its tag
// chunks dropped, one with only an album put after its audio.
void retag(const fs::path& music, const std::string& from, const std::string& to) {
  const std::string bytes = read_file(music / from);
  // The first 12 bytes are "RIFF", a size and "WAVE". The size no longer fits once chunks are
  // dropped; write_with_album sets it anew.
  std::string untagged = bytes.substr(0, 12);
  for (size_t at = 12; at + 8 <= bytes.size();) {
    uint32_t size = 0;
    std::memcpy(&size, bytes.data() + at + 4, 4);
    const std::string id = bytes.substr(at, 4);
    if (id != "ID3 " && id != "id3 " && id != "LIST") untagged += bytes.substr(at, 8 + size);
    // Chunks start at even offsets: one of 9 bytes is followed by a padding byte, so the next
    // header is 8 + 9 + 1 = 18 bytes on.
    at += 8 + size + (size & 1);
  }
  // Written beside the music folder, not in it, so a scan cannot come across it, and removed again
  // at the end.
  const fs::path bare = music.parent_path() / "bare.wav";
  std::ofstream(bare, std::ios::binary) << untagged;
  fs::remove(music / from);
  // The result differs from the original in name, time, size and tags. The audio is all that is
  // left to recognise it by.
  write_with_album(bare, music / to, "Other Album");
  fs::remove(bare);
}

// One row of the table: change edits the disk, then the scan runs with scan_args and must exit
// with status and print each text of reported. glass_after is the path in the catalogue, not on
// disk, so after a refused scan or a dry run it stays kGlass though the file has moved.
struct TreeChange {
  const char* what;
  std::function<void(const fs::path& music)> change;
  std::vector<std::string> scan_args;  // after "scan MUSIC DB"
  bool as_other_user;                  // run the scan where root could read all
  int status;
  std::vector<std::string> reported;  // in the scan's output and warnings
  std::string glass_after;            // where the bookmarked track is then; "" for gone
  // Expects the same catalogue_state before and after, and skips the second scan, which would not
  // be idle after a refusal or a dry run.
  bool catalogue_untouched;
};

// Makes the target's parent folders as needed. A rename leaves the file's modification time as it
// was, so the moved file still has the time that the catalogue recorded.
void move(const fs::path& music, const std::string& from, const std::string& to) {
  fs::create_directories((music / to).parent_path());
  fs::rename(music / from, music / to);
}

// The row with the album tag must stay last: once the loop ends, the test looks that album up in
// the catalogue which the last row leaves behind.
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
       // The folder alone counts as renamed. The tracks in it keep their ids and are not reported
       // as moved or renamed themselves.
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
       // A copy gets the current time, so the original's is set on both. The two copies then match
       // the lost track equally well, and the scan takes neither: both become new tracks, the old
       // one goes, and 11 + 2 - 1 gives 12.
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
    {"copy it without its time, delete the original",
     [](const fs::path& m) {
       fs::copy(m / kGlass, m / "Jazz/01 Glass Harbor.wav");
       // The copy has another time than the catalogue recorded, but it is the one candidate. It
       // takes over the id and is read again, hence both "moved" and "refreshed".
       fs::last_write_time(m / "Jazz/01 Glass Harbor.wav",
                           fs::last_write_time(m / kGlass) + std::chrono::hours(3));
       fs::remove(m / kGlass);
     },
     {},
     false,
     0,
     {"moved     1", "refreshed 1", "deleted   0"},
     "Jazz/01 Glass Harbor.wav",
     false},
    {"retag and rename it",
     [](const fs::path& m) { retag(m, kGlass, "Rock/Cobalt Hearts/Northern Lines/Glass.wav"); },
     {},
     false,
     0,
     {"renamed   1", "refreshed 1", "deleted   0"},
     "Rock/Cobalt Hearts/Northern Lines/Glass.wav",
     false},
    {"retag it where the catalogue keeps no audio hashes",
     [](const fs::path& m) {
       // The row above pairs a retagged file with its old entry; without this file the same change
       // ends in a deletion and a new track, and the bookmark goes with the old one.
       fs::remove(m / "QXSYSTEM/MUSIC/TUNEXAUD.BIN");
       retag(m, kGlass, "Rock/Cobalt Hearts/Northern Lines/Glass.wav");
     },
     {},
     false,
     0,
     {"deleted   1", "01 Glass Harbor.wav: gone from disk; deleted with its bookmark"},
     "",
     false},
    {"retag it where the audio hashes cannot be read",
     [](const fs::path& m) {
       // A damaged hash file costs what a missing one does, plus a warning. The scan still goes
       // through and exits with 0.
       std::ofstream(m / "QXSYSTEM/MUSIC/TUNEXAUD.BIN", std::ios::trunc) << "damaged";
       retag(m, kGlass, "Rock/Cobalt Hearts/Northern Lines/Glass.wav");
     },
     {},
     false,
     0,
     {"TUNEXAUD.BIN cannot be read", "deleted   1"},
     "",
     false},
    {"make its folder unreadable",
     [](const fs::path& m) {
       // What lies below an unreadable folder is counted as unread and kept, since it may still be
       // there. The file removed from Misc, which can be read, is deleted in the same scan.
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
       // The catalogue's own folder stays, so the scan finds a catalogue full of items and no
       // music. It refuses and names the option that would let it go on.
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
       // The same loss, confirmed: the 28 are the sample's 13 folders, 11 tracks and 4 images.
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
       // Some music is left here, but 7 of 11 tracks would go, which is enough for the scan to
       // refuse without being asked to confirm.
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
       // The link to the outside folder is followed, which brings in far.wav as the 12th track.
       // The second link leads back to a folder of the same tree, and following it would have no
       // end.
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
       // The two names differ in the case of one letter, and the catalogue holds them for the same
       // name. One of the files is taken, the other reported with the name it clashes with.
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
       // 116 letters and the 4 of ".wav" make 120, more than the 85 units of a stored name. The
       // file is taken under a cut name, not left out.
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
  // The catalogue lies inside the music folder, so it moves along, and each copy made below brings
  // its own catalogue in the state right after the bookmark and the playlist.
  fs::rename(music(), scanned);
  for (const TreeChange& c : kTreeChanges) {
    SCOPED_TRACE(c.what);
    fs::remove_all(root_ / "elsewhere");
    // The old tree must be gone first: cp given an existing folder as target would put the copy
    // inside it.
    fs::remove_all(music());
    // cp -a keeps modification times, which fs::copy does not; with new times the unchanged files
    // would look changed to the scan.
    ASSERT_EQ(std::system(("cp -a '" + scanned.string() + "' '" + music().string() + "'").c_str()),
              0);
    const std::string state = catalogue_state(db());

    c.change(music());
    std::vector<std::string> args = {"scan", music().string(), catalogue};
    args.insert(args.end(), c.scan_args.begin(), c.scan_args.end());
    std::vector<std::string> prefix;
    // Permission bits do not stop root, so a run as root switches to another user for this row.
    // Any other user meets the closed folder as it is.
    if (c.as_other_user && geteuid() == 0) {
      std::system(("chmod -R a+rwX " + root_.string() + " 2>/dev/null").c_str());
      // The chmod above lets the other user read and write the tree, but it also opens the folder
      // that the row had just closed, so it is closed again.
      fs::permissions(music() / "Rock/Cobalt Hearts", fs::perms::none);
      prefix = {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};
    }
    const ToolRun scan = run_as(prefix, args);
    // Opened again before anything else touches the tree; otherwise the next round's remove_all
    // could fail on it when not run as root.
    if (c.as_other_user) fs::permissions(music() / "Rock/Cobalt Hearts", fs::perms::owner_all);
    EXPECT_EQ(scan.status, c.status) << scan.out << scan.err;
    for (const std::string& line : c.reported) {
      // Summary lines and warnings go to different streams; a row lists both kinds together, so
      // the two are joined for the search.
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
      // Finds the record by its slot number, as ids_by_path does; at() throws for a path that the
      // catalogue does not have.
      return detail_records(dumped)[(after.at(path) & 0xFFFFFF) - 1]["marks"];
    };
    if (c.glass_after.empty()) {
      // It is not enough that the track is gone: no other item may carry a bookmark either, or the
      // mark would have passed to a wrong file, such as one of two equal copies.
      for (const auto& [path, id] : after) EXPECT_EQ(marks_of(path) & MARK_BOOKMARKED, 0u) << path;
      continue;
    }
    ASSERT_TRUE(after.contains(c.glass_after)) << c.glass_after;
    EXPECT_EQ(after.at(c.glass_after), before.at(kGlass));
    // The bookmark bit and a count of 3, for the single playlist. A lost entry or one stored twice
    // would change the number.
    EXPECT_EQ(marks_of(c.glass_after), MARK_BOOKMARKED | 3u);
    if (c.catalogue_untouched) continue;
    // What a rescan finds again is not new.
    const ToolRun again = run({"scan", music().string(), catalogue});
    // One scan must settle everything it reported. Were a pairing or a refresh left half recorded,
    // this second scan would find something to write.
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
  // Kept beside the music folder, because a catalogue inside it would disappear together with it.
  const fs::path outside = root_ / "catalogue";
  ASSERT_EQ(run({"scan", music().string(), outside.string()}).status, 0);
  const std::string state = catalogue_state(outside);
  fs::rename(music(), root_ / "unmounted");
  const ToolRun scan = run({"scan", music().string(), outside.string()});
  EXPECT_EQ(scan.status, 1);
  EXPECT_NE(scan.err.find("is missing (not mounted?); nothing changed"), std::string::npos)
      << scan.err;
  EXPECT_EQ(catalogue_state(outside), state);
  // For a catalogue outside the music folder the full path is recorded. It must still name the old
  // place, so that the folder is found once it is back.
  EXPECT_EQ(read_file(outside / "TUNEXDIR.TXT"), music().string() + "\n");
}

// A side file that cannot be written is reported after the catalogue is
// written, and what it held before stays.
TEST_F(ScanTest, UnrecordedSideFilesAreReported) {
  const std::pair<std::string, std::string> kSideFiles[] = {
      {"TUNEXDIR", "the music folder could not be recorded in TUNEXDIR.TXT: -11 ("},
      {"TUNEXAUD", "the audio hashes could not be recorded in TUNEXAUD.BIN: -11 ("},
  };
  ASSERT_EQ(run({"sample", music().string()}).status, 0);
  const fs::path scanned = root_ / "scanned";
  fs::rename(music(), scanned);
  for (const auto& [side, said] : kSideFiles) {
    SCOPED_TRACE(side);
    fs::remove_all(music());
    // This copy does not keep times, which does no harm here: the first scan comes after it and
    // records the times it finds.
    fs::copy(scanned, music(), fs::copy_options::recursive);
    const fs::path outside = root_ / "catalogue";
    fs::remove_all(outside);
    ASSERT_EQ(run({"scan", music().string(), outside.string()}).status, 0);
    const std::string hashes = read_file(outside / "TUNEXAUD.BIN");
    const fs::path moved = root_ / "moved";
    fs::remove_all(moved);
    // The new place gives the scan another path to record in TUNEXDIR.TXT, and the extra track
    // below gives it a hash to add to TUNEXAUD.BIN. Without these changes it might have no need to
    // write either file.
    fs::rename(music(), moved);
    fs::copy_file(moved / kGlass, moved / "glass copy.wav");
    // A folder already has the name under which the new side file would be written, so that write
    // fails. Unlike a permission, this holds for root too.
    fs::create_directory(outside / (side + ".NEW"));
    const ToolRun scan = run({"scan", moved.string(), outside.string()});
    EXPECT_EQ(scan.status, 1);
    // The failure leaves stdout empty, although the tables were written by then; the last check of
    // the loop finds the new track in them.
    EXPECT_EQ(scan.out, "");
    EXPECT_NE(scan.err.find("tunex: catalogue updated, but " + said), std::string::npos)
        << scan.err;
    // The recorded path is still the old one in both rounds, also when the hash file is the one
    // that fails.
    EXPECT_EQ(read_file(outside / "TUNEXDIR.TXT"), music().string() + "\n");
    if (side == "TUNEXAUD") {
      EXPECT_EQ(read_file(outside / "TUNEXAUD.BIN"), hashes);
    }
    EXPECT_TRUE(fs::is_directory(outside / (side + ".NEW")));
    EXPECT_EQ(ids_by_path(dump(outside)).count("glass copy.wav"), 1u);
  }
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
  // The path is relative to the catalogue folder, two levels below the music folder, so it still
  // holds when the whole tree is moved or mounted elsewhere.
  EXPECT_EQ(read_file(db() / "TUNEXDIR.TXT"), "../..\n");
}

TEST_F(ScanTest, MoveAndRenameActOnDiskAndInTheCatalogue) {
  scan_sample();
  const std::string catalogue = db().string();
  ASSERT_EQ(run({"bookmark", "add", catalogue, kGlass}).status, 0);
  // This id is followed through a move, a rename and a move made behind the catalogue's back; each
  // time it must belong to the same track.
  const uint32_t id = ids_by_path(dump(db())).at(kGlass);
  ASSERT_EQ(run({"mv", catalogue, kGlass, "Jazz"}).status, 0);
  const ToolRun rename =
      run({"rename", catalogue, "Jazz/01 Glass Harbor.wav", "glass.wav", "--title", "Glass"});
  ASSERT_EQ(rename.status, 0) << rename.err;
  EXPECT_TRUE(fs::exists(music() / "Jazz/glass.wav"));
  EXPECT_FALSE(fs::exists(music() / kGlass));
  // The folder goes to the top of the music folder and takes what is in it along, as the next line
  // checks on disk.
  ASSERT_EQ(run({"mv", catalogue, "Rock/Cobalt Hearts", ""}).status, 0);
  EXPECT_TRUE(fs::is_directory(music() / "Cobalt Hearts/Quiet Engines"));

  // Never over a file that is there: the disk refuses, the catalogue is left as it was.
  fs::copy(music() / "Jazz/glass.wav", music() / "Jazz/taken.wav");
  const std::string state = catalogue_state(db());
  EXPECT_EQ(run({"rename", catalogue, "Jazz/glass.wav", "taken.wav"}).status, 1);
  EXPECT_EQ(catalogue_state(db()), state);
  // Removed before the next scan, which would otherwise take it as one more track with the same
  // audio.
  fs::remove(music() / "Jazz/taken.wav");
  // Nor onto a name that the catalogue holds there.
  EXPECT_EQ(run({"mv", catalogue, "Cobalt Hearts/Quiet Engines", "Rock"}).status, 0);
  // The old and new names differ in letter case alone. That must not count as a clash with the
  // folder's own entry.
  EXPECT_EQ(run({"rename", catalogue, "Rock/Quiet Engines", "quiet engines"}).status, 0);

  const ToolRun rescan = run({"scan", music().string()});
  // mv and rename changed the disk and the catalogue together, so the scan has no difference left
  // to report.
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
  // The title given by hand differs from what the file itself would supply; pairing the moved file
  // must not replace it.
  EXPECT_NE(run({"show", catalogue, "Rock/glass.wav"}).out.find("title     Glass\n"),
            std::string::npos);
  // mv and rename leave the index lists as a scan does.
  const ToolRun check = run({"check", catalogue});
  EXPECT_EQ(check.status, 0) << check.out;
}

TEST_F(ScanTest, EditsOnDiskRefuseANameThatStandsForTwoFiles) {
  scan_sample();
  const std::string catalogue = db().string();
  // With the digit the stem has 101 characters before the extension, and the two names differ in
  // the last of them. The cut to 85 units drops that difference, so one catalogued name fits both
  // files.
  const std::string stem = "Misc/" + std::string(100, 'n');
  fs::copy(music() / "Misc/untagged.wav", music() / (stem + "1.wav"));
  fs::copy(music() / "Misc/untagged.wav", music() / (stem + "2.wav"));
  ASSERT_EQ(run({"scan", music().string()}).status, 0);
  std::string cut;
  for (const auto& [path, id] : ids_by_path(dump(db()))) {
    // Searches by prefix, so the test need not know what exactly the cut leaves of the name.
    if (path.starts_with("Misc/nnn")) cut = path;
  }
  ASSERT_FALSE(cut.empty());
  const std::string state = catalogue_state(db());
  const ToolRun rename = run({"rename", catalogue, cut, "short.wav"});
  EXPECT_EQ(rename.status, 1);
  EXPECT_NE(rename.err.find("more than one name"), std::string::npos) << rename.err;
  // The command cannot tell which of the two is meant, so both must still be there under their old
  // names, and no file under the new one.
  EXPECT_TRUE(fs::exists(music() / (stem + "1.wav")));
  EXPECT_TRUE(fs::exists(music() / (stem + "2.wav")));
  EXPECT_FALSE(fs::exists(music() / "Misc/short.wav"));
  EXPECT_EQ(catalogue_state(db()), state);
}

// Files the track `name` of the catalogue folder `folder` as a scan did
// before untagged tracks took their folders' names and junk was left out:
// one that the catalogue holds keeps its stored fields but artist and album,
// a new one is registered by its file name alone.
void file_as_older_scans_did(const fs::path& db, const std::string& folder,
                             const std::string& name) {
  // Works through the library in this process, not through the tool, because the scan of today
  // would not write such a record. The catalogue is closed again before the next command of the
  // tool opens it.
  TUNEX_init(0);
  int slot = -1;
  ASSERT_EQ(TUNEX_open((db.string() + "/").c_str(), &slot), 0);
  PropatyRecord record{};
  record.kind = KIND_TRACK << 24;
  put_field(record.path, 255, utf8_to_utf16(folder));
  put_field(record.name, 85, utf8_to_utf16(name));
  std::u16string path = utf8_to_utf16(folder + "\\" + name);
  path.push_back(0);
  ItemId id = 0;
  // A result of 0 means that the catalogue has this path already. Otherwise id stays 0 and the
  // record keeps just its kind, folder and file name.
  if (TUNEX_get_id(slot, reinterpret_cast<const uint16_t*>(path.c_str()), &id) == 0) {
    PropatyView view{};
    ASSERT_EQ(TUNEX_get_propaty_file(slot, id, &view), 0);
    // Copies the fields from name up to, but not including, marks in one go. This relies on both
    // structs having the same layout from name onwards, so a field added to one must be added to
    // the other.
    std::memcpy(record.name, view.name, offsetof(PropatyView, marks));
    std::fill(std::begin(record.mid_name), std::end(record.mid_name), 0);
    std::fill(std::begin(record.low_name), std::end(record.low_name), 0);
  }
  // Adding a record under a path that is already there updates it in place, as the check of
  // record.id below holds. A new id would lose the bookmarks and playlist entries.
  EXPECT_EQ(TUNEX_add_propaty_file(slot, 1, &record), 0);
  EXPECT_TRUE(id == 0 || record.id == id);
  // The index lists are built again after the fields changed, and before the update writes the
  // tables.
  EXPECT_EQ(TUNEX_reset_node(slot), 0);
  EXPECT_EQ(TUNEX_update(slot), 0);
  TUNEX_close(slot);
  TUNEX_destroy();
}

// Files that are no music, or that their user keeps out, against the tree
// they lie in: the built-in rules, an ignore file of a folder (which applies
// below it only, takes back a built-in rule and escapes a glob character) and
// that of the catalogue folder, whose lines are paths relative to the music
// folder, as `rm --catalogue-only` writes them.
struct JunkCase {
  const char* path;
  const char* bytes;  // nullptr: a copy of an untagged track
  bool taken;
};

// The pairs show how far a rule reaches: "skip*.wav" acts in Live and in Live/Deep but not in
// Other, while "Top.wav" from the catalogue folder's file means the top of the music folder alone
// and leaves Other/Top.wav in. The escaped brackets and stars match just the file that really has
// them in its name.
const JunkCase kJunkCases[] = {
    {"Misc/._untagged.wav", nullptr, false},
    {".Trash-1000/files/a.wav", nullptr, false},
    {"System Volume Information/b.wav", nullptr, false},
    {"$RECYCLE.BIN/c.wav", nullptr, false},
    {"lost+found/d.wav", nullptr, false},
    {"Partial.part/e.wav", nullptr, false},
    {"Misc/empty.flac", "", false},
    {"Misc/garbage.ogg", "\x13\x37 not audio at all \xFF\xFE", false},
    {"Live/.hidden/f.wav", nullptr, true},
    {"Live/skip me.wav", nullptr, false},
    {"Live/Deep/skip this.wav", nullptr, false},
    {"Other/skip me.wav", nullptr, true},
    {"Other/[live] *star*.wav", nullptr, false},
    {"Other/[live] a star.wav", nullptr, true},
    {"#Hits/g.wav", nullptr, false},
    {"Top.wav", nullptr, false},
    {"Other/Top.wav", nullptr, true},
};

TEST_F(ScanTest, LeavesOutJunkAndWhatIgnoreFilesName) {
  ASSERT_EQ(run({"sample", music().string()}).status, 0);
  for (const JunkCase& c : kJunkCases) {
    const fs::path file = music() / c.path;
    fs::create_directories(file.parent_path());
    if (c.bytes == nullptr) {
      fs::copy_file(music() / "Misc/untagged.wav", file);
    } else {
      std::ofstream(file, std::ios::binary) << c.bytes;
    }
  }
  // As an editor of another system may write it.
  std::ofstream(music() / "Live/.tunexignore")
      << "\xEF\xBB\xBFskip*.wav\r\n# kept out of the car\r\n!.hidden/\r\n";
  // No scan has run yet, so the catalogue folder must be made by hand before an ignore file can be
  // put in it.
  fs::create_directories(db());
  std::ofstream(db() / ".tunexignore")
      << "Other/\\[live\\] \\*star\\*.wav\n\\#Hits/g.wav\nTop.wav\n";
  const ToolRun scan = run({"scan", music().string()});
  ASSERT_EQ(scan.status, 0) << scan.err;
  EXPECT_NE(scan.err.find("empty.flac: left out: neither tags nor audio can be read"),
            std::string::npos)
      << scan.err;
  std::map<std::string, uint32_t> ids = ids_by_path(dump(db()));
  // Looks at each path alone, so a failure names the file whose rule went wrong.
  for (const JunkCase& c : kJunkCases) EXPECT_EQ(ids.contains(c.path), c.taken) << c.path;

  // What the catalogue holds stays, with what the user made of it, until the
  // user confirms.
  const std::string catalogue = db().string();
  ASSERT_EQ(run({"bookmark", "add", catalogue, "Other/Top.wav"}).status, 0);
  std::ofstream(db() / ".tunexignore", std::ios::app) << "Other/\n";
  // Puts an unreadable file into the catalogue. Together with the new "Other/" rule this gives two
  // ways in which something catalogued would be left out if it were found today.
  file_as_older_scans_did(db(), "Misc", "empty.flac");
  const ToolRun kept = run({"scan", music().string()});
  ASSERT_EQ(kept.status, 0) << kept.err;
  EXPECT_NE(kept.err.find("Other: catalogued, but left out by now: matches \"Other/\""),
            std::string::npos)
      << kept.err;
  // A rule added later is reported but deletes nothing by itself; the bookmarked track stays until
  // the scan with --yes below.
  EXPECT_NE(kept.out.find("deleted   0"), std::string::npos) << kept.out;
  ids = ids_by_path(dump(db()));
  EXPECT_TRUE(ids.contains("Misc/empty.flac"));
  EXPECT_TRUE(ids.contains("Other/Top.wav"));
  EXPECT_EQ(run({"check", catalogue}).status, 0);
  const ToolRun confirmed = run({"scan", music().string(), "--yes"});
  EXPECT_NE(confirmed.err.find("gone from the catalogue (--yes)"), std::string::npos)
      << confirmed.err;
  ids = ids_by_path(dump(db()));
  EXPECT_FALSE(ids.contains("Misc/empty.flac"));
  EXPECT_FALSE(ids.contains("Other/Top.wav"));
  EXPECT_EQ(run({"check", catalogue}).status, 0);
}

// The album and artist a track is filed under, and the image it shows.
struct Filed {
  std::string artist;
  std::string album;
  std::string image;
};

// Reads the text of show line by line: the label ends at the first space, the value starts after
// the padding. "artist    Hits" gives fields["artist"] = "Hits". A label without a value and a
// label that is not there both come out empty.
Filed filed(const ToolRun& show) {
  std::map<std::string, std::string> fields;
  std::istringstream lines(show.out);
  for (std::string line; std::getline(lines, line);) {
    const size_t space = line.find(' ');
    const size_t value = line.find_first_not_of(' ', space);
    fields[line.substr(0, space)] = value == std::string::npos ? "" : line.substr(value);
  }
  return {fields["artist"], fields["album"], fields["image"]};
}

// The two names have 37 characters and differ in the last one. Cut plainly at 32 units, both would
// be "Greatest Hits of the Century Vol" and fall together as one album.
const std::string kVolume1 = "Greatest Hits of the Century Volume 1";
const std::string kVolume2 = "Greatest Hits of the Century Volume 2";

struct FiledCase {
  const char* path;
  const char* artist;
  std::string album;
  const char* image;
};

// Untagged tracks of different folders are different albums, each track
// shows its own folder's cover, and albums past 32 units stay apart.
TEST_F(ScanTest, FilesUntaggedTracksByTheirFoldersAndKeepsLongAlbumsApart) {
  // The sample is made outside the music folder and serves as a store of files; the scanned tree
  // holds just what is placed in it below.
  const fs::path sample = root_ / "sample";
  ASSERT_EQ(run({"sample", sample.string()}).status, 0);
  const fs::path untagged = sample / "Misc/untagged.wav";
  const auto place = [&](const fs::path& from, const std::string& to) {
    fs::create_directories((music() / to).parent_path());
    fs::copy_file(from, music() / to);
  };
  // Both A and B have a folder X, so the album's name alone would mix their tracks. CD1 is taken
  // for a disc, not an album: its track is filed under X by B and shows the image of B/X.
  place(untagged, "A/X/1.wav");
  place(untagged, "A/X/2.wav");
  place(sample / "Rock/Cobalt Hearts/Northern Lines/cover.png", "A/X/folder.png");
  place(untagged, "B/X/CD1/3.wav");
  place(sample / "Electronic/Vela/Neon Tides/art.png", "B/X/artwork.png");
  place(untagged, "Loose.wav");
  for (const auto& [volume, album] : {std::pair{"1", kVolume1}, {"2", kVolume2}}) {
    // These files have an album tag but no artist. The tag gives the album, and the folder Hits
    // the artist.
    fs::create_directories(music() / "Hits" / volume);
    write_with_album(untagged, music() / "Hits" / volume / "v.wav", album);
  }
  place(sample / "Rock/Cobalt Hearts/Quiet Engines/Folder.PNG", "Hits/1/cover.png");
  place(sample / "Jazz/Café Lumière/Heures Bleues/front.bmp", "Hits/2/cover.bmp");
  ASSERT_EQ(run({"scan", music().string()}).status, 0);

  const std::string cut1 = utf16_to_utf8(category_value(utf8_to_utf16(kVolume1)));
  const std::string cut2 = utf16_to_utf8(category_value(utf8_to_utf16(kVolume2)));
  // The expected names come from the same function that the scan's result is compared with, so
  // they must be shown to differ first; if they were equal, the cases below could not tell the
  // albums apart.
  ASSERT_NE(cut1, cut2);
  const FiledCase cases[] = {
      {"A/X/1.wav", "A", "X", "A\\X\\folder.png"},
      {"B/X/CD1/3.wav", "B", "X", "B\\X\\artwork.png"},
      {"Loose.wav", "", "", "(none)"},
      {"Hits/1/v.wav", "Hits", cut1, "Hits\\1\\cover.png"},
      {"Hits/2/v.wav", "Hits", cut2, "Hits\\2\\cover.bmp"},
  };
  const std::string catalogue = db().string();
  // Used after the first scan and again after the rescan, so both must file the tracks in the same
  // way; when tells them apart in a failure.
  const auto expect_filed = [&](const char* when) {
    for (const FiledCase& c : cases) {
      const Filed got = filed(run({"show", catalogue, c.path}));
      EXPECT_EQ(got.artist, c.artist) << when << ": " << c.path;
      EXPECT_EQ(got.album, c.album) << when << ": " << c.path;
      EXPECT_EQ(got.image, c.image) << when << ": " << c.path;
    }
  };
  expect_filed("first scan");
  // The full name of the album is accepted although the catalogue holds it cut.
  EXPECT_EQ(run({"ls", catalogue, "--by", "album", kVolume2}).status, 0);

  // A catalogue filed before the rule is filed anew by the next scan, in place.
  ASSERT_EQ(run({"bookmark", "add", catalogue, "A/X/1.wav"}).status, 0);
  const uint32_t id = ids_by_path(dump(db())).at("A/X/1.wav");
  file_as_older_scans_did(db(), "A\\X", "1.wav");
  // Makes sure that the old state is really there. Without it the rescan would have nothing to put
  // right and the checks below would prove nothing.
  ASSERT_EQ(filed(run({"show", catalogue, "A/X/1.wav"})).album, "");
  const ToolRun rescan = run({"scan", music().string()});
  // One track alone is read again; the others were already filed by their folders.
  EXPECT_NE(rescan.out.find("refreshed 1"), std::string::npos) << rescan.out;
  expect_filed("rescan");
  EXPECT_EQ(ids_by_path(dump(db())).at("A/X/1.wav"), id);
  // The position 0 means that the output starts with this heading: the bookmark outlived both the
  // old-style record and the refresh.
  EXPECT_EQ(run({"ls", catalogue, "--by", "bookmarks"}).out.find("# bookmarks: 1 item"), 0u);
  EXPECT_EQ(run({"check", catalogue}).status, 0);

  // Moved, it keeps its id and takes the names of its new folders.
  move(music(), "A/X/1.wav", "C/Y/1.wav");
  const ToolRun moved = run({"scan", music().string()});
  EXPECT_NE(moved.out.find("moved     1"), std::string::npos) << moved.out;
  EXPECT_EQ(ids_by_path(dump(db())).at("C/Y/1.wav"), id);
  const Filed now = filed(run({"show", catalogue, "C/Y/1.wav"}));
  // Joined by a slash, one comparison covers both names: artist C from the outer folder, album Y
  // from the inner one.
  EXPECT_EQ(now.artist + "/" + now.album, "C/Y");
  EXPECT_EQ(run({"check", catalogue}).status, 0);
}

// The catalogue folder is not the music folder, nor the music folder the
// catalogue folder; a command given one where the other belongs says so,
// and changes nothing.
TEST_F(ScanTest, NamesTheRightFolderForTheWrongOne) {
  scan_sample();
  const std::string music_folder = music().string();
  const std::string catalogue = db().string();
  const struct {
    std::vector<std::string> args;
    int status;
    std::string said;
  } cases[] = {
      {{"scan", catalogue},
       1,
       catalogue + " holds a catalogue; did you mean the music folder " + music_folder + "?"},
      {{"ls", music_folder}, 1, "no catalogue in " + music_folder + "; did you mean " + catalogue},
      {{"ls", music_folder + "/Rock"}, 1, "did you mean " + catalogue},
      {{"ls", music_folder + "/QXSYSTEM"}, 1, "did you mean " + catalogue},
      {{"scan", music_folder, catalogue}, 0, ""},
  };
  for (const auto& c : cases) {
    const std::string state = catalogue_state(db());
    const ToolRun result = run(c.args);
    EXPECT_EQ(result.status, c.status) << c.args[1] << result.err;
    EXPECT_NE(result.err.find(c.said), std::string::npos) << result.err;
    EXPECT_EQ(catalogue_state(db()), state);
  }
  // The refused scan of the catalogue folder must not have begun a second catalogue inside it.
  EXPECT_FALSE(fs::exists(db() / "QXSYSTEM"));
  // A music folder that holds its own catalogue is named as its catalogue folder too.
  ASSERT_EQ(run({"scan", music_folder, music_folder}).status, 0);
  EXPECT_NE(run({"scan", music_folder}).err.find("holds its own catalogue"), std::string::npos);
}

}  // namespace
}  // namespace tunex::tool
