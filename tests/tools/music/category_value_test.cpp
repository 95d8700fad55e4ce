#include "music/category_value.h"

#include <gtest/gtest.h>

#include <string>

#include "text/text.h"

namespace tunex::tool {
namespace {

std::string cut(const std::string& name) {
  return utf16_to_utf8(category_value(utf8_to_utf16(name)));
}

// Names that siblings could share, in pairs that must stay apart once cut.
struct Pair {
  const char* first;
  const char* second;
};

const Pair kPairs[] = {
    {"Greatest Hits of the Century Volume 1", "Greatest Hits of the Century Volume 2"},
    {"The Very Best of Everything Live in London 1999 Remastered",
     "The Very Best of Everything Live in Paris 1999 Remastered"},
    {"Symphonies Nos. 1-9 Complete Recordings CD1", "Symphonies Nos. 1-9 Complete Recordings CD10"},
    {"AnAlbumNameWithoutAnySpacesThatRunsOnAndOn", "AnAlbumNameWithoutAnySpacesThatRunsOnAndOm"},
};

TEST(CategoryValueTest, CutsLongNamesApartKeepingHeadAndTail) {
  for (const Pair& pair : kPairs) {
    SCOPED_TRACE(pair.first);
    const std::u16string a = category_value(utf8_to_utf16(pair.first));
    const std::u16string b = category_value(utf8_to_utf16(pair.second));
    EXPECT_NE(a, b);
    EXPECT_EQ(a.size(), 32u);
    EXPECT_EQ(a.substr(0, 8), utf8_to_utf16(pair.first).substr(0, 8));
    EXPECT_NE(a.find(u'\u2026'), std::u16string::npos);
    EXPECT_EQ(category_value(utf8_to_utf16(pair.first)), a);  // the name alone decides
  }
  EXPECT_NE(cut(kPairs[0].first).find("Volume 1~"), std::string::npos) << cut(kPairs[0].first);
  // What fits is kept as it is.
  EXPECT_EQ(cut("Heures Bleues"), "Heures Bleues");
  EXPECT_EQ(cut(std::string(32, 'x')), std::string(32, 'x'));
  // A character past the 16-bit plane is never split, where the head ends
  // nor where the tail starts.
  const std::string moon = "\xF0\x9F\x8C\x99";
  const std::u16string moons = category_value(
      utf8_to_utf16(std::string(14, 'a') + moon + std::string(19, 'b') + moon + "bbbbbbbbbbb"));
  EXPECT_EQ(utf8_to_utf16(utf16_to_utf8(moons)), moons);
}

}  // namespace
}  // namespace tunex::tool
