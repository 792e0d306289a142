/*
 * Checks how item description strings are stored and read back, and how whole tables are loaded.
 * The string tests write to one table filled with a known pattern and compare all of it with an
 * expected copy taken before the call, so a stray write anywhere shows. The loading tests put
 * files of chosen sizes into a temporary game folder, load them by relative path, and compare the
 * return value, the console text and the table bytes. Many of the cases are loaded a second time
 * from memory, where result and messages must be the same.
 */
#include "descriptions/description_tables.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "support/synthetic_game.h"

namespace torvane {
namespace {

namespace fs = std::filesystem;

// ---- The character shift ----

struct ShiftCase {
  uint8_t from;
  uint8_t to;
};

// The shift compares bytes as signed values, so 0x80 to 0xFF count as negative and pass unchanged.
// Only 0x21 to 0x7F move: down by one when decoding, up by one when encoding. The two directions
// are not exact inverses at the edges: 0x20 and 0x21 both decode to 0x20, and 0x7F and 0x80 both
// encode to 0x80.
TEST(CharacterShift, MovesOnlyPrintableBytesAboveSpace) {
  const ShiftCase decoding[] = {{0x01, 0x01}, {0x09, 0x09}, {0x0A, 0x0A}, {0x20, 0x20},
                                {0x21, 0x20}, {0x22, 0x21}, {0x42, 0x41}, {0x7F, 0x7E},
                                {0x80, 0x80}, {0xE9, 0xE9}, {0xFF, 0xFF}};
  // The braces turn the byte into an int, so that a failure prints a number and not a raw
  // character.
  for (ShiftCase c : decoding) EXPECT_EQ(decodeCharacter(c.from), c.to) << int{c.from};
  const ShiftCase encoding[] = {{0x00, 0x00}, {0x01, 0x01}, {0x20, 0x20}, {0x21, 0x22},
                                {0x41, 0x42}, {0x7E, 0x7F}, {0x7F, 0x80}, {0x80, 0x80},
                                {0xE9, 0xE9}, {0xFF, 0xFF}};
  for (ShiftCase c : encoding) EXPECT_EQ(encodeCharacter(c.from), c.to) << int{c.from};
}

// A table in memory whose every byte is non-zero, so high bytes and
// untouched characters show.
class DescriptionStrings : public ::testing::Test {
 protected:
  DescriptionStrings() {
    table_.data = std::make_unique<uint8_t[]>(kDescriptionTableBytes);
    // The values run from 0x90 to 0xEF and then repeat, so the sum fits a byte and is never zero.
    // Any terminator found later was therefore put there by a test or by the encoder.
    for (int32_t i = 0; i < kDescriptionTableBytes; ++i)
      table_.data[static_cast<size_t>(i)] = static_cast<uint8_t>(0x90 + i % 0x60);
  }
  // The offset of a character's low byte; its high byte is the next one. For item 5, kDescription,
  // character 0 this gives 5 * 800 + 320 = 4320. The record size is written out here, so the
  // expected positions do not depend on the constant the loader uses.
  static size_t at(int32_t item, DescriptionField field, int32_t character) {
    return static_cast<size_t>(item * 800 + field.start + 2 * character);
  }
  // Reads a fixed number of characters and goes on past a terminator, which lets a test see what
  // is left behind it.
  std::vector<uint8_t> lowBytes(int32_t item, DescriptionField field, int32_t count) const {
    std::vector<uint8_t> bytes;
    for (int32_t j = 0; j < count; ++j) bytes.push_back(table_.data[at(item, field, j)]);
    return bytes;
  }
  // Writes the bytes as stored, without shifting them and without adding a terminator: a caller
  // that wants one passes the 0x00 itself. The length is not checked against the field's room.
  void setLowBytes(int32_t item, DescriptionField field, const std::vector<uint8_t>& bytes) {
    for (size_t j = 0; j < bytes.size(); ++j)
      table_.data[at(item, field, static_cast<int32_t>(j))] = bytes[j];
  }
  std::vector<uint8_t> all() const {
    return {table_.data.get(), table_.data.get() + kDescriptionTableBytes};
  }
  // decodeDescription appends to its output, so each call starts from an empty string.
  std::string decode(int32_t item, DescriptionField field) const {
    std::string text;
    decodeDescription(table_, item, field, text);
    return text;
  }

