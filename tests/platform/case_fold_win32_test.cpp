// On Windows the library compares names with the system's locale-aware
// comparison; elsewhere with our own simple case folding. These tests hold
// both against the rule that names are equal exactly when they differ at most
// in letter case, so that a catalogue means the same on either system. Our
// folding must keep the rule; where the system does not, the code points are
// printed, as that is a difference hosts may see, not a fault of ours.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "platform/utf16.h"

namespace tunex::platform {

// platform/case_fold_posix.cpp, built into these tests under this name.
bool posix_names_equal_ignore_case(const uint16_t* a, size_t a_length, const uint16_t* b,
                                   size_t b_length);

namespace {

struct FoldPair {
  uint32_t code;
  uint32_t folded;
};

constexpr FoldPair kFoldPairs[] = {
#include "case_folding_pairs.inc"
};

// The simple case folding of every BMP code point, from the Unicode data.
std::vector<uint32_t> folding() {
  std::vector<uint32_t> fold(0x10000);
  for (uint32_t c = 0; c < fold.size(); ++c) fold[c] = c;
  for (const FoldPair& pair : kFoldPairs) fold[pair.code] = pair.folded;
  return fold;
}

bool is_character(uint32_t c) {
  return c != 0 && (c < 0xD800 || c >= 0xE000);
}

std::string hex(std::u16string_view text) {
  std::string out;
  char unit[8];
  for (char16_t u : text) {
    std::snprintf(unit, sizeof(unit), "%s%04X", out.empty() ? "" : " ", static_cast<unsigned>(u));
    out += unit;
  }
  return out;
}

struct NamePair {
  std::u16string a;
  std::u16string b;
  bool equal;  // by the rule
};

using Compare = bool (*)(const uint16_t*, size_t, const uint16_t*, size_t);

bool compare(Compare equal, const std::u16string& a, const std::u16string& b) {
  const auto* ua = reinterpret_cast<const uint16_t*>(a.data());
  const auto* ub = reinterpret_cast<const uint16_t*>(b.data());
  return equal(ua, a.size(), ub, b.size());
}

// Fails for every pair our folding gets wrong, and prints the pairs the
// system comparison answers otherwise than the rule.
void check(const char* what, const std::vector<NamePair>& pairs) {
  std::vector<std::string> ours;
  std::vector<std::string> system;
  for (const NamePair& pair : pairs) {
    const std::string shown = hex(pair.a) + "/" + hex(pair.b);
    if (compare(posix_names_equal_ignore_case, pair.a, pair.b) != pair.equal ||
        compare(posix_names_equal_ignore_case, pair.b, pair.a) != pair.equal) {
      ours.push_back(shown);
    }
    if (compare(names_equal_ignore_case, pair.a, pair.b) != pair.equal ||
        compare(names_equal_ignore_case, pair.b, pair.a) != pair.equal) {
      system.push_back(shown);
    }
  }
  std::string listed;
  for (size_t i = 0; i < ours.size() && i < 20; ++i) listed += "\n  " + ours[i];
  EXPECT_TRUE(ours.empty()) << "our folding breaks the rule for " << ours.size() << " of "
                            << pairs.size() << " pairs, " << what << ", among them:" << listed;
  std::printf("%s: CompareStringW answers otherwise than the rule for %zu of %zu pairs\n", what,
              system.size(), pairs.size());
  for (size_t i = 0; i < system.size(); ++i) {
    std::printf("  %s", system[i].c_str());
    if (i % 8 == 7 || i + 1 == system.size()) std::printf("\n");
  }
}

std::u16string name(uint32_t c) {
  return std::u16string(1, static_cast<char16_t>(c));
}

TEST(CaseFoldAgainstSystem, CodePointsFoldedTogetherAreEqual) {
  std::map<uint32_t, std::vector<uint32_t>> classes;
  for (const FoldPair& pair : kFoldPairs) classes[pair.folded].push_back(pair.code);
  std::vector<NamePair> pairs;
  for (auto& [folded, members] : classes) {
    members.push_back(folded);
    for (size_t i = 0; i < members.size(); ++i) {
      for (size_t j = i + 1; j < members.size(); ++j) {
        pairs.push_back({name(members[i]), name(members[j]), true});
      }
    }
  }
  ASSERT_GT(pairs.size(), 1000u);
  check("code points folded together", pairs);
}

// Neighbours of cased letters, which are often other letters of the same
// script and case, and a fixed random sample of the rest of the BMP.
TEST(CaseFoldAgainstSystem, CodePointsFoldedApartAreUnequal) {
  const std::vector<uint32_t> fold = folding();
  std::vector<NamePair> pairs;
  auto add = [&](uint32_t a, uint32_t b) {
    if (a < fold.size() && b < fold.size() && is_character(a) && is_character(b) &&
        fold[a] != fold[b]) {
      pairs.push_back({name(a), name(b), false});
    }
  };
  for (const FoldPair& pair : kFoldPairs) {
    for (uint32_t c : {pair.code, pair.folded}) {
      add(c, c + 1);
      add(c, c + 2);
    }
  }
  std::mt19937 random(20240501);
  for (int i = 0; i < 20000; ++i) add(random() & 0xFFFF, random() & 0xFFFF);
  ASSERT_GT(pairs.size(), 20000u);
  check("code points folded apart", pairs);
}

// Differences a collation may overlook: accents, width, kana, ligatures,
// expansions, decomposed forms and characters without a weight.
TEST(CaseFoldAgainstSystem, NamesDifferingInMoreThanCase) {
  const std::vector<NamePair> pairs = {
      {u"Track 01", u"tRACK 01", true},
      {u"\u00C9t\u00E9", u"\u00E9T\u00C9", true},
      {u"\u00C9t\u00E9", u"ete", false},
      {u"e\u0301", u"\u00E9", false},
      {u"\u00DF", u"ss", false},
      {u"\u00E6", u"ae", false},
      {u"\uFB00", u"ff", false},
      {u"\uFF21", u"a", false},
      {u"\u3042", u"\u30A2", false},
      {u"a\u00ADb", u"ab", false},
      {u"a\u200Bb", u"AB", false},
      {u"a-b", u"ab", false},
      {u"a'b", u"ab", false},
      {u"a b", u"ab", false},
      {u"\u0130", u"i", false},
      {u"\u0131", u"I", false},
  };
  check("names", pairs);
}

// The system comparison reads NUL-terminated text; ours hands it counted
// runs cut out of larger fields.
TEST(SystemNameComparison, ReadsOnlyTheGivenUnits) {
  const std::u16string longest(256, u'x');
  const std::u16string longest_upper(256, u'X');
  const std::u16string too_long(257, u'x');
  struct Case {
    std::u16string_view a;
    size_t a_length;
    std::u16string_view b;
    size_t b_length;
    bool equal;
  };
  const Case cases[] = {
      {u"", 0, u"", 0, true},
      {u"abc", 0, u"xyz", 0, true},
      {u"abcd", 3, u"ABC", 3, true},
      {u"abcd", 3, u"ABCE", 3, true},
      {u"abcd", 4, u"ABC", 3, false},
      {u"abcd", 3, u"ABCD", 4, false},
      {longest, 256, longest_upper, 256, true},
      {longest, 255, longest_upper, 256, false},
      {too_long, 257, too_long, 257, false},
  };
  for (const Case& c : cases) {
    const auto* a = reinterpret_cast<const uint16_t*>(c.a.data());
    const auto* b = reinterpret_cast<const uint16_t*>(c.b.data());
    EXPECT_EQ(names_equal_ignore_case(a, c.a_length, b, c.b_length), c.equal)
        << hex(c.a.substr(0, 8)) << " (" << c.a_length << ") / " << hex(c.b.substr(0, 8)) << " ("
        << c.b_length << ")";
  }
}

}  // namespace
}  // namespace tunex::platform
