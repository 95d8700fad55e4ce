// A side file replaced whole: the new bytes, or the old file untouched.
#include "inspection/side_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "support/scratch.h"
#include "tunex.h"

namespace tunex::inspection {
namespace {

std::vector<uint8_t> bytes_of(const std::string& text) {
  return {text.begin(), text.end()};
}

TEST(SideFileTest, ReplacesWholeAndLeavesNoTemporaryFile) {
  test::ScratchFolder scratch;
  const std::string path = scratch.file("SIDE.TXT");
  ASSERT_EQ(replace_side_file(path.c_str(), "first\n"), TUNEX_OK);
  ASSERT_EQ(replace_side_file(path.c_str(), "second line\n"), TUNEX_OK);
  EXPECT_EQ(scratch.bytes("SIDE.TXT"), bytes_of("second line\n"));
  EXPECT_FALSE(scratch.exists("SIDE.NEW"));
}

// A refused or impossible write leaves the old file as it was.
TEST(SideFileTest, FailureKeepsTheOldFile) {
  test::ScratchFolder scratch;
  const std::string path = scratch.file("SIDE.TXT");
  scratch.write("SIDE.TXT", bytes_of("old\n"));
  ASSERT_EQ(::mkdir(scratch.file("SIDE.NEW").c_str(), 0755), 0);
  EXPECT_EQ(replace_side_file(path.c_str(), "new\n"), TUNEX_E_NOT_A_FILE);
  EXPECT_EQ(scratch.bytes("SIDE.TXT"), bytes_of("old\n"));

  const std::string too_long = scratch.folder() + std::string(256, 'x') + ".TXT";
  EXPECT_EQ(replace_side_file(too_long.c_str(), "new\n"), TUNEX_E_PATH_TOO_LONG);
}

}  // namespace
}  // namespace tunex::inspection
