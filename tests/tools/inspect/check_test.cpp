/*
 * Damages a catalogue in known ways and expects the check command to fail and to say what is
 * wrong. Most damage is done by patching bytes in copies of the table files, at places worked out
 * from a dump of the intact catalogue. Other tests get there through a deletion or through library
 * calls, then apply the remedy and expect check to pass. The byte positions are tied to the file
 * layout, so a change of format has to be followed here.
 */
#include <cstring>
#include <filesystem>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "storage/file_names.h"
#include "tool_fixture.h"
#include "tunex.h"

namespace tunex::tool {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

std::vector<char> bytes_of(const fs::path& file) {
  const std::string text = read_file(file);
  return std::vector<char>(text.begin(), text.end());
}

void write_bytes(const fs::path& file, const std::vector<char>& bytes) {
  std::ofstream(file, std::ios::binary | std::ios::trunc).write(bytes.data(), bytes.size());
}

// Overwrites four bytes in the machine's own byte order. There is no bounds check: at + 4 must not
// exceed the size.
void put_u32(std::vector<char>& bytes, size_t at, uint32_t value) {
  std::memcpy(bytes.data() + at, &value, sizeof value);
}

// The position of the first track record in the detail table, which the damage below turns into a
// byte offset. It also returns 0 when there is no track, so the catalogue must hold one.
uint32_t first_track_index(const json& dump) {
  const json& records = dump["DATADTL.DAT"]["lists"][0]["records"];
  for (uint32_t i = 0; i < records.size(); ++i) {
    if (records[i]["kind"] == "track") return i;
  }
  return 0;
}

// One kind of damage and the text that check must print for it. The field what also names the
// folder of the damaged copy, so it has to be unique and usable as a file name.
struct Damage {
  const char* what;
  const char* file;
  std::function<void(std::vector<char>&, const json&)> apply;
  const char* reported;
};

// Offsets are spelled out as start + size * index + field. For a track at index 2, the genre
// reference is at 44 + 384 * 2 + 332 = 1144; the offset of list 10 is at 20 + 16 * 10 + 8 = 188.
const Damage kDamages[] = {
    {"a file cut short", "DATALST.DAT", [](auto& b, const json&) { b.resize(b.size() - 10); },
     "bytes, expected"},
    {"an update left unfinished", "DNODE.DAT", [](auto& b, const json&) { put_u32(b, 12, 1); },
     // check opens the catalogue through the library first, which moves a
     // catalogue that another program left half written aside
     "moved aside"},
    {"a list moved off its place", "DNODE.DAT",
     [](auto& b, const json&) { put_u32(b, 20 + 16 * 10 + 8, 600); }, "list 10: offset 600"},
    {"a track filed under no genre", "DATADTL.DAT",
     [](auto& b, const json& d) { put_u32(b, 44 + 384 * first_track_index(d) + 332, 0x02000FFF); },
     "top_id 0x02000FFF names no genre value in use"},
    {"a counter off by one", "DATALST.DAT",
     [](auto& b, const json&) {
       // Reads the stored count and adds one, so the value is wrong whatever the sample holds.
       uint32_t count;
       std::memcpy(&count, b.data() + 160 + 8, 4);
       put_u32(b, 160 + 8, count + 1);
     },
     "reference count"},
    {"a stale index list", "DNODE.DAT",
     [](auto& b, const json& d) {
       // Puts the id of the list's second entry at byte 8 of the list. The id itself is valid, so
       // only a comparison with the list as it should be can find the damage.
       const uint32_t offset = d["DNODE.DAT"]["lists"][10]["offset"];
       put_u32(b, offset + 8, id_value(d["DNODE.DAT"]["lists"][10]["entries"][1]["item_id"]));
     },
     "index list 10 out of date"},
};

using CheckTest = ToolTest;

TEST_F(CheckTest, ReportsDamage) {
  scan_sample();
  // Dumped once, before any damage; each case works out its offsets from this intact state.
  const json dump = this->dump(db());
  for (const Damage& damage : kDamages) {
    // Every case gets a fresh copy, so damages do not add up, and a check that moves files aside
    // leaves the original for the next case.
    const fs::path copy = root_ / damage.what;
    fs::create_directory(copy);
    for (const char* file : kTableFileNames) {
      fs::copy_file(db() / file, copy / file);
    }
    std::vector<char> bytes = bytes_of(copy / damage.file);
    damage.apply(bytes, dump);
    write_bytes(copy / damage.file, bytes);
    const ToolRun check = run({"check", copy.string()});
    EXPECT_EQ(check.status, 1) << damage.what;
    EXPECT_NE(check.out.find(damage.reported), std::string::npos) << damage.what << ":\n"
                                                                  << check.out;
  }
}

TEST_F(CheckTest, ReportsListsLeftStaleByADeletion) {
  scan_sample();
  // rm takes the tracks out and leaves the index lists as they were, which check reports until
  // reindex has rebuilt them.
  ASSERT_EQ(
      run({"rm", db().string(), "Rock/Cobalt Hearts/Quiet Engines", "--catalogue-only"}).status, 0);
  const ToolRun stale = run({"check", db().string()});
  EXPECT_EQ(stale.status, 1);
  EXPECT_NE(stale.out.find("out of date"), std::string::npos) << stale.out;
  ASSERT_EQ(run({"reindex", db().string()}).status, 0);
  const ToolRun check = run({"check", db().string()});
  EXPECT_EQ(check.status, 0) << check.out;
}

// Entries that name no track, as hosts can make them (the library takes ids
// by their index): check names each with the command that takes it out.
TEST_F(CheckTest, NamesTheCommandThatTakesOutAnEntryOfNoTrack) {
  scan_sample();
  {
    // The library is used directly here, to store entries that name folders. It must be updated
    // and shut down before the tool runs, so that the entries are on disk and the catalogue is
    // free.
    ASSERT_EQ(TUNEX_init(0), 0);
    int db = -1;
    ASSERT_EQ(TUNEX_open((this->db().string() + '/').c_str(), &db), 0);
    const ItemId electronic = 0x0B000001;  // the index of the folder Electronic
    const ItemId misc = 0x01000010;        // a folder by its own id
    const uint16_t name[] = {u'P', 0};
    ItemId playlist = 0;
    EXPECT_EQ(TUNEX_insert_file_bookmark(db, electronic), 0);
    EXPECT_EQ(TUNEX_insert_file_recycle(db, misc), 0);
    EXPECT_EQ(TUNEX_add_playlist(db, name, 1, &electronic, &playlist), 0);
    EXPECT_EQ(TUNEX_update(db), 0);
    TUNEX_destroy();
  }
  const ToolRun check = run({"check", db().string()});
  EXPECT_EQ(check.status, 1);
  std::set<std::string> remedies;
  // Collects the text between "; tunex " (8 characters, hence at + 8) and " takes it out". Going
  // on from end keeps the loop from finding the same remedy again.
  for (size_t at = 0; (at = check.out.find("; tunex ", at)) != std::string::npos;) {
    const size_t end = check.out.find(" takes it out", at);
    remedies.insert(check.out.substr(at + 8, end - at - 8));
    at = end;
  }
  EXPECT_EQ(remedies, (std::set<std::string>{
                          "bookmark rm DB_FOLDER 0x0B000001",
                          "recycle rm DB_FOLDER 0x01000010",
                          "playlist edit DB_FOLDER 0x05000001 --remove 0x0B000001",
                      }))
      << check.out;
  for (const std::string& remedy : remedies) {
    std::vector<std::string> args;
    std::istringstream words(remedy);
    // The folder is put in after the split into words, so a path with spaces stays one argument.
    for (std::string word; words >> word;)
      args.push_back(word == "DB_FOLDER" ? db().string() : word);
    const ToolRun taken = run(args);
    EXPECT_EQ(taken.status, 0) << remedy << ": " << taken.err;
  }
  // The printed commands must be enough to bring the catalogue back to a state that check accepts.
  const ToolRun clean = run({"check", db().string()});
  EXPECT_EQ(clean.status, 0) << clean.out;
}

}  // namespace
}  // namespace tunex::tool
