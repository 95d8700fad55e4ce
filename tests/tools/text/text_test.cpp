/*
 * Checks conversion between UTF-8 and UTF-16, cutting text to fixed-size fields, case folding and
 * the escaping of names. One table of cases serves both directions: it is decoded from UTF-8
 * first, and its UTF-16 side is then sent through UTF-8 and back.
 */
#include <gtest/gtest.h>

#include <string>

#include "text/text.h"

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

TEST(TextTest, Utf16ToUtf8) {
  EXPECT_EQ(utf16_to_utf8(u"caf\u00E9 \U0001F319"), "caf\xC3\xA9 \xF0\x9F\x8C\x99");
  // A lone surrogate of either half becomes U+FFFD, which is EF BF BD in UTF-8.
  EXPECT_EQ(utf16_to_utf8(std::u16string(1, u'\xD83C') + u"x"), "\xEF\xBF\xBDx");
  EXPECT_EQ(utf16_to_utf8(std::u16string(1, u'\xDF19')), "\xEF\xBF\xBD");
  // In the wrong order the halves form no pair, so each is replaced by itself.
  EXPECT_EQ(utf16_to_utf8(std::u16string(u"\xDF19\xD83C", 2)), "\xEF\xBF\xBD\xEF\xBF\xBD");
  // Starts from the UTF-16 side, since ill-formed bytes are lost once replaced and could not come
  // back.
  for (const Utf8Case& c : kUtf8Cases) {
    EXPECT_EQ(utf8_to_utf16(utf16_to_utf8(c.utf16)), c.utf16) << c.what;
  }
}

TEST(TextTest, FieldsAreCutWithoutSplittingSurrogatePairs) {
  // The third unit would be half of the pair, so the cut falls back to two.
  EXPECT_EQ(cut_text(u"ab\U0001F319", 3), u"ab");
  EXPECT_EQ(cut_text(u"ab\U0001F319", 4), u"ab\U0001F319");
  EXPECT_EQ(cut_text(u"abcd", 3), u"abc");

  // Filled with nonzero values so that a unit left unwritten would show.
  uint16_t field[4] = {9, 9, 9, 9};
  // Five units do not fit in four: the result is false and the freed last unit is zeroed.
  EXPECT_FALSE(put_field(field, 4, u"abc\U0001F319"));
  EXPECT_EQ(field_text(field, 4), u"abc");
  EXPECT_EQ(field[3], 0);
  // Text that fills the field exactly fits without a terminator.
  EXPECT_TRUE(put_field(field, 4, u"wxyz"));
  EXPECT_EQ(field_text(field, 4), u"wxyz");
}

TEST(TextTest, LongNamesKeepTheirExtension) {
  EXPECT_EQ(cut_name(u"abcdef.wav", 8), u"abcd.wav");
  EXPECT_EQ(cut_name(u"abc.wav", 8), u"abc.wav");
  // Four of the seven units go to ".wav"; the third one left would split the pair, so the stem is
  // "ab".
  EXPECT_EQ(cut_name(u"ab\U0001F319.wav", 7), u"ab.wav");
  EXPECT_EQ(cut_name(u"abcdefgh", 4), u"abcd");
  // What follows the dot is longer than the whole limit, so the name is cut as if it had no
  // extension.
  EXPECT_EQ(cut_name(u"a.b" + std::u16string(20, u'x'), 8), u"a.bxxxxx");
}

TEST(TextTest, FoldingMakesNamesThatDifferInCaseEqual) {
  EXPECT_EQ(fold_name(u"\u00DCber.WAV"), fold_name(u"\u00FCber.wav"));
  // The last letter is a surrogate pair in UTF-16, so folding must work on code points, not units.
  EXPECT_EQ(fold_name(u"\u0394\u0395\U00010400"), fold_name(u"\u03B4\u03B5\U00010428"));
  EXPECT_NE(fold_name(u"uber"), fold_name(u"\u00FCber"));
}

TEST(TextTest, NamesThatAreNotUtf8AreEscaped) {
  EXPECT_TRUE(is_utf8("caf\xC3\xA9"));
  EXPECT_FALSE(is_utf8("bad\xFF"));
  EXPECT_FALSE(is_utf8("\xC3"));
  // The invalid byte and the control character are escaped, while the valid two-byte letter stays.
  EXPECT_EQ(escaped("a\xFF\xC3\xA9\n"), "a\\xFF\xC3\xA9\\x0A");
}

}  // namespace
}  // namespace tunex::tool
