#include "text/windows1252.h"

#include <gtest/gtest.h>

namespace tunex::tool {
namespace {

TEST(Windows1252Test, DecodesEveryByte) {
  // The range where the code page differs from Latin-1, its ends and a gap.
  EXPECT_EQ(windows1252_to_utf8("\x80\x8A\x92\x9F"), "\u20AC\u0160\u2019\u0178");
  EXPECT_EQ(windows1252_to_utf8("\x81\x9D"), "\u0081\u009D");
  EXPECT_EQ(windows1252_to_utf8(std::string_view("a\0\x7F\xA0\xE9\xFF", 6)),
            std::string("a\0\x7F\u00A0\u00E9\u00FF", 9));
}

}  // namespace
}  // namespace tunex::tool
