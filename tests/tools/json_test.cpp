// The JSON shapes of the read commands, as the README documents them.
#include <regex>
#include <string>
#include <vector>

#include "tool_fixture.h"

namespace tunex::tool {
namespace {

// Ordered, so that the tests hold the order of the fields too.
using json = nlohmann::ordered_json;

// The tests hand paths to the tool with forward slashes, relative to the music folder. The tool
// gives them back with backslashes, as the expected "path" of the shown track has it.
const std::string kGlass = "Rock/Cobalt Hearts/Northern Lines/01 Glass Harbor.wav";
const std::string kAube = "Jazz/Café Lumière/Heures Bleues/CD2/01 Aube.wav";

// Walks the fields in the order they had in the parsed text, which ordered_json keeps. Comparing
// the result with a list thus catches a missing, added or swapped field in one step; plain
// nlohmann::json would sort the keys and hide a swap.
std::vector<std::string> keys_of(const json& object) {
  std::vector<std::string> keys;
  for (const auto& [key, value] : object.items()) keys.push_back(key);
  return keys;
}

// Tests the type first, since get<std::string>() throws on a number. The match covers the whole
// string: "0x01000000" passes, while lower-case hex digits or a dropped leading zero fail.
bool is_id(const json& value) {
  static const std::regex kId("0x[0-9A-F]{8}");
  return value.is_string() && std::regex_match(value.get<std::string>(), kId);
}

class JsonTest : public ToolTest {
 protected:
  // tunex ARGS... --json: exits 0 with one document on stdout.
  json run_json(std::vector<std::string> args) const {
    // args is taken by value, so the flag goes onto this call's own copy.
    args.push_back("--json");
    const ToolRun result = run(args);
    // ASSERT_EQ cannot stand in a function that returns a value, so a failed run still reaches the
    // parser. json::parse throws on empty output and on text after the document, which fails the
    // test as well.
    EXPECT_EQ(result.status, 0) << result.err;
    return json::parse(result.out);
  }
};

TEST_F(JsonTest, LsListsWithTheIdsOfTheText) {
  scan_sample();
  const json top = run_json({"ls", db().string()});
  EXPECT_EQ(keys_of(top), (std::vector<std::string>{"view", "order", "count", "items"}));
  // Two ordered_json objects are equal only when their fields come in the same order, so this
  // holds the sequence id, kind, name along with the values.
  EXPECT_EQ(top["view"], (json{{"id", "0x01000000"}, {"kind", "folder"}, {"name", ""}}));
  EXPECT_EQ(top["order"], "name");
  std::vector<std::string> names;
  for (const json& item : top["items"]) names.push_back(item["name"]);
  EXPECT_EQ(names, (std::vector<std::string>{"Electronic", "Jazz", "Misc", "Rock"}));
  EXPECT_EQ(top["count"], 4);

  const std::string album = "Rock/Cobalt Hearts/Northern Lines";
  const json tracks = run_json({"ls", db().string(), album});
  EXPECT_EQ(tracks["view"]["name"], "Rock\\Cobalt Hearts\\Northern Lines");
  const json& first = tracks["items"][0];
  EXPECT_EQ(keys_of(first),
            (std::vector<std::string>{"id", "kind", "name", "bookmarked", "recycled",
                                      "playlist_entries", "playlists"}));
  // The same listing as text: each item's id, two spaces and its kind must stand there, so an id
  // copied from either form works with the other.
  const std::string text = run({"ls", db().string(), album}).out;
  for (const json& item : tracks["items"]) {
    EXPECT_TRUE(is_id(item["id"])) << item;
    EXPECT_NE(text.find(item["id"].get<std::string>() + "  " + item["kind"].get<std::string>()),
              std::string::npos)
        << text;
  }
}

TEST_F(JsonTest, ShowGivesEveryFieldOfAnItem) {
  scan_sample();
  // Bookmarked first, so that "bookmarked" has something other than its resting value to show.
  ASSERT_EQ(run({"bookmark", "add", db().string(), kAube}).status, 0);
  const json track = run_json({"show", db().string(), kAube});
  EXPECT_EQ(keys_of(track),
            (std::vector<std::string>{"id",        "kind",       "name",        "path",
                                      "file",      "title",      "key32",       "genre",
                                      "artist",    "album",      "key16",       "extra1",
                                      "extra2",    "extra3",     "extra4",      "extra5",
                                      "extra6",    "year",       "disc",        "track",
                                      "length",    "bit_rate",   "sample_rate", "size",
                                      "modified",  "bookmarked", "recycled",    "playlist_entries",
                                      "playlists", "image"}));
  EXPECT_TRUE(is_id(track["id"]));
  EXPECT_EQ(track["kind"], "track");
  EXPECT_EQ(track["path"], "Jazz\\Café Lumière\\Heures Bleues\\CD2\\01 Aube.wav");
  EXPECT_EQ(track["artist"], "Café Lumière");
  // The sort key packs three numbers in decimal: 2008 * 10000 + 2 * 1000 + 1, for the year, disc 2
  // and track 1.
  EXPECT_EQ(track["key32"], 20082001);
  EXPECT_EQ(track["bookmarked"], true);
  // What the numbers mean beside them: the disc from the album order, the time of extra2.
  EXPECT_EQ(track["disc"], 2);
  // The year and the size appear twice, under a readable name and under the raw field that stores
  // them; both must agree.
  EXPECT_EQ(track["year"], track["extra6"]);
  EXPECT_EQ(track["size"], track["extra1"]);
  EXPECT_TRUE(std::regex_match(track["modified"].get<std::string>(),
                               std::regex("\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\dZ")))
      << track["modified"];
  // The track lies in CD2, but its cover lies one folder up, beside the disc folder.
  EXPECT_EQ(track["image"], "Jazz\\Café Lumière\\Heures Bleues\\front.bmp");

  const json image =
      run_json({"show", db().string(), "Rock/Cobalt Hearts/Northern Lines/cover.png"});
  EXPECT_EQ(keys_of(image), (std::vector<std::string>{"id", "kind", "name", "path", "file", "title",
                                                      "key32", "size"}));
  // For an image key32 carries the file size, where a track has its sort key there.
  EXPECT_EQ(image["size"], image["key32"]);
  const json folder = run_json({"show", db().string(), "Misc"});
  EXPECT_EQ(keys_of(folder),
            (std::vector<std::string>{"id", "kind", "name", "path", "file", "title", "key32"}));
  const json genre = run_json({"show", db().string(), "genre:Rock"});
  // The id is copied from the answer because it is not known beforehand; the other fields and
  // their order are still compared. A genre without an image keeps the field, as null.
  EXPECT_EQ(genre,
            (json{{"id", genre["id"]}, {"kind", "genre"}, {"name", "Rock"}, {"image", nullptr}}));
}

// A track's marks count three entries per playlist that holds it, one per
// member list; people are shown the playlists.
TEST_F(JsonTest, MembershipsBesideTheStoredEntries) {
  scan_sample();
  const std::string catalogue = db().string();
  ASSERT_EQ(run({"playlist", "add", catalogue, "A", kGlass}).status, 0);
  // Glass Harbor is now in both playlists, Aube in B alone. Two playlists at three entries each
  // make the 6 expected below, beside the 2 that people are shown.
  ASSERT_EQ(run({"playlist", "add", catalogue, "B", kAube, kGlass}).status, 0);
  const json album = run_json({"ls", catalogue, "Rock/Cobalt Hearts/Northern Lines"});
  const json found = run_json({"find", catalogue, "glass", "--kind", "track"});
  const json shown = run_json({"show", catalogue, kGlass});
  // Three commands describe one track, so the loop holds them to the same numbers. The pointers
  // reach into album, found and shown, which must outlive it.
  for (const json* glass : {&album["items"][0], &found["items"][0], &shown}) {
    EXPECT_EQ((*glass)["name"], "Glass Harbor");
    EXPECT_EQ((*glass)["playlist_entries"], 6);
    EXPECT_EQ((*glass)["playlists"], 2);
  }
  // The line break right after the name and the fixed padding hold the whole end of the line, so a
  // change of column widths shows here.
  const std::string line = "  track        P2     Glass Harbor\n";
  EXPECT_NE(run({"ls", catalogue, "Rock/Cobalt Hearts/Northern Lines"}).out.find(line),
            std::string::npos);
  EXPECT_NE(run({"show", catalogue, kGlass}).out.find("\nmarks     P2\n"), std::string::npos);
}

TEST_F(JsonTest, StatusAndStatsCountTheCatalogue) {
  scan_sample();
  const std::string catalogue = db().string();
  // One playlist of two members, one bookmark and a play counter of 7 give the counts below values
  // that cannot come from a fresh catalogue.
  ASSERT_EQ(run({"playlist", "add", catalogue, "Favourites", kGlass, kAube}).status, 0);
  ASSERT_EQ(run({"bookmark", "add", catalogue, kGlass}).status, 0);
  ASSERT_EQ(run({"playinfo", catalogue, "--set", "7"}).status, 0);

  const json status = run_json({"status", catalogue});
  EXPECT_EQ(keys_of(status), (std::vector<std::string>{"folder", "status", "files", "played"}));
  EXPECT_EQ(status["status"], 0);
  EXPECT_EQ(status["played"], 7);
  EXPECT_EQ(status["files"]["DATADTL.DAT"], std::filesystem::file_size(db() / "DATADTL.DAT"));

  const json stats = run_json({"stats", catalogue});
  EXPECT_EQ(keys_of(stats),
            (std::vector<std::string>{"folders", "tracks", "images", "values", "playlists",
                                      "playlist_members", "bookmarks", "recycle", "free_slots",
                                      "length_ms", "size_bytes", "files", "play_count"}));
  EXPECT_EQ(stats["folders"], 13);
  EXPECT_EQ(stats["tracks"], 11);
  EXPECT_EQ(stats["images"], 4);
  EXPECT_EQ(keys_of(stats["values"]),
            (std::vector<std::string>{"genre", "artist", "album", "genre-artist", "artist-album",
                                      "genre-artist-album"}));
  // Rock, Jazz, Electronic, and the empty genre of the two untagged files.
  EXPECT_EQ(stats["values"]["genre"], (json{{"in_use", 4}, {"unused", 0}}));
  EXPECT_EQ(stats["playlists"], 1);
  // Members are counted once each: 2 here, not the 6 entries that their marks count.
  EXPECT_EQ(stats["playlist_members"], 2);
  EXPECT_EQ(stats["bookmarks"], 1);
  EXPECT_EQ(stats["recycle"], 0);
  EXPECT_EQ(stats["free_slots"], (json{{"details", 0}, {"values", 0}}));
  // Nine tagged tones of 250 ms and the two untagged ones; the false audio file is left out.
  EXPECT_EQ(stats["length_ms"], 11 * 250);
  EXPECT_EQ(stats["play_count"], 7);
  EXPECT_EQ(stats["files"], status["files"]);

  // Taking one track out of the catalogue frees its detail slot and drops its bookmark. Its folder
  // still holds Signal Fire, so just the one slot becomes free.
  ASSERT_EQ(run({"rm", catalogue, kGlass, "--catalogue-only"}).status, 0);
  const json after = run_json({"stats", catalogue});
  EXPECT_EQ(after["tracks"], 10);
  EXPECT_EQ(after["free_slots"]["details"], 1);
  EXPECT_EQ(after["bookmarks"], 0);
}

TEST_F(JsonTest, CheckListsItsProblems) {
  scan_sample();
  const json clean = run_json({"check", db().string()});
  // A catalogue without problems still has the "problems" field, as an empty array, so a reader
  // can loop over it without a test.
  EXPECT_EQ(clean, (json{{"folder", db().string()}, {"clean", true}, {"problems", json::array()}}));

  ASSERT_EQ(
      run({"rm", db().string(), "Rock/Cobalt Hearts/Quiet Engines", "--catalogue-only"}).status, 0);
  // Calls run instead of run_json because check exits with 1 when it finds problems, while still
  // writing its document to stdout.
  const ToolRun stale = run({"check", db().string(), "--json"});
  EXPECT_EQ(stale.status, 1);
  const json problems = json::parse(stale.out);
  EXPECT_EQ(problems["clean"], false);
  // Stops here on an empty list, for which the loop below would pass without testing anything.
  ASSERT_FALSE(problems["problems"].empty());
  for (const json& problem : problems["problems"]) EXPECT_TRUE(problem.is_string());
  EXPECT_NE(stale.out.find("out of date"), std::string::npos);
}

TEST_F(JsonTest, DumpGivesIdsAsText) {
  scan_sample();
  const json dump = run_json({"dump", db().string()});
  const json& entry = dump["DNODE.DAT"]["lists"][0]["entries"][0];
  EXPECT_TRUE(is_id(entry["group_key"]));
  EXPECT_TRUE(is_id(entry["item_id"]));
  for (const json& record : dump["DATADTL.DAT"]["lists"][0]["records"]) {
    // Each field that refers to another record is written as hex text like the record's own id; a
    // plain JSON number would fail is_id.
    for (const char* key : {"id", "parent", "top_id", "mid_id", "low_id", "top_mid_id",
                            "mid_low_id", "top_mid_low_id", "image_id"}) {
      EXPECT_TRUE(is_id(record[key])) << key << ": " << record;
    }
  }
  for (const json& record : dump["DATALST.DAT"]["lists"][0]["records"]) {
    for (const char* key : {"id", "parent_id", "image_id"}) EXPECT_TRUE(is_id(record[key]));
  }
  const std::string text = run({"dump", db().string()}).out;
  // The text form of the dump must write the same id in the same spelling.
  EXPECT_NE(text.find("item_id=" + entry["item_id"].get<std::string>()), std::string::npos);
}

}  // namespace
}  // namespace tunex::tool
