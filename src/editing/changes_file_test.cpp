// Changes files read back and judged against a synthetic executable: which
// files are changes files, every line form read back to its change, each
// way a line can apply or conflict, and the messages of a whole reading.
#include "editing/changes_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "editing/stats_editor.h"
#include "image/field_catalogue.h"
#include "image/weapon_attachments.h"
#include "statsfile/patch_reader.h"
#include "support/synthetic_game.h"

namespace torvane {
namespace {

// Build numbers, handed as the version to loadSyntheticRunState, classLayout and listChanges.
// SetUp loads kGold for each test of the fixture; the second one is loaded only by the round trip
// at the end.
constexpr int kGold = 0;    // "V1.12 (JA2 Gold)"
constexpr int kUbV100 = 13;  // "UB V1.00"

// The answer rests on the first line that is neither blank nor a comment, and that line must match
// closely: "Torvane V..." counts but "Torvane" without its space does not, and "Changes:" may be
// followed by blanks but not by a word.
TEST(ChangesFileKind, TheFirstLineThatIsNotEmptyTells) {
  struct Case {
    std::string_view start;
    bool changes;
  };
  // The UTF-16 cases give their length because each ASCII character brings a zero byte, at which a
  // plain literal would end: a two-byte mark, eight characters of "Changes:" and CR LF make 2 + 16
  // + 4 = 22. The marks stand in literals of their own because a hex escape takes in every hex
  // digit after it, and the C of "Changes" is one.
  const Case cases[] = {
      {"\nTorvane V2.4 (Halvor's RMX ;-)\n\nV1.12 (JA2 Gold) version of", true},
      {"Changes:\nItem 12, column 15 (Damage): 25 -> 30\n", true},
      {"Changes:", true},
      {"  \r\n\r\nChanges:  \r\n", true},
      {"\xEF\xBB\xBF" "Changes:\r\n", true},
      {std::string_view("\xFF\xFE" "C\0h\0a\0n\0g\0e\0s\0:\0\r\0\n\0", 22), true},
      {std::string_view("\xFE\xFF\0\n\0T\0o\0r\0v\0a\0n\0e\0 \0V", 22), true},
      {"V1.05 German version of executable detected\n\nChanges:\n", true},
      {"# A balance mod\n#\nChanges:\n", true},
      {"# nothing but a comment\n", true},
      {"Offset\tShort Name\tLong Name", false},
      {"", false},
      {"\n\n", false},
      {"Torvane", false},
      {"Changes: none\n", false},
      {"Item 12, column 15 (Damage): 25 -> 30\n", false},
      {std::string_view("\xFF\xFE" "O\0f\0f\0s\0e\0t\0\t\0", 16), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.start));
    EXPECT_EQ(isChangesFile(c.start), c.changes);
  }
}

// A whole file is told from its first block, as check and patch tell it: what
// stands after that block does not make a stats file a changes file.
TEST(ChangesFileText, IsToldFromItsFirstBlock) {
  // A stats file's heading row. A "Changes:" line below it must not turn the answer, since the
  // first line with text has already decided.
  const std::string heading = "Offset\tShort Name\tLong Name\r\n";
  // As long as the whole block looked at. With one more '#' before it the comment runs past the
  // end of the block, so the "Changes:" after it is out of sight and the comment alone must give
  // true; the same length of line feeds leaves a block with no text, which gives false.
  const std::string filler(kTextFileLookBytes, '#');
  // The text that begins with a zero byte is built with its length, or it would be empty. Its
  // first line then holds one byte that is no line end, so the line is not empty and the
  // "Changes:" below it does not count.
  const struct {
    std::string text;
    bool changes;
  } cases[] = {
      {"Changes:\r\nItem 3, column 15 (Damage): 1 -> 2\r\n", true},
      {heading + "Changes:\r\n", false},
      {std::string("\0\r\nChanges:\r\n", 12), false},
      {"#" + filler + "\nChanges:\n", true},  // a comment the block ends inside
      {std::string(kTextFileLookBytes, '\n') + "Changes:\n", false},
  };
  for (const auto& c : cases) {
    // Cut to 40 characters, because two of the texts are longer than the look block and would
    // flood a failure message.
    SCOPED_TRACE(c.text.substr(0, 40));
    EXPECT_EQ(isChangesFileText(c.text), c.changes);
  }
}

// Each form of line read back gives the change it was written from.
TEST(ChangeLines, EveryFormReadsBackToItsChange) {
  // Sets the fields most kinds use and leaves the rest at their defaults. The comparison below
  // covers every field listed there, so a reader that fills in something the line does not say is
  // caught too.
  auto change = [](ChangeKind kind, const char* keyword, int32_t row, int column) {
    Change c;
    c.kind = kind;
    c.keyword = keyword;
    c.row = row;
    c.column = column;
    return c;
  };
  std::vector<Change> changes;
  Change item = change(ChangeKind::ItemField, "Item", 12, 15);
  item.heading = "Damage";
  item.oldValue = 25;
  // A negative new value, so that the minus sign is read next to the arrow: "25 -> -30".
  item.newValue = -30;
  changes.push_back(item);
  Change entry = change(ChangeKind::TableEntry, "Combine3", 7, 5);
  entry.oldValue = 65535;
  entry.newValue = 0;
  changes.push_back(entry);
  // Strings holding what the line's own syntax uses.
  const std::string hard[] = {"",       "9mm",         "a \"quoted\" b", "x -> y",  "\"",
                              "<TAB>",  "<x41>",       "<",              "a\tb\nc\r",
                              "\x1b\x7f\x01<LF>", "\xC0\xFF", "\" -> \"", "ends in space "};
  // Each text goes through both string forms, the one with a column and the one without. The
  // sound's old text is doubled, so "x -> y" becomes "x -> yx -> y" and the line holds three
  // arrows or more, of which only the one outside the quotes divides it; the empty text gives a
  // line with two empty strings.
  for (const std::string& text : hard) {
    Change name = change(ChangeKind::AmmoName, "AmmoName", 4, 3);
    name.oldText = text;
    name.newText = "new " + text;
    changes.push_back(name);
    Change sound = change(ChangeKind::SoundString, "Sound", 290, 0);
    sound.oldText = text + text;
    sound.newText = text;
    changes.push_back(sound);
  }
  // Only the old text is set, so the line read back must give the new one as it stands in a fresh
  // Change.
  Change burst = change(ChangeKind::BurstString, "Burst", 0, 0);
  burst.oldText = "old";
  changes.push_back(burst);
  // The pair lines carry their meaning in weapon and attachmentItem, so keyword, row and column
  // stay empty or 0 and must come back that way.
  for (ChangeKind kind : {ChangeKind::AttachmentAdded, ChangeKind::AttachmentRemoved}) {
    Change pair = change(kind, "", 0, 0);
    pair.weapon = 5;
    pair.attachmentItem = 1234;
    changes.push_back(pair);
  }
  changes.push_back(change(ChangeKind::AttachmentsReordered, "", 0, 0));

  // A full circle: changeLine writes the change, readChangeLine reads it, and the result is
  // compared field by field with what was written.
  for (const Change& written : changes) {
    const std::string line = changeLine(written);
    SCOPED_TRACE(line);
    ReadLine read = readChangeLine(line);
    ASSERT_EQ(read.outcome, LineReading::Read);
    const Change& c = read.change;
    EXPECT_EQ(c.kind, written.kind);
    // The keyword and the heading are compared as C strings, by their characters, since the reader
    // need not return the same pointer.
    EXPECT_STREQ(c.keyword, written.keyword);
    EXPECT_EQ(c.row, written.row);
    EXPECT_EQ(c.column, written.column);
    EXPECT_STREQ(c.heading, written.heading);
    EXPECT_EQ(c.oldValue, written.oldValue);
    EXPECT_EQ(c.newValue, written.newValue);
    EXPECT_EQ(c.oldText, written.oldText);
    EXPECT_EQ(c.newText, written.newText);
    EXPECT_EQ(c.weapon, written.weapon);
    EXPECT_EQ(c.attachmentItem, written.attachmentItem);
    // Writing the read change once more must give the same line, which would also show a
    // difference in a field not compared above.
    EXPECT_EQ(changeLine(c), line);
  }
}

// Unlike the conflicts tested further down, these outcomes need no executable: readChangeLine
// judges the line's form, its numbers and its heading alone.
TEST(ChangeLines, WhatIsNoChangeLineIsToldApart) {
  struct Case {
    std::string_view line;
    LineReading outcome;
  };
  // The numbers stand at the edges of 32 bits: -2147483648 and 2147483647 are read, 2147483648 is
  // too large. 4294967298 is 2^32 + 2, so a reader that let it wrap would take it for 2. A line
  // without its colon stays unreadable even when it also holds such a number. "Weapon 3" is
  // unreadable and not unknown, because the attachment lines begin with that word.
  const Case cases[] = {
      {"Item 12, column 15: 25 -> 30", LineReading::Read},  // the heading left out
      {"Item 12, column 15 (Damage): 25 -> 30 ", LineReading::Unreadable},
      {"Item 12, column 15 (Damage): 25 ->", LineReading::Unreadable},
      {"Item 12, column 15 (Damage): 25", LineReading::Unreadable},
      {"Item 12, column 15 (Damage): 2147483648 -> 1", LineReading::TooLarge},
      {"Item 4294967298, column 15: 1 -> 2", LineReading::TooLarge},
      {"Attach 3, column 2: 5 -> -99999999999999999999", LineReading::TooLarge},
      {"Attach 3, column 2 5 -> 4294967298", LineReading::Unreadable},
      {"Item 5, column 63 (Silencer?): 0 -> 1", LineReading::Read},  // as make heads it
      {"Item 5, column 63 (Silencer?!): 0 -> 1", LineReading::WrongHeading},
      {"Item 5, column 15 (Damage?): 0 -> 1", LineReading::WrongHeading},
      {"Item 12, column 15 (Damage): -2147483648 -> 2147483647", LineReading::Read},
      {"Item 12, column 15 (Range): 25 -> 30", LineReading::WrongHeading},
      {"Item x, column 15 (Damage): 25 -> 30", LineReading::Unreadable},
      {"AmmoName 4, column 2: \"9mm\" -> \"9mm", LineReading::Unreadable},
      {"AmmoName 4: \"9mm\" -> \"9mm JHP\"", LineReading::Unreadable},
      {"Sound 5: \"a\" -> \"b\"\"", LineReading::Unreadable},
      {"Sound 5: \"a\" ->", LineReading::Unreadable},
      {"Burst 5: \"a\" ->", LineReading::Unreadable},
      {"Burst 5, column 2: \"a\" -> \"b\"", LineReading::Unreadable},
      {"Attach 3, column 2: 5 -> 7", LineReading::Read},
      {"Attach 3: 5 -> 7", LineReading::Unreadable},
      {"Weapon attachments: + Item 5", LineReading::Unreadable},
      {"Weapon attachments: * Item 5 with Item 207", LineReading::Unreadable},
      {"attach 3, column 2: 5 -> 7", LineReading::UnknownKeyword},
      {"Weapon 3, column 2: 5 -> 7", LineReading::Unreadable},
      {"Offset\tShort Name", LineReading::UnknownKeyword},
      {"5 values would change; nothing was saved.", LineReading::UnknownKeyword},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.line));
    EXPECT_EQ(readChangeLine(c.line).outcome, c.outcome);
  }
  // The number is kept as the text the line holds, since no 32-bit value could give it back for
  // the message.
  EXPECT_EQ(readChangeLine("Attach 3, column 2: 4294967298 -> 7").number, "4294967298");
  // -1 means the line is no count line, which must stay apart from 0, the count of "No value would
  // change". The whole sentence has to match: a sign before the number or a lost full stop is
  // enough for -1.
  EXPECT_EQ(changeCountOf("5 values would change; nothing was saved."), 5);
  EXPECT_EQ(changeCountOf("1 value would change; nothing was saved."), 1);
  EXPECT_EQ(changeCountOf("No value would change; nothing was saved."), 0);
  EXPECT_EQ(changeCountOf("5 values would change."), -1);
  EXPECT_EQ(changeCountOf("-5 values would change; nothing was saved."), -1);
  EXPECT_EQ(changeCountOf("5 values would change; nothing was saved"), -1);
}