  DescriptionTable table_;
};

TEST_F(DescriptionStrings, TextIsStoredShiftedInTheLowBytesWithATerminator) {
  std::vector<uint8_t> expected = all();
  // "Ab x!" by hand: 0x41 becomes 0x42, 0x62 becomes 0x63, the space stays 0x20, 0x78 becomes
  // 0x79, 0x21 becomes 0x22, and the terminator follows.
  const uint8_t stored[] = {0x42, 0x63, 0x20, 0x79, 0x22, 0x00};
  for (size_t j = 0; j < std::size(stored); ++j)
    expected[at(5, kDescription, static_cast<int32_t>(j))] = stored[j];

  EXPECT_TRUE(encodeDescription(table_, 5, kDescription, "Ab x!"));
  EXPECT_TRUE(all() == expected) << "only the six low bytes may change";
  EXPECT_EQ(decode(5, kDescription), "Ab x!");
}

TEST_F(DescriptionStrings, BytesAtTheEdgesOfTheShiftRoundTripAsStated) {
  // A stored 0x21 reads as a space, and a space is stored as 0x20.
  setLowBytes(2, kShortName, {0x21, 0x00});
  EXPECT_EQ(decode(2, kShortName), " ");
  // Decoding and encoding again does not restore the stored byte here: 0x21 was read as a space
  // and comes back as 0x20.
  EXPECT_TRUE(encodeDescription(table_, 2, kShortName, decode(2, kShortName)));
  EXPECT_EQ(lowBytes(2, kShortName, 2), (std::vector<uint8_t>{0x20, 0x00}));

  // 0x7F is stored as 0x80, which reads back as 0x80; 0xE9 passes both ways.
  EXPECT_TRUE(encodeDescription(table_, 2, kLongName, "\x7F\xE9"));
  EXPECT_EQ(lowBytes(2, kLongName, 3), (std::vector<uint8_t>{0x80, 0xE9, 0x00}));
  EXPECT_EQ(decode(2, kLongName), "\x80\xE9");

  // Stored control bytes come out as they are.
  setLowBytes(2, kShopDescription, {0x09, 0x0A, 0x01, 0x00});
  EXPECT_EQ(decode(2, kShopDescription), "\t\n\x01");
}

TEST_F(DescriptionStrings, AShorterTextEndsAtItsTerminatorAndKeepsTheRest) {
  // These bytes decode to "Longer". Storing "Ab" over them replaces only the first three, so the
  // codes of "ger" stay behind the new terminator.
  setLowBytes(7, kShopName, {0x4D, 0x70, 0x6F, 0x68, 0x66, 0x73, 0x00});
  std::vector<uint8_t> expected = all();
  expected[at(7, kShopName, 0)] = 0x42;
  expected[at(7, kShopName, 1)] = 0x63;
  expected[at(7, kShopName, 2)] = 0x00;

  EXPECT_TRUE(encodeDescription(table_, 7, kShopName, "Ab"));
  EXPECT_TRUE(all() == expected) << "high bytes and later characters keep their content";
  EXPECT_EQ(lowBytes(7, kShopName, 7),
            (std::vector<uint8_t>{0x42, 0x63, 0x00, 0x68, 0x66, 0x73, 0x00}));
  EXPECT_EQ(decode(7, kShopName), "Ab");
}

struct FieldCase {
  const char* name;
  DescriptionField field;
};

// Item and shop fields are two layouts of the same 800 bytes, so they overlap when tried on one
// table. kDescription and kShopDescription both end exactly at the record's end: 320 + 2 * 240 =
// 800 and 160 + 2 * 320 = 800.
constexpr FieldCase kFields[] = {
    {"short name", kShortName},      {"long name", kLongName},
    {"description", kDescription},   {"shop name", kShopName},
    {"shop description", kShopDescription},
};

// A string that fills its field without a terminator ends at the field's
// room, also where the field ends the table (item 350's last string).
TEST_F(DescriptionStrings, DecodingStopsAtTheRoomOfTheField) {
  for (const FieldCase& c : kFields) {
    for (int32_t item : {3, 350}) {
      SCOPED_TRACE(::testing::Message() << c.name << " of item " << item);
      // Nothing in this test stores a zero, so no terminator follows the field either. Decoding
      // that ran past the room would return extra characters for item 3, and for item 350's last
      // field would leave the table.
      setLowBytes(item, c.field, std::vector<uint8_t>(static_cast<size_t>(c.field.room), 0x42));
      EXPECT_EQ(decode(item, c.field), std::string(static_cast<size_t>(c.field.room), 'A'));
    }
  }
}

TEST_F(DescriptionStrings, EncodingKeepsRoomForTheTerminatorAndStaysInTheField) {
  for (const FieldCase& c : kFields) {
    for (int32_t item : {3, 350}) {
      SCOPED_TRACE(::testing::Message() << c.name << " of item " << item);
      const auto room = static_cast<size_t>(c.field.room);
      // Taken anew for each case, because the table keeps what the earlier cases stored.
      std::vector<uint8_t> expected = all();
      // 'b' is the stored form of 'a'. The loop fills room - 1 characters, 79 for a room of 80,
      // and the last slot is left for the terminator.
      for (size_t j = 0; j + 1 < room; ++j) expected[at(item, c.field, static_cast<int32_t>(j))] = 'b';
      expected[at(item, c.field, c.field.room - 1)] = 0;

      EXPECT_FALSE(encodeDescription(table_, item, c.field, std::string(room + 10, 'a')));
      EXPECT_TRUE(all() == expected) << "too long a text";
      EXPECT_EQ(decode(item, c.field), std::string(room - 1, 'a'));

      // The longest text that fits stores the same bytes as the cut one, so the same expectation
      // serves again and only the return value differs.
      EXPECT_TRUE(encodeDescription(table_, item, c.field, std::string(room - 1, 'a')));
      EXPECT_TRUE(all() == expected) << "a text that just fits";
    }
  }
}

// Texts are stored several characters at a time: every byte value at every
// position of texts of each length up to past two such steps must come out as
// the one-character shift gives it, high bytes and later characters kept.
TEST_F(DescriptionStrings, EveryByteAtEveryPositionIsShiftedAsOneCharacterIs) {
  // Lengths below eight go through the one-character loop. From eight on, where SSE2 is used, a
  // remainder is stored by a step that ends with the text: 13 characters take one step at 0 and
  // one at 5, which stores characters 5 to 7 twice. Multiples of eight need no such extra step.
  for (size_t length = 0; length <= 40; ++length) {
    for (int first = 0; first < 256; first += 7) {
      std::string text(length, '\0');
      // Since 37 is odd, no byte value repeats within a text, which helps to expose a character
      // that lands in the wrong slot. Some texts contain a zero byte; the encoder goes by the
      // text's length and stores it like the others.
      for (size_t j = 0; j < length; ++j) text[j] = static_cast<char>((first + 37 * j) % 256);
      std::vector<uint8_t> expected = all();
      // The one-character function serves as the reference here; CharacterShift checks it on its
      // own.
      for (size_t j = 0; j < length; ++j)
        expected[at(9, kDescription, static_cast<int32_t>(j))] =
            encodeCharacter(static_cast<uint8_t>(text[j]));
      expected[at(9, kDescription, static_cast<int32_t>(length))] = 0;

      EXPECT_TRUE(encodeDescription(table_, 9, kDescription, text));
      // Ends the test at the first mismatch, since later rounds start from the same table.
      ASSERT_TRUE(all() == expected) << "length " << length << ", first byte " << first;
    }
  }
}

TEST_F(DescriptionStrings, ItemsOutsideTheTableHaveNoStrings) {
  const std::vector<uint8_t> before = all();
  // The nearest numbers outside the valid range of 0 to 350. Encoding returns false for them
  // although the text is short enough, so false does not always mean that a text was cut.
  for (int32_t item : {-1, 351}) {
    EXPECT_EQ(decode(item, kShortName), "") << item;
    EXPECT_FALSE(encodeDescription(table_, item, kShortName, "x")) << item;
  }
  EXPECT_TRUE(all() == before);
}

// ---- Loading the files ----

constexpr int kMissing = -1;
// Both markers are negative so that they cannot be mistaken for a size; 0 is a real case, the
// empty file.
constexpr int kFolder = -2;

std::vector<uint8_t> patternFile(size_t size, uint8_t seed) {
  std::vector<uint8_t> bytes(size);
  // The sum is cut to its low byte. The i / 800 term adds one more for each record, and the seed
  // moves every byte, so files made with seeds 1 and 2 differ at each offset and a mix-up of item
  // and shop data is noticed.
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>(i * 7 + i / 800 + seed);
  return bytes;
}

// Runs each test from a fresh game folder, as the tool is run from the
// game's folder, and puts the old current folder back afterwards.
class DescriptionFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    std::error_code error;
    // Must be read before the folder changes, as TearDown returns to it.
    previous_ = fs::current_path(error);
    ASSERT_FALSE(error);
    fs::current_path(folder_.path(), error);
    ASSERT_FALSE(error);
    clearFiles();
  }
  void TearDown() override {
    std::error_code error;
    fs::current_path(previous_, error);
    EXPECT_FALSE(error);
  }
  void clearFiles() {
    std::error_code error;
    fs::remove_all("data", error);
    // create_directories returns true only when it made a folder, so this also fails if the old
    // one could not be removed.
    ASSERT_TRUE(fs::create_directories("data/binarydata", error));
  }
  // A file of `size` bytes, a folder or nothing at the path; returns the bytes.
  std::vector<uint8_t> place(const char* path, int size, uint8_t seed) {
    // A missing file, a folder and an empty file all give back an empty vector; callers tell them
    // apart by the size they asked for.
    if (size == kMissing) return {};
    if (size == kFolder) {
      std::error_code error;
      EXPECT_TRUE(fs::create_directory(path, error)) << error.message();
      return {};
    }
    std::vector<uint8_t> bytes = patternFile(static_cast<size_t>(size), seed);
    EXPECT_TRUE(testing::writeFileBytes(path, bytes));
    return bytes;
  }
  bool load(int version) {
    // Starts from empty tables and an empty capture, so that what a test sees comes from this load
    // alone.
    tables_ = {};
    console_.clearCaptured();
    return loadDescriptionTables(kVersionCatalogue[version], tables_, console_);
  }
  static bool holdsStartOf(const DescriptionTable& table, const std::vector<uint8_t>& file) {
    // The first two conditions guard the comparison, which reads kDescriptionTableBytes from both
    // sides. Bytes of a longer file beyond that are ignored, as the loader ignores them.
    return table.data && file.size() >= static_cast<size_t>(kDescriptionTableBytes) &&
           std::equal(file.begin(), file.begin() + kDescriptionTableBytes, table.data.get());
  }

