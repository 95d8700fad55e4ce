// The habits of Unix tools: exit statuses, errors on stderr only, listing
// orders named, and commands that never destroy unasked.
#include <filesystem>
#include <string>
#include <vector>

#include "tool_fixture.h"

namespace tunex::tool {
namespace {

namespace fs = std::filesystem;

// One failing command line. `error` is only a part of the message; the form of the whole message
// is checked alike for every case.
struct ExitCase {
  const char* what;
  std::vector<std::string> args;  // "$DB" stands for the catalogue folder
  int status;
  const char* error;  // part of the message on stderr
};

// Status 2 goes with a command line that is wrong in itself, such as a missing argument or an
// order that does not apply. Status 1 goes with a well-formed command that fails on what it finds,
// such as an id that names nothing.
const ExitCase kExitCases[] = {
    {"no command", {}, 2, "A subcommand is required"},
    {"an unknown command", {"play"}, 2, "no command play"},
    {"a missing argument", {"ls"}, 2, "DB_FOLDER is required"},
    {"a value not allowed", {"ls", "$DB", "--order", "size"}, 2, "--order"},
    {"an order the view cannot take",
     {"ls", "$DB", "--by", "genre", "--order", "key32"},
     2,
     "--order key32 does not apply to genres"},
    {"too many names", {"ls", "$DB", "Rock", "Jazz"}, 2, "ls takes one PATH"},
    {"an id that names nothing",
     {"show", "$DB", "0x0B0000FF"},
     1,
     "0x0B0000FF names no track of the catalogue"},
    {"an id of another kind's index",
     {"show", "$DB", "0x0B000001"},
     1,
     "0x0B000001 names no track: its index holds the folder 0x01000001 Electronic"},
    {"a path that names nothing",
     {"show", "$DB", "Rock/none.wav"},
     1,
     "nothing in the catalogue at Rock/none.wav"},
    {"no catalogue there", {"stats", "$DB/Rock"}, 1, "no catalogue in"},
};

using ConventionsTest = ToolTest;

TEST_F(ConventionsTest, ExitStatusesAndErrorsOnStderrOnly) {
  scan_sample();
  for (const ExitCase& c : kExitCases) {
    std::vector<std::string> args;
    for (const std::string& arg : c.args) {
      // Only a leading "$DB" is replaced, and the rest is kept: "$DB/Rock" becomes the catalogue
      // folder's path followed by "/Rock".
      args.push_back(arg.starts_with("$DB") ? db().string() + arg.substr(3) : arg);
    }
    const ToolRun result = run(args);
    EXPECT_EQ(result.status, c.status) << c.what;
    EXPECT_EQ(result.out, "") << c.what;
    EXPECT_TRUE(result.err.starts_with("tunex: ")) << c.what << ": " << result.err;
    EXPECT_NE(result.err.find(c.error), std::string::npos) << c.what << ": " << result.err;
    // The first newline must be the last character, so the message is exactly one line. With empty
    // stderr both sides would wrap to npos and compare equal; the "tunex: " check above is what
    // catches that.
    EXPECT_EQ(result.err.find("\n"), result.err.size() - 1) << c.what << ": " << result.err;
  }
  const ToolRun help = run({"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("Exit status: 0 success; 1 failure, or problems found"),
            std::string::npos)
      << help.out;
}

// Each heading must name the order that its items really follow, so the ids after it are checked
// as well. The two tracks of this album sort one way by title and the other way by file name,
// which tells the two orders apart.
TEST_F(ConventionsTest, ListingsNameTheirOrder) {
  scan_sample();
  const std::string album = "Rock/Cobalt Hearts/Quiet Engines";
  // Track 01 is "Rust and Rain", 02 "Low Orbit": by name the titles decide.
  EXPECT_EQ(run({"ls", db().string(), album}).out,
            "# folder 0x01000019 Rock\\Cobalt Hearts\\Quiet Engines: 2 items, by name\n"
            "0x0B00001B  track        -      Low Orbit\n"
            "0x0B00001A  track        -      Rust and Rain\n");
  const ToolRun by_file = run({"ls", db().string(), album, "--order", "file"});
  EXPECT_TRUE(by_file.out.starts_with(
      "# folder 0x01000019 Rock\\Cobalt Hearts\\Quiet Engines: 2 items, by file name, as the "
      "player lists them\n0x0B00001A"))
      << by_file.out;
  // An empty list still prints its heading, with a count of 0.
  const ToolRun bookmarks = run({"ls", db().string(), "--by", "bookmarks"});
  EXPECT_EQ(bookmarks.out, "# bookmarks: 0 items, in the order added\n");
  // Track 02 is added before 01, the reverse of file order, so a playlist listed by file name
  // would fail below.
  ASSERT_EQ(run({"playlist", "add", db().string(), "P", album + "/02 Low Orbit.wav",
                 album + "/01 Rust and Rain.wav"})
                .status,
            0);
  const ToolRun playlist = run({"ls", db().string(), "--by", "playlist", "P"});
  EXPECT_TRUE(
      playlist.out.starts_with("# tracks of playlist 0x05000001 P: 2 items, in playlist "
                               "order\n0x0B00001B"))
      << playlist.out;
}

// The file put there first has the path of one that the sample itself would write, so --force
// meets a real clash and must keep the existing bytes.
TEST_F(ConventionsTest, SampleKeepsWhatIsThere) {
  const fs::path mine = music() / "Rock/Cobalt Hearts/Northern Lines/cover.png";
  fs::create_directories(mine.parent_path());
  std::ofstream(mine) << "mine";
  const ToolRun refused = run({"sample", music().string()});
  EXPECT_EQ(refused.status, 1);
  EXPECT_NE(refused.err.find("is not empty; --force"), std::string::npos) << refused.err;
  // The refusal has to come before anything is written: no other part of the sample may appear.
  EXPECT_FALSE(fs::exists(music() / "Misc"));

  const ToolRun forced = run({"sample", music().string(), "--force"});
  EXPECT_EQ(forced.status, 0) << forced.err;
  EXPECT_EQ(read_file(mine), "mine");
  EXPECT_NE(forced.err.find("cover.png is there already; kept as it is"), std::string::npos)
      << forced.err;
  EXPECT_TRUE(fs::exists(music() / "Misc/untagged.wav"));
  // A second run into the same tree rewrites nothing, tags included.
  const auto written = fs::last_write_time(music() / "Misc/untagged.wav");
  EXPECT_EQ(run({"sample", music().string(), "--force"}).status, 0);
  // An unchanged modification time shows that the file was not written again, which comparing its
  // contents could not tell.
  EXPECT_EQ(fs::last_write_time(music() / "Misc/untagged.wav"), written);
}

// The order of the three runs matters. The first must leave the table file in place, the second
// removes it, and the third fails with status 1 because no catalogue is left to drop, even though
// --yes is given.
TEST_F(ConventionsTest, DropNeedsYesWithoutATerminal) {
  scan_sample();
  const ToolRun refused = run({"drop", db().string()});
  EXPECT_EQ(refused.status, 2);
  EXPECT_NE(refused.err.find("confirm with --yes"), std::string::npos) << refused.err;
  EXPECT_TRUE(fs::exists(db() / "DATADTL.DAT"));
  EXPECT_EQ(run({"drop", db().string(), "--yes"}).status, 0);
  EXPECT_FALSE(fs::exists(db() / "DATADTL.DAT"));
  EXPECT_EQ(run({"drop", db().string(), "--yes"}).status, 1);
}

}  // namespace
}  // namespace tunex::tool
