// The change list of two images of a synthetic build, each kind of change on
// its own and together, and the report lines it makes.
#include "editing/change_list.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "image/field_catalogue.h"
#include "image/version_catalogue.h"
#include "image/weapon_attachments.h"
#include "support/synthetic_game.h"

namespace torvane {
namespace {

constexpr int kGold = 0;     // "V1.12 (JA2 Gold)"
constexpr int kUbV100 = 13;  // "UB V1.00": 20 ammunition name rows, 71 weapons

std::vector<std::string> linesOf(const std::vector<Change>& changes) {
  std::vector<std::string> lines;
  for (const Change& change : changes) lines.push_back(changeLine(change));
  return lines;
}

// The field walk index of a class slot.
FieldRef field(ItemClass itemClass, int slot) { return {itemClass, static_cast<int8_t>(slot)}; }

class ChangeListTest : public ::testing::Test {
 protected:
  void load(int version) {
    testing::loadSyntheticRunState(state_, version);
    ConstBytes image = state_.image.bytes();
    before_.assign(image.begin(), image.end());
  }
  void SetUp() override { load(kGold); }

  Bytes after() { return state_.image.bytes(); }
  const VersionRecord& record() const { return state_.record(); }
  std::vector<std::string> lines() {
    return linesOf(listChanges(state_.version, before_, state_.image.bytes()));
  }
  int32_t fieldOf(FieldRef ref, int item) {
    return readField(state_.image.bytes(), state_.version, ref, item).value();
  }
  // Stores `text` as the low bytes of an ammunition name row, then its terminator.
  void storeAmmoName(AmmoNameTable table, int row, std::string_view text) {
    int32_t start = ammoNameRowOffset(record(), table, row);
    for (size_t j = 0; j <= text.size(); ++j)
      storeU8(after(), start + 2 * static_cast<int32_t>(j),
              j < text.size() ? static_cast<uint8_t>(text[j]) : 0);
  }
  void setAttachmentTable(const std::vector<uint32_t>& pairs) {
    TableBounds table = chainedTableBounds(record(), ChainedTable::WeaponAttachments);
    for (int32_t entry = 0; entry < table.entryCount(); ++entry)
      storeU32(after(), table.entryOffset(entry),
               pairs[std::min<size_t>(static_cast<size_t>(entry), pairs.size() - 1)]);
  }

