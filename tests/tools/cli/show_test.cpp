// show tells what the stored numbers mean, each item what applies to its
// kind; --raw gives the numbers.
#include <regex>
#include <string>
#include <vector>

#include "tool_fixture.h"

namespace tunex::tool {
namespace {

// A path with accented letters, so the lookup by path is tried on more than ASCII.
const std::string kAube = "Jazz/Café Lumière/Heures Bleues/CD2/01 Aube.wav";

// `lines` must match in full, padding included, while `absent` holds labels alone. Together they
// check that an item shows the fields of its kind and leaves out the others.
struct Shown {
  std::string item;
  std::vector<std::string> flags;
  std::vector<std::string> lines;   // each a whole line of the output
  std::vector<std::string> absent;  // labels that no line starts with
};

// The same item appears with and without --raw to show that one stored number has two faces: the
// image's 82 is "size      82 bytes" in one and "key32     82" in the other. Labels of one form
// are listed as absent from the other.
const Shown kShown[] = {
    {kAube,
     {},
     {"year      2008", "disc      2", "track     1", "length    0:00", "bit rate  64 kbit/s",
      "sampling  8000 Hz", "marks     -"},
     {"key32", "key16", "extra1", "extra2"}},
    {kAube,
     {"--raw"},
     {"key32     20082001", "key16     1", "extra3    250", "extra6    2008",
      "marks     0x00000000"},
     {"year", "disc", "modified", "size"}},
    {"Misc/untagged.wav", {}, {"year      -", "disc      -", "track     -"}, {}},
    {"Rock/Cobalt Hearts/Northern Lines/cover.png", {}, {"size      82 bytes"}, {"title", "key32"}},
    {"Rock/Cobalt Hearts/Northern Lines/cover.png",
     {"--raw"},
     {"title     ", "key32     82"},
     {"size"}},
    {"Misc", {}, {"title     Misc"}, {"key32", "size", "year"}},
};

using ShowTest = ToolTest;

// The table holds values that are fixed for the sample. Modification time and file size are
// checked after the loop, the first by its form and the second against the file on disk.
TEST_F(ShowTest, NamesWhatTheNumbersMean) {
  scan_sample();
  for (const Shown& shown : kShown) {
    std::vector<std::string> args = {"show", db().string(), shown.item};
    args.insert(args.end(), shown.flags.begin(), shown.flags.end());
    const ToolRun result = run(args);
    ASSERT_EQ(result.status, 0) << result.err;
    // The added newline lets the first line of output match the same '\n' + line + '\n' pattern as
    // the rest. Matching whole lines keeps "track     1" from being found in "track     12".
    const std::string text = '\n' + result.out;
    for (const std::string& line : shown.lines) {
      EXPECT_NE(text.find('\n' + line + '\n'), std::string::npos) << line << ":\n" << result.out;
    }
    // The space after the label makes it match as a whole word at the start of a line, not as part
    // of a longer label or a value.
    for (const std::string& label : shown.absent) {
      EXPECT_EQ(text.find('\n' + label + ' '), std::string::npos) << label << ":\n" << result.out;
    }
  }
  const std::string track = run({"show", db().string(), kAube}).out;
  EXPECT_TRUE(std::regex_search(
      track, std::regex("\nmodified  \\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\dZ\n")))
      << track;
  EXPECT_NE(track.find("\nsize      " +
                       std::to_string(std::filesystem::file_size(music() / kAube)) + " bytes\n"),
            std::string::npos)
      << track;
}

}  // namespace
}  // namespace tunex::tool
