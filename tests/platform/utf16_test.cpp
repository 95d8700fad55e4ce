/*
 * Checks the UTF-16 helpers for fixed-width fields, for paths split at backslashes, and for
 * comparing and hashing names without regard to case. Literals are turned into vectors of 16-bit
 * units before each call, and results are turned back into strings to be compared. The folding
 * tests are built only off Windows: a table of chosen pairs comes first, then a sweep over the
 * Unicode data where the system has that file. The tests share helpers but no state, so they can
 * run in any order.
 */
#include "platform/utf16.h"

#include <gtest/gtest.h>

#include <fstream>
#include <numeric>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace tunex::platform {
namespace {

// The vector holds exactly the units of the view, inner NULs included, and no terminator is added.
// The functions under test must therefore go by the length they are given.
std::vector<uint16_t> units(std::u16string_view text) {
  return std::vector<uint16_t>(text.begin(), text.end());
}

// Built from a count and not up to a NUL, so a NUL wrongly counted into a result shows up in the
// comparison.
std::u16string text_of(const uint16_t* p, size_t n) {
  return std::u16string(p, p + n);
}

struct FieldCase {
  // May be longer than the field, to show that units past `field_units` are not taken in.
  std::u16string_view buffer;  // the field followed by whatever lies beyond it
  size_t field_units;
  size_t length;
};

TEST(Utf16Field, LengthAndCopyStopAtNulOrFieldEnd) {
  // Views given a count keep their NULs, where a plain literal would end at the first. The field
  // "abc\0xyz" of 7 units has length 3, and "abcdefgh" cut to a field of 4 has length 4 without
  // any NUL. The last row counts a surrogate pair as two units.
  const FieldCase cases[] = {
      {u"", 0, 0},
      {u"abc", 0, 0},
      {std::u16string_view(u"abc\0xyz", 7), 7, 3},
      {std::u16string_view(u"\0abc", 4), 4, 0},
      {std::u16string_view(u"abc\0", 4), 4, 3},
      {u"abcd", 4, 4},
      {u"abcdefgh", 4, 4},
      {u"\xD801\xDC00\x00E9z", 3, 3},
  };
  for (const FieldCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "field of " << c.field_units << " units");
    const std::vector<uint16_t> src = units(c.buffer);
    EXPECT_EQ(u16_length(src.data(), c.field_units), c.length);
    // The hash reports a length of its own, which must end at the same unit.
    EXPECT_EQ(name_fold_hash(src.data(), c.field_units).length, c.length);

    // Two units more than the field: one for the NUL after a full field, one to catch a write
    // beyond it. For "abcd" the NUL lands in dst[4] and dst[5] must keep 0xFFFF. Shorter texts
    // also show that the rest is not padded.
    std::vector<uint16_t> dst(c.field_units + 2, 0xFFFF);
    EXPECT_EQ(u16_copy(dst.data(), src.data(), c.field_units), c.length);
    EXPECT_EQ(text_of(dst.data(), c.length), c.buffer.substr(0, c.length));
    EXPECT_EQ(dst[c.length], 0);
    for (size_t i = c.length + 1; i < dst.size(); i++) EXPECT_EQ(dst[i], 0xFFFF) << i;
  }
}

std::vector<std::u16string> components(std::u16string_view path, size_t length) {
  const std::vector<uint16_t> text = units(path);
  std::vector<std::u16string> out;
  // The cursor carries the position from one call to the next and must start at zero.
  size_t cursor = 0;
  size_t start = 0;
  size_t size = 0;
  while (u16_next_component(text.data(), length, &cursor, &start, &size)) {
    out.push_back(text_of(text.data() + start, size));
  }
  // Asking again after the end must still give false, not start over.
  EXPECT_FALSE(u16_next_component(text.data(), length, &cursor, &start, &size));
  return out;
}