// Tests that need an executable share one RunState. The helpers read the stats sheet from its
// image again at every call, so after an apply they show the new values, while a StatsSheet a test
// has kept still shows the old ones.
class ChangesFileTest : public ::testing::Test {
 protected:
  // Loads a build and writes its own sheet back with no edits. The buckets are then emptied, so
  // that the next apply starts without what this one left in the state. The ASSERT returns from
  // load alone: after a failure in SetUp the test body is skipped, but a test that calls load
  // itself runs on.
  void load(int version) {
    testing::loadSyntheticRunState(state_, version);
    // As a patch leaves it, so that an unchanged sheet changes nothing.
    Console console;
    ASSERT_TRUE(applyStatsText(statsTextWithEdits(sheet(), {}), state_, console));
    state_.buckets = AttachmentBuckets{};
  }
  void SetUp() override { load(kGold); }

  StatsSheet sheet() const {
    return readStatsSheet(state_.version, state_.image.bytes(), state_.descriptions);
  }
  // Gives the zero-based index into sheet.rows, the row number a CellEdit takes, by matching the
  // label in the first cell. An unknown label fails the test without ending it, and the caller
  // goes on with row 0.
  int32_t rowOf(const StatsSheet& sheet, std::string_view label) const {
    for (size_t i = 0; i < sheet.rows.size(); ++i)
      if (sheet.rows[i].cells[0] == label) return static_cast<int32_t>(i);
    ADD_FAILURE() << label;
    return 0;
  }
  // Takes the column as change lines write it, counted from 1, so column 15 is cells[14]. The row
  // is looked up in the same sheet the cell is read from.
  std::string cell(std::string_view label, int column) const {
    StatsSheet s = sheet();
    return s.rows[static_cast<size_t>(rowOf(s, label))].cells[static_cast<size_t>(column - 1)];
  }
  // The first weapon whose flag of `kind` reads `flag`.
  int weaponWithFlag(int kind, const char* flag) const {
    StatsSheet s = sheet();
    // Item rows come first in the sheet, so the item number serves as the row index. Flag columns
    // follow one another by kind and count from 1: kind 0 is column 63 (Silencer), kind 3 is
    // column 66 (Bipod), which is cells[65]. A row whose cell holds other text than the flag asked
    // for is passed over.
    for (int item = 0; item < kItemCount; ++item)
      if (s.rows[static_cast<size_t>(item)].cells[static_cast<size_t>(kFirstFlagColumn - 1 + kind)] ==
          flag)
        return item;
    ADD_FAILURE() << "no weapon with flag " << flag;
    return 0;
  }

