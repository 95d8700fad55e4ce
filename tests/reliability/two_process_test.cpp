// Two processes on one catalogue: one updates it over and over, the other
// opens it meanwhile. The second always gets EBUSY at once, or (between the
// first's sessions) a whole catalogue; never an interrupted one.
#include <gtest/gtest.h>

#ifdef __linux__
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <string>
#include <thread>

#include "support/records.h"
#include "support/scratch.h"
#include "tunex.h"

namespace tunex {
namespace {

constexpr int kUpdates = 40;

// The updating process: each round opens (waiting while the other holds the
// catalogue), adds a track, rebuilds, writes back and closes.
[[noreturn]] void update_in_a_loop(const std::string& folder) {
  TUNEX_init(0);
  for (int i = 0; i < kUpdates; ++i) {
    int db = -1;
    int result = EBUSY;
    for (int tries = 0; result == EBUSY && tries < 5000; ++tries) {
      result = TUNEX_open(folder.c_str(), &db);
      if (result == EBUSY) std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    if (result != 0) _exit(10);
    PropatyRecord record = test::plain_track(100 + i);
    if (TUNEX_add_propaty_file(db, 1, &record) != 0 || TUNEX_reset_node(db) != 0 ||
        TUNEX_update(db) != 0) {
      _exit(11);
    }
    TUNEX_close(db);
  }
  _exit(0);
}

class TwoProcessTest : public test::LibraryTest {};

TEST_F(TwoProcessTest, TheSecondGetsBusyOrAWholeCatalogue) {
  test::write_plain_catalogue(open_scratch(), 3);

  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) update_in_a_loop(scratch_.folder());

  int busy = 0, whole = 0, status = 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (waitpid(child, &status, WNOHANG) == 0 && std::chrono::steady_clock::now() < deadline) {
    int reader = -1;
    const int result = TUNEX_open(scratch_.folder().c_str(), &reader);
    if (result == EBUSY) {
      ++busy;
      continue;
    }
    ASSERT_EQ(result, 0);
    // Whole: every track in the list resolves to a named record.
    uint32_t count = 0;
    FolderCursor* cursor = nullptr;
    ASSERT_EQ(TUNEX_open_folder(reader, 0x0B000000u, LIST_ORDER_NAME, &count, &cursor), 0);
    EXPECT_GE(count, 3u);
    EXPECT_LE(count, 3u + kUpdates);
    FolderItem2 items[64];
    uint32_t n = 64;
    TUNEX_find_folder2(reader, cursor, &n, items);
    for (uint32_t i = 0; i < n; ++i) {
      uint16_t name[86];
      EXPECT_EQ(TUNEX_get_name(reader, items[i].id, name), 0);
    }
    TUNEX_close_folder(reader, cursor);
    TUNEX_close(reader);
    ++whole;
    std::this_thread::sleep_for(std::chrono::microseconds(100));
  }
  if (std::chrono::steady_clock::now() >= deadline) {
    kill(child, SIGKILL);
    waitpid(child, &status, 0);
    FAIL() << "the updating process did not finish in time";
  }
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_GT(busy + whole, 0);
  std::printf("two processes: %d opens got EBUSY, %d a whole catalogue, over %d updates\n", busy,
              whole, kUpdates);

  int last = -1;
  ASSERT_EQ(TUNEX_open(scratch_.folder().c_str(), &last), 0);
  uint32_t count = 0;
  FolderCursor* cursor = nullptr;
  ASSERT_EQ(TUNEX_open_folder(last, 0x0B000000u, LIST_ORDER_NAME, &count, &cursor), 0);
  EXPECT_EQ(count, 3u + kUpdates);
  TUNEX_close_folder(last, cursor);
}

}  // namespace
}  // namespace tunex
#endif