TEST(Utf16Components, SplitsAtBackslashSkippingEmptyOnes) {
  struct Case {
    std::u16string_view path;
    std::vector<std::u16string> expected;
  };
  // Leading, trailing and repeated backslashes yield no empty components. A forward slash is an
  // ordinary character, so "/a/b" stays whole.
  const Case cases[] = {
      {u"", {}},
      {u"\\", {}},
      {u"\\\\\\", {}},
      {u"a", {u"a"}},
      {u"\\Music\\Album\\01 Track.mp3", {u"Music", u"Album", u"01 Track.mp3"}},
      {u"Music\\\\Album\\", {u"Music", u"Album"}},
      {u"\\\\a\\\\", {u"a"}},
      {u"/a/b", {u"/a/b"}},
      {u"\x00C4\\\xD801\xDC00", {u"\x00C4", u"\xD801\xDC00"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(components(c.path, c.path.size()), c.expected)
        << std::string(c.path.begin(), c.path.end());
  }
}

TEST(Utf16Components, StopsAtGivenLength) {
  // Four units end inside "cd", which leaves "c". In the next line three units end just after the
  // backslash, which adds no empty component.
  EXPECT_EQ(components(u"ab\\cd\\ef", 4), (std::vector<std::u16string>{u"ab", u"c"}));
  EXPECT_EQ(components(u"ab\\cd", 3), (std::vector<std::u16string>{u"ab"}));
}

// Windows compares names with the system's rules; these cases pin down the
// simple case folding used elsewhere.
#ifndef _WIN32

bool equal(std::u16string_view a, std::u16string_view b) {
  const std::vector<uint16_t> ua = units(a);
  const std::vector<uint16_t> ub = units(b);
  return names_equal_ignore_case(ua.data(), ua.size(), ub.data(), ub.size());
}

TEST(NameFolding, ComparesFoldedCodePoints) {
  struct Case {
    const char* what;
    std::u16string_view a;
    std::u16string_view b;
    bool equal;
  };
  // Some literals are split because a hex escape swallows every hex digit after it: \x00C9
  // followed directly by C would be read as one longer number. The rows with @ and `, and with the
  // multiply and divide signs, hold characters 0x20 apart that are not case pairs, so merely
  // ignoring that bit would fail them.
  const Case cases[] = {
      {"empty", u"", u"", true},
      {"ascii", u"Track 01.MP3", u"tRACK 01.mp3", true},
      {"ascii letter differs", u"Track 01.mp3", u"Track 02.mp3", false},
      {"ascii non-letters differing by 0x20", u"@[\\]^", u"`{|}~", false},
      {"ascii prefix", u"abc", u"abcd", false},
      {"ascii vs empty", u"a", u"", false},
      {"latin-1",
       u"\x00C9"
       u"COLE \x00C4",
       u"\x00E9"
       u"cole \x00E4",
       true},
      {"y diaeresis", u"\x00FF", u"\x0178", true},
      {"sharp s capital", u"\x00DF", u"\x1E9E", true},
      {"sharp s is not ss", u"\x00DF", u"ss", false},
      {"micro sign", u"\x00B5", u"\x039C", true},
      {"multiply vs divide", u"\x00D7", u"\x00F7", false},
      {"kelvin sign", u"\x212A", u"k", true},
      {"long s", u"\x017F", u"S", true},
      {"dotted capital I", u"\x0130", u"i", false},
      {"dotless i", u"\x0131", u"I", false},
      {"greek", u"\x03A3\x039F\x03A6\x0399\x0391", u"\x03C3\x03BF\x03C6\x03B9\x03B1", true},
      {"final sigma vs sigma", u"\x03C2", u"\x03C3", true},
      {"final sigma vs capital", u"\x03C2", u"\x03A3", true},
      {"greek letter differs", u"\x03B1", u"\x03B2", false},
      {"cyrillic", u"\x041C\x041E\x0421\x041A\x0412\x0410", u"\x043C\x043E\x0441\x043A\x0432\x0430",
       true},
      {"cyrillic io", u"\x0401", u"\x0451", true},
      {"cyrillic i vs short i", u"\x0438", u"\x0439", false},
      {"deseret", u"\xD801\xDC00", u"\xD801\xDC28", true},
      {"deseret letter differs", u"\xD801\xDC00", u"\xD801\xDC01", false},
      {"deseret in a name",
       u"a\xD801\xDC00"
       u"B",
       u"A\xD801\xDC28"
       u"b",
       true},
      {"pair vs two bmp units", u"\xD801\xDC00", u"ab", false},
      {"lone high surrogate", u"\xD801", u"\xD801", true},
      {"lone surrogates differ", u"\xD801", u"\xD802", false},
      {"lone high before letter",
       u"\xD801"
       u"A",
       u"\xD801"
       u"a",
       true},
      {"lone high vs pair",
       u"\xD801"
       u"x",
       u"\xD801\xDC00", false},
      {"reversed pair", u"\xDC00\xD801", u"\xDC00\xD801", true},
      {"reversed pairs are not folded", u"\xDC00\xD801", u"\xDC28\xD801", false},
      {"more than case", u"\x00C9t\x00E9", u"ete", false},
      {"different lengths", u"\x03A3\x03A3", u"\x03C3", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(equal(c.a, c.b), c.equal) << c.what;
    EXPECT_EQ(equal(c.b, c.a), c.equal) << c.what << " (swapped)";
    // Lookup indexes file equal names under one hash.
    const std::vector<uint16_t> a = units(c.a);
    const std::vector<uint16_t> b = units(c.b);
    // Nothing is asked of unequal names, since two different names may share a hash.
    if (c.equal) {
      EXPECT_EQ(name_fold_hash(a.data(), a.size()).hash, name_fold_hash(b.data(), b.size()).hash)
          << c.what;
    }
  }
}

TEST(NameFolding, ReadsOnlyTheGivenUnits) {
  const std::vector<uint16_t> a = units(
      u"\xD801\xDC00"
      u"x");
  const std::vector<uint16_t> b = units(
      u"\xD801\xDC01"
      u"y");
  // With one unit each, both names are the lone surrogate D801 and equal. Looking past the length
  // would join it to DC00 in one and DC01 in the other, and they would differ.
  EXPECT_TRUE(names_equal_ignore_case(a.data(), 1, b.data(), 1));
  EXPECT_FALSE(names_equal_ignore_case(a.data(), 2, b.data(), 2));
  EXPECT_FALSE(names_equal_ignore_case(a.data() + 2, 1, b.data() + 2, 1));
}

// Whether the one-code-point names `a` and `b` compare equal.
bool code_points_equal(uint32_t a, uint32_t b) {
  uint16_t ua[2];
  uint16_t ub[2];
  auto encode = [](uint32_t c, uint16_t* out) -> size_t {
    if (c < 0x10000) {
      out[0] = static_cast<uint16_t>(c);
      return 1;
    }
    // For 0x10400 the offset 0x400 shifted by ten gives 1, so the pair is D801 DC00. The low half
    // needs no subtraction, as the low ten bits of 0x10000 are zero.
    out[0] = static_cast<uint16_t>(0xD800 + ((c - 0x10000) >> 10));
    out[1] = static_cast<uint16_t>(0xDC00 + (c & 0x3FF));
    return 2;
  };
  const size_t na = encode(a, ua);
  const size_t nb = encode(b, ub);
  return names_equal_ignore_case(ua, na, ub, nb);
}

bool is_scalar(uint32_t c) {
  // Surrogates are left out because they stand for no character by themselves.
  return c < 0x110000 && (c < 0xD800 || c >= 0xE000);
}

// Checks every code point against the Unicode data the table is made from:
// against its folding and, in the planes holding foldings, against every code
// point one folding distance away, where a wrong table entry would land.
TEST(NameFolding, AgreesWithCaseFoldingData) {
  std::ifstream data("/usr/share/unicode/CaseFolding.txt");
  if (!data) GTEST_SKIP() << "no CaseFolding.txt";
  std::vector<uint32_t> fold(0x110000);
  // Code points the data does not list fold to themselves.
  std::iota(fold.begin(), fold.end(), 0);
  // Starting with 1 compares each probed code point with its successor, whatever the data holds.
  std::set<int64_t> distances = {1};
  uint32_t probed_end = 0;
  for (std::string line; std::getline(data, line);) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    std::string code, status, mapping;
    std::getline(fields, code, ';');
    // A blank follows each semicolon; left in place, it would make the status differ from "C" and
    // "S".
    std::getline(fields >> std::ws, status, ';');
    std::getline(fields >> std::ws, mapping, ';');
    // Common and simple entries map to one code point. Full foldings, such as sharp s to ss, and
    // the Turkic ones are not part of simple folding.
    if (status == "C" || status == "S") {
      const uint32_t c = std::stoul(code, nullptr, 16);
      fold[c] = std::stoul(mapping, nullptr, 16);
      distances.insert(int64_t{fold[c]} - c);
      // Rounds up to the end of the plane: 0x10400 gives 0x20000. Later entries overwrite earlier
      // ones, so this relies on the data being in ascending order.
      probed_end = (c | 0xFFFF) + 1;
    }
  }
  // Data that was not parsed would leave every code point folding to itself and test little.
  ASSERT_GT(distances.size(), 50u);
  for (uint32_t c = 0; c < 0x110000; c++) {
    if (!is_scalar(c)) continue;
    ASSERT_TRUE(code_points_equal(c, fold[c])) << std::hex << c;
    if (c >= probed_end) continue;
    for (int64_t d : distances) {
      const int64_t other = int64_t{c} + d;
      // The sign is tested first, because a negative value cast to unsigned would become a huge
      // number.
      if (other < 0 || !is_scalar(static_cast<uint32_t>(other))) continue;
      const uint32_t o = static_cast<uint32_t>(other);
      // Checked both ways, so a missing folding and a surplus one both fail. At distance 32, A and
      // a must be equal, but @ and ` must not.
      if (code_points_equal(c, o) != (fold[c] == fold[o])) {
        FAIL() << std::hex << c << " vs " << o;
      }
    }
  }
}

#endif  // _WIN32

}  // namespace
}  // namespace tunex::platform
