#include "platform/io_counts.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/file.h"
#include "support/scratch.h"

namespace tunex::platform {
namespace {

IoCounts since(const IoCounts& before) {
  const IoCounts now = io_counts();
  return {now.written_bytes - before.written_bytes, now.write_calls - before.write_calls,
          now.file_flushes - before.file_flushes, now.folder_flushes - before.folder_flushes};
}

// Every byte a write call took is counted once, each piece of a long write
// as a call, and file and folder flushes apart; reads count nothing.
TEST(IoCounts, CountWhatReachesTheSystem) {
  test::ScratchFolder scratch;
  const std::string path = scratch.file("counted.dat");
  std::vector<uint8_t> data(2 * kWritePieceBytes + 12345, 7);
  const IoCounts before = io_counts();
  const int fd = file_create_new(path.c_str());
  ASSERT_GE(fd, 0);
  ASSERT_EQ(file_write_all(fd, data.data(), data.size()), 0);
  ASSERT_EQ(file_flush(fd), 0);
  ASSERT_EQ(file_seek(fd, 0, SeekOrigin::kStart), 0);
  size_t got = 0;
  ASSERT_EQ(file_read_up_to(fd, data.data(), data.size(), &got), 0);
  ASSERT_EQ(file_close(fd), 0);
  ASSERT_EQ(file_flush_folder(path.c_str()), 0);
  const IoCounts counted = since(before);
  EXPECT_EQ(counted.written_bytes, data.size());
  EXPECT_EQ(counted.write_calls, 3u);
  EXPECT_EQ(counted.file_flushes, 1u);
  EXPECT_EQ(counted.folder_flushes, 1u);
}

}  // namespace
}  // namespace tunex::platform
