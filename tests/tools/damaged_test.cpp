// A catalogue that the library refuses to open: every command fails, says
// so and that nothing changed, and changes nothing, a scan too when nothing
// changed on disk; check, dump and drop still work on it.
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "storage/file_names.h"
#include "tool_fixture.h"

namespace tunex::tool {
namespace {

namespace fs = std::filesystem;

// Joins the table files and the journal into one string, so a single comparison shows a change in
// any of them. The '|' after each table file marks its end: without it, "ab" and "c" would compare
// equal to "a" and "bc".
std::string folder_bytes(const fs::path& folder) {
  std::string bytes;
  for (const char* name : kTableFileNames) bytes += read_file(folder / name) + '|';
  return bytes + read_file(folder / kJournalFileName);
}

using DamagedTest = ToolTest;

TEST_F(DamagedTest, OnlyCheckDumpAndDropWorkOnIt) {
  scan_sample();
  // The locals db and music hide the fixture's methods of the same names, so the methods need
  // this-> from here on.
  const std::string db = this->db().string();
  const std::string music = this->music().string();
  const std::string track = "Rock/Cobalt Hearts/Northern Lines/01 Glass Harbor.wav";
  const std::string cover = "Rock/Cobalt Hearts/Northern Lines/cover.png";
  const std::string list = (root_ / "list.m3u8").string();
  std::ofstream(list) << "#EXTM3U\n" << track << '\n';
  const fs::path cut = this->db() / kAttributeFileName;
  // Ten bytes off the end leave a file that can still be read but has the wrong size. The figure
  // expected of check and dump below follows from it: 2536 - 10 = 2526 bytes.
  fs::resize_file(cut, fs::file_size(cut) - 10);
  // Taken after the cut, so the later comparisons ask that the damage stays as it is, neither
  // repaired nor made worse.
  const std::string damaged = folder_bytes(this->db());

  // Every command (of playlist, bookmark and recycle a few).
  const std::vector<std::vector<std::string>> commands = {
      {"scan", music},  // nothing changed on disk
      {"scan", music, "--dry-run"},
      {"ls", db},
      {"show", db, track},
      {"status", db},
      {"playinfo", db, "--played"},
      {"find", db, "a"},
      {"stats", db},
      {"rm", db, track},
      {"mv", db, track, "Misc"},
      {"rename", db, track, "x.wav"},
      {"refresh", db, track, music + '/' + track},
      {"link", db, cover, track},
      {"unlink", db, cover, track},
      {"reindex", db},
      {"playlist", "add", db, "Mix", track},
      {"playlist", "export", db, "Mix"},
      {"playlist", "import", db, list},
      {"bookmark", "rm", db, track},
      {"recycle", "add", db, track},
  };
  for (const std::vector<std::string>& command : commands) {
    const ToolRun run = this->run(command);
    // The label takes the first two words and the last, so every entry of the table needs at least
    // two words.
    const std::string name = command[0] + ' ' + command[1] + ' ' + command.back();
    EXPECT_EQ(run.status, 1) << name;
    EXPECT_EQ(run.out, "") << name;
    EXPECT_NE(run.err.find("tunex: the library refuses to open the catalogue in " + db +
                           ": -3 (a table file is damaged"),
              std::string::npos)
        << name << ": " << run.err;
    EXPECT_NE(run.err.find("; nothing changed"), std::string::npos) << name << ": " << run.err;
  }
  // Compared once after the loop, so a difference shows that some command wrote, not which one.
  // The track file is looked for as well, because rm, mv and rename could have touched the music
  // and left the tables alone.
  EXPECT_EQ(folder_bytes(this->db()), damaged);
  EXPECT_TRUE(fs::exists(music + '/' + track));

  const ToolRun check = run({"check", db});
  EXPECT_EQ(check.status, 1);
  EXPECT_EQ(check.out.rfind("the library refuses to open the catalogue", 0), 0) << check.out;
  EXPECT_NE(check.out.find("DATALST.DAT: 2526 bytes"), std::string::npos) << check.out;
  // Unlike check, dump succeeds on the damaged folder. Its warning goes to the error stream, which
  // keeps standard output parseable as JSON.
  const ToolRun dump = run({"dump", db, "--json"});
  EXPECT_EQ(dump.status, 0);
  EXPECT_EQ(nlohmann::json::parse(dump.out)["DATALST.DAT"]["bytes"], 2526);
  EXPECT_NE(dump.err.find("dumped as the files lie on disk"), std::string::npos) << dump.err;
  EXPECT_EQ(folder_bytes(this->db()), damaged);
  // Has to come last, since it deletes the files that the comparison above reads.
  EXPECT_EQ(run({"drop", db, "--yes"}).status, 0);
  EXPECT_FALSE(fs::exists(cut));
}

// Another program's update cut short, which the library moves aside: the
// scan that met it says so and writes nothing; the next one starts anew.
TEST_F(DamagedTest, ScanOfAForeignUpdateCutShortStopsAndTheNextStartsAnew) {
  scan_sample();
  const fs::path index = db() / kIndexFileName;
  std::string bytes = read_file(index);
  const uint32_t flag = 1;
  // Sets the 32-bit word at byte 12 of the index to 1, the mark of an update in progress. The
  // journal is removed below, so the mark stands without one beside it.
  std::memcpy(bytes.data() + 12, &flag, sizeof flag);
  std::ofstream(index, std::ios::binary | std::ios::trunc) << bytes;
  fs::remove(db() / kJournalFileName);

  const ToolRun stopped = run({"scan", music().string()});
  EXPECT_EQ(stopped.status, 1);
  EXPECT_NE(stopped.err.find("its files were moved aside (the highest-numbered *.Onn set); "
                             "the next scan starts an empty catalogue"),
            std::string::npos)
      << stopped.err;
  // The detail table is gone under its own name and present under the first numbered one: moved,
  // not deleted.
  EXPECT_FALSE(fs::exists(db() / kDetailFileName));
  EXPECT_TRUE(fs::exists(db() / "DATADTL.O01"));
  const ToolRun anew = run({"scan", music().string()});
  EXPECT_EQ(anew.status, 0) << anew.err;
  // All 11 tracks count as new, so nothing was carried over from the catalogue moved aside.
  EXPECT_NE(anew.out.find("tracks    11 (11 new)"), std::string::npos) << anew.out;
}

}  // namespace
}  // namespace tunex::tool