  RunState state_;
};

// Adds one without wrapping, so the value has to lie below the field's maximum for the line to
// apply: 255 would give 256, which an 8-bit field refuses. byteAfter below wraps instead.
std::string numberAfter(const std::string& value) { return std::to_string(std::stoi(value) + 1); }

// Every way one line can go, each on its own after "Changes:" (line 2).
TEST_F(ChangesFileTest, EachLineAppliesIsAppliedAlreadyOrConflictsWithItsReason) {
  // The old values are read from the executable and not written out, so the cases hold for
  // whatever the synthetic game contains.
  const std::string damage = cell("Item 12", 15);
  const std::string attach = cell("Attach 3", 2);
  const std::string ammo = cell("AmmoName 4", 2);
  const std::string sound = cell("Sound 9", 2);
  const int unflagged = weaponWithFlag(3, "0");  // "Bipod", item 209
  const int flagged = weaponWithFlag(0, "1");    // "Silencer", item 207
  // The last item of the weapon class. A case below puts the digit 1 after it, which makes ten
  // times the number plus one (70 would become 701), and expects that to lie beyond the rows of
  // the game.
  const std::string lastWeapon = std::to_string(classLayout(kGold, ItemClass::Weapons).lastItem);
  struct Case {
    std::string line;
    std::string outcome;  // "set", "applied" or the conflict
    std::string edit = "";  // the cell's new text, for "set"
  };
  // The new value is compared before the old one: "0 -> " followed by the held damage is already
  // applied although the executable never held 0. The limits come in pairs, 65535 set and 65536
  // refused for a 16-bit field. Taking away a pair with Item 1234 needs nothing, since no such
  // pair can exist, while adding it conflicts.
  const Case cases[] = {
      {"Item 12, column 15 (Damage): " + damage + " -> " + numberAfter(damage), "set",
       numberAfter(damage)},
      {"Item 12, column 15: " + damage + " -> " + numberAfter(damage), "set", numberAfter(damage)},
      {"Item 12, column 15 (Damage): 0 -> " + damage, "applied"},
      {"Item 12, column 15 (Damage): " + numberAfter(damage) + " -> 7",
       "Line 2: Item 12, column 15 (Damage) holds " + damage + ", not " + numberAfter(damage) + "."},
      {"Item 12, column 15 (Damage): " + damage + " -> 300",
       "Line 2: Item 12, column 15 (Damage): 300 does not fit an unsigned 8-bit field: type a "
       "whole number from 0 to 255."},
      {"Item 12, column 15 (Range): 1 -> 2", "Line 2: column 15 of an item row is Damage."},
      {"Item 12, column 2 (Short Name): 1 -> 2",
       "Line 2: Item 12, column 2 (Short Name): a name or description line gives its texts "
       "between quotes."},
      {"Item 200, column 15 (Damage): 1 -> 2",
       "Line 2: Item 200, column 15 (Damage): n/a: this row has no value in this column."},
      {"Item 12, column 99: 1 -> 2",
       "Line 2: Item 12, column 99: n/a: this row has no value in this column."},
      {"Item 351, column 15 (Damage): 1 -> 2", "Line 2: Item 351: this game has no such row."},
      {"Attach 3, column 2: " + attach + " -> 65535", "set", "65535"},
      {"Attach 3, column 2: " + attach + " -> 65536",
       "Line 2: Attach 3, column 2: 65536 does not fit an unsigned 16-bit field: type a whole "
       "number from 0 to 65535."},
      {"Attach 3, column 4: 1 -> 2", "Line 2: Attach 3, column 4: n/a: this row has no value in "
                                     "this column."},
      {"Attach 99999, column 2: 1 -> 2", "Line 2: Attach 99999: this game has no such row."},
      {"AmmoName 4, column 2: " + quotedText(ammo) + " -> \"9mm\"", "set", "9mm"},
      {"AmmoName 4, column 2: \"x\" -> " + quotedText(ammo), "applied"},
      {"AmmoName 4, column 2: \"x\" -> \"9mm\"",
       "Line 2: AmmoName 4, column 2 holds " + quotedText(ammo) + ", not \"x\"."},
      {"AmmoName 4, column 2: " + quotedText(ammo) + " -> \"" + std::string(20, 'a') + "\"",
       "Line 2: AmmoName 4, column 2: longer than 19 characters: it has 20."},
      {"AmmoName 17, column 2: \"\" -> \"a\"", "Line 2: AmmoName 17: this game has no such row."},
      {"Sound 9: " + quotedText(sound) + " -> \"A -> B\"", "set", "A -> B"},
      {"Sound 9: " + quotedText(sound) + " -> \"tab<TAB>\"",
       "Line 2: Sound 9: holds a tab, which would end the cell in the stats file."},
      {"Burst 16: \"\" -> \"a\"", "Line 2: Burst 16: this game has no such row."},
      {"Weapon attachments: + Item " + std::to_string(unflagged) + " with Item 209", "set", "1"},
      {"Weapon attachments: - Item " + std::to_string(unflagged) + " with Item 209", "applied"},
      {"Weapon attachments: - Item " + std::to_string(flagged) + " with Item 207", "set", "0"},
      {"Weapon attachments: + Item " + std::to_string(flagged) + " with Item 207", "applied"},
      {"Weapon attachments: - Item 5 with Item 1234", "applied"},
      {"Weapon attachments: + Item 5 with Item 1234",
       "Line 2: Item 1234 is none of the eight attachments."},
      {"Weapon attachments: + Item 200 with Item 207",
       "Line 2: Item 200, column 63 (Silencer): n/a: this row has no value in this column."},
      {"Weapon attachments: - Item " + lastWeapon + "1 with Item 207",
       "Line 2: Item " + lastWeapon + "1: this game has no such row."},
      {"Weapon attachments: same pairs, new order", "applied"},
      {"Weapon 3, column 2: 5 -> 7", "Line 2: not a change line as check writes it."},
      {"Item 12, column 15 (Damage): 25 ->", "Line 2: not a change line as check writes it."},
      {"Offset\tShort Name\tLong Name", "Line 2: no change line begins with \"Offset\tShort\"."},
  };
  // One sheet serves every case: readChangesText takes it as const and writes to no image, so no
  // case sees the effect of another.
  const StatsSheet s = sheet();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    ChangesFileReading reading = readChangesText("Changes:\r\n" + c.line + "\r\n", s);
    EXPECT_TRUE(reading.hasChangeList);
    EXPECT_EQ(reading.lineCount, 1);
    const std::string outcome = c.outcome;
    if (outcome == "set") {
      EXPECT_EQ(reading.changing, 1);
      // The text after << is evaluated only when the check fails, that is, when there is a
      // conflict to show, so conflicts[0] is not touched on an empty list.
      EXPECT_TRUE(reading.conflicts.empty()) << reading.conflicts[0];
      // Exactly one edit, so a cell used in a "set" case must not share its bytes with another
      // cell: each sharing cell would bring an edit of its own. The ASSERT also guards the index
      // on the next line.
      ASSERT_EQ(reading.edits.size(), 1u);
      EXPECT_EQ(reading.edits[0].text, c.edit);
    } else if (outcome == "applied") {
      EXPECT_EQ(reading.alreadyApplied, 1);
      EXPECT_TRUE(reading.conflicts.empty()) << reading.conflicts[0];
      EXPECT_TRUE(reading.edits.empty());
    } else {
      // A line that conflicts counts neither as changing nor as applied, though lineCount above
      // still includes it.
      EXPECT_EQ(reading.changing + reading.alreadyApplied, 0);
      EXPECT_EQ(reading.conflicts, std::vector<std::string>{outcome});
    }
  }
}