  testing::TempFolder folder_;
  fs::path previous_;
  DescriptionTables tables_;
  Console console_;
};

constexpr char kReading[] = "\nReading item descriptions...";
constexpr char kItemPath[] = "data/binarydata/itemdesc.edt";
constexpr char kShopPath[] = "data/binarydata/braydesc.edt";
constexpr char kUbItemPath[] = "data/binarydata/itmdsc25.edt";
constexpr int kGold = 0;

struct LoadCase {
  const char* what;
  // Both sizes take a byte count, kMissing or kFolder.
  int itemSize;
  int shopSize;
  const char* failure;  // printed after the progress message; nullptr when loaded
};

// The first failure ends the load, so when both files are bad only the item file's message is
// expected.
TEST_F(DescriptionFiles, BaseGameBuildsLoadTheItemFileThenTheShopFile) {
  const LoadCase cases[] = {
      {"both whole", 280800, 280800, nullptr},
      {"both a byte longer", 280801, 280801, nullptr},
      {"item file missing", kMissing, 280800,
       "Error reading item descriptions.\nYou must have the data/binarydata/itemdesc.edt file "
       "installed.\n"},
      {"both missing", kMissing, kMissing,
       "Error reading item descriptions.\nYou must have the data/binarydata/itemdesc.edt file "
       "installed.\n"},
      {"item file a byte short", 280799, 280800,
       "Error while reading item descriptions (Read 280799 of 280800 bytes).\n"},
      {"item file short, shop file missing", 280799, kMissing,
       "Error while reading item descriptions (Read 280799 of 280800 bytes).\n"},
      {"item file empty", 0, 280800,
       "Error while reading item descriptions (Read 0 of 280800 bytes).\n"},
      {"shop file missing", 280800, kMissing,
       "Error reading Bobby Ray's item descriptions.\nYou must have the "
       "data/binarydata/braydesc.edt file installed.\n"},
      {"shop file a byte short", 280800, 280799,
       "Error while reading Bobby Ray's item descriptions (Read 280799 of 280800 bytes).\n"},
      {"shop file empty", 280801, 0,
       "Error while reading Bobby Ray's item descriptions (Read 0 of 280800 bytes).\n"},
#ifndef _WIN32
      // POSIX opens a folder but reads nothing from it.
      {"item file a folder", kFolder, 280800,
       "Error while reading item descriptions (Read 0 of 280800 bytes).\n"},
      {"shop file a folder", 280800, kFolder,
       "Error while reading Bobby Ray's item descriptions (Read 0 of 280800 bytes).\n"},
#endif
  };
  for (const LoadCase& c : cases) {
    SCOPED_TRACE(c.what);
    // Needed for each case: place() writes nothing for kMissing, and a file from the case before
    // would still be found.
    clearFiles();
    const std::vector<uint8_t> items = place(kItemPath, c.itemSize, 1);
    const std::vector<uint8_t> shop = place(kShopPath, c.shopSize, 2);
    const bool loaded = load(kGold);
    EXPECT_EQ(loaded, c.failure == nullptr);
    EXPECT_EQ(console_.captured(), std::string(kReading) + (c.failure ? c.failure : ""));
    if (loaded) {
      EXPECT_TRUE(holdsStartOf(tables_.items, items));
      EXPECT_TRUE(holdsStartOf(tables_.shop, shop));
      EXPECT_TRUE(tables_.hasShop());
    }

    // The same files handed over in memory load alike, with the same messages.
    auto given = [](int size, const std::vector<uint8_t>& bytes) {
      // Only kMissing becomes an absent value. A folder is passed as present but empty bytes,
      // which gives the same "Read 0" message as reading it on POSIX.
      return size == kMissing ? std::nullopt : std::optional<ConstBytes>(bytes);
    };
    DescriptionTables fromBytes;
    Console bytesConsole;
    EXPECT_EQ(loadDescriptionTables(kVersionCatalogue[kGold],
                                    {given(c.itemSize, items), given(c.shopSize, shop)}, fromBytes,
                                    bytesConsole),
              loaded);
    EXPECT_EQ(bytesConsole.captured(), console_.captured());
    if (loaded) {
      EXPECT_TRUE(holdsStartOf(fromBytes.items, items));
      EXPECT_TRUE(holdsStartOf(fromBytes.shop, shop));
    }
  }
}

