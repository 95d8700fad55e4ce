/*
 * Checks where copy_name and copy_name_max stop: at a NUL, at the end of the source field, at the
 * room of the destination or at the given maximum. Each row is copied into a buffer pre-filled
 * with a marker, so the test sees both the text and which units were left alone.
 */
#include "details/names.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tunex {
namespace {

using namespace std::string_literals;

constexpr uint16_t kUntouched = 0xAAAA;

struct CopyCase {
  const char* what;
  std::u16string source;  // the whole source field, NULs included
  size_t room;            // units the destination has
  size_t max_units;       // for copy_name_max; 0 runs copy_name
  std::u16string expected;
};

std::vector<uint16_t> field(const std::u16string& text) {
  return std::vector<uint16_t>(text.begin(), text.end());
}

TEST(CopyName, StaysWithinBothFields) {
  const CopyCase cases[] = {
      {"text and NUL", u"abc\0zz"s, 8, 0, u"abc"},
      {"a field without NUL ends at its end", u"abcd"s, 8, 0, u"abcd"},
      {"cut to the room before the NUL", u"abcdef", 4, 0, u"abc"},
      {"room for the NUL only", u"abc", 1, 0, u""},
      {"empty text", u"\0x"s, 8, 0, u""},
      {"max below the length", u"abcdef", 8, 4, u"abcd"},
      {"max above the length", u"ab\0"s, 8, 63, u"ab"},
      {"room below the max", u"abcdef", 3, 5, u"ab"},
  };
  for (const CopyCase& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<uint16_t> source = field(c.source);
    // The four extra units lie beyond the room announced to the copy, so an overrun lands in them
    // and not outside the vector.
    std::vector<uint16_t> out(c.room + 4, kUntouched);
    const uint16_t* result =
        c.max_units == 0
            ? copy_name(out.data(), c.room, source.data(), source.size())
            : copy_name_max(out.data(), c.room, source.data(), source.size(), c.max_units);
    EXPECT_EQ(result, out.data());
    const size_t n = c.expected.size();
    EXPECT_EQ(std::u16string(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(n)),
              c.expected);
    // Room 4 with "abcdef" gives n = 3: out[3] is the NUL, and out[4] to out[7] must still hold
    // the marker.
    EXPECT_EQ(out[n], 0);
    for (size_t i = n + 1; i < out.size(); ++i) EXPECT_EQ(out[i], kUntouched) << i;
  }
}

}  // namespace
}  // namespace tunex
