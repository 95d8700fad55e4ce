/*
 * Runs the tool's playlist commands on a freshly scanned sample catalogue and compares exit
 * status, output and error text with what is expected. Playlists travel through list files: export
 * writes one, import reads one back, and members() fetches the resulting ids through a JSON
 * listing, so that order and duplicates can be compared. Each test starts with scan_sample(),
 * since the commands need a catalogue to work on. New playlists get ids counting up from
 * 0x05000001, so where a test expects a certain id, the order in which it creates playlists
 * matters.
 */
#include <cctype>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "tool_fixture.h"

namespace tunex::tool {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Paths relative to the music folder, with forward slashes. They serve both as track arguments to
// the tool and as lines of the list files, so a change here alters both sides of many comparisons.
const std::string kGlass = "Rock/Cobalt Hearts/Northern Lines/01 Glass Harbor.wav";
const std::string kOrbit = "Rock/Cobalt Hearts/Quiet Engines/02 Low Orbit.wav";
const std::string kAube = "Jazz/Café Lumière/Heures Bleues/CD2/01 Aube.wav";
const std::string kDrive = "Electronic/Vela/Neon Tides/01 Night Drive.wav";

// Adds to the tool fixture a way to read a playlist's members and one to write a list file by
// hand.
class M3u8Test : public ToolTest {
 protected:
  // The ids of a playlist's members, in order.
  std::vector<std::string> members(const std::string& playlist) const {
    const ToolRun listed = run({"ls", db().string(), "--by", "playlist", playlist, "--json"});
    // EXPECT rather than ASSERT, because ASSERT can only be used in a function that returns void.
    EXPECT_EQ(listed.status, 0) << listed.err;
    std::vector<std::string> ids;
    // Kept in a named variable: looping straight over json::parse(...)["items"] would leave the
    // loop with a reference into a destroyed temporary.
    const json listing = json::parse(listed.out);
    for (const json& item : listing["items"]) ids.push_back(item["id"]);
    return ids;
  }

