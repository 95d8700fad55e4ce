// Bookmarks, the recycle list and playlists take live tracks only: the
// library takes ids by their index alone, so a mistyped id, or one of
// another catalogue, would put a folder or an image there.
#include <string>
#include <vector>

#include "tool_fixture.h"

namespace tunex::tool {
namespace {

const std::string kGlass = "Rock/Cobalt Hearts/Northern Lines/01 Glass Harbor.wav";

struct Refusal {
  const char* reference;
  const char* error;
};

// 0x01000001 is the folder Electronic, 0x0C000018 the image cover.png.
const Refusal kRefusals[] = {
    {"0x0B000001", "0x0B000001 names no track: its index holds the folder 0x01000001 Electronic"},
    {"0x0B000018", "its index holds the image 0x0C000018"},
    {"0x0B0000FF", "0x0B0000FF names no track of the catalogue"},
    {"0x0B000000", "0x0B000000 names no track of the catalogue"},
    {"0x01000001", "0x01000001 is not a track (kind: folder)"},
    {"0x00000005", "0x00000005 is not a track (kind: kind 0)"},
    {"Rock", "Rock is not a track (kind: folder)"},
    {"genre:Rock", "genre:Rock is not a track (kind: genre)"},
};

using ListsTest = ToolTest;

TEST_F(ListsTest, OnlyLiveTracksGoIntoTheLists) {
  scan_sample();
  const std::string catalogue = db().string();
  ASSERT_EQ(run({"playlist", "add", catalogue, "Q", kGlass}).status, 0);
  const std::string state = catalogue_state(db());
  for (const Refusal& refusal : kRefusals) {
    // A playlist with a track before the refused one is not made either.
    const std::vector<std::vector<std::string>> commands = {
        {"bookmark", "add", catalogue, refusal.reference},
        {"recycle", "add", catalogue, refusal.reference},
        {"playlist", "add", catalogue, "P", kGlass, refusal.reference},
        {"playlist", "edit", catalogue, "Q", "--add", refusal.reference},
    };
    for (const std::vector<std::string>& command : commands) {
      const ToolRun result = run(command);
      EXPECT_EQ(result.status, 1) << command[0] << ' ' << refusal.reference;
      EXPECT_EQ(result.out, "");
      EXPECT_NE(result.err.find(refusal.error), std::string::npos) << result.err;
      EXPECT_NE(result.err.find("; nothing changed\n"), std::string::npos) << result.err;
    }
  }
  EXPECT_EQ(catalogue_state(db()), state);
  EXPECT_EQ(run({"bookmark", "add", catalogue, kGlass}).status, 0);
}

}  // namespace
}  // namespace tunex::tool