// A value of an 8-bit field other than `value`, `step` further on.
std::string byteAfter(const std::string& value, int step) {
  // Wraps round at 256, so 250 with step 7 gives 1. The result fits the field whatever the value
  // is, and differs from it for any step from 1 to 255.
  return std::to_string((std::stoi(value) + step) % 256);
}

// Lines that set one place: the same cell, two cells on shared bytes, a
// pair's `+` and `-` lines and its flag cell. Each file read in its order and
// backwards names a conflict both times or neither, and then gives the same
// cells.
TEST_F(ChangesFileTest, LinesAreJudgedByThePlaceTheySetWhateverTheirOrder) {
  const StatsSheet s = sheet();
  const std::string damage = cell("Item 12", 15);
  const std::string prestige = cell("Item 12", 16);
  // In this build item 118's Clip Size is item 161's Armour Durabilty.
  const std::string clip = cell("Item 118", 48);
  // The cases on shared bytes rest on this. If the two cells held different values, the armour
  // lines below, which expect the clip's value, would conflict for another reason than the one
  // tested.
  ASSERT_EQ(cell("Item 161", 52), clip);
  const std::string u = std::to_string(weaponWithFlag(3, "0"));  // no "Bipod", item 209
  const std::string clipLine = "Item 118, column 48 (Clip Size): " + clip + " -> ";
  const std::string armourLine = "Item 161, column 52 (Armour Durabilty): " + clip + " -> ";
  // Ends before the old value, unlike the two beginnings above, because some cases expect an old
  // value the executable does not hold.
  const std::string damageLine = "Item 12, column 15 (Damage): ";
  struct Case {
    std::vector<std::string> lines;
    std::string conflict;  // read in order: the one conflict, or ""
    int changing;
    int alreadyApplied;
    std::vector<CellEdit> edits;  // in any order
  };
  const int32_t item12 = rowOf(s, "Item 12");
  const int32_t item118 = rowOf(s, "Item 118");
  const int32_t item161 = rowOf(s, "Item 161");
  const int32_t weapon = rowOf(s, "Item " + u);
  // Two lines that agree on one place count as one changing and one already applied. With a damage
  // of 25, the last case reads 25 -> 26 and then 26 -> 27: the second line does not build on the
  // first but sets the same place to another value, so it conflicts. Cases with a conflict leave
  // the counts at 0 and the edits empty, and these are not compared.
  const Case cases[] = {
      // A cell set, another cell, the first again to the same value.
      {{damageLine + damage + " -> " + byteAfter(damage, 1),
        "Item 12, column 16 (Prestige): " + prestige + " -> " + byteAfter(prestige, 1),
        damageLine + damage + " -> " + byteAfter(damage, 1)},
       "", 2, 1,
       {{item12, 15, byteAfter(damage, 1)}, {item12, 16, byteAfter(prestige, 1)}}},
      {{clipLine + byteAfter(clip, 1), armourLine + byteAfter(clip, 2)},
       "Line 3: Item 161, column 52 (Armour Durabilty) lies on the bytes of Item 118, column 48 "
       "(Clip Size), which line 2 sets to another value.", 0, 0, {}},
      {{clipLine + byteAfter(clip, 1), armourLine + byteAfter(clip, 1)},
       "", 1, 1,
       {{item118, 48, byteAfter(clip, 1)}, {item161, 52, byteAfter(clip, 1)}}},
      // One line: the other cell on its bytes is given the value too.
      {{clipLine + byteAfter(clip, 1)},
       "", 1, 0,
       {{item118, 48, byteAfter(clip, 1)}, {item161, 52, byteAfter(clip, 1)}}},
      {{armourLine + byteAfter(clip, 1)},
       "", 1, 0,
       {{item161, 52, byteAfter(clip, 1)}, {item118, 48, byteAfter(clip, 1)}}},
      {{"Weapon attachments: + Item " + u + " with Item 209",
        "Weapon attachments: - Item " + u + " with Item 209"},
       "Line 3: Item " + u + ", column 66 (Bipod) is set to another value by line 2.", 0, 0, {}},
      {{"Item " + u + ", column 66 (Bipod?): 0 -> 1", "Weapon attachments: + Item " + u + " with Item 209"},
       "", 1, 1, {{weapon, 66, "1"}}},
      // The same new value from another old one: wrong in any order.
      {{damageLine + damage + " -> " + byteAfter(damage, 2),
        damageLine + byteAfter(damage, 1) + " -> " + byteAfter(damage, 2)},
       "Line 3: Item 12, column 15 (Damage) holds " + damage + ", not " + byteAfter(damage, 1) + ".",
       0, 0, {}},
      // A line that expects what the line before sets.
      {{damageLine + damage + " -> " + byteAfter(damage, 1),
        damageLine + byteAfter(damage, 1) + " -> " + byteAfter(damage, 2)},
       "Line 3: Item 12, column 15 (Damage) is set to another value by line 2.", 0, 0, {}},
  };
  auto fileOf = [](std::vector<std::string> lines) {
    std::string file = "Changes:\n";
    for (const std::string& line : lines) file += line + "\n";
    return file;
  };
  // Turns the edits into texts such as "12/15 26" and sorts those, because the order of the edits
  // follows the order of the lines. The order is that of text and not of numbers, which does no
  // harm as both sides are sorted alike.
  auto sorted = [](std::vector<CellEdit> edits) {
    std::vector<std::string> texts;
    for (const CellEdit& edit : edits)
      texts.push_back(std::to_string(edit.row) + "/" + std::to_string(edit.column) + " " + edit.text);
    std::sort(texts.begin(), texts.end());
    return texts;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(fileOf(c.lines));
    ChangesFileReading reading = readChangesText(fileOf(c.lines), s);
    if (c.conflict.empty()) {
      EXPECT_TRUE(reading.conflicts.empty()) << reading.conflicts[0];
      EXPECT_EQ(reading.changing, c.changing);
      EXPECT_EQ(reading.alreadyApplied, c.alreadyApplied);
      EXPECT_EQ(sorted(reading.edits), sorted(c.edits));
    } else {
      EXPECT_EQ(reading.conflicts, std::vector<std::string>{c.conflict});
    }
    // Read backwards, only the presence of a conflict is compared, not its text: the line numbers
    // change places, and the line that is blamed is then the other one. alreadyApplied is not
    // compared either.
    std::vector<std::string> backwards(c.lines.rbegin(), c.lines.rend());
    ChangesFileReading back = readChangesText(fileOf(backwards), s);
    EXPECT_EQ(back.conflicts.empty(), c.conflict.empty());
    if (c.conflict.empty()) {
      EXPECT_EQ(sorted(back.edits), sorted(reading.edits));
      EXPECT_EQ(back.changing, c.changing);
    }
  }
}

