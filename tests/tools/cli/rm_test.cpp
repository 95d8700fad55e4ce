// rm deletes on disk only when told or answered so, says what it removed,
// and keeps what it leaves on disk out of later scans.
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "storage/file_names.h"
#include "tool_fixture.h"

namespace tunex::tool {
namespace {

namespace fs = std::filesystem;

// The path as given on the command line, with forward slashes; it also joins onto music() to find
// the folder on disk.
const std::string kEngines = "Rock/Cobalt Hearts/Quiet Engines";
// The same folder as the tool prints it, with backslashes. The counts differ because the folder
// has a file on disk that is not a track.
const std::string kEnginesText =
    "folder Rock\\Cobalt Hearts\\Quiet Engines (2 tracks; 3 files on disk)";

// `answer` has three kinds of value: nullptr runs the tool without a terminal, "" is Enter alone,
// and other text is typed and followed by Enter. `said` is searched for in stdout and stderr
// together.
struct RmCase {
  const char* what;
  std::vector<std::string> args;  // after "rm DB"
  const char* answer;             // typed on a terminal; none: no terminal
  int status;
  std::vector<std::string> said;  // on stdout or stderr
  bool on_disk_after;
  bool catalogued_after;
  const char* ignored;  // the line of the catalogue folder's .tunexignore, if any
};

// Each row starts from a fresh copy of the scanned tree, so rows do not depend on one another and
// may be reordered.
const RmCase kCases[] = {
    {"no terminal, neither flag",
     {kEngines},
     nullptr,
     2,
     {"rm needs --on-disk", "nothing changed"},
     true,
     true,
     nullptr},
    {"--on-disk",
     {kEngines, "--on-disk"},
     nullptr,
     0,
     {"removed " + kEnginesText + ", on disk too\n"},
     false,
     false,
     nullptr},
    {"--catalogue-only",
     {kEngines, "--catalogue-only"},
     nullptr,
     0,
     {"removed " + kEnginesText + ", kept out of later scans\n"},
     true,
     false,
     "Rock/Cobalt Hearts/Quiet Engines\n"},
    {"answered y",
     {kEngines},
     "y",
     0,
     {"tunex: " + kEnginesText, "delete on disk too?", ", on disk too"},
     false,
     false,
     nullptr},
    {"answered c",
     {kEngines},
     "c",
     0,
     {", kept out of later scans"},
     true,
     false,
     "Rock/Cobalt Hearts/Quiet Engines\n"},
    {"answered with Enter", {kEngines}, "", 1, {"nothing removed"}, true, true, nullptr},
    {"the bookmarks, which are on no disk",
     {"0x09000000"},
     nullptr,
     0,
     {"removed the bookmarks (1 entry)\n"},
     true,
     true,
     nullptr},
};

// The separator after each file keeps bytes that moved from the end of one file to the start of
// the next from comparing equal.
std::string catalogue_bytes(const fs::path& db) {
  std::string bytes;
  for (const char* name : kTableFileNames) bytes += read_file(db / name) + '|';
  return bytes;
}

using RmTest = ToolTest;

// The scanned tree is set aside once and copied back for every case. The copy must bring the
// catalogue back along with the music, since a case that removes the folder is followed by ones
// that expect it to be catalogued still.
TEST_F(RmTest, DeletesOnDiskOnlyWhenToldAndSaysWhatWent) {
  scan_sample();
  // This is the one entry that the bookmarks case reports as removed.
  ASSERT_EQ(run({"bookmark", "add", db().string(), kEngines + "/02 Low Orbit.wav"}).status, 0);
  const fs::path scanned = root_ / "scanned";
  fs::rename(music(), scanned);
  for (const RmCase& c : kCases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(music());
    // cp -a keeps modification times and modes, so the copied files still look like those that
    // were scanned.
    ASSERT_EQ(std::system(("cp -a '" + scanned.string() + "' '" + music().string() + "'").c_str()),
              0);
    const std::string before = catalogue_bytes(db());
    std::vector<std::string> args = {"rm", db().string()};
    args.insert(args.end(), c.args.begin(), c.args.end());
    ToolRun rm;
    if (c.answer == nullptr) {
      rm = run(args);
    } else {
      // A terminal that the answer is typed on; what the tool writes comes back on stdout.
      std::string command = quote(TUNEX_CLI);
      for (const std::string& arg : args) command += ' ' + quote(arg);
      // script runs the tool on a pseudo-terminal; -e passes on the tool's exit status, which the
      // check below needs. The arguments are quoted once for the shell that script starts, and the
      // whole command again for the outer shell.
      rm = run_shell("(printf '%s\\n' " + quote(c.answer) + " | script -qec " + quote(command) +
                     " /dev/null)");
    }
    EXPECT_EQ(rm.status, c.status) << rm.out << rm.err;
    for (const std::string& line : c.said) {
      EXPECT_NE((rm.out + rm.err).find(line), std::string::npos) << line << "\n"
                                                                 << rm.out << rm.err;
    }
    EXPECT_EQ(fs::exists(music() / kEngines), c.on_disk_after);
    EXPECT_EQ(run({"show", db().string(), kEngines}).status == 0, c.catalogued_after);
    // The bookmarks case leaves the folder catalogued but does change the table files, so only
    // cases that name the folder are compared byte for byte.
    if (c.catalogued_after && c.args[0] == kEngines) {
      EXPECT_EQ(catalogue_bytes(db()), before);
    }
    EXPECT_EQ(read_file(db() / ".tunexignore"), c.ignored ? c.ignored : "");
    // The parent folder remains in every case; a dot-named entry in it would be something the
    // deletion left behind.
    for (const fs::directory_entry& entry :
         fs::directory_iterator(music() / "Rock/Cobalt Hearts")) {
      EXPECT_FALSE(entry.path().filename().string().starts_with(".")) << entry.path();
    }
  }
}

// A folder that holds the catalogue is never deleted on disk.
TEST_F(RmTest, RefusesToDeleteTheCatalogueOnDisk) {
  ASSERT_EQ(run({"sample", music().string()}).status, 0);
  // Putting the catalogue inside Misc is what makes the removal below a forbidden one.
  const fs::path catalogue = music() / "Misc/catalogue";
  ASSERT_EQ(run({"scan", music().string(), catalogue.string()}).status, 0);
  const std::string before = catalogue_bytes(catalogue);
  // --on-disk is given, so the refusal cannot come from a missing confirmation.
  const ToolRun rm = run({"rm", catalogue.string(), "Misc", "--on-disk"});
  EXPECT_EQ(rm.status, 1);
  EXPECT_NE(rm.err.find("Misc holds the catalogue folder"), std::string::npos) << rm.err;
  EXPECT_NE(rm.err.find("nothing changed"), std::string::npos) << rm.err;
  EXPECT_EQ(rm.out, "");
  EXPECT_EQ(catalogue_bytes(catalogue), before);
  EXPECT_TRUE(fs::exists(music() / "Misc/untagged.wav"));
}

}  // namespace
}  // namespace tunex::tool