// In memory as on disk: the shop file of a "UB" build is not looked at, and
// a table that cannot be had is reported with its size.
TEST(DescriptionBytes, UnfinishedBusinessIgnoresAShopFileAndNoMemoryIsReported) {
  const std::vector<uint8_t> items = patternFile(280800, 3);
  DescriptionTables tables;
  Console console;
  // The shop bytes are present but empty. Had they been looked at, the load would have failed with
  // a short read of 0 bytes, so success shows that they were skipped.
  EXPECT_TRUE(loadDescriptionTables(kVersionCatalogue[14], {ConstBytes(items), ConstBytes{}},
                                    tables, console));
  EXPECT_EQ(console.captured(), kReading);
  EXPECT_TRUE(std::equal(items.begin(), items.end(), tables.items.data.get()));
  EXPECT_FALSE(tables.hasShop());

  for (RunBuffer unallocated : {RunBuffer::ItemDescriptions, RunBuffer::ShopDescriptions}) {
    DescriptionTables noRoom;
    Console noRoomConsole;
    FaultPlan noMemory;
    noMemory.unallocated = unallocated;
    EXPECT_FALSE(loadDescriptionTables(kVersionCatalogue[kGold], {ConstBytes(items), ConstBytes(items)},
                                       noRoom, noRoomConsole, noMemory));
    EXPECT_EQ(noRoomConsole.captured(), std::string(kReading) + "Unable to allocate 280800 bytes.\n");
  }
}