// A line on shared bytes applied: both cells show its value, and once more
// it is already applied.
TEST_F(ChangesFileTest, ALineOnSharedBytesSetsThemWhicheverCellItNames) {
  // Read once, before the loop, and valid in both rounds because each begins with a fresh load.
  const std::string clip = cell("Item 118", 48);
  for (const char* place : {"Item 118, column 48 (Clip Size)", "Item 161, column 52 (Armour Durabilty)"}) {
    SCOPED_TRACE(place);
    // Without this the second place would find the value the first round wrote, and its line would
    // be already applied instead of changing anything.
    load(kGold);
    const std::string file = std::string("Changes:\n") + place + ": " + clip + " -> " + byteAfter(clip, 7) + "\n";
    Console console;
    ASSERT_EQ(applyChangesText(file, state_, console).outcome, ChangesOutcome::Applied)
        << console.captured();
    EXPECT_EQ(cell("Item 118", 48), byteAfter(clip, 7));
    EXPECT_EQ(cell("Item 161", 52), byteAfter(clip, 7));
    // The same file once more gives Applied and not NothingToDo, which is kept for files without a
    // change line. Only the start of the output is compared, since the messages of the patch and
    // the rebuild follow it.
    Console again;
    ASSERT_EQ(applyChangesText(file, state_, again).outcome, ChangesOutcome::Applied);
    EXPECT_TRUE(again.captured().starts_with("\nChange lines: 0 to apply, 1 already applied."))
        << again.captured();
  }
}

