/*
 * Checks conversion between UTF-8 and UTF-16 in both directions over one table of cases, and then
 * the cutting of text to a limit counted in UTF-16 units, both in strings and in fixed arrays.
 */
#include <gtest/gtest.h>

#include <string>

#include "text.h"

namespace tunex::tool {
namespace {

struct Utf8Case {
  const char* what;
  std::string utf8;
  std::u16string utf16;
};

// Invalid input becomes one U+FFFD per maximal ill-formed part.
const Utf8Case kUtf8Cases[] = {
    {"ascii", "abc", u"abc"},
    {"two bytes", "caf\xC3\xA9", u"caf\u00E9"},
    {"three bytes", "\xE2\x82\xAC", u"\u20AC"},
    {"four bytes make a surrogate pair", "\xF0\x9F\x8C\x99", u"\U0001F319"},
    {"highest code point", "\xF4\x8F\xBF\xBF", u"\U0010FFFF"},
    {"stray continuation byte", "a\x80z", u"a\uFFFDz"},
    {"lead byte at the end", "a\xC3", u"a\uFFFD"},
    {"truncated four-byte sequence", "\xF0\x9F\x8Cz", u"\uFFFDz"},
    {"overlong two bytes", "\xC0\xAF", u"\uFFFD\uFFFD"},
    {"overlong three bytes", "\xE0\x80\xAF", u"\uFFFD\uFFFD\uFFFD"},
    {"encoded surrogate", "\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},
    {"past U+10FFFF", "\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},
    {"byte never valid", "\xFFx", u"\uFFFDx"},
};

TEST(TextTest, Utf8ToUtf16) {
  for (const Utf8Case& c : kUtf8Cases) {
    EXPECT_EQ(utf8_to_utf16(c.utf8), c.utf16) << c.what;
  }
}

// Surrogates that form no pair, whether alone or in reversed order, each become one U+FFFD.
TEST(TextTest, Utf16ToUtf8) {
  EXPECT_EQ(utf16_to_utf8(u"caf\u00E9 \U0001F319"), "caf\xC3\xA9 \xF0\x9F\x8C\x99");
  EXPECT_EQ(utf16_to_utf8(std::u16string(1, u'\xD83C') + u"x"), "\xEF\xBF\xBDx");
  EXPECT_EQ(utf16_to_utf8(std::u16string(1, u'\xDF19')), "\xEF\xBF\xBD");
  EXPECT_EQ(utf16_to_utf8(std::u16string(u"\xDF19\xD83C", 2)), "\xEF\xBF\xBD\xEF\xBF\xBD");
  // Only the UTF-16 side can make the round trip: "a\x80z" decodes to a replacement character,
  // which encodes as three valid bytes.
  for (const Utf8Case& c : kUtf8Cases) {
    EXPECT_EQ(utf8_to_utf16(utf16_to_utf8(c.utf16)), c.utf16) << c.what;
  }
}

TEST(TextTest, FieldsAreCutWithoutSplittingSurrogatePairs) {
  // A limit of 3 falls inside the pair, so both halves go and two units remain.
  EXPECT_EQ(cut_text(u"ab\U0001F319", 3), u"ab");
  EXPECT_EQ(cut_text(u"ab\U0001F319", 4), u"ab\U0001F319");
  EXPECT_EQ(cut_text(u"abcd", 3), u"abc");

  uint16_t field[4] = {9, 9, 9, 9};
  EXPECT_FALSE(put_field(field, 4, u"abc\U0001F319"));
  EXPECT_EQ(field_text(field, 4), u"abc");
  // The pair did not fit, and the unit it would have begun in is zero rather than the old 9.
  EXPECT_EQ(field[3], 0);
  EXPECT_TRUE(put_field(field, 4, u"wxyz"));
  // With no room for a terminator, field_text() must stop at the given length.
  EXPECT_EQ(field_text(field, 4), u"wxyz");
}

}  // namespace
}  // namespace tunex::tool