  RunState state_;
  std::vector<uint8_t> before_;
};

TEST_F(ChangeListTest, IdenticalImagesHaveNoChangeAndAValueWrittenBackIsNone) {
  EXPECT_TRUE(lines().empty());
  // A field and a string written with what they hold.
  ASSERT_TRUE(writeField(after(), state_.version, field(ItemClass::Weapons, 8), 12,
                         fieldOf(field(ItemClass::Weapons, 8), 12)));
  std::string sound;
  for (int32_t at = soundStringOffset(record(), 9); before_[static_cast<size_t>(at)] != 0; ++at)
    sound += static_cast<char>(before_[static_cast<size_t>(at)]);
  storeString(after(), soundStringOffset(record(), 9), sound);
  EXPECT_TRUE(lines().empty());
  EXPECT_EQ(changeReport({}), "\nChanges:\n\nNo value would change; nothing was saved.\n");
}

// One change of each storage, each on its own, in the two kinds of build.
TEST_F(ChangeListTest, EachKindOfValueGivesItsOneLineAsTheDumpShowsIt) {
  for (int version : {kGold, kUbV100}) {
    SCOPED_TRACE(kVersionCatalogue[version].label);
    load(version);
    struct Case {
      const char* what;
      FieldRef field;  // an item field, or
      ChainedTable table;  // a table value when the field's slot is -1
      int row;
      int valueOrSlot;  // the table value's number
      int32_t written;
      std::string line;  // without its old value
    };
    const Case cases[] = {
        {"unsigned 8-bit", field(ItemClass::Weapons, 8), {}, 12, 0, 300,
         "Item 12, column 15 (Damage): %old -> 44"},
        {"unsigned 16-bit", field(ItemClass::Weapons, 12), {}, 30, 0, 54321,
         "Item 30, column 19 (Range): %old -> 54321"},
        {"signed 8-bit", field(ItemClass::AllItems, 14), {}, 200, 0, 200,
         "Item 200, column 42 (Durability): %old -> -56"},
        {"signed 16-bit", field(ItemClass::BobbyRays2, 0), {}, 6, 0, -2,
         "Item 6, column 62 (BR's Fire Rate): %old -> -2"},
        {"table entry", {ItemClass::Weapons, -1}, ChainedTable::Attach, 3, 0, -1,
         "Attach 3, column 2: %old -> 65535"},
        {"last value of a four-value entry", {ItemClass::Weapons, -1}, ChainedTable::Combine3, 2,
         3, 7, "Combine3 2, column 5: %old -> 7"},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.what);
      std::string old;
      if (c.field.slot >= 0) {
        old = std::to_string(fieldOf(c.field, c.row));
        ASSERT_TRUE(writeField(after(), state_.version, c.field, c.row, c.written));
      } else {
        int32_t at = chainedTableBounds(record(), c.table).entryOffset(c.row) + 2 * c.valueOrSlot;
        old = std::to_string(loadU16(before_, at));
        storeU16(after(), at, static_cast<uint16_t>(c.written));
      }
      std::string line = c.line;
      line.replace(line.find("%old"), 4, old);
      EXPECT_EQ(lines(), std::vector<std::string>{line});
      load(version);
    }
  }
}

TEST_F(ChangeListTest, StringsAreShownWholeWithControlCharactersByName) {
  load(kUbV100);
  storeAmmoName(AmmoNameTable::A, 4, "9mm");
  const std::vector<uint8_t> named = {after().begin(), after().end()};
  before_ = named;
  storeAmmoName(AmmoNameTable::A, 4, "9mm JHP");
  storeAmmoName(AmmoNameTable::B, 19, "x");  // a row only table B has
  storeString(after(), soundStringOffset(record(), 5), "new\tsound\n");
  storeString(after(), burstStringOffset(record(), 15), std::string("\r\x1b\x7f\"<TAB>", 9));
  std::vector<std::string> shown = lines();
  ASSERT_EQ(shown.size(), 4u);
  EXPECT_EQ(shown[0], "AmmoName 4, column 2: \"9mm\" -> \"9mm JHP\"");
  EXPECT_TRUE(shown[1].starts_with("AmmoName 19, column 3: \"")) << shown[1];
  EXPECT_TRUE(shown[1].ends_with("\" -> \"x\"")) << shown[1];
  EXPECT_TRUE(shown[2].starts_with("Sound 5: \"")) << shown[2];
  EXPECT_TRUE(shown[2].ends_with("\" -> \"new<TAB>sound<LF>\"")) << shown[2];
  // A quote doubled and a '<' by code, so that no text reads back as a name.
  EXPECT_TRUE(shown[3].ends_with("\" -> \"<CR><x1B><x7F>\"\"<x3C>TAB>\"")) << shown[3];
  // Bytes after the terminator are no part of a string.
  before_ = named;
  load(kUbV100);
  storeAmmoName(AmmoNameTable::A, 4, "9mm");
  before_.assign(after().begin(), after().end());
  storeU8(after(), ammoNameRowOffset(record(), AmmoNameTable::A, 4) + 2 * 5, 'z');
  EXPECT_TRUE(lines().empty());
}

TEST_F(ChangeListTest, TheAttachmentTableIsComparedByThePairsItHolds) {
  const uint32_t silencer5 = packAttachment(5, 207);
  const uint32_t bipod5 = packAttachment(5, 209);
  const uint32_t talon3 = packAttachment(3, 50);
  const uint32_t strange = packAttachment(3, 1234);  // no attachment kind
  setAttachmentTable({bipod5, silencer5, talon3, strange});
  before_.assign(after().begin(), after().end());
  struct Case {
    const char* what;
    std::vector<uint32_t> table;
    std::vector<std::string> lines;
  } cases[] = {
      {"same entries", {bipod5, silencer5, talon3, strange}, {}},
      {"another order", {talon3, strange, silencer5, bipod5},
       {"Weapon attachments: same pairs, new order"}},
      {"other copies", {bipod5, silencer5, silencer5, talon3, strange},
       {"Weapon attachments: same pairs, new order"}},
      // By weapon, then in the order of the flag columns: Talon, kind 4,
      // after the Bipod, kind 3; an item of no kind last.
      {"pairs added and removed",
       {packAttachment(5, 50), silencer5, packAttachment(3, 207), talon3},
       {"Weapon attachments: + Item 3 with Item 207",
        "Weapon attachments: - Item 3 with Item 1234",
        "Weapon attachments: - Item 5 with Item 209",
        "Weapon attachments: + Item 5 with Item 50"}},
      // An entry of 0 holds no pair: a rebuild with no flags at all clears the table.
      {"cleared", {0}, {"Weapon attachments: - Item 3 with Item 50",
                        "Weapon attachments: - Item 3 with Item 1234",
                        "Weapon attachments: - Item 5 with Item 207",
                        "Weapon attachments: - Item 5 with Item 209"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    setAttachmentTable(c.table);
    EXPECT_EQ(lines(), c.lines);
  }
}

TEST_F(ChangeListTest, ChangesComeInTheOrderOfTheFileAndAreCounted) {
  // Made in another order than the file's.
  auto bump = [this](ItemClass itemClass, int slot, int item) {
    int32_t old = fieldOf(field(itemClass, slot), item);
    writeField(after(), state_.version, field(itemClass, slot), item, old + 1);
    return std::to_string(old) + " -> " + std::to_string(old + 1);
  };
  auto bumpEntry = [this](ChainedTable table) {
    int32_t at = chainedTableBounds(record(), table).entryOffset(0);
    uint16_t old = loadU16(before_, at);
    storeU16(after(), at, static_cast<uint16_t>(old ^ 1));
    return std::to_string(old) + " -> " + std::to_string(old ^ 1);
  };
  storeString(after(), burstStringOffset(record(), 2), "b");
  const std::string convertAmmo = bumpEntry(ChainedTable::ConvertAmmo);
  const std::string attach = bumpEntry(ChainedTable::Attach);
  const std::string allItems = bump(ItemClass::AllItems, 0, 9);
  const std::string weapons = bump(ItemClass::Weapons, 0, 9);
  const std::string shop = bump(ItemClass::BobbyRays, 0, 2);
  std::vector<Change> changes = listChanges(state_.version, before_, state_.image.bytes());
  std::vector<std::string> shown = linesOf(changes);
  ASSERT_EQ(shown.size(), 6u);
  EXPECT_EQ(shown[0], "Item 2, column 60 (Bobby Ray's Stock): " + shop);
  EXPECT_EQ(shown[1], "Item 9, column 7 (Class1): " + weapons);
  EXPECT_EQ(shown[2], "Item 9, column 28 (Attack Type): " + allItems);
  EXPECT_EQ(shown[3], "Attach 0, column 2: " + attach);
  EXPECT_EQ(shown[4], "ConvertAmmo 0, column 2: " + convertAmmo);
  EXPECT_TRUE(shown[5].starts_with("Burst 2: \"") && shown[5].ends_with("\" -> \"b\""))
      << shown[5];

  std::string report = "\nChanges:\n";
  for (const std::string& line : shown) report += line + "\n";
  EXPECT_EQ(changeReport(changes), report + "\n6 values would change; nothing was saved.\n");
  EXPECT_EQ(changeReport({changes[0]}),
            "\nChanges:\n" + shown[0] + "\n\n1 value would change; nothing was saved.\n");
}

}  // namespace
}  // namespace torvane
