#include <filesystem>
#include <string>
#include <vector>

#include "tool_fixture.h"

namespace tunex::tool {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

const std::string kGlass = "Rock/Cobalt Hearts/Northern Lines/01 Glass Harbor.wav";
const std::string kOrbit = "Rock/Cobalt Hearts/Quiet Engines/02 Low Orbit.wav";
const std::string kAube = "Jazz/Café Lumière/Heures Bleues/CD2/01 Aube.wav";
const std::string kDrive = "Electronic/Vela/Neon Tides/01 Night Drive.wav";

class M3u8Test : public ToolTest {
 protected:
  // The ids of a playlist's members, in order.
  std::vector<std::string> members(const std::string& playlist) const {
    const ToolRun listed = run({"ls", db().string(), "--by", "playlist", playlist, "--json"});
    EXPECT_EQ(listed.status, 0) << listed.err;
    std::vector<std::string> ids;
    const json listing = json::parse(listed.out);
    for (const json& item : listing["items"]) ids.push_back(item["id"]);
    return ids;
  }

  void write(const fs::path& file, const std::string& text) const {
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << text;
  }
};

TEST_F(M3u8Test, RoundTripKeepsMembersAndOrder) {
  scan_sample();
  const std::string catalogue = db().string();
  ASSERT_EQ(run({"playlist", "add", catalogue, "Mix", kDrive, kGlass, kAube, kGlass}).status, 0);
  const fs::path file = music() / "Mix.m3u8";
  ASSERT_EQ(run({"playlist", "export", catalogue, "Mix", file.string()}).status, 0);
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
  EXPECT_EQ(members("Mix").size(), 4u);
  // Named after the file when no name is given: the existing Mix, in place.
  const std::string mix_id = run({"show", catalogue, "playlist:Mix", "--json"}).out;
  ASSERT_EQ(run({"playlist", "import", catalogue, file.string()}).status, 0);
  EXPECT_EQ(run({"show", catalogue, "playlist:Mix", "--json"}).out, mix_id);
  EXPECT_EQ(run({"check", catalogue}).status, 0);
}

TEST_F(M3u8Test, ImportReplacesMembersInPlace) {
  scan_sample();
  const std::string catalogue = db().string();
  ASSERT_EQ(run({"playlist", "add", catalogue, "Favourites", kGlass, kAube}).status, 0);
  ASSERT_EQ(
      run({"link", catalogue, "Rock/Cobalt Hearts/Quiet Engines/Folder.PNG", "playlist:Favourites"})
          .status,
      0);
  const json before = json::parse(run({"show", catalogue, "playlist:Favourites", "--json"}).out);
  const fs::path file = root_ / "elsewhere" / "list.m3u";
  write(file, "#EXTM3U\n" + kOrbit + "\n" + kDrive + "\n");
  const ToolRun imported = run({"playlist", "import", catalogue, file.string(), "Favourites"});
  ASSERT_EQ(imported.status, 0) << imported.err;
  EXPECT_EQ(json::parse(run({"show", catalogue, "playlist:Favourites", "--json"}).out), before);
  const json orbit = json::parse(run({"show", catalogue, kOrbit, "--json"}).out);
  const json drive = json::parse(run({"show", catalogue, kDrive, "--json"}).out);
  EXPECT_EQ(members("Favourites"), (std::vector<std::string>{orbit["id"], drive["id"]}));
  EXPECT_EQ(json::parse(run({"stats", catalogue, "--json"}).out)["playlists"], 1);
  EXPECT_EQ(run({"check", catalogue}).status, 0);

  const fs::path wrong = root_ / "wrong.m3u8";
  write(wrong, "Other/Music/01 Song.wav\n");
  const ToolRun none = run({"playlist", "import", catalogue, wrong.string(), "Favourites"});
  EXPECT_EQ(none.status, 1);
  EXPECT_NE(none.err.find("Favourites is left as it was"), std::string::npos) << none.err;
  EXPECT_EQ(members("Favourites"), (std::vector<std::string>{orbit["id"], drive["id"]}));

  const fs::path empty = root_ / "empty.m3u8";
  write(empty, "#EXTM3U\n");
  const ToolRun nothing = run({"playlist", "import", catalogue, empty.string(), "Favourites"});
  EXPECT_EQ(nothing.status, 1);
  EXPECT_NE(nothing.err.find("Favourites is left as it was"), std::string::npos) << nothing.err;
  EXPECT_EQ(members("Favourites"), (std::vector<std::string>{orbit["id"], drive["id"]}));

  const ToolRun unknown = run({"playlist", "import", catalogue, file.string(), "0x05000009"});
  EXPECT_EQ(unknown.status, 1);
  EXPECT_EQ(unknown.err, "tunex: no playlist 0x05000009\n");
  EXPECT_EQ(json::parse(run({"stats", catalogue, "--json"}).out)["playlists"], 1);
}

TEST_F(M3u8Test, ImportResolvesEntriesAndReportsTheMissing) {
  scan_sample();
  const std::string catalogue = db().string();
  const fs::path file = music() / "lists" / "found.m3u8";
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
  const ToolRun absolute = run({"playlist", "export", catalogue, "One", "--absolute"});
  ASSERT_EQ(absolute.status, 0) << absolute.err;
  EXPECT_NE(absolute.out.find('\n' + (music() / kAube).string() + '\n'), std::string::npos)
      << absolute.out;

  const fs::path file = root_ / "One.m3u8";
  write(file, "mine\n");
  const ToolRun refused = run({"playlist", "export", catalogue, "One", file.string()});
  EXPECT_EQ(refused.status, 1);
  EXPECT_EQ(refused.out, "");
  EXPECT_EQ(read_file(file), "mine\n");
  ASSERT_EQ(run({"playlist", "export", catalogue, "One", file.string(), "--force"}).status, 0);
  EXPECT_EQ(read_file(file).substr(0, 8), "#EXTM3U\n");
}

}  // namespace
}  // namespace tunex::tool
