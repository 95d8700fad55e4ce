// The line rm leaves in the ignore file: the path alone, glob characters
// escaped, appended once.
#include "scan/ignore_entry.h"

#include <gtest/gtest.h>

#include <fstream>

#include "tool_fixture.h"

namespace tunex::tool {
namespace {

TEST(IgnoreEntryTest, EscapesWhatAGlobWouldTakeOtherwise) {
  // '#' and '!' are escaped at the start of the path, where they would make a comment or a
  // negation; the later '!' in "x!.ogg" stays. A path with a line break cannot be one line, so it
  // has no pattern.
  const std::pair<const char*, std::optional<std::string>> kCases[] = {
      {"Rock/Cobalt Hearts/01 Glass.ogg", "Rock/Cobalt Hearts/01 Glass.ogg"},
      {"[Live] *1?.ogg", "\\[Live\\] \\*1\\?.ogg"},
      {"#Hits/a\\b.ogg", "\\#Hits/a\\\\b.ogg"},
      {"!Draft/x!.ogg", "\\!Draft/x!.ogg"},
      {"Misc/ends in space ", "Misc/ends in space\\ "},
      {"two\nlines.ogg", std::nullopt},
  };
  for (const auto& [path, pattern] : kCases) EXPECT_EQ(ignore_pattern(path), pattern) << path;
}

using IgnoreFileTest = ToolTest;

TEST_F(IgnoreFileTest, AppendsALineOnce) {
  // The existing line has no line break at its end, so the first append must add one, or
  // "*.tmpRock/a.ogg" would result.
  std::ofstream(root_ / kIgnoreFile) << "*.tmp";
  ASSERT_EQ(append_ignore_line(root_, "Rock/a.ogg"), 0);
  ASSERT_EQ(append_ignore_line(root_, "Rock/a.ogg"), 0);
  ASSERT_EQ(append_ignore_line(root_, "Rock/b.ogg"), 0);
  EXPECT_EQ(read_file(root_ / kIgnoreFile), "*.tmp\nRock/a.ogg\nRock/b.ogg\n");
  EXPECT_NE(append_ignore_line(root_ / "missing", "x"), 0);
}

}  // namespace
}  // namespace tunex::tool