// No cell holds a double quote in an ammunition name, so a line may neither
// set one nor expect one, even where the executable holds one.
TEST_F(ChangesFileTest, ALineThatExpectsAQuoteInANameConflicts) {
  {
    // Kept in a block of its own because this sheet is out of date once the text is applied; the
    // readings below take a new one.
    StatsSheet s = sheet();
    Console console;
    // Two quotes in a row store one.
    ASSERT_TRUE(applyStatsText(statsTextWithEdits(s, {{rowOf(s, "AmmoName 4"), 2, "9mm \"\"JHP\"\""}}),
                               state_, console));
  }
  // Makes sure the executable now really holds the quotes, so that the first line below is refused
  // for the quote and not for an old value that differs.
  ASSERT_EQ(cell("AmmoName 4", 2), "9mm \"JHP\"");
  // Both lines get the same reason. In the first the quotes are in the old text, which matches
  // what is held; in the second they are in the new text, and the refusal takes the place of the
  // "holds" conflict its wrong old text would otherwise give.
  const std::string quoteRefused =
      "Line 2: AmmoName 4, column 2: holds a double quote, which the stats file cannot carry in "
      "this string.";
  for (const char* line : {"AmmoName 4, column 2: \"9mm \"\"JHP\"\"\" -> \"9mm\"",
                           "AmmoName 4, column 2: \"9mm\" -> \"9mm \"\"JHP\"\"\""}) {
    SCOPED_TRACE(line);
    ChangesFileReading reading = readChangesText(std::string("Changes:\n") + line + "\n", sheet());
    EXPECT_EQ(reading.conflicts, std::vector<std::string>{quoteRefused});
    EXPECT_TRUE(reading.edits.empty());
  }
}

// A report is whole when its list ends with its own count; a file written by
// hand needs no count line, but one it has must be its own.
TEST_F(ChangesFileTest, AReportIsWholeOnlyWithItsOwnCountLine) {
  const std::string damage = cell("Item 12", 15);
  const std::string banner = "\nTorvane V2.4 (Halvor's RMX ;-)\n\n";
  const std::string list = "Changes:\nItem 12, column 15 (Damage): " + damage + " -> 9\n";
  const std::string cut =
      "\nThe report ends before its count line: the file may be cut; nothing was saved.\n";
  struct Case {
    std::string text;
    bool whole;
    std::string said;  // what the reading ends with
  };
  // A count line cut to "nothing was sav" no longer matches and is read as a change line, hence
  // both the unknown keyword "1" and the message that the report is cut. "# Torvane V2.4" is a
  // comment and no banner, so that file counts as written by hand and needs no count line.
  const Case cases[] = {
      {banner + list + "\n1 value would change; nothing was saved.\n", true,
       "\nChange lines: 1 to apply, 0 already applied."},
      {banner + list, false, cut},
      {banner + "# a comment first\n" + list, false, cut},
      {banner + list + "\n1 value would change; nothing was sav", false,
       "\nWARNING:  Line 7: no change line begins with \"1\".\n" + cut},
      {banner + list + "\n2 values would change; nothing was saved.\n", false,
       "\nLine 7: the count line counts 2 change lines, the list holds 1: the file may be cut or "
       "edited; nothing was saved.\n"},
      {banner + "Changes:\n\nNo value would change; nothing was saved.\n", true,
       "\nThe file holds no change line; nothing was saved.\n"},
      {list, true, "\nChange lines: 1 to apply, 0 already applied."},
      {"# Torvane V2.4\n" + list, true, "\nChange lines: 1 to apply, 0 already applied."},
      {list + "No value would change; nothing was saved.\n", false,
       "\nLine 3: the count line counts 0 change lines, the list holds 1: the file may be cut or "
       "edited; nothing was saved.\n"},
  };
  // A copy made with copyImage, used both to show that nothing was changed and to put the image
  // back after each case.
  const ExecutableImage before = [&] {
    ExecutableImage copy;
    copyImage(state_.image, copy);
    return copy;
  }();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(readChangesText(c.text, sheet()).whole(), c.whole);
    Console console;
    // ApplyTheOthers is the mode that goes on past conflicts, so an unchanged image shows that a
    // file which is not whole stops the work even there.
    ChangesResult result = applyChangesText(c.text, state_, console, AtConflicts::ApplyTheOthers);
    // Whole files print their counts first, followed by the patch's own messages; the others end
    // with the reason they were turned down. The expected text may therefore stand at either end.
    EXPECT_TRUE(console.captured().starts_with(c.said) || console.captured().ends_with(c.said))
        << console.captured();
    if (!c.whole) {
      EXPECT_EQ(result.outcome, ChangesOutcome::Failed);
      EXPECT_EQ(std::memcmp(before.data.get(), state_.image.data.get(), before.size), 0);
    }
    // A whole case has set the damage to 9. Left in place, the next case would find its line
    // already applied and print other counts.
    copyImage(before, state_.image);
    state_.buckets = AttachmentBuckets{};
  }
}