  void write(const fs::path& file, const std::string& text) const {
    // Lets a test name a file in a folder that does not exist yet, such as lists/found.m3u8.
    fs::create_directories(file.parent_path());
    // Binary mode writes the bytes as given, so the line endings, the byte order mark and the text
    // that is not UTF-8 reach the tool unaltered. A file that already exists is replaced.
    std::ofstream(file, std::ios::binary) << text;
  }
};

TEST_F(M3u8Test, RoundTripKeepsMembersAndOrder) {
  scan_sample();
  const std::string catalogue = db().string();
  // kGlass goes in twice on purpose: a playlist may hold the same track more than once, and both
  // places must survive the round trip.
  ASSERT_EQ(run({"playlist", "add", catalogue, "Mix", kDrive, kGlass, kAube, kGlass}).status, 0);
  const fs::path file = music() / "Mix.m3u8";
  ASSERT_EQ(run({"playlist", "export", catalogue, "Mix", file.string()}).status, 0);
  // The list lies in the music folder itself, so the exported paths are the constants unchanged.
  // The whole file is compared, which also fixes the line ends and the title line before each
  // path.
  EXPECT_EQ(read_file(file),
            "#EXTM3U\n"
            "#EXTINF:0,Vela - Night \xF0\x9F\x8C\x99 Drive\n" +
                kDrive +
                "\n"
                "#EXTINF:0,Cobalt Hearts - Glass Harbor\n" +
                kGlass +
                "\n"
                "#EXTINF:0,Café Lumière - Aube\n" +
                kAube +
                "\n"
                "#EXTINF:0,Cobalt Hearts - Glass Harbor\n" +
                kGlass + "\n");

  const ToolRun imported = run({"playlist", "import", catalogue, file.string(), "Copy"});
  ASSERT_EQ(imported.status, 0) << imported.err;
  EXPECT_EQ(members("Copy"), members("Mix"));
  // Without the count, two empty lists would pass the comparison above.
  EXPECT_EQ(members("Mix").size(), 4u);
  // Named after the file when no name is given: the existing Mix, in place.
  const std::string mix_id = run({"show", catalogue, "playlist:Mix", "--json"}).out;
  // The name comes from the file: Mix.m3u8 gives Mix, which exists. The JSON from before and after
  // must match to the byte, so the playlist is refilled, not deleted and made again.
  ASSERT_EQ(run({"playlist", "import", catalogue, file.string()}).status, 0);
  EXPECT_EQ(run({"show", catalogue, "playlist:Mix", "--json"}).out, mix_id);
  EXPECT_EQ(run({"check", catalogue}).status, 0);
}

TEST_F(M3u8Test, ImportReplacesMembersInPlace) {
  scan_sample();
  const std::string catalogue = db().string();
  ASSERT_EQ(run({"playlist", "add", catalogue, "Favourites", kGlass, kAube}).status, 0);
  // Links a picture to the playlist, so that the comparison of its details below covers more than
  // a bare name and id.
  ASSERT_EQ(
      run({"link", catalogue, "Rock/Cobalt Hearts/Quiet Engines/Folder.PNG", "playlist:Favourites"})
          .status,
      0);
  const json before = json::parse(run({"show", catalogue, "playlist:Favourites", "--json"}).out);
  // This folder holds nothing but the list, so the entries cannot be found relative to the file.
  // They resolve only because the music folder is tried too.
  const fs::path file = root_ / "elsewhere" / "list.m3u";
  write(file, "#EXTM3U\n" + kOrbit + "\n" + kDrive + "\n");
  const ToolRun imported = run({"playlist", "import", catalogue, file.string(), "Favourites"});
  ASSERT_EQ(imported.status, 0) << imported.err;
  // The playlist had two members and gets two others, yet what show prints about it must be the
  // same as before.
  EXPECT_EQ(json::parse(run({"show", catalogue, "playlist:Favourites", "--json"}).out), before);
  const json orbit = json::parse(run({"show", catalogue, kOrbit, "--json"}).out);
  const json drive = json::parse(run({"show", catalogue, kDrive, "--json"}).out);
  EXPECT_EQ(members("Favourites"), (std::vector<std::string>{orbit["id"], drive["id"]}));
  // Still one playlist: the import reused Favourites and added no second one of that name.
  EXPECT_EQ(json::parse(run({"stats", catalogue, "--json"}).out)["playlists"], 1);
  EXPECT_EQ(run({"check", catalogue}).status, 0);

  const fs::path wrong = root_ / "wrong.m3u8";
  // No entry names a track of the catalogue. Replacing the members would empty the playlist, so
  // the import fails and keeps the old ones.
  write(wrong, "Other/Music/01 Song.wav\n");
  const ToolRun none = run({"playlist", "import", catalogue, wrong.string(), "Favourites"});
  EXPECT_EQ(none.status, 1);
  EXPECT_NE(none.err.find("Favourites is left as it was"), std::string::npos) << none.err;
  EXPECT_EQ(members("Favourites"), (std::vector<std::string>{orbit["id"], drive["id"]}));

  const fs::path empty = root_ / "empty.m3u8";
  // A list with a header and no entries is treated the same way: it does not clear the playlist.
  write(empty, "#EXTM3U\n");
  const ToolRun nothing = run({"playlist", "import", catalogue, empty.string(), "Favourites"});
  EXPECT_EQ(nothing.status, 1);
  EXPECT_NE(nothing.err.find("Favourites is left as it was"), std::string::npos) << nothing.err;
  EXPECT_EQ(members("Favourites"), (std::vector<std::string>{orbit["id"], drive["id"]}));

  // An argument in the form of an id is looked up as an id. When it is not found, the import fails
  // instead of creating a playlist named "0x05000009", as the count of playlists confirms.
  const ToolRun unknown = run({"playlist", "import", catalogue, file.string(), "0x05000009"});
  EXPECT_EQ(unknown.status, 1);
  EXPECT_EQ(unknown.err, "tunex: no playlist 0x05000009\n");
  EXPECT_EQ(json::parse(run({"stats", catalogue, "--json"}).out)["playlists"], 1);
}

TEST_F(M3u8Test, ImportResolvesEntriesAndReportsTheMissing) {
  scan_sample();
  const std::string catalogue = db().string();
  const fs::path file = music() / "lists" / "found.m3u8";
  // The entries cover each way to resolve a path, in one file with mixed line endings and a byte
  // order mark before the header. The last two must fail: one names no file, the other names a
  // folder.
  write(file,
        "\xEF\xBB\xBF#EXTM3U\r\n"
        "# relative to the file, Windows separators\r\n"
        "..\\Rock\\Cobalt Hearts\\Northern Lines\\01 Glass Harbor.wav\r\n"
        "# relative to the music folder, in other letter case\n"
        "jazz/CAFÉ LUMIÈRE/heures bleues/cd2/01 aube.WAV\n"
        "\n"
        "# absolute, below the music folder\n" +
            (music() / kDrive).string() +
            "\n"
            "Rock/no such file.wav\n"
            "Rock/Cobalt Hearts\n");
  const ToolRun imported = run({"playlist", "import", catalogue, file.string(), "Found"});
  // Status 1 tells that entries are missing, though the playlist is made from the three that were
  // found.
  EXPECT_EQ(imported.status, 1);
  const std::string where = "tunex: " + file.string();
  EXPECT_EQ(imported.err, where + ":9: Rock/no such file.wav: not a track of the catalogue\n" +
                              where + ":10: Rock/Cobalt Hearts: not a track of the catalogue\n");
  EXPECT_EQ(imported.out, "0x05000001 Found: 3 members, 2 entries not found\n");
  std::vector<std::string> expected;
  for (const std::string& track : {kGlass, kAube, kDrive}) {
    expected.push_back(json::parse(run({"show", catalogue, track, "--json"}).out)["id"]);
  }
  EXPECT_EQ(members("Found"), expected);
}

TEST_F(M3u8Test, ExportWritesAbsolutePathsAndKeepsFiles) {
  scan_sample();
  const std::string catalogue = db().string();
  ASSERT_EQ(run({"playlist", "add", catalogue, "One", kAube}).status, 0);
  // With no file argument the list goes to standard output.
  const ToolRun absolute = run({"playlist", "export", catalogue, "One", "--absolute"});
  ASSERT_EQ(absolute.status, 0) << absolute.err;
  // The line feeds on both sides make sure that the path fills a whole line.
  EXPECT_NE(absolute.out.find('\n' + (music() / kAube).string() + '\n'), std::string::npos)
      << absolute.out;

  const fs::path file = root_ / "One.m3u8";
  write(file, "mine\n");
  // The target exists and --force is not given, so the export fails, prints nothing and leaves the
  // user's text alone. The same command with --force then overwrites it.
  const ToolRun refused = run({"playlist", "export", catalogue, "One", file.string()});
  EXPECT_EQ(refused.status, 1);
  EXPECT_EQ(refused.out, "");
  EXPECT_EQ(read_file(file), "mine\n");
  ASSERT_EQ(run({"playlist", "export", catalogue, "One", file.string(), "--force"}).status, 0);
  EXPECT_EQ(read_file(file).substr(0, 8), "#EXTM3U\n");
}

// add appends (and makes the playlist), set replaces, new refuses a name
// taken; each keeps the playlist's id, a name typed with its accents apart
// included.
TEST_F(M3u8Test, AddAppendsSetReplacesNewRefuses) {
  scan_sample();
  const std::string catalogue = db().string();
  // Maps each track's path to its id, so that the steps below can state members as paths while
  // members() returns ids.
  std::map<std::string, std::string> id;
  for (const std::string& track : {kGlass, kOrbit, kAube, kDrive}) {
    id[track] = json::parse(run({"show", catalogue, track, "--json"}).out)["id"];
  }
  // One playlist command with its expected result. The members are those of A even when the
  // command is about another playlist, which shows that A is left alone.
  struct Step {
    std::vector<std::string> command;  // after DB_FOLDER
    int status;
    std::string out;                   // the playlist's id, on success
    std::vector<std::string> members;  // of A afterwards
  };
  // The steps run in order on one catalogue, each starting from what the last one left. The
  // refused ones use up no id: after the failed new and the failed add, B still gets 0x05000002.
  const Step steps[] = {
      {{"add", "A", kGlass, kOrbit}, 0, "0x05000001\n", {kGlass, kOrbit}},
      {{"add", "A", kAube, kGlass}, 0, "0x05000001\n", {kGlass, kOrbit, kAube, kGlass}},
      {{"new", "A", kDrive}, 1, "", {kGlass, kOrbit, kAube, kGlass}},
      {{"set", "A", kDrive}, 0, "0x05000001\n", {kDrive}},
      {{"add", "0x05000001", kOrbit}, 0, "0x05000001\n", {kDrive, kOrbit}},
      {{"add", "0x05000009", kOrbit}, 1, "", {kDrive, kOrbit}},
      {{"new", "B", kAube}, 0, "0x05000002\n", {kDrive, kOrbit}},
      {{"set", "Caf\xC3\xA9", kAube}, 0, "0x05000003\n", {kDrive, kOrbit}},
  };
  for (const Step& step : steps) {
    std::vector<std::string> args = {"playlist", step.command[0], catalogue};
    // The catalogue goes between the subcommand and its arguments: {"add", "A", track} becomes
    // playlist add CATALOGUE A track.
    args.insert(args.end(), step.command.begin() + 1, step.command.end());
    const ToolRun done = run(args);
    EXPECT_EQ(done.status, step.status) << step.command[0] << ' ' << step.command[1] << done.err;
    EXPECT_EQ(done.out, step.out) << step.command[0] << ' ' << step.command[1];
    std::vector<std::string> expected;
    for (const std::string& track : step.members) expected.push_back(id[track]);
    EXPECT_EQ(members("A"), expected) << step.command[0] << ' ' << step.command[1];
  }
  // "e" followed by the combining accent U+0301, where the playlist was made with the single
  // character U+00E9. The bytes differ but the name is the same, so the track is appended to
  // 0x05000003.
  const ToolRun apart = run({"playlist", "add", catalogue, "Cafe\xCC\x81", kGlass});
  EXPECT_EQ(apart.out, "0x05000003\n") << apart.err;
  EXPECT_EQ(members("Caf\xC3\xA9"), (std::vector<std::string>{id[kAube], id[kGlass]}));
  EXPECT_EQ(run({"playlist", "new", catalogue, "Cafe\xCC\x81"}).status, 1);
  // A, B and Café: the second spelling made no fourth playlist.
  EXPECT_EQ(json::parse(run({"stats", catalogue, "--json"}).out)["playlists"], 3);
  EXPECT_EQ(run({"check", catalogue}).status, 0);
}

// A path that begins with '#' goes out as "./#...", so that it comes back;
// a comment line that names a track is reported, not dropped unseen.
TEST_F(M3u8Test, PathsBeginningWithHashComeBack) {
  scan_sample();
  const std::string catalogue = db().string();
  // Gives a folder a name that starts with '#', the mark of a comment line in a list. The scan
  // that follows is needed for the catalogue to know the track under its new path.
  fs::rename(music() / "Electronic/Vela/Neon Tides", music() / "#Hits");
  ASSERT_EQ(run({"scan", music().string()}).status, 0);
  const std::string hit = "#Hits/01 Night Drive.wav";
  ASSERT_EQ(run({"playlist", "add", catalogue, "H", hit, kGlass}).status, 0);
  const fs::path file = music() / "H.m3u8";
  ASSERT_EQ(run({"playlist", "export", catalogue, "H", file.string()}).status, 0);
  EXPECT_NE(read_file(file).find("\n./" + hit + '\n'), std::string::npos) << read_file(file);
  const ToolRun back = run({"playlist", "import", catalogue, file.string(), "Back"});
  EXPECT_EQ(back.status, 0) << back.err;
  EXPECT_EQ(back.out, "0x05000002 Back: 2 members, 0 entries not found\n");
  EXPECT_EQ(members("Back"), members("H"));

  const fs::path old = music() / "old.m3u8";
  write(old, "#EXTM3U\n#EXTINF:0,Vela - Night Drive\n" + hit + "\n# a remark\n" + kGlass + "\n");
  const ToolRun commented = run({"playlist", "import", catalogue, old.string()});
  EXPECT_EQ(commented.status, 1);
  EXPECT_EQ(commented.err, "tunex: " + old.string() + ":3: " + hit +
                               ": a comment, though it names a track (write ./# to take it)\n");
  EXPECT_EQ(commented.out,
            "0x05000003 old: 1 member, 0 entries not found, 1 comment naming a track\n");
}

// Entries as other programs write them: file URLs, Windows-1252, accents
// composed otherwise than in the names on disk.
TEST_F(M3u8Test, ImportReadsUrlsCodePagesAndComposition) {
  scan_sample();
  const std::string catalogue = db().string();
  // The accents as combining characters after plain letters, where kAube has them composed. The
  // folder is renamed to this spelling, so disk and constant differ in bytes.
  const std::string apart = "Jazz/Cafe\xCC\x81 Lumie\xCC\x80re";
  fs::rename(music() / "Jazz/Café Lumière", music() / apart);
  ASSERT_EQ(run({"scan", music().string()}).status, 0);
  const std::string aube = json::parse(run({"show", catalogue, kAube, "--json"}).out)["id"];
  // Both spellings must lead to the same track.
  EXPECT_EQ(
      json::parse(
          run({"show", catalogue, apart + "/Heures Bleues/CD2/01 Aube.wav", "--json"}).out)["id"],
      aube);
  const auto url = [this](const std::string& host, const std::string& track) {
    std::string encoded = "file://" + host;
    // Unsigned, because isalnum is undefined for negative values and the shift below needs 0 to
    // 15. A space, 0x20, becomes %20, and the byte 0xC3 becomes %C3.
    for (const unsigned char c : (music() / track).string()) {
      static const char kHex[] = "0123456789ABCDEF";
      encoded += std::isalnum(c) || c == '/' || c == '.'
                     ? std::string(1, static_cast<char>(c))
                     : std::string{'%', kHex[c >> 4], kHex[c & 15]};
    }
    return encoded;
  };
  // One byte for each accented letter, as in Windows-1252, which is not valid UTF-8.
  const std::string latin1 = "Jazz/Caf\xE9 Lumi\xE8re/Heures Bleues/CD2/01 Aube.wav";
  struct ImportCase {
    const char* file;
    std::string entry;
    bool found;
  };
  // The last name part matters as much as the entry: the same Windows-1252 bytes are found in a
  // .m3u file and not in a .m3u8, which is read as UTF-8. A URL that names another host is not
  // looked for on this one.
  const ImportCase cases[] = {
      {"url.m3u8", url("", kAube), true},
      {"localhost.m3u", url("localhost", kGlass), true},
      {"other-host.m3u", url("elsewhere", kGlass), false},
      {"plain-path.m3u", "FILE:" + (music() / kOrbit).string(), true},
      {"windows-1252.m3u", latin1, true},
      {"not-utf8.m3u8", latin1, false},
      {"composed.m3u8", kAube, true},
  };
  for (const ImportCase& c : cases) {
    const fs::path file = root_ / c.file;
    write(file, "#EXTM3U\n" + c.entry + '\n');
    const ToolRun imported = run({"playlist", "import", catalogue, file.string()});
    EXPECT_EQ(imported.status, c.found ? 0 : 1) << c.file << ": " << imported.err;
    // Each list has a single entry, so when it is not found nothing is imported and standard
    // output stays empty.
    EXPECT_EQ(imported.out.empty(), !c.found) << c.file << ": " << imported.out;
  }
  EXPECT_EQ(members("url"), std::vector<std::string>{aube});
}

// "-" is standard output for export and standard input for import.
TEST_F(M3u8Test, DashIsTheStandardStreams) {
  scan_sample();
  const std::string catalogue = db().string();
  ASSERT_EQ(run({"playlist", "add", catalogue, "Mix", kDrive, kAube}).status, 0);
  // Two processes work on the same catalogue here, one feeding the other. The status seen is that
  // of the import, the last command of the pipe.
  const ToolRun piped =
      run_shell("{ " + quote(TUNEX_CLI) + " playlist export " + quote(catalogue) + " Mix - | " +
                quote(TUNEX_CLI) + " playlist import " + quote(catalogue) + " - Copy; }");
  EXPECT_EQ(piped.status, 0) << piped.err;
  EXPECT_EQ(piped.out, "0x05000002 Copy: 2 members, 0 entries not found\n");
  EXPECT_EQ(members("Copy"), members("Mix"));
  // Neither side may take "-" for a file name.
  EXPECT_FALSE(fs::exists("-"));
  // Standard input has no file name to name the playlist after, so leaving the name out is a usage
  // error, status 2, not the 1 of a failed import.
  EXPECT_EQ(run({"playlist", "import", catalogue, "-"}).status, 2);
}

}  // namespace
}  // namespace tunex::tool
