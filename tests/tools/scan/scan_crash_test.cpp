// A scan after another command's update was cut by a power loss, at every
// point of that update: the library recovers the catalogue as it was before
// the update or after it, and the scan writes what it writes after a clean
// run from that state. The update runs in this process, where the fault
// seam reaches it; the scan is the tool's own, in a child process.
#include <algorithm>
#include <string>
#include <vector>

#include "platform/fault.h"
#include "support/scratch.h"
#include "tool_fixture.h"
#include "tunex.h"

namespace tunex::tool {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using platform::FaultPlan;

// Removed on disk before every scan; it is in a playlist and bookmarked.
constexpr const char* kGone = "Rock\\Cobalt Hearts\\Northern Lines\\01 Glass Harbor.wav";
constexpr const char* kKept = "Rock\\Cobalt Hearts\\Northern Lines\\02 Signal Fire.wav";
constexpr const char* kOther = "Electronic\\Vela\\Neon Tides\\01 Night Drive.wav";

ItemId id_of(int db, const char* path) {
  ItemId id = 0;
  EXPECT_EQ(TUNEX_get_id(db, reinterpret_cast<const uint16_t*>(test::u16(path).c_str()), &id), 0)
      << path;
  return id;
}

void add_playlist(int db, const char16_t* name, const std::vector<ItemId>& members) {
  ItemId playlist = 0;
  ASSERT_EQ(TUNEX_add_playlist(db, reinterpret_cast<const uint16_t*>(name),
                               static_cast<int>(members.size()), members.data(), &playlist),
            0);
}

using Edit = void (*)(int db);

// The other commands' updates.
const struct {
  const char* name;
  Edit edit;
} kUpdates[] = {
    {"a playlist and a bookmark",
     [](int db) {
       add_playlist(db, u"Mix", {id_of(db, kOther), id_of(db, kGone)});
       ASSERT_EQ(TUNEX_insert_file_bookmark(db, id_of(db, kOther)), 0);
     }},
    {"a deletion and a reindex",
     [](int db) {
       ASSERT_EQ(TUNEX_delete_file(db, id_of(db, kOther)), 0);
       ASSERT_EQ(TUNEX_reset_node(db), 0);
     }},
    {"the play counter", [](int db) { ASSERT_EQ(TUNEX_update_playinfo(db), 0); }},
};

using test::FolderBytes;

std::string tables(const fs::path& folder) {
  std::string bytes;
  for (const char* name : kTableFileNames) bytes += read_file(folder / name) + '|';
  return bytes;
}

using test::sweep_stride;

class ScanCrashTest : public ToolTest {
 protected:
  void SetUp() override {
    platform::fault_clear();
    TUNEX_init(0);
  }
  void TearDown() override {
    platform::fault_clear();
    TUNEX_destroy();
  }

  std::string folder() const { return db().string() + '/'; }

  // Opens the catalogue in this process and makes the update's edits.
  int edited(Edit edit) const {
    int db = -1;
    EXPECT_EQ(TUNEX_open(folder().c_str(), &db), 0);
    edit(db);
    return db;
  }

  // The tool's scan of what the disk holds now; the tables it leaves.
  std::string scanned() {
    const ToolRun scan = run({"scan", music().string()});
    EXPECT_EQ(scan.status, 0) << scan.err;
    return tables(db());
  }
};

TEST_F(ScanCrashTest, ScanAfterACutUpdateWritesWhatItWritesAfterACleanOne) {
  scan_sample();
  const int first = edited([](int db) {
    add_playlist(db, u"Favourites", {id_of(db, kGone), id_of(db, kKept)});
    ASSERT_EQ(TUNEX_insert_file_bookmark(db, id_of(db, kGone)), 0);
  });
  ASSERT_EQ(TUNEX_update(first), 0);
  TUNEX_close(first);
  fs::remove(music() / "Rock/Cobalt Hearts/Northern Lines/01 Glass Harbor.wav");
  const FolderBytes start = test::snapshot(db().string());
  const std::string scanned_before = scanned();
  const ToolRun favourites = run({"ls", db().string(), "--by", "playlist", "Favourites", "--json"});
  EXPECT_EQ(json::parse(favourites.out)["count"], 1) << "the track gone keeps its entry";

  const uint64_t stride = sweep_stride();
  for (const auto& update : kUpdates) {
    SCOPED_TRACE(update.name);
    test::restore(db().string(), start);
    int slot = edited(update.edit);
    platform::fault_install(FaultPlan{.ops = platform::kMutatingFileOps});
    ASSERT_EQ(TUNEX_update(slot), 0);
    const uint64_t ops = platform::fault_ops_seen();
    platform::fault_clear();
    TUNEX_close(slot);
    const std::string scanned_after = scanned();
    ASSERT_NE(scanned_after, scanned_before);

    int before = 0, after = 0;
    for (uint64_t k = 1; k <= ops; k = k == ops ? k + 1 : std::min(k + stride, ops)) {
      SCOPED_TRACE("power lost at operation " + std::to_string(k));
      test::restore(db().string(), start);
      slot = edited(update.edit);
      platform::fault_install(
          FaultPlan{.ops = platform::kMutatingFileOps, .trigger_at = k, .power_loss = true});
      TUNEX_update(slot);
      TUNEX_close(slot);
      platform::fault_clear();
      const std::string tables = scanned();
      before += tables == scanned_before;
      after += tables == scanned_after;
      EXPECT_TRUE(tables == scanned_before || tables == scanned_after);
    }
    EXPECT_GT(before, 0);
    RecordProperty(update.name, std::to_string(before) + " before, " + std::to_string(after) +
                                    " after, of " + std::to_string(ops));
  }
}

}  // namespace
}  // namespace tunex::tool