// A check report with everything around its list: the banner, progress,
// warnings, comments, blank lines and the count line, after which nothing counts.
TEST_F(ChangesFileTest, AReportIsReadBetweenItsChangesLineAndItsCount) {
  const std::string damage = cell("Item 12", 15);
  const std::string text =
      "\n"
      "Torvane V2.4 (Halvor's RMX ;-)\n"
      "\n"
      "V1.05 German version of executable detected\r\n"
      "\n"
      "Converting text file...\n"
      "WARNING:  Item 12, column 15 (Damage): 300 does not fit; Changes:\n"
      "Changes:\n"
      "# raise the damage\n"
      "Item 12, column 15 (Damage): " + damage + " -> 9\r\n"
      "\n"
      "   \t\n"
      "Weapon attachments: same pairs, new order\n"
      "Item 12, column 15 (Damage): " + damage + " -> 9\n"
      "Item 12, column 15 (Damage): " + damage + " -> 8\n"
      "\n"
      "4 values would change; nothing was saved.\n"
      "Item 13, column 15 (Damage): 1 -> 2\n";
  ChangesFileReading reading = readChangesText(text, sheet());
  EXPECT_TRUE(reading.hasChangeList);
  EXPECT_TRUE(reading.report);
  EXPECT_TRUE(reading.whole());
  EXPECT_EQ(reading.countLine, 17);
  EXPECT_EQ(reading.madeOn, "V1.05 German");
  EXPECT_EQ(reading.lineCount, 4);
  EXPECT_EQ(reading.changing, 1);  // the same line again finds its value set
  EXPECT_EQ(reading.alreadyApplied, 2);
  ASSERT_EQ(reading.edits.size(), 1u);
  EXPECT_EQ(reading.edits[0].text, "9");
  EXPECT_EQ(reading.conflicts,
            std::vector<std::string>{
                "Line 15: Item 12, column 15 (Damage) is set to another value by line 10."});

  Console console;
  printChangesReading(reading, state_.record(), console);
  EXPECT_EQ(console.captured(),
            "\nThis file was made on V1.05 German.\n"
            "\nWARNING:  Line 15: Item 12, column 15 (Damage) is set to another value by line 10.\n"
            "\nChange lines: 1 to apply, 2 already applied.");

  // Without a "Changes:" line nothing is taken as a change line, so the item line is neither
  // counted nor judged.
  ChangesFileReading none = readChangesText("Torvane\nItem 12, column 15: 1 -> 2\n", sheet());
  EXPECT_FALSE(none.hasChangeList);
  EXPECT_EQ(none.lineCount, 0);
}

// A report sent through a PowerShell redirection is UTF-16 with a byte order
// mark; an editor may save UTF-8. Both are read in the game's code page.
TEST_F(ChangesFileTest, FilesInUtf8AndUtf16AreReadInTheGamesCodePage) {
  const std::string damage = cell("Item 12", 15);
  {
    // A Sound string of ASCII only, so that the file is all UTF-8.
    StatsSheet s = sheet();
    Console console;
    ASSERT_TRUE(applyStatsText(statsTextWithEdits(s, {{rowOf(s, "Sound 3"), 2, "old"}}), state_,
                               console));
  }
  const std::string text = "Changes:\r\nItem 12, column 15 (Damage): " + damage +
                           " -> 9\r\nSound 3: \"old\" -> \"Caf\xC3\xA9\"\r\n";
  // Starts with the little-endian byte order mark, so each code unit below has its low byte first.
  std::string utf16 = "\xFF\xFE";
  for (size_t at = 0; at < text.size(); ++at) {
    // The text is ASCII but for the UTF-8 of U+00E9.
    if (text.compare(at, 2, "\xC3\xA9") == 0) {
      // U+00E9 is two bytes in UTF-8 but one unit in UTF-16, so the step below skips its second
      // byte. The length is given because the unit's high byte is zero.
      utf16 += std::string("\xE9\0", 2);
      ++at;
    } else {
      // The braces make a string of exactly these two characters, the zero byte included.
      utf16 += std::string{text[at], '\0'};
    }
  }
  const StatsSheet s = sheet();
  // The same text as UTF-8 without a mark, as UTF-8 with one and as UTF-16; all three must give
  // the same edits.
  for (const std::string& file : {text, "\xEF\xBB\xBF" + text, utf16}) {
    EXPECT_TRUE(isChangesFile(file));
    ChangesFileReading reading = readChangesText(file, s);
    EXPECT_TRUE(reading.conflicts.empty()) << reading.conflicts[0];
    ASSERT_EQ(reading.edits.size(), 2u);
    // The edits follow the lines, so the second belongs to the sound. Its last character is the
    // single byte E9, as windows-1252 has it, not the two bytes of UTF-8.
    EXPECT_EQ(reading.edits[1].text, "Caf\xE9");
  }
  // A character the code page lacks is named wherever it stands, the first
  // of its line included: it is no unknown keyword.
  ChangesFileReading arrow = readChangesText(
      "Changes:\nSound 3: \"a\" -> \"\xE2\x86\x92\"\nItem 12, column 15 (Damage): " + damage +
          " -> 9\n\xE2\x86\x92Item 13, column 15 (Damage): 1 -> 2\n  \xD0\x96 x\n",
      s);
  EXPECT_EQ(arrow.conflicts,
            (std::vector<std::string>{
                "Line 2: U+2192 is not in the game's code page (windows-1252).",
                "Line 4: U+2192 is not in the game's code page (windows-1252).",
                "Line 5: U+0416 is not in the game's code page (windows-1252)."}));
  EXPECT_EQ(arrow.changing, 1);
  Console console;
  printChangesReading(arrow, state_.record(), console);
  EXPECT_TRUE(console.captured().starts_with(
      "\nThe text file is in UTF-8: converting it to the game's code page, windows-1252..."))
      << console.captured();
}

