/*
 * Holds the UTF-8 and UTF-16 conversions against units and bytes written out by hand. One table of
 * spellings runs through both directions, so a mistake the two functions share still shows against
 * the literals. Malformed UTF-8 and a surrogate pair spelled in six bytes have their own tests,
 * since converting their result back does not give the same bytes.
 */
#include "platform/wide_text.h"

#include <gtest/gtest.h>

#include <string>

namespace torvane {
namespace {

struct Spelling {
  const char* what;
  std::u16string utf16;
  std::string utf8;
};

// Both directions give back exactly what the other takes.
const Spelling kSpellings[] = {
    {"empty", u"", ""},
    {"ASCII with separators", u"C:\\Games/game.exe", "C:\\Games/game.exe"},
    {"accented", u"Spiele \u00E4\u00E9", "Spiele \xC3\xA4\xC3\xA9"},
    {"Cyrillic", u"\u0418\u0433\u0440\u044B", "\xD0\x98\xD0\xB3\xD1\x80\xD1\x8B"},
    {"Greek", u"\u03A0\u03B1\u03B9", "\xCE\xA0\xCE\xB1\xCE\xB9"},
    {"highest of three bytes", u"\uFFFF", "\xEF\xBF\xBF"},
    {"beyond the first plane", u"\U0001F3AE", "\xF0\x9F\x8E\xAE"},
    {"highest code", u"\U0010FFFF", "\xF4\x8F\xBF\xBF"},
    {"a lone high surrogate", std::u16string(1, char16_t{0xD83C}) + u"x", "\xED\xA0\xBCx"},
    {"a lone low surrogate at the end", u"a" + std::u16string(1, char16_t{0xDF2E}),
     "a\xED\xBC\xAE"},
    {"surrogates in the wrong order",
     std::u16string{char16_t{0xDF2E}, char16_t{0xD83C}}, "\xED\xBC\xAE\xED\xA0\xBC"},
};

TEST(WideTextTest, EveryNameWindowsCanHoldComesBackUnchanged) {
  for (const Spelling& spelling : kSpellings) {
    SCOPED_TRACE(spelling.what);
    EXPECT_EQ(utf8FromUtf16(spelling.utf16), spelling.utf8);
    EXPECT_EQ(utf16FromUtf8(spelling.utf8), spelling.utf16);
  }
}

// The count follows the bytes, not the sequence they hint at: in E2 82 followed by z neither byte
// completes a character, so each becomes U+FFFD and z survives. F4 90 80 80 would be 0x110000, one
// past the highest code, and costs four.
TEST(WideTextTest, BytesThatSpellNoCharacterBecomeOneReplacementEach) {
  struct Case {
    const char* what;
    std::string utf8;
    std::u16string utf16;
  } cases[] = {
      {"a stray continuation byte", "a\x80z", u"a\uFFFDz"},
      {"a cut sequence at the end", "a\xD0", u"a\uFFFD"},
      {"a sequence cut by ASCII", "\xE2\x82z", u"\uFFFD\uFFFDz"},
      {"an overlong slash", "\xC0\xAF", u"\uFFFD\uFFFD"},
      {"an overlong three-byte form", "\xE0\x80\xAF", u"\uFFFD\uFFFD\uFFFD"},
      {"beyond the highest code", "\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},
      {"no lead byte", "\xFF", u"\uFFFD"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(utf16FromUtf8(c.utf8), c.utf16);
  }
}

// ED A0 BC is the unit D83C and ED BE AE is DFAE; side by side in UTF-16 they are U+1F3AE. The way
// back gives the four-byte form, so this case cannot stand in kSpellings.
TEST(WideTextTest, ASurrogatePairSpelledAsTwoUnitsJoinsAgain) {
  const std::u16string pair = u"\U0001F3AE";
  EXPECT_EQ(utf16FromUtf8("\xED\xA0\xBC\xED\xBE\xAE"), pair);
  EXPECT_EQ(utf8FromUtf16(pair), "\xF0\x9F\x8E\xAE");
}

}  // namespace
}  // namespace torvane
