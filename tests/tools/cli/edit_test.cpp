// mv and rename leave the catalogue as a scan would, index lists included.
#include <string>
#include <vector>

#include "tool_fixture.h"

namespace tunex::tool {
namespace {

// One step of a running sequence. Paths in `args` are those the earlier steps left behind: once
// Rock has become Aa, the next step must say Aa. Moving or dropping a row therefore means changing
// the rows after it.
struct Edit {
  const char* what;
  std::vector<std::string> args;  // after the command's name and the catalogue folder
  const char* warning;            // on stderr; nullptr for none
};

// In order, on one catalogue.
const Edit kEdits[] = {
    {"a track into another folder",
     {"mv", "Rock/Cobalt Hearts/Northern Lines/01 Glass Harbor.wav", "Jazz"},
     nullptr},
    {"a track given a new name and title",
     {"rename", "Jazz/01 Glass Harbor.wav", "glass.wav", "--title", "Zinc"},
     nullptr},
    {"an untagged track, by name before every other",
     {"rename", "Misc/untagged.wav", "a.wav"},
     nullptr},
    {"a folder", {"rename", "Rock", "Aa"}, nullptr},
    {"a folder to the top", {"mv", "Aa/Cobalt Hearts/Quiet Engines", ""}, nullptr},
    {"another extension",
     {"rename", "Misc/a.wav", "a.mp3"},
     "a.mp3: the extension changes from \".wav\" to \".mp3\""},
    {"the extension's letter case alone", {"rename", "Misc/a.mp3", "b.MP3"}, nullptr},
    {"in the catalogue alone", {"mv", "Jazz/glass.wav", "Misc", "--catalogue-only"}, nullptr},
};

using EditTest = ToolTest;

TEST_F(EditTest, MovesAndRenamesLeaveTheListsAsAScanDoes) {
  scan_sample();
  for (const Edit& edit : kEdits) {
    // The catalogue folder goes in between the command's name and its own arguments, so {"mv", X,
    // "Jazz"} runs as mv DB X Jazz.
    std::vector<std::string> args = {edit.args[0], db().string()};
    args.insert(args.end(), edit.args.begin() + 1, edit.args.end());
    const ToolRun result = run(args);
    // A failed edit ends the test, since later rows would name paths that do not exist.
    ASSERT_EQ(result.status, 0) << edit.what << ": " << result.err;
    // Without an expected warning stderr must be empty, so a needless warning fails too, as on a
    // change of letter case alone.
    if (edit.warning == nullptr) {
      EXPECT_EQ(result.err, "") << edit.what;
    } else {
      EXPECT_NE(result.err.find(edit.warning), std::string::npos)
          << edit.what << ": " << result.err;
    }
    // Checking after each edit ties a broken list to the step that broke it.
    const ToolRun check = run({"check", db().string()});
    EXPECT_EQ(check.status, 0) << edit.what << ":\n" << check.out;
  }
}

}  // namespace
}  // namespace tunex::tool