// What check and patch print between "Converting text file..." and the save.
TEST_F(ChangesFileTest, ApplyingPrintsTheReadingThenWhatThePatchAndTheRebuildPrint) {
  const std::string damage = cell("Item 12", 15);
  // The size of the attachment table, which ends the rebuild's closing message. How many pairs
  // were added depends on the game data, so that number is left out of the comparison.
  const int capacity = chainedTableBounds(state_.record(), ChainedTable::WeaponAttachments).entryCount();
  const std::string line = "Item 12, column 15 (Damage): " + damage + " -> 9\n";
  const ExecutableImage before = [&] {
    ExecutableImage copy;
    copyImage(state_.image, copy);
    return copy;
  }();
  auto same = [&] { return std::memcmp(before.data.get(), state_.image.data.get(), before.size) == 0; };

  Console conflicting;
  // The second line could be applied and is counted as such, but with the default
  // AtConflicts::Stop one conflict keeps the whole file from the image, as same() confirms.
  ChangesResult result =
      applyChangesText("Changes:\nItem 12, column 15 (Damage): 1 -> 2\n" + line, state_, conflicting);
  EXPECT_EQ(result.outcome, ChangesOutcome::Conflicts);
  EXPECT_EQ(result.conflicts, 1);
  EXPECT_EQ(conflicting.captured(),
            "\nWARNING:  Line 2: Item 12, column 15 (Damage) holds " + damage + ", not 1.\n"
            "\nChange lines: 1 to apply, 0 already applied."
            "\n1 line conflicts with this executable; nothing was saved.\n");
  EXPECT_TRUE(same());

  // No change line, or comments alone, which are a changes file too.
  for (const char* text : {"Changes:\n# nothing yet\n", "# nothing yet\n"}) {
    Console empty;
    EXPECT_EQ(applyChangesText(text, state_, empty).outcome, ChangesOutcome::NothingToDo);
    EXPECT_EQ(empty.captured(), "\nThe file holds no change line; nothing was saved.\n");
  }
  Console missing;
  // The build line makes this a file that must have a list, so the lack of "Changes:" is an error.
  // Comments alone, as above, only leave nothing to do.
  EXPECT_EQ(applyChangesText("V1.12 (JA2 Gold) version of executable detected\n# nothing yet\n",
                             state_, missing)
                .outcome,
            ChangesOutcome::Failed);
  EXPECT_EQ(missing.captured(), "The file holds no line \"Changes:\", so no change list.\n");
  EXPECT_TRUE(same());

  Console applied;
  result = applyChangesText("Changes:\n" + line, state_, applied);
  EXPECT_EQ(result.outcome, ChangesOutcome::Applied);
  const std::string& said = applied.captured();
  EXPECT_TRUE(said.starts_with("\nChange lines: 1 to apply, 0 already applied."
                               "\nSorting weapon attachments...\n"))
      << said;
  EXPECT_TRUE(said.ends_with(" of " + std::to_string(capacity) + " attachments added...")) << said;
  EXPECT_EQ(cell("Item 12", 15), "9");
}

// The lines of a whole change list, written as a changes file and applied to
// the executable they were taken from, make the image patch made.
TEST_F(ChangesFileTest, AChangeListWrittenAndAppliedGivesTheImageItWasTakenFrom) {
  // Run on two builds, since the layout of the tables depends on the version.
  for (int version : {kGold, kUbV100}) {
    SCOPED_TRACE(version);
    load(version);
    const StatsSheet original = sheet();
    const int flagged = weaponWithFlag(1, "1");
    // Covers each kind of row with values that are hard to carry: quotes, a "<TAB>" mark and
    // arrows inside strings, and an empty string. The last edit clears the flag of kind 1, so that
    // a pair has to go and the attachment table is rebuilt without it.
    const std::vector<CellEdit> edits = {
        {rowOf(original, "Item 12"), 15, "77"},
        {rowOf(original, "Item 300"), 30, "3"},
        {rowOf(original, "Combine2 4"), 5, "12345"},
        {rowOf(original, "AmmoName 2"), 3, "a \"b\" <TAB> -> c"},
        {rowOf(original, "Sound 7"), 2, "x -> y"},
        {rowOf(original, "Burst 15"), 2, ""},
        {flagged, kFirstFlagColumn + 1, "0"},
    };
    RunState edited;
    testing::loadSyntheticRunState(edited, version);
    // Both sides must start from the same bytes. A fresh load lacks the pass through
    // applyStatsText that load() made on state_, so the image is copied over.
    copyImage(state_.image, edited.image);
    Console console;
    ASSERT_TRUE(applyStatsText(statsTextWithEdits(original, edits), edited, console));
    // The changes are found by comparing the two images, not taken from the edits, so they tell
    // what the patch really did.
    std::vector<Change> changes = listChanges(version, state_.image.bytes(), edited.image.bytes());
    ASSERT_GE(changes.size(), edits.size() - 1);  // the quotes of the name are dropped
    const std::string file = changesFileText(state_.record(), changes);
    EXPECT_TRUE(isChangesFile(file));
    Console applying;
    // state_ still holds the image from before the edits, so the old value in every line is the
    // one it finds.
    ASSERT_EQ(applyChangesText(file, state_, applying).outcome, ChangesOutcome::Applied)
        << file << applying.captured();
    // Compares the whole image, so the attachment table must come out byte for byte the same by
    // both ways, the order of its pairs included.
    EXPECT_EQ(std::memcmp(state_.image.data.get(), edited.image.data.get(), edited.image.size), 0)
        << file;
  }
}

}  // namespace
}  // namespace torvane
