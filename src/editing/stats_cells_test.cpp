/*
 * Checks the stats grid against the text that the dump writes, and the typed-entry checks against
 * tables of inputs with their expected results. The grid tests load a synthetic game for a
 * catalogue row into a RunState and read the sheet from its image and descriptions. They then
 * compare bytes, row counts, cell storage and column headings. The entry tests need no game: each
 * runs a list of typed texts through the checker and compares the accepted text or the reason for
 * refusal. The last tests take bytes to UTF-8 and back in the two code pages that the entry checks
 * rest on.
 */
#include "editing/stats_cells.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "statsfile/dump.h"
#include "support/synthetic_game.h"

namespace torvane {
namespace {

// These are positions in kVersionCatalogue, used both as the version of a synthetic game and as
// subscripts of the catalogue. If the catalogue's rows change order, these numbers and the bare 15
// in the last test must change with them.
constexpr int kGold = 0;           // "V1.12 (JA2 Gold)"
constexpr int kBetaGerman = 1;     // "V0.95 Beta German"
constexpr int kRussian = 9;        // "V1.02 Russian"
constexpr int kUnfinished = 13;    // "UB V1.00"

// Looks a row up by kind and number together, because the numbers start again in each kind: Item 0
// and Attach 0 are different rows. Gives -1 when the sheet has no such row.
int32_t rowIndexOf(const StatsSheet& sheet, RowKind kind, int32_t number) {
  for (size_t i = 0; i < sheet.rows.size(); ++i)
    if (sheet.rows[i].kind == kind && sheet.rows[i].number == number) return static_cast<int32_t>(i);
  return -1;
}

// The image and the descriptions come from the same state, so the sheet stands for the same game
// that renderStatsFile writes from that state.
StatsSheet sheetOf(const RunState& state) {
  return readStatsSheet(state.version, state.image.bytes(), state.descriptions);
}

// The grid holds what the dump writes, cell for cell, in every build and with
// strings that hold separators or fill their room.
TEST(StatsSheet, RendersTheDumpsBytesInEveryBuild) {
  // Stored strings without a terminator and strings with separators inside are where cell text and
  // file text could drift apart. The plain content is run as well, so the ordinary case stays
  // covered.
  testing::SyntheticContent awkward;
  awkward.unterminatedStrings = true;
  awkward.separatorsInStrings = true;
  for (int version = 0; version < kVersionCount; ++version) {
    for (const testing::SyntheticContent& content : {testing::SyntheticContent{}, awkward}) {
      RunState state;
      testing::loadSyntheticRunState(state, version, 7, content);
      // Both line ends are needed: with CR LF, a line feed inside a stored string gets its CR too,
      // while with LF it stays as it is.
      for (LineEnds lineEnds : {LineEnds::Lf, LineEnds::CrLf}) {
        std::string dump;
        renderStatsFile(state, dump, lineEnds);
        // The whole text is compared, heading line included, so one wrong separator or line end
        // fails the test. The message names the build only, not which content or line end was in
        // use.
        EXPECT_EQ(renderStatsSheet(sheetOf(state), lineEnds), dump) << kVersionCatalogue[version].label;
      }
    }
  }
}

// Pins the count and order of the rows for one build. The sum has one term for each RowKind, in
// the order of the enum, and comes to 1170 rows.
TEST(StatsSheet, RowsComeInFileOrderWithTheirCellCounts) {
  RunState state;
  testing::loadSyntheticRunState(state, kBetaGerman);
  StatsSheet sheet = sheetOf(state);
  // 351 items, the seven tables (355 ConvertAmmo rows here), 17 names, 291 + 16 strings.
  EXPECT_EQ(sheet.rows.size(), 351u + 28 + 11 + 24 + 53 + 5 + 19 + 355 + 17 + 291 + 16);
  EXPECT_EQ(sheet.rows[0].cells[0], "Item 0");
  EXPECT_EQ(sheet.rows[0].cells.size(), 70u);
  // Rows are numbered from 0, so 52 is the last of the 53 Combine2 rows. Its five cells are the
  // label and four values.
  const SheetRow& combine = sheet.rows[static_cast<size_t>(rowIndexOf(sheet, RowKind::Combine2, 52))];
  EXPECT_EQ(combine.cells.size(), 5u);
  EXPECT_EQ(combine.cells[0], "Combine2 52");
  // Burst is the last kind in file order and has 16 rows, so the sheet must end with number 15.
  EXPECT_EQ(sheet.rows.back().cells[0], "Burst 15");
}

// One expected answer of cellType. The column counts from 1 as in the file, and room is 0 unless
// the storage is Text or Description.
struct CellTypeCase {
  int version;
  RowKind kind;
  int32_t number;
  int32_t column;
  CellStorage storage;
  int32_t room;
};

// Checks the storage and room of single cells, and that the type agrees with the text the sheet
// holds there.
TEST(StatsSheet, GivesEachCellItsStorage) {
  // Many cases stand in pairs on both sides of a limit. In Gold, item 69 still has a flag in
  // column 70 while item 70 has no weapon cells, yet in the UB build item 70 has them. In the same
  // way item 118 is the last clip in Gold, 119 is n/a, and UB still has a clip at 120.
  constexpr CellTypeCase kCases[] = {
      {kGold, RowKind::Item, 0, 1, CellStorage::RowLabel, 0},
      {kGold, RowKind::Item, 0, 2, CellStorage::Description, 80},
      {kGold, RowKind::Item, 0, 4, CellStorage::Description, 240},
      {kGold, RowKind::Item, 0, 6, CellStorage::Description, 320},
      {kUnfinished, RowKind::Item, 0, 5, CellStorage::NotApplicable, 0},  // no shop file
      {kUnfinished, RowKind::Item, 0, 6, CellStorage::NotApplicable, 0},
      {kGold, RowKind::Item, 3, 15, CellStorage::Unsigned8, 0},    // Damage
      {kGold, RowKind::Item, 3, 19, CellStorage::Unsigned16, 0},   // Range
      {kGold, RowKind::Item, 3, 42, CellStorage::Signed8, 0},      // Durability
      {kGold, RowKind::Item, 3, 62, CellStorage::Signed16, 0},     // BR's Fire Rate
      {kGold, RowKind::Item, 3, 63, CellStorage::Flag, 0},         // Silencer?
      {kGold, RowKind::Item, 69, 70, CellStorage::Flag, 0},
      {kGold, RowKind::Item, 70, 7, CellStorage::NotApplicable, 0},   // no weapon here
      {kGold, RowKind::Item, 70, 63, CellStorage::NotApplicable, 0},
      {kUnfinished, RowKind::Item, 70, 7, CellStorage::Unsigned8, 0},  // a weapon in UB
      {kUnfinished, RowKind::Item, 70, 70, CellStorage::Flag, 0},
      {kGold, RowKind::Item, 118, 49, CellStorage::Unsigned8, 0},  // last clip
      {kGold, RowKind::Item, 119, 49, CellStorage::NotApplicable, 0},
      {kUnfinished, RowKind::Item, 120, 49, CellStorage::Unsigned8, 0},
      {kGold, RowKind::Item, 350, 40, CellStorage::Unsigned16, 0},  // Price
      {kGold, RowKind::Item, 350, 61, CellStorage::Unsigned8, 0},   // BR's Used Stock
      {kGold, RowKind::Item, 350, 71, CellStorage::NotApplicable, 0},  // past the row
      {kGold, RowKind::Attach, 0, 2, CellStorage::Unsigned16, 0},
      {kGold, RowKind::Attach, 0, 3, CellStorage::Unsigned16, 0},
      {kGold, RowKind::Attach, 0, 4, CellStorage::NotApplicable, 0},
      {kGold, RowKind::Combine3, 4, 5, CellStorage::Unsigned16, 0},
      {kGold, RowKind::AmmoName, 16, 2, CellStorage::Text, 20},
      {kUnfinished, RowKind::AmmoName, 17, 2, CellStorage::NotApplicable, 0},  // table B only
      {kUnfinished, RowKind::AmmoName, 17, 3, CellStorage::Text, 20},
      {kGold, RowKind::Sound, 290, 2, CellStorage::Text, 255},
      {kGold, RowKind::Burst, 15, 2, CellStorage::Text, 30},
      {kGold, RowKind::Burst, 15, 3, CellStorage::NotApplicable, 0},
  };
  for (const CellTypeCase& c : kCases) {
    // Each case loads its own game, since the builds differ in which rows and columns hold values.
    RunState state;
    testing::loadSyntheticRunState(state, c.version);
    StatsSheet sheet = sheetOf(state);
    int32_t row = rowIndexOf(sheet, c.kind, c.number);
    // Stops the test on -1, which would otherwise be cast to a huge index in the lines below.
    ASSERT_GE(row, 0);
    CellType type = cellType(sheet, row, c.column);
    SCOPED_TRACE(sheet.rows[static_cast<size_t>(row)].cells[0] + " column " + std::to_string(c.column));
    EXPECT_EQ(type.storage, c.storage);
    EXPECT_EQ(type.room, c.room);
    // A cell is "n/a" exactly where the dump writes it.
    const std::vector<std::string>& cells = sheet.rows[static_cast<size_t>(row)].cells;
    // Some cases ask for a column past the end, such as column 71 of an item row with 70 cells.
    // There is no text to compare there, and reading it would run off the vector.
    if (c.column <= static_cast<int32_t>(cells.size())) {
      // Comparing the two conditions with each other checks both directions: a cell typed as not
      // applicable must read "n/a", and a cell that reads "n/a" must not be typed as holding a
      // value.
      EXPECT_EQ(type.storage == CellStorage::NotApplicable,
                cells[static_cast<size_t>(c.column - 1)] == "n/a");
    }
  }
}

// Rebuilds the heading line from the single column headings, then checks the edges of the class
// and flag ranges.
TEST(StatsSheet, NamesTheItemColumnsAsTheHeadingLineDoes) {
  std::string headings;
  for (int32_t column = 1; column <= kItemColumnCount; ++column) {
    // Tabs stand between headings only, so none comes before the first or after the last.
    if (column > 1) headings += '\t';
    headings += itemColumnHeading(column);
    // The heading line ends each attachment flag's name with a question mark, which
    // itemColumnHeading leaves out. It has to be added here for the two texts to match.
    if (itemColumnAttachmentKind(column) >= 0) headings += '?';
  }
  EXPECT_EQ(headings, columnHeadings());
  // Columns 6 and 63 lie just outside the class columns 7 to 62, so both must give -1.
  EXPECT_EQ(itemColumnClass(6), -1);
  EXPECT_EQ(itemColumnClass(7), static_cast<int>(ItemClass::Weapons));
  EXPECT_EQ(itemColumnClass(48), static_cast<int>(ItemClass::AmmoClips));  // the second Clip Size
  EXPECT_EQ(itemColumnClass(62), static_cast<int>(ItemClass::BobbyRays2));
  EXPECT_EQ(itemColumnClass(63), -1);
  // The flag columns begin at 63 and the kinds at 0, so column 67 is kind 67 - 63 = 4.
  EXPECT_EQ(itemColumnAttachmentKind(67), 4);  // Talon
}

// One typed text and what must come of it. The last field is read by outcome: the text as stored
// when accepted is true, the full reason when it is false.
struct EntryCase {
  CellType type;
  std::string_view typed;
  bool accepted;
  std::string_view textOrReason;
};

constexpr CellType kU8{CellStorage::Unsigned8, 0};
constexpr CellType kS8{CellStorage::Signed8, 0};
constexpr CellType kU16{CellStorage::Unsigned16, 0};
constexpr CellType kS16{CellStorage::Signed16, 0};
constexpr CellType kFlag{CellStorage::Flag, 0};
// The room counts the terminator, so 20 leaves 19 characters to type and 30 leaves 29.
constexpr CellType kAmmoName{CellStorage::Text, 20};
constexpr CellType kBurst{CellStorage::Text, 30};

// Covers both ends of each range with the first value beyond them, and then the spellings that do
// or do not count as a whole number.
TEST(CellEntry, TakesNumbersWithinTheirStorageAndNothingElse) {
  // An accepted number comes back in its plain form: " 042 " gives "42" and "-0" gives "0". A
  // refusal quotes the number as typed, so "256.0" keeps its fraction in the message. Twenty nines
  // are more than 64 bits can hold, yet must be reported as out of range and not as unreadable. A
  // fraction passes only if it has digits and all are zero: "12.000" does, "12." and "12.01" do
  // not.
  const EntryCase kCases[] = {
      {kU8, "0", true, "0"},
      {kU8, "255", true, "255"},
      {kU8, " 042 ", true, "42"},
      {kU8, "+7", true, "7"},
      {kU8, "-0", true, "0"},
      {kU8, "256", false, "256 does not fit an unsigned 8-bit field: type a whole number from 0 to 255"},
      {kU8, "-1", false, "-1 does not fit an unsigned 8-bit field: type a whole number from 0 to 255"},
      {kS8, "-128", true, "-128"},
      {kS8, "127", true, "127"},
      {kS8, "128", false, "128 does not fit a signed 8-bit field: type a whole number from -128 to 127"},
      {kS8, "-129", false, "-129 does not fit a signed 8-bit field: type a whole number from -128 to 127"},
      {kU16, "65535", true, "65535"},
      {kU16, "65536", false, "65536 does not fit an unsigned 16-bit field: type a whole number from 0 to 65535"},
      {kS16, "-32768", true, "-32768"},
      {kS16, "32768", false, "32768 does not fit a signed 16-bit field: type a whole number from -32768 to 32767"},
      {kS16, "99999999999999999999", false,
       "99999999999999999999 does not fit a signed 16-bit field: type a whole number from -32768 to 32767"},
      {kFlag, "1", true, "1"},
      {kFlag, "0", true, "0"},
      {kFlag, "2", false, "2 is no attachment flag: type 1 if the attachment fits, 0 if not"},
      {kU8, "", false, "empty: type a whole number from 0 to 255"},
      {kU8, "   ", false, "empty: type a whole number from 0 to 255"},
      // What patch reads as the same whole number, shown as make writes it.
      {kU8, "12.0", true, "12"},
      {kU8, "12.000", true, "12"},
      {kU8, "\"12\"", true, "12"},
      {kU8, "\"+12.0\"", true, "12"},
      {kS8, "-0012.0", true, "-12"},
      {kU16, "\t65535.00\r\n", true, "65535"},
      {kU8, "12.", false, "not a whole number: type a whole number from 0 to 255"},
      {kU8, "12.5", false, "not a whole number: type a whole number from 0 to 255"},
      {kU8, "12.01", false, "not a whole number: type a whole number from 0 to 255"},
      {kU8, ".0", false, "not a whole number: type a whole number from 0 to 255"},
      {kU8, "\"\"12", false, "not a whole number: type a whole number from 0 to 255"},
      {kU8, "-\"12\"", false, "not a whole number: type a whole number from 0 to 255"},
      {kU8, "256.0", false, "256.0 does not fit an unsigned 8-bit field: type a whole number from 0 to 255"},
      {kU8, "1e3", false, "not a whole number: type a whole number from 0 to 255"},
      {kU8, "12abc", false, "not a whole number: type a whole number from 0 to 255"},
      {kU8, "-", false, "not a whole number: type a whole number from 0 to 255"},
      {kU8, "1 2", false, "not a whole number: type a whole number from 0 to 255"},
      {kU8, "n/a", false, "not a whole number: type a whole number from 0 to 255"},
  };
  for (const EntryCase& c : kCases) {
    SCOPED_TRACE(std::string(c.typed));
    CellEntry entry = checkCellEntry(c.type, GameCharset::Windows1252, c.typed);
    EXPECT_EQ(entry.accepted, c.accepted);
    // Picks the field that the outcome fills, so one expected string serves both kinds of case.
    EXPECT_EQ(c.accepted ? entry.text : entry.reason, c.textOrReason);
  }
}

// The page's cell says what the cell takes, never how the game stores it.
TEST(CellEntry, SaysTheReasonInPlainWordsWithoutTheStorage) {
  // The first four cases are numbers out of range, where the full reason names the field's size
  // and the plain one must drop it. The others expect the same words in both.
  const EntryCase kCases[] = {
      {kU8, "256", false, "256 does not fit: type a whole number from 0 to 255"},
      {kS8, "-129", false, "-129 does not fit: type a whole number from -128 to 127"},
      {kU16, "65536", false, "65536 does not fit: type a whole number from 0 to 65535"},
      {kS16, "32768.0", false, "32768.0 does not fit: type a whole number from -32768 to 32767"},
      // Reasons that name no storage stand as they are.
      {kFlag, "2", false, "2 is no attachment flag: type 1 if the attachment fits, 0 if not"},
      {kU16, "far", false, "not a whole number: type a whole number from 0 to 65535"},
      {kAmmoName, "12345678901234567890", false, "longer than 19 characters: it has 20"},
  };
  for (const EntryCase& c : kCases) {
    SCOPED_TRACE(std::string(c.typed));
    CellEntry entry = checkCellEntry(c.type, GameCharset::Windows1252, c.typed);
    EXPECT_FALSE(entry.accepted);
    // reasonInPlainWords falls back to the full reason when plainReason is empty, so the caller
    // need not know which of the two was set.
    EXPECT_EQ(entry.reasonInPlainWords(), c.textOrReason);
    // The names of the 8-bit and 16-bit storages all contain "bit", so finding it would show that
    // a storage name had reached the plain words.
    EXPECT_EQ(entry.reasonInPlainWords().find("bit"), std::string::npos);
  }
}

// Strings are kept exactly as typed, outer spaces included, where a number has its surrounding
// whitespace removed.
TEST(CellEntry, TakesStringsThatFitAndThatTheFileCarries) {
  // Length is counted after conversion to the code page, one byte a character. That is why 29
  // accented letters fit a room of 30 although they take 58 bytes of UTF-8. The case with a zero
  // character gives its length, 3, because a string_view made from the bare literal would stop at
  // the zero. The bytes ED A0 80 spell U+D800, which gets a message of its own, apart from the
  // cut-off sequence C3 that is "not readable text".
  const EntryCase kCases[] = {
      {kAmmoName, "", true, ""},
      {kAmmoName, "9mm JHP", true, "9mm JHP"},
      {kAmmoName, "  spaced  ", true, "  spaced  "},
      {kAmmoName, "1234567890123456789", true, "1234567890123456789"},  // 19 of 20
      {kAmmoName, "12345678901234567890", false, "longer than 19 characters: it has 20"},
      {kBurst, "Caf\xC3\xA9 \xE2\x82\xAC", true, "Caf\xE9 \x80"},  // one byte each
      {kBurst, "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9"
               "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9"
               "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9",
       true, "\xE9\xE9\xE9\xE9\xE9\xE9\xE9\xE9\xE9\xE9\xE9\xE9\xE9\xE9\xE9\xE9\xE9\xE9\xE9\xE9"
             "\xE9\xE9\xE9\xE9\xE9\xE9\xE9\xE9\xE9"},  // 29 characters in 58 bytes of UTF-8
      {kBurst, "a\tb", false, "holds a tab, which would end the cell in the stats file"},
      {kBurst, "a\nb", false, "holds a line feed, which would end the row in the stats file"},
      {kBurst, std::string_view("a\0b", 3), false,
       "holds a zero character, which would end the string in the stats file"},
      // Control characters that a string read from the executable may hold:
      // the file carries them, a CR at the end of the string too.
      {kBurst, "a\rb\r", true, "a\rb\r"},
      {kBurst, "\x01\v\f\x1B\x1F\x7F", true, "\x01\v\f\x1B\x1F\x7F"},
      {kBurst, "12\" barrel", false,
       "holds a double quote, which the stats file cannot carry in this string"},
      {kBurst, "\xD0\x96", false, "\"\xD0\x96\" is not in the game's character set (windows-1252)"},
      {kBurst, "\xC3", false, "not readable text"},
      // A surrogate without its partner, as text from UTF-16 brings it.
      {kBurst, "ab\xED\xA0\x80", false,
       "holds U+D800, a lone surrogate: half of a character, without its other half"},
      {kBurst, "\xED\xBF\xBF", false,
       "holds U+DFFF, a lone surrogate: half of a character, without its other half"},
  };
  for (const EntryCase& c : kCases) {
    SCOPED_TRACE(std::string(c.typed));
    CellEntry entry = checkCellEntry(c.type, GameCharset::Windows1252, c.typed);
    EXPECT_EQ(entry.accepted, c.accepted);
    EXPECT_EQ(c.accepted ? entry.text : entry.reason, c.textOrReason);
  }
}

// patch cuts a name or description to its room with a warning: the cell takes
// it cut, with that warning; what no cell carries is refused wherever it stands.
TEST(CellEntry, TakesNamesCutToTheirRoomWithTheWarningOfPatch) {
  // A room of 6 holds five characters and the terminator, which makes six-letter names the
  // shortest that are cut.
  const CellType name{CellStorage::Description, 6};
  struct NameCase {
    std::string_view typed;
    bool accepted;
    std::string_view textOrReason;
    std::string_view warning;
  };
  // The cut counts characters, not UTF-8 bytes: the third name has six characters in seven bytes
  // and keeps five, accent included. In "Rifle" with a tab and X, the tab stands sixth, where the
  // cut would drop it, and the entry is still refused. So the forbidden characters must be looked
  // for before the text is cut.
  const NameCase kCases[] = {
      {"Rifle", true, "Rifle", ""},
      {"Rifles", true, "Rifle", "longer than 5 characters; the rest was dropped"},
      {"Caf\xC3\xA9s!", true, "Caf\xE9s", "longer than 5 characters; the rest was dropped"},
      {"Rifle\tX", false, "holds a tab, which would end the cell in the stats file", ""},
      {"Rifl\"e", false, "holds a double quote, which the stats file cannot carry in this string",
       ""},
      {"Ri\xD0\x96", false, "\"\xD0\x96\" is not in the game's character set (windows-1252)", ""},
  };
  for (const NameCase& c : kCases) {
    SCOPED_TRACE(std::string(c.typed));
    CellEntry entry = checkCellEntry(name, GameCharset::Windows1252, c.typed);
    EXPECT_EQ(entry.accepted, c.accepted);
    EXPECT_EQ(c.accepted ? entry.text : entry.reason, c.textOrReason);
    // Checked for every case, so a name that fits and a refused one must both leave the warning
    // empty.
    EXPECT_EQ(entry.warning, c.warning);
  }
  // An edit carries the text as stored: one too long is refused, never cut twice.
  EXPECT_EQ(checkCellText(name, "Rifles").reason, "longer than 5 characters: it has 6");
}

// These cells are refused for their storage, whatever was typed: "5" would be a valid number and
// "Item 3" has the form of a row label.
TEST(CellEntry, RefusesCellsThatAreNotSaved) {
  const EntryCase kCases[] = {
      {{CellStorage::NotApplicable, 0}, "5", false, "n/a: this row has no value in this column"},
      {{CellStorage::RowLabel, 0}, "Item 3", false, "the row's keyword and number cannot be changed"},
  };
  for (const EntryCase& c : kCases) {
    CellEntry entry = checkCellEntry(c.type, GameCharset::Windows1252, c.typed);
    EXPECT_FALSE(entry.accepted);
    EXPECT_EQ(entry.reason, c.textOrReason);
  }
}

// Both conversions must lose nothing, since stored strings pass through them on the way to the
// page and back. This includes bytes the code page leaves undefined, such as 0x98 in windows-1251,
// so each byte needs a character of its own.
TEST(GameText, EveryByteComesBackAsItWasInBothCodePages) {
  std::string bytes;
  // Starts at 1, since a zero byte ends a stored string and cannot be part of one.
  for (int b = 1; b < 256; ++b) bytes += static_cast<char>(b);
  for (GameCharset charset : {GameCharset::Windows1252, GameCharset::Windows1251}) {
    EncodedGameText back = encodeGameText(charset, decodeGameText(charset, bytes));
    // Stops here if a character was not found in the code page, since comparing the bytes would
    // then tell nothing more.
    ASSERT_TRUE(back.encoded);
    EXPECT_EQ(back.bytes, bytes);
  }
}

// Checks which code page a build uses, and that the same byte reads differently under each.
TEST(GameText, ThePageReadsTheBuildsLanguage) {
  EXPECT_EQ(gameCharsetOf(kVersionCatalogue[kGold]), GameCharset::Windows1252);
  EXPECT_EQ(gameCharsetOf(kVersionCatalogue[kRussian]), GameCharset::Windows1251);
  EXPECT_EQ(gameCharsetOf(kVersionCatalogue[15]), GameCharset::Windows1251);  // UB V1.01 Russian
  // Cyrillic Zhe, the euro sign and the undefined 0x98 of windows-1251.
  EXPECT_EQ(decodeGameText(GameCharset::Windows1251, "\xC6\x88\x98"), "\xD0\x96\xE2\x82\xAC\xC2\x98");
  // Byte C6 is the Cyrillic Zhe above but the letter Æ here, and the euro sign moves from 0x88 to
  // 0x80.
  EXPECT_EQ(decodeGameText(GameCharset::Windows1252, "\xC6\x80"), "\xC3\x86\xE2\x82\xAC");
  EncodedGameText latin = encodeGameText(GameCharset::Windows1251, "\xC3\xA9");  // é
  // The accented e has no place in windows-1251. The conversion must fail and hand back the
  // missing character in UTF-8, which a message can then quote.
  EXPECT_FALSE(latin.encoded);
  EXPECT_EQ(latin.missing, "\xC3\xA9");
}

}  // namespace
}  // namespace torvane
