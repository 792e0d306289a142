// Stats files saved in other encodings, end to end: the file `make` wrote,
// edited, then saved in the game's code page, as UTF-8 with and without a
// byte order mark and as UTF-16 LE with one (a spreadsheet's "Unicode text",
// a PowerShell redirection), patches to the same executable.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/utf8.h"
#include "image/version_catalogue.h"
#include "platform/wide_text.h"
#include "statsfile/code_pages.h"
#include "support/expected_text.h"
#include "support/game_folder_test.h"
#include "support/synthetic_game.h"

namespace torvane::testing {
namespace {

// These are row numbers in kVersionCatalogue and must follow if its rows are moved; the tests take
// label, code page and offsets from the row.
constexpr int kGold = 0;            // "V1.12 (JA2 Gold)", windows-1252
constexpr int kRussian = 9;         // "V1.02 Russian", windows-1251
constexpr int kUbRussian = 15;      // "UB V1.01 Russian"

// Turns text in the game's code page into UTF-8. Bytes below 0x80 are ASCII and stay; the others
// are looked up in the charset's upper half. In windows-1252, 0xE9 reads entry 0x69, U+00E9, and
// comes out as C3 A9.
std::string inUtf8(std::string_view text, GameCharset charset, bool byteOrderMark) {
  std::string out = byteOrderMark ? "\xEF\xBB\xBF" : "";
  for (char c : text) {
    auto byte = static_cast<uint8_t>(c);
    appendUtf8(out, byte < 0x80 ? byte : gameCharsetInfo(charset).upperHalf[byte - 0x80]);
  }
  return out;
}

// Goes by way of inUtf8 so that both forms rest on the same code page table. Each unit is written
// low byte first, after the mark FF FE: U+041F becomes 1F 04.
std::string inUtf16Le(std::string_view text, GameCharset charset) {
  std::string out = "\xFF\xFE";
  for (char16_t unit : utf16FromUtf8(inUtf8(text, charset, false))) {
    out += static_cast<char>(unit & 0xFF);
    out += static_cast<char>(unit >> 8);
  }
  return out;
}

// The CR LF stats file with the row that begins with `label` replaced.
std::string withRow(std::string stats, const std::string& label, const std::string& row) {
  // The line break in front and the tab behind make the match exact: "Item 3" must not find "Item
  // 30". The file's first line has no break before it and so cannot be replaced.
  size_t at = stats.find("\r\n" + label + "\t");
  // Not an ASSERT, because gtest's fatal checks work only in functions that return void.
  EXPECT_NE(at, std::string::npos) << label;
  at += 2;
  // The last row may lack a CR LF; it then reaches to the end of the text. The new row is given
  // without a line break, as the old one stays in place.
  size_t end = stats.find("\r\n", at);
  stats.replace(at, (end == std::string::npos ? stats.size() : end) - at, row);
  return stats;
}

// The row without its line break, ready for withCell and withRow. The label must be in the file.
std::string rowOf(const std::string& stats, const std::string& label) {
  size_t at = stats.find("\r\n" + label + "\t") + 2;
  return stats.substr(at, stats.find("\r\n", at) - at);
}

// Columns count from 1, as in the tool's warnings, so column 1 is the label itself. A column the
// row does not have makes at() throw.
std::string withCell(const std::string& row, int column, const std::string& value) {
  std::vector<std::string> cells = split(row, "\t");
  cells.at(static_cast<size_t>(column - 1)) = value;
  std::string joined;
  for (size_t i = 0; i < cells.size(); ++i) joined += (i ? "\t" : "") + cells[i];
  return joined;
}

class TextEncodingTest : public GameFolderTest {};

TEST_F(TextEncodingTest, TheSameEditedFileInEveryEncodingPatchesToTheSameExecutable) {
  for (int version : {kGold, kRussian, kUbRussian}) {
    const VersionRecord& record = kVersionCatalogue[version];
    const GameCharset charset = gameCharsetOf(record);
    SCOPED_TRACE(record.label);
    writeSyntheticGame(folder_.path(), version);
    // Read before the first patch changes game.exe; each later form starts from these bytes again.
    const std::vector<uint8_t> original = executable();
    std::string stats = make();
    const std::string text = charset == GameCharset::Windows1251
                                 ? "\xCF\xE0\xF2\xF0\xEE\xED \xB9"  // Патрон №
                                 : "Caf\xE9 \x80 \xAB\xBB";           // Café € «»
    stats = withRow(stats, "Sound 5", "Sound 5\t" + text);
    // Six bytes are six characters in either code page: the whole Russian word, or "Café €" in
    // windows-1252.
    stats = withRow(stats, "AmmoName 4", withCell(rowOf(stats, "AmmoName 4"), 3, text.substr(0, 6)));
    stats = withRow(stats, "Item 3", withCell(rowOf(stats, "Item 3"), 15, "77"));

    // The run in the game's own code page is the yardstick: the other forms must match both its
    // executable and its output.
    ToolRun asCodePage = patch(stats);
    ASSERT_EQ(asCodePage.exitStatus, 0) << asCodePage.output;
    const std::vector<uint8_t> patched = executable();
    // If the edits changed nothing, the comparisons below would pass without proving anything.
    ASSERT_NE(patched, original);
    const std::string opening = "\nConverting text file...";
    struct Form {
      // Also the wording the tool is expected to print, so it cannot be changed freely.
      const char* name;
      std::string bytes;
    } forms[] = {
        {"UTF-8", inUtf8(stats, charset, false)},
        {"UTF-8 with a byte order mark", inUtf8(stats, charset, true)},
        {"UTF-16 LE", inUtf16Le(stats, charset)},
    };
    for (const Form& form : forms) {
      SCOPED_TRACE(form.name);
      // Without going back to the original, the executable would already hold the patched values,
      // and a form that saved nothing would pass.
      ASSERT_TRUE(writeFileBytes(file("game.exe"), original));
      ToolRun converted = patch(form.bytes);
      EXPECT_EQ(converted.exitStatus, 0);
      EXPECT_EQ(executable(), patched);
      std::string expected = asCodePage.output;
      // The output may differ from the yardstick by this one message alone, placed right after the
      // opening line.
      expected.insert(expected.find(opening) + opening.size(),
                      std::string("\nThe text file is in ") + form.name +
                          ": converting it to the game's code page, " +
                          gameCharsetInfo(charset).name + "...");
      EXPECT_EQ(converted.output, expected);
    }
  }
}

TEST_F(TextEncodingTest, ACharacterOutsideTheCodePageLeavesItsValueWithAWarning) {
  for (int version : {kGold, kRussian}) {
    const VersionRecord& record = kVersionCatalogue[version];
    const GameCharset charset = gameCharsetOf(record);
    SCOPED_TRACE(record.label);
    writeSyntheticGame(folder_.path(), version);
    const std::vector<uint8_t> original = executable();
    std::string stats = inUtf8(make(), charset, true);
    // A letter of the other code page, and a value that is saved beside it.
    const std::string lacking = charset == GameCharset::Windows1251 ? "caf\xC3\xA9" : "\xD0\x96";
    // Put in as UTF-8 after the file was converted: the game's code page has no byte for this
    // character, so inUtf8 could not have produced it.
    stats = withRow(stats, "Sound 6", "Sound 6\t" + lacking);
    stats = withRow(stats, "Burst 2", "Burst 2\tsaved");
    ToolRun result = patch(stats);
    // A value that cannot be converted is a warning; the run still counts as a success.
    EXPECT_EQ(result.exitStatus, 0) << result.output;
    EXPECT_NE(result.output.find(std::string("\nWARNING:  Sound 6, column 2: U+") +
                                 (charset == GameCharset::Windows1251 ? "00E9" : "0416") +
                                 " is not in the game's code page (" +
                                 gameCharsetInfo(charset).name +
                                 "); the value was left unchanged.\n"),
              std::string::npos)
        << result.output;
    std::vector<uint8_t> patched = executable();
    int32_t sound = soundStringOffset(record, 6);
    // Compares the string's whole room, so the bytes behind the terminator must be untouched as
    // well.
    EXPECT_TRUE(std::equal(original.begin() + sound, original.begin() + sound + kSoundRoom,
                           patched.begin() + sound));
    int32_t burst = burstStringOffset(record, 2);
    // The length is given because the literal contains a zero byte: five letters and the
    // terminator that must follow them.
    EXPECT_EQ(std::string(patched.begin() + burst, patched.begin() + burst + 6),
              std::string("saved\0", 6));
  }
}

// One stats file of another build: most names differ, and check says so once.
TEST_F(TextEncodingTest, AFileOfAnotherBuildIsToldOnce) {
  writeSyntheticGame(folder_.path(), kGold);
  std::string stats = make();
  int renamed = 0;
  for (int item = 1; item < 351; ++item) {
    std::string label = "Item " + std::to_string(item);
    std::string row = rowOf(stats, label);
    // Items without a name stay as they are and are not counted, in keeping with the totals
    // expected in the warning.
    if (split(row, "\t").at(1).empty()) continue;
    stats = withRow(stats, label, withCell(row, 2, "Other " + std::to_string(item)));
    ++renamed;
  }
  ASSERT_TRUE(writeFileBytes(file("stats.txt"), asBytes(stats)));
  ToolRun result = run("check");
  EXPECT_EQ(result.exitStatus, 0);
  // Both numbers are the same because each named item from 1 to 350 was renamed: as many differ as
  // were compared.
  std::string warning = "\nWARNING:  The names of " + std::to_string(renamed) + " of " +
                        std::to_string(renamed) +
                        " items differ from this game's: the file may come from another build.\n";
  EXPECT_NE(result.output.find(warning + "\nDescriptions not saved..."), std::string::npos)
      << result.output;
}

}  // namespace
}  // namespace torvane::testing
