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

// A path of 256 units or more cannot be looked up: the list of every track
// tells a track's index then.
TEST_F(ListsTest, TracksOfPathsTooLongToLookUpAreToldByTheTrackList) {
  ASSERT_EQ(run({"sample", music().string()}).status, 0);
  const std::string folder =
      std::string(80, 'a') + '/' + std::string(80, 'b') + '/' + std::string(80, 'c') + '/';
  std::filesystem::create_directories(music() / folder);
  std::filesystem::copy(music() / "Misc/untagged.wav",
                        music() / folder / (std::string(80, 'd') + ".wav"));
  ASSERT_EQ(run({"scan", music().string()}).status, 0);
  const ToolRun listed = run({"ls", db().string(), folder, "--json"});
  const std::string track = nlohmann::json::parse(listed.out)["items"][0]["id"];
  const std::string as_folder = "0x01" + track.substr(4);
  ASSERT_NE(run({"show", db().string(), track}).out.find("(cut at 255 units)"), std::string::npos);
  EXPECT_EQ(run({"bookmark", "add", db().string(), track}).status, 0);
  const ToolRun refused = run({"bookmark", "add", db().string(), as_folder});
  EXPECT_NE(refused.err.find("is not a track (kind: folder)"), std::string::npos) << refused.err;
  const ToolRun shown = run({"show", db().string(), as_folder});
  EXPECT_EQ(shown.status, 1);
  EXPECT_NE(shown.err.find(as_folder + " names no folder: its index holds the track " + track),
            std::string::npos)
      << shown.err;
}

}  // namespace
}  // namespace tunex::tool