// The "UB" builds read itmdsc25.edt only: a shop file beside it that could
// not even be read is never opened.
TEST_F(DescriptionFiles, UnfinishedBusinessBuildsLoadTheirItemFileOnly) {
  for (int version : {13, 14, 15}) {
    SCOPED_TRACE(kVersionCatalogue[version].label);
    clearFiles();
    const std::vector<uint8_t> items = place(kUbItemPath, 280800, 3);
    place(kShopPath, kFolder, 0);
    EXPECT_TRUE(load(version));
    EXPECT_EQ(console_.captured(), kReading);
    EXPECT_TRUE(holdsStartOf(tables_.items, items));
    EXPECT_FALSE(tables_.hasShop());
  }

  // Removes the item file left by the loop. With only the base game's two files in place the load
  // must fail, which shows that there is no falling back to itemdesc.edt.
  clearFiles();
  place(kItemPath, 280800, 1);
  place(kShopPath, 280800, 2);
  EXPECT_FALSE(load(13));
  EXPECT_EQ(console_.captured(),
            std::string(kReading) +
                "Error reading item descriptions.\nYou must have the data/binarydata/itmdsc25.edt "
                "file installed.\n");
}

// Each table's buffer, when it cannot be had, is reported with its size and
// ends the load there: the shop file is not read without its item file.
TEST_F(DescriptionFiles, NoMemoryForATableIsReportedWithItsSize) {
  place(kItemPath, 280800, 1);
  place(kShopPath, 280800, 2);
  for (RunBuffer unallocated : {RunBuffer::ItemDescriptions, RunBuffer::ShopDescriptions}) {
    tables_ = {};
    console_.clearCaptured();
    FaultPlan noMemory;
    noMemory.unallocated = unallocated;
    EXPECT_FALSE(loadDescriptionTables(kVersionCatalogue[kGold], tables_, console_, noMemory));
    EXPECT_EQ(console_.captured(), std::string(kReading) + "Unable to allocate 280800 bytes.\n");
    // A failed load does not undo what was loaded before it: when the shop table gets no memory,
    // the item table stays filled although the call returned false.
    EXPECT_EQ(static_cast<bool>(tables_.items.data), unallocated == RunBuffer::ShopDescriptions);
    EXPECT_FALSE(tables_.shop.data);
  }
}

TEST_F(DescriptionFiles, FileFaultsReportTheItemFile) {
  place(kItemPath, 280800, 1);
  place(kShopPath, 280800, 2);
  FaultPlan faults;
  // A file that fails to open is reported in the same words as a missing one.
  faults.failing = FileStep::Open;
  EXPECT_FALSE(loadDescriptionTables(kVersionCatalogue[kGold], tables_, console_, faults));
  EXPECT_EQ(console_.captured(),
            std::string(kReading) +
                "Error reading item descriptions.\nYou must have the data/binarydata/itemdesc.edt "
                "file installed.\n");

  console_.clearCaptured();
  tables_ = {};
  // The file opens this time but yields no bytes, so the failure is reported as a short read with
  // a count of 0.
  faults.failing = FileStep::Read;
  EXPECT_FALSE(loadDescriptionTables(kVersionCatalogue[kGold], tables_, console_, faults));
  EXPECT_EQ(console_.captured(),
            std::string(kReading) +
                "Error while reading item descriptions (Read 0 of 280800 bytes).\n");
}

}  // namespace
}  // namespace torvane
