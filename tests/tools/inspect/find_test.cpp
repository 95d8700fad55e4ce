/*
 * Runs the find command on the sample catalogue and compares the items it lists, in order, with a
 * table of searches. Matching is by part of a name, with letter case and the way accents are
 * composed ignored. A second test fixes the plain text layout and makes sure that a deleted track
 * is no longer found.
 */
#include <string>
#include <vector>

#include "tool_fixture.h"

namespace tunex::tool {
namespace {

using nlohmann::json;

struct FindCase {
  const char* what;
  std::vector<std::string> args;   // after DB_FOLDER
  std::vector<std::string> found;  // "kind name", in the listing's order
};

// Results are sorted by name across kinds: "o" gives Electronic, Neon Tides, Northern Lines, Rock,
// with genres and albums mixed. Equal names go by id, which puts the folder Café Lumière before
// the artist.
const FindCase kFindCases[] = {
    {"a title, any letter case", {"glass"}, {"track Glass Harbor"}},
    {"upper case", {"GLASS HAR"}, {"track Glass Harbor"}},
    {"a file name the title does not hold", {"01 glass harbor.WAV"}, {"track Glass Harbor"}},
    {"folder and value, equal names by id; an accented letter folded beyond ASCII",
     {"CAFÉ LUM"},
     {"folder Café Lumière", "artist Café Lumière"}},
    {"accents typed apart find them composed",
     {"cafe\xCC\x81 lumie\xCC\x80"},
     {"folder Café Lumière", "artist Café Lumière"}},
    {"a code point past the 16-bit plane",
     {"\xF0\x9F\x8C\x99"},
     {"track Night \xF0\x9F\x8C\x99 Drive"}},
    {"one kind", {"cobalt", "--kind", "artist"}, {"artist Cobalt Hearts"}},
    {"two kinds, by name",
     {"o", "--kind", "genre", "--kind", "album"},
     {"genre Electronic", "album Neon Tides", "album Northern Lines", "genre Rock"}},
    {"a playlist", {"fav", "--kind", "playlist"}, {"playlist Favourites"}},
    {"nothing", {"no such thing"}, {}},
};

using FindTest = ToolTest;

TEST_F(FindTest, FindsNamesIgnoringLetterCaseAndComposition) {
  scan_sample();
  // The sample has no playlist of this name, so the "fav" case needs it made first. It has no
  // members, and is found all the same.
  ASSERT_EQ(run({"playlist", "add", db().string(), "Favourites"}).status, 0);
  for (const FindCase& c : kFindCases) {
    std::vector<std::string> args = {"find", db().string()};
    args.insert(args.end(), c.args.begin(), c.args.end());
    args.push_back("--json");
    const ToolRun found = run(args);
    // ASSERT, since the output of a failed run could not be parsed. A search that finds nothing
    // also ends with status 0 and an empty list.
    ASSERT_EQ(found.status, 0) << c.what << ": " << found.err;
    std::vector<std::string> items;
    const json listing = json::parse(found.out);
    for (const json& item : listing["items"]) {
      items.push_back(item["kind"].get<std::string>() + ' ' + item["name"].get<std::string>());
    }
    EXPECT_EQ(items, c.found) << c.what;
  }
}

TEST_F(FindTest, ShowsPathsAndForgetsWhatIsDeleted) {
  scan_sample();
  const std::string glass = "Rock/Cobalt Hearts/Northern Lines/01 Glass Harbor.wav";
  const ToolRun found = run({"find", db().string(), "glass"});
  // The track is matched by its title, and its path is shown with backslashes, though the tool is
  // given paths with forward slashes.
  EXPECT_EQ(found.out,
            "# find \"glass\": 1 item, by name\n"
            "0x0B000016  track        -      Glass Harbor  "
            "Rock\\Cobalt Hearts\\Northern Lines\\01 Glass Harbor.wav\n");
  const json item = json::parse(run({"find", db().string(), "glass", "--json"}).out)["items"][0];
  EXPECT_EQ(item["path"], "Rock\\Cobalt Hearts\\Northern Lines\\01 Glass Harbor.wav");
  // The file stays on disk and no reindex follows, so the empty result must come from the
  // catalogue entry being gone.
  ASSERT_EQ(run({"rm", db().string(), glass, "--catalogue-only"}).status, 0);
  EXPECT_EQ(json::parse(run({"find", db().string(), "glass", "--json"}).out)["count"], 0);
}

}  // namespace
}  // namespace tunex::tool
