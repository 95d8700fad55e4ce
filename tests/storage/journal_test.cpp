#include "storage/journal.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "platform/fault.h"
#include "platform/file.h"
#include "support/records.h"
#include "support/scratch.h"

namespace tunex {
namespace {

using platform::FaultPlan;

class JournalTest : public test::LibraryTest {
 protected:
  std::string journal() const { return scratch_.file(kJournalFileName); }
  uint64_t sequence() const {
    uint64_t value = 99;
    EXPECT_EQ(journal_sequence(journal().c_str(), &value), 0);
    return value;
  }
  std::map<std::string, std::vector<uint8_t>> folder() const {
    std::map<std::string, std::vector<uint8_t>> files;
    for (const auto& entry : std::filesystem::directory_iterator(scratch_.folder())) {
      const std::string name = entry.path().filename().string();
      files[name] = scratch_.bytes(name);
    }
    return files;
  }
};

// Each update that wrote a journal leaves the next number, whatever reads
// the folder between; a live journal gives a number of its own.
TEST_F(JournalTest, EveryJournaledUpdateLeavesTheNextSequenceNumber) {
  EXPECT_EQ(sequence(), 0u);
  test::write_plain_catalogue(open_scratch(), 3);
  const uint64_t first = sequence();
  EXPECT_GT(first, 0u);
  const int db = open_scratch();
  ASSERT_EQ(TUNEX_update_playinfo(db), 0);
  ASSERT_EQ(TUNEX_update(db), 0);
  EXPECT_EQ(sequence(), first + 1);
  ASSERT_EQ(TUNEX_update_playinfo(db), 0);
  ASSERT_EQ(TUNEX_update(db), 0);
  EXPECT_EQ(sequence(), first + 2);
  TUNEX_close(db);

  JournalWriter live;
  ASSERT_EQ(journal_prepare(live), 0);
  const uint64_t descriptors[kJournalFiles] = {1, 2};
  ASSERT_EQ(
      journal_start(journal().c_str(), JournalHeader{}, kJournalFacts, descriptors, nullptr, live),
      0);
  EXPECT_EQ(live.sequence, first + 3);
  EXPECT_GE(sequence(), uint64_t{1} << 63);
  ASSERT_EQ(journal_invalidate(live.fd, live.sequence), 0);
  journal_close(live);
  EXPECT_EQ(sequence(), first + 3);
}

// An invalidated journal longer than the bound is cut to its header; a
// shorter one keeps its blocks for the next update.
TEST_F(JournalTest, InvalidatingCutsOnlyALongJournal) {
  for (const int64_t length : {int64_t{1} << 20, int64_t{17} << 20}) {
    const int fd = platform::file_create(journal().c_str());
    ASSERT_GE(fd, 0);
    ASSERT_EQ(platform::file_truncate(fd, length), 0);
    ASSERT_EQ(journal_invalidate(fd, 7), 0);
    platform::file_close(fd);
    const auto kept = static_cast<int64_t>(std::filesystem::file_size(journal()));
    EXPECT_EQ(kept, length > (int64_t{16} << 20) ? int64_t{sizeof(JournalHeader)} : length);
    EXPECT_EQ(sequence(), 7u);
  }
}

// Without random bytes from the system an update writes nothing at all (not
// even the temporary index), and says why; once they come, it goes through.
TEST_F(JournalTest, AnUpdateWithoutRandomnessWritesNothing) {
  test::write_plain_catalogue(open_scratch(), 3);
  const int db = open_scratch();
  test::add(db, test::plain_track(7));
  const auto before = folder();
  platform::fault_install(FaultPlan{.random_error = ENOSYS});
  EXPECT_EQ(TUNEX_update(db), TUNEX_E_NO_RANDOMNESS);
  platform::fault_clear();
  EXPECT_TRUE(folder() == before);
  EXPECT_EQ(TUNEX_update(db), 0);
  TUNEX_close(db);
}

}  // namespace
}  // namespace tunex
