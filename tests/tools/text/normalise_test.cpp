/*
 * Checks nfc() on UTF-8 and UTF-16 input, and matching_form(), which is compared only with itself
 * because equality is what counts.
 */
#include "text/normalise.h"

#include <gtest/gtest.h>

#include <string>

namespace tunex::tool {
namespace {

struct NfcCase {
  const char* what;
  std::string given;
  std::string composed;
};

// In the reordering case the dot below (class 220) moves before the dot above (230) and joins the
// a, leaving the dot above separate.
const NfcCase kNfcCases[] = {
    {"ascii stays", "01 Glass Harbor.ogg", "01 Glass Harbor.ogg"},
    {"e and a combining acute compose", "Cafe\xCC\x81", "Caf\xC3\xA9"},
    {"composed stays", "Caf\xC3\xA9", "Caf\xC3\xA9"},
    {"marks reorder by class, then compose", "a\xCC\x87\xCC\xA3", "\xE1\xBA\xA1\xCC\x87"},
    {"a singleton maps to its canonical form", "\xE2\x84\xAB", "\xC3\x85"},
    {"hangul jamo compose", "\xE1\x84\x80\xE1\x85\xA1", "\xEA\xB0\x80"},
    {"compatibility forms stay", "\xEF\xAC\x81", "\xEF\xAC\x81"},
    {"ill-formed bytes stay as they are", "Cafe\xCC\x81\xFF", "Cafe\xCC\x81\xFF"},
};

TEST(NormaliseTest, ComposesCanonically) {
  for (const NfcCase& c : kNfcCases) {
    EXPECT_EQ(nfc(c.given), c.composed) << c.what;
  }
  EXPECT_EQ(nfc(std::u16string(u"Cafe\u0301 \U0001F319")), u"Caf\u00E9 \U0001F319");
  // A low surrogate with no high one before it must come back unchanged.
  const std::u16string unpaired(u"\xDC00\u00E9", 2);
  EXPECT_EQ(nfc(unpaired), unpaired);
}

TEST(NormaliseTest, MatchingFormIgnoresCompositionAndCase) {
  EXPECT_EQ(matching_form(u"CAFE\u0301"), matching_form(u"caf\u00E9"));
  EXPECT_NE(matching_form(u"cafe"), matching_form(u"caf\u00E9"));
  // U+FB01 is the fi ligature; compatibility folding would make both sides "caffi".
  EXPECT_NE(matching_form(u"caf\uFB01"), matching_form(u"caffi"));
}

}  // namespace
}  // namespace tunex::tool
