// The patch command end to end: the built tool dumps a synthetic game folder,
// the test edits the file as a user or a spreadsheet would, and the tool
// patches the executable with it.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#ifdef __linux__
#include <sys/mount.h>
#include <unistd.h>
#endif

#include "base/bytes.h"
#include "image/field_catalogue.h"
#include "image/version_catalogue.h"
#include "support/expected_text.h"
#include "support/game_folder_test.h"
#include "support/synthetic_game.h"
#include "support/tool_runner.h"

namespace torvane::testing {
namespace {

// Checks the patch command by its console text, its exit status and the bytes it leaves in the
// executable. A test writes a game with writeGame, which keeps the executable's bytes in
// original_, then takes a stats file from make, changes its text with the split and join helpers
// and passes it to patch. The expected bytes are built from original_ and not from the patched
// file, so writeGame has to come first and original_ has to match what is on disk when a patch
// starts. Successful runs rebuild the attachment table, so its pairs are worked out separately
// from the flag columns.
constexpr int kGold = 0;  // "V1.12 (JA2 Gold)"
// Column numbers count from 1, as the tool's warnings do, so an index into a split row is one
// less: column 7 is columns[6].
constexpr int kFirstClassColumn = 7;
// The attachment flags start right behind the class fields, one column for each kind in the order
// of kAttachmentKinds.
constexpr int kFirstAttachmentColumn = kFirstClassColumn + kUsedSlotCount;

// Ends without a line break, because what follows, a warning or the text of endOfRun, brings its
// own leading one.
std::string startOfRun(int version) {
  return kBanner + kVersionCatalogue[version].label +
         " version of executable detected\n\nReading binary data...\nReading item descriptions..."
         "\nConverting text file...";
}

// The first number is the count of distinct pairs, the second the size of the table. The copies
// that fill the rest of the table are not counted.
std::string endOfRun(int pairs, int capacity) {
  return "\nDescriptions not saved...\nSorting weapon attachments...\n" + std::to_string(pairs) +
         " of " + std::to_string(capacity) +
         " attachments added...\nSaving binary data...\nDone!\n";
}

TableBounds attachmentTable(int version) {
  return chainedTableBounds(kVersionCatalogue[version], ChainedTable::WeaponAttachments);
}

// The pairs of the "1" attachment columns of a stats file (CR LF line ends),
// grouped by kind, in the order of the item rows.
std::vector<uint32_t> pairsOfTheFlags(const std::string& stats) {
  // One list per kind makes the kind the outer order and the item row the inner one. If Item 1 has
  // the second kind and Item 4 the first, the pair of Item 4 comes first.
  std::vector<std::vector<uint32_t>> byKind(kAttachmentKindCount);
  for (const std::string& line : split(stats, "\r\n")) {
    if (!line.starts_with("Item ")) continue;
    std::vector<std::string> columns = split(line, "\t");
    // The number follows the five characters of "Item ", so "Item 12" gives 12.
    int item = std::stoi(columns[0].substr(5));
    // A pair holds the weapon's item number in the upper 16 bits and the attachment's in the lower
    // 16: Item 7 gives 0x00070000 plus the kind's item number. The match is on the exact text "1",
    // so "1.0" does not count, and at() throws on a row that ends before its flags. Callers
    // therefore pass a complete dump, not an edited text.
    for (int k = 0; k < kAttachmentKindCount; ++k)
      if (columns.at(static_cast<size_t>(kFirstAttachmentColumn - 1 + k)) == "1")
        byKind[static_cast<size_t>(k)].push_back(
            static_cast<uint32_t>(item) << 16 |
            static_cast<uint32_t>(kAttachmentKinds[k].itemNumber));
  }
  std::vector<uint32_t> pairs;
  for (const std::vector<uint32_t>& kind : byKind)
    pairs.insert(pairs.end(), kind.begin(), kind.end());
  return pairs;
}

// The executable as the patch of an unchanged file must leave it: the same
// bytes, except the attachment table, which holds the pairs and then copies
// of the last one.
std::vector<uint8_t> expectedAfterRoundTrip(const std::vector<uint8_t>& executable, int version,
                                            const std::vector<uint32_t>& pairs) {
  std::vector<uint8_t> expected = executable;
  TableBounds table = attachmentTable(version);
  for (int entry = 0; entry < table.entryCount(); ++entry) {
    // With three pairs, entries 0 to 2 take them in order and each later entry repeats the third.
    // The empty case is tested first because size() - 1 would wrap around on an empty list; the
    // table is then all zeros.
    uint32_t pair =
        pairs.empty() ? 0 : pairs[std::min<size_t>(static_cast<size_t>(entry), pairs.size() - 1)];
    storeU32(expected, table.entryOffset(entry), pair);
  }
  return expected;
}

// Quotes around every field that holds a space, as spreadsheets save.
std::string quotedWhereSpaced(const std::string& stats) {
  std::vector<std::string> lines = split(stats, "\r\n");
  for (std::string& line : lines) {
    std::vector<std::string> fields = split(line, "\t");
    // Row names such as "Item 5" hold a space too, so the reader has to strip quotes from the
    // first field as well as from headings and texts.
    for (std::string& field : fields)
      if (field.find(' ') != std::string::npos) field = "\"" + field + "\"";
    line = join(fields, "\t");
  }
  return join(lines, "\r\n");
}

// Every number of the item and table rows with a zero decimal part, as a
// data-analysis library writes a column that holds an "n/a": 12.0.
std::string withZeroDecimalParts(const std::string& stats) {
  std::vector<std::string> lines = split(stats, "\r\n");
  // Starts at 1 to leave the heading line as it is.
  for (size_t i = 1; i < lines.size(); ++i) {
    std::vector<std::string> fields = split(lines[i], "\t");
    bool item = lines[i].starts_with("Item ");
    // These rows hold text, where ".0" would become part of the stored string and change the
    // executable.
    bool strings = lines[i].starts_with("AmmoName ") || lines[i].starts_with("Sound ") ||
                   lines[i].starts_with("Burst ");
    if (strings) continue;
    // An item row is changed from its first class field on, flags included, so a set flag reads
    // "1.0". Table rows are changed from the cell behind the row name.
    for (size_t f = item ? kFirstClassColumn - 1 : 1; f < fields.size(); ++f)
      if (fields[f] != "n/a") fields[f] += ".0";
    lines[i] = join(fields, "\t");
  }
  return join(lines, "\r\n");
}

class PatchTest : public GameFolderTest {
 protected:
  // By default with an attachment table that holds entries no flag shows
  // (pairs of items of no kind, of items without flag columns, duplicates),
  // so that every patch shows how the rebuild treats them.
  void writeGame(int version, bool unusableAttachments = true) {
    version_ = version;
    SyntheticContent content;
    content.unusableAttachments = unusableAttachments;
    writeSyntheticGame(folder_.path(), version, 1, content);
    original_ = readFileBytes(file("game.exe"));
  }

  // Both checks are EXPECTs, so a difference in the messages does not stop the test before it
  // compares the executable.
  void expectPatch(const ToolRun& result, const std::string& output, int status) {
    EXPECT_EQ(result.output, consoleText(output));
    EXPECT_EQ(result.exitStatus, status);
  }

  // The attachment pairs a patch with `stats` leaves, the flagged ones and
  // those of the table that no row decides.
  std::vector<uint32_t> pairsAfter(const std::string& stats) const {
    // Starts from original_ because pairs that no row decides can be found in the old table alone.
    // The stats text needs CR LF line ends and complete item rows, as pairsOfTheFlags reads it.
    return attachmentPairsAfterPatch(original_, version_, pairsOfTheFlags(stats));
  }

  int version_ = kGold;
  // The executable before any patch. Tests that patch several times write it back between runs,
  // and a test that alters the game itself has to update it.
  std::vector<uint8_t> original_;
};

TEST_F(PatchTest, AnUnchangedFileRebuildsOnlyTheAttachmentTableInEveryBuild) {
  for (int version = 0; version < kVersionCount; ++version) {
    SCOPED_TRACE(kVersionCatalogue[version].label);
    writeGame(version);
    const std::string stats = make();
    const std::vector<uint32_t> pairs = pairsAfter(stats);
    const int capacity = attachmentTable(version).entryCount();
    expectPatch(patch(stats),
                startOfRun(version) + endOfRun(static_cast<int>(pairs.size()), capacity), 0);
    EXPECT_EQ(executable(), expectedAfterRoundTrip(original_, version, pairs));

    // A table as a game holds it is written back as it was: not a byte changes.
    writeGame(version, false);
    ASSERT_EQ(patch(make()).exitStatus, 0);
    EXPECT_TRUE(executable() == original_);
  }
}

TEST_F(PatchTest, LineFeedLineEndsSpreadsheetQuotingAndZeroDecimalPartsPatchAlike) {
  writeGame(kGold);
  const std::string stats = make();
  // Worked out from the dump before it is changed: pairsOfTheFlags splits at CR LF and looks for a
  // bare "1", so it could not read these variants.
  const std::vector<uint8_t> expected =
      expectedAfterRoundTrip(original_, kGold, pairsAfter(stats));
  const std::string variants[] = {join(split(stats, "\r\n"), "\n"), quotedWhereSpaced(stats),
                                  withZeroDecimalParts(stats)};
  for (const std::string& variant : variants) {
    // Each variant starts from the unpatched game. Otherwise a variant that changed nothing would
    // still match, thanks to the patch before it.
    ASSERT_TRUE(writeFileBytes(file("game.exe"), original_));
    ToolRun result = patch(variant);
    EXPECT_EQ(result.exitStatus, 0) << result.output;
    EXPECT_EQ(result.output.find("WARNING"), std::string::npos) << result.output;
    EXPECT_EQ(executable(), expected);
  }
}

TEST_F(PatchTest, AnOlderLayoutIsConvertedWithAWarning) {
  writeGame(kGold);
  const std::string stats = make();
  const std::vector<uint32_t> pairs = pairsAfter(stats);
  // One more column behind each of the four sound columns of "Weapons".
  const int soundColumns[] = {24, 25, 26, 27};
  // Pins the column numbers to the catalogue: column 24 is walk index 24 - 7 = 17. Column 27 is
  // index 20 but slot 23, so slots and columns do not advance together, and a changed walk stops
  // the test here.
  ASSERT_EQ(kFieldWalk[static_cast<size_t>(soundColumns[0] - kFirstClassColumn)].slot, 17);
  ASSERT_EQ(kFieldWalk[static_cast<size_t>(soundColumns[3] - kFirstClassColumn)].slot, 23);
  std::vector<std::string> lines = split(stats, "\r\n");
  for (size_t i = 0; i < lines.size(); ++i) {
    // The heading line and the item rows grow together. The other table rows have their own layout
    // and stay as they are.
    if (i > 0 && !lines[i].starts_with("Item ")) continue;
    std::vector<std::string> columns = split(lines[i], "\t");
    // Goes from the last column to the first, so an insertion does not shift the places still to
    // come. Column 24 is index 23, so inserting at begin() + 24 puts the new cell right behind it.
    for (int k = 3; k >= 0; --k)
      columns.insert(columns.begin() + soundColumns[k], i == 0 ? "Old" : "0");
    lines[i] = join(columns, "\t");
  }
  expectPatch(patch(join(lines, "\r\n")),
              startOfRun(kGold) +
                  "\nWARNING:  Older version datafile detected!  (73 Headings) (Converting...)\n" +
                  endOfRun(static_cast<int>(pairs.size()), 182),
              0);
  // The added cells must leave no trace: the result is the same as for the file without them.
  EXPECT_EQ(executable(), expectedAfterRoundTrip(original_, kGold, pairs));
}

TEST_F(PatchTest, EditedValuesReachTheirPlacesAndOddCellsOnlyWarn) {
  writeGame(kGold);
  std::string stats = make();
  std::vector<std::string> lines = split(stats, "\r\n");
  // 7 + 8 = 15, the column number the warnings below print. The next line makes sure that this
  // column really is Damage.
  const int damage = kFirstClassColumn + 8;  // class 0 slot 8
  ASSERT_STREQ(kFieldWalk[8].fieldSlot().columnName, "Damage");
  for (std::string& line : lines) {
    std::vector<std::string> columns = split(line, "\t");
    // An 8-bit field keeps the value modulo 256: 300 - 256 = 44.
    if (columns[0] == "Item 5") columns[static_cast<size_t>(damage - 1)] = "300";  // stores 44
    if (columns[0] == "Item 6") columns[static_cast<size_t>(damage - 1)] = "";
    // One value below and one above the 16-bit range: -1 wraps to 65535 and 65536 to 0.
    if (columns[0] == "Attach 3") columns = {"Attach 3", "-1", "65536"};
    line = join(columns, "\t");
  }
  // Taken from the unedited dump, which is enough because none of the edits touches a flag.
  const std::vector<uint32_t> pairs = pairsAfter(stats);
  expectPatch(patch(join(lines, "\r\n")),
              startOfRun(kGold) +
                  "\nWARNING:  Item 5, column 15 (Damage): 300 does not fit an unsigned 8-bit "
                  "field; stored as 44.\n"
                  "\nWARNING:  Item 6, column 15 (Damage): empty; the value was left unchanged.\n"
                  "\nWARNING:  Attach 3, column 2: -1 does not fit an unsigned 16-bit table entry; "
                  "stored as 65535.\n"
                  "\nWARNING:  Attach 3, column 3: 65536 does not fit an unsigned 16-bit table "
                  "entry; stored as 0.\n" +
                  endOfRun(static_cast<int>(pairs.size()), 182),
              0);
  // Two changes are laid over the plain round trip. Item 6 gets none, since its empty cell must
  // keep the old damage.
  std::vector<uint8_t> expected = expectedAfterRoundTrip(original_, kGold, pairs);
  int32_t weapons = classLayout(kGold, ItemClass::Weapons).tableOffset;
  // Item 5 starts 5 * 26 = 130 bytes into the weapon table, and its damage is the byte 8 further
  // on, at 138.
  storeU8(expected, weapons + 5 * 26 + 8, 44);
  // Both cells of the row share one 32-bit entry. The first is the lower half, so 65535 and 0 make
  // 0x0000FFFF.
  storeU32(expected,
           chainedTableBounds(kVersionCatalogue[kGold], ChainedTable::Attach).entryOffset(3),
           0x0000FFFF);
  EXPECT_EQ(executable(), expected);
}

// In some builds two item class cells lie on the same bytes. Of two that
// give them different values the later row's stands, as it always did, and
// is told; check tells the same and lists what patch writes.
TEST_F(PatchTest, ALaterCellOnTheBytesOfAnEarlierOneWithAnotherValueIsTold) {
  constexpr int kV107 = 2;
  struct Poke {
    const char* label;
    size_t column;
    const char* value;
  };
  struct Case {
    const char* name;
    int version;
    std::vector<Poke> pokes;
    const char* warning;  // "" for none
    ItemClass recordClass;  // where the shared byte lies: this class's record
    int32_t item;
    int32_t offset;
    int stored;  // what the byte holds after the patch, -1 for what it held
    int changeLines;
  };
  const char* armourDurabilty =
      "\nWARNING:  Item 161, column 52 (Armour Durabilty): lies on the bytes of Item 118, column "
      "48 (Clip Size) and sets them to another value; the later value stands.\n";
  const Case cases[] = {
      {"the later cell edited", kGold, {{"Item 161", 52, "20"}}, armourDurabilty,
       ItemClass::Armour, 161, 2, 20, 2},
      {"the earlier cell edited: the later one's value stands", kGold, {{"Item 118", 48, "20"}},
       armourDurabilty, ItemClass::Armour, 161, 2, -1, 0},
      {"read the careful way", kGold, {{"Item 161", 52, "20.0"}}, armourDurabilty,
       ItemClass::Armour, 161, 2, 20, 2},
      {"both cells to one value", kGold, {{"Item 118", 48, "20"}, {"Item 161", 52, "20"}}, "",
       ItemClass::Armour, 161, 2, 20, 2},
      {"a base build's pair", kV107, {{"Item 131", 53, "7"}},
       "\nWARNING:  Item 198, column 51 (Armour Strength): lies on the bytes of Item 131, column "
       "53 (Exp Type) and sets them to another value; the later value stands.\n",
       ItemClass::Explosives, 131, 0, -1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    writeGame(c.version);
    const std::string stats = make();
    std::vector<std::string> lines = split(stats, "\r\n");
    for (std::string& line : lines) {
      std::vector<std::string> columns = split(line, "\t");
      for (const Poke& poke : c.pokes)
        if (columns[0] == poke.label) columns[poke.column - 1] = poke.value;
      line = join(columns, "\t");
    }
    const std::string poked = join(lines, "\r\n");
    const std::vector<uint32_t> pairs = pairsAfter(stats);
    const int capacity = attachmentTable(c.version).entryCount();

    ASSERT_TRUE(writeFileBytes(file("stats.txt"), asBytes(poked)));
    ToolRun checked = run("check");
    EXPECT_EQ(checked.exitStatus, 0);
    EXPECT_EQ(executable(), original_);
    const std::string warning = consoleText(c.warning);
    EXPECT_EQ(checked.output.find(consoleText("WARNING")) != std::string::npos, c.warning[0] != '\0')
        << checked.output;
    if (c.warning[0] != '\0') {
      EXPECT_NE(checked.output.find(warning), std::string::npos) << checked.output;
    }
    size_t changeLines = 0;  // of item rows (the first patch of the game drops some pairs)
    for (const std::string& line : split(checked.output, consoleText("\n")))
      changeLines += line.starts_with("Item ") && line.find(" -> ") != std::string::npos;
    EXPECT_EQ(changeLines, static_cast<size_t>(c.changeLines)) << checked.output;

    expectPatch(patch(poked),
                startOfRun(c.version) + c.warning +
                    endOfRun(static_cast<int>(pairs.size()), capacity),
                0);
    std::vector<uint8_t> expected = expectedAfterRoundTrip(original_, c.version, pairs);
    if (c.stored >= 0)
      storeU8(expected, *classRecordOffset(c.version, c.recordClass, c.item) + c.offset,
              static_cast<uint8_t>(c.stored));
    EXPECT_EQ(executable(), expected);
  }
}

TEST_F(PatchTest, EveryFailureOfTheReaderLeavesTheExecutableUnchanged) {
  writeGame(kGold);
  const std::string stats = make();
  struct Case {
    const char* what;
    std::string text;
    std::string printed;
  } cases[] = {
      {"empty", "", "Error while parsing headings!\n"},
      {"no line end", stats.substr(0, stats.find("\r\n")), "Error while parsing headings!\n"},
      {"70 headings", std::string(70, '\t') + "\r\n",
       "Error while parsing!  (70 Headings)\nIf you are using a textfile from an older version, "
       "you\nuse MAKE to create a new textfile.  See documentation.\n"},
      // Every row before the wrong word was read, and still nothing is saved.
      {"unknown keyword", stats + "\r\nWeapon 3\t1", "Error while parsing! (Weapon)\n"},
  };
  // The executable is not written back between cases, because each case has to leave it as it was.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    expectPatch(patch(c.text), startOfRun(kGold) + c.printed, 1);
    EXPECT_EQ(executable(), original_);
  }
  // run does not write a stats file first, as patch does with its text, so the tool finds none
  // here. The expected text loses its "Converting text file..." tail, since reading fails before
  // that step is announced.
  std::filesystem::remove(file("stats.txt"));
  expectPatch(
      run("patch"),
      startOfRun(kGold).substr(
          0, startOfRun(kGold).size() - std::string_view("\nConverting text file...").size()) +
          "Unable to read stats.txt!\n",
      1);
  EXPECT_EQ(executable(), original_);
}

// Read-only for every user: the tool refuses it also to root, as Windows
// refuses everyone a file marked read-only (and Wine, which marks a file
// without write permission so).
TEST_F(PatchTest, AReadOnlyExecutableIsReadWholeAndLeftUnchanged) {
  writeGame(kGold);
  // The dump is made while the file is still writable, so the patch is the first run to meet the
  // read-only mark.
  const std::string stats = make();
  std::filesystem::permissions(file("game.exe"),
                               std::filesystem::perms::owner_write |
                                   std::filesystem::perms::group_write |
                                   std::filesystem::perms::others_write,
                               std::filesystem::perm_options::remove);
  const std::vector<uint32_t> pairs = pairsAfter(stats);
  std::string printed = endOfRun(static_cast<int>(pairs.size()), 182);
  // Cut before the saving message: the stats file is converted and the attachments are counted,
  // then the refusal follows on the same output line.
  printed = printed.substr(0, printed.find("\nSaving binary data..."));
  for (bool unprivileged : {false, true}) {
    SCOPED_TRACE(unprivileged ? "as an unprivileged user" : "as the user running the tests");
    ToolRunOptions options;
    if (unprivileged) {
      std::string whyNot;
      // Where such a run is not possible, this pass is left out and the first one still counts.
      if (toolIsWindowsBuild() || !unprivilegedRunPossible(&whyNot)) continue;
      // The other user must be able to reach the temporary folder, or the run could fail for that
      // reason and not because of the read-only file.
      ASSERT_TRUE(grantUnprivilegedAccess(folder_.path()));
      options.asUnprivilegedUser = true;
    }
    ToolRun result = patch(stats, options);
    expectPatch(result, startOfRun(kGold) + printed + "Error writing game.exe!\n", 1);
    EXPECT_EQ(executable(), original_);
  }
}

TEST_F(PatchTest, ATextFilePathThatIsAFolderLeavesTheExecutableUnchanged) {
  writeGame(kGold);
  // The path exists but cannot be read as a file. The exact message is left open; the test asks
  // for status 1 and no "Done!".
  std::filesystem::create_directory(file("stats.txt"));
  ToolRun result = run("patch");
  EXPECT_EQ(result.exitStatus, 1) << result.output;
  EXPECT_EQ(result.output.find("Done!"), std::string::npos) << result.output;
  EXPECT_EQ(executable(), original_);
}

TEST_F(PatchTest, AnExecutableBehindASymbolicLinkIsReplacedAndTheLinkStays) {
  if (toolIsWindowsBuild()) GTEST_SKIP() << "symbolic links are a POSIX test; the Windows build "
                                            "resolves them with the same call it uses for paths";
  writeGame(kGold);
  std::string stats = make();
  std::filesystem::create_directory(file("real"));
  std::filesystem::rename(file("game.exe"), file("real") / "game.exe");
  // A relative target is resolved from the folder that holds the link, not from the working
  // directory.
  std::filesystem::create_symlink("real/game.exe", file("game.exe"));
  const size_t at = stats.find("\r\nSound 1\t");
  ASSERT_NE(at, std::string::npos);
  // Inserted at the line break before "Sound 1", so the new row brings its own leading CR LF and
  // the old break still separates it from the next row.
  stats.insert(at, "\r\nSound 0\tlinked");
  ToolRun result = patch(stats);
  EXPECT_EQ(result.exitStatus, 0) << result.output;
  EXPECT_TRUE(std::filesystem::is_symlink(file("game.exe")));
  std::vector<uint8_t> patched = readFileBytes(file("real") / "game.exe");
  EXPECT_NE(patched, original_);
  EXPECT_EQ(patched.size(), original_.size());
  int32_t sound0 = soundStringOffset(kVersionCatalogue[kGold], 0);
  // The length of 7 is given so that the comparison includes the zero byte behind the six letters;
  // without it the string would end at that byte.
  EXPECT_EQ(std::string(patched.begin() + sound0, patched.begin() + sound0 + 7),
            std::string("linked\0", 7));
  // The new content may not leave a temporary file beside the real executable.
  EXPECT_EQ(namesIn(file("real")), std::vector<std::string>{"game.exe"});
}

#ifdef __linux__
// A file system just too small for a second copy of the executable: the new
// file cannot be written whole, and the old one must survive.
TEST_F(PatchTest, AFullDiskLeavesTheExecutableUnchangedAndNoTemporaryFile) {
  if (toolIsWindowsBuild()) GTEST_SKIP() << "the full disk is mounted for the native build only";
  if (geteuid() != 0) GTEST_SKIP() << "mounting a small tmpfs needs root";
  writeGame(kGold);
  const std::string stats = make();
  const std::filesystem::path disk = folder_.path() / "small-disk";
  std::filesystem::create_directory(disk);
  // Room for the executable and 64 KiB more, so the copy below fits while a second one does not,
  // as long as the executable is larger than 64 KiB.
  const std::string size = "size=" + std::to_string(original_.size() + 64 * 1024);
  if (mount("tmpfs", disk.c_str(), "tmpfs", 0, size.c_str()) != 0)
    GTEST_SKIP() << "no tmpfs may be mounted here";
  std::filesystem::copy_file(file("game.exe"), disk / "game.exe");
  // The stats file stays outside the small disk, so it takes none of the measured space.
  EXPECT_TRUE(writeFileBytes(file("stats.txt"), asBytes(stats)));
  const std::string exe = (disk / "game.exe").string();
  ToolRunOptions options;
  options.workingDirectory = folder_.path();
  ToolRun result = runTool({exe, "stats.txt", "patch"}, options);
  EXPECT_EQ(result.exitStatus, 1) << result.output;
  // Unlike the read-only case, the saving message is already out when the write fails.
  EXPECT_TRUE(result.output.ends_with("\nSaving binary data...Error writing " + exe + "!\n"))
      << result.output;
  EXPECT_EQ(readFileBytes(disk / "game.exe"), original_);
  EXPECT_EQ(namesIn(disk), std::vector<std::string>{"game.exe"});
  // The checks since the mount are EXPECTs, so a failed one still gets here. A disk left mounted
  // would keep the temporary folder from being removed.
  umount(disk.c_str());
}
#endif

// ---- Attachment pairs the stats file does not decide ----

// The lines of `stats` with the cells of the row `key` changed by `edit`.
std::string withRow(const std::string& stats, const std::string& key,
                    const std::function<void(std::vector<std::string>&)>& edit) {
  std::vector<std::string> lines = split(stats, "\r\n");
  for (std::string& line : lines) {
    std::vector<std::string> columns = split(line, "\t");
    // Compares the whole first cell, so "Item 1" does not also change "Item 10". A key that
    // matches no row returns the text unchanged.
    if (columns[0] != key) continue;
    edit(columns);
    line = join(columns, "\t");
  }
  return join(lines, "\r\n");
}

// Rows are matched by the text before their first tab. A line without a tab is compared whole, so
// the empty piece behind a final line break is kept.
std::string withoutRows(const std::string& stats, const std::vector<std::string>& keys) {
  std::vector<std::string> kept;
  for (const std::string& line : split(stats, "\r\n"))
    if (std::find(keys.begin(), keys.end(), line.substr(0, line.find('\t'))) == keys.end())
      kept.push_back(line);
  return join(kept, "\r\n");
}

// The synthetic table pairs kind k - 1 with weapon 3k + 1 (entries 1 to 8) and
// the Silencer with weapon 0: a pair whose flag the file leaves out, cuts off
// or gives as no number stays; a flag of 0 removes it. The dump after the patch
// shows which pairs the table holds.
TEST_F(PatchTest, PairsWhoseFlagTheFileDoesNotGiveAreKept) {
  writeGame(kGold);
  const std::string stats = make();
  const size_t attachments = static_cast<size_t>(kFirstAttachmentColumn - 1);
  const std::string zeroFlags = withRow(stats, "Item 0", [&](std::vector<std::string>& columns) {
    for (int k = 0; k < kAttachmentKindCount; ++k)
      columns[attachments + static_cast<size_t>(k)] = "0";
  });
  const std::string notANumber =
      "\nWARNING:  Item 7, column " + std::to_string(kFirstAttachmentColumn + 1) +
      " (Laser Scope?): not a whole number; the value was left unchanged.\n";
  const std::string empty = "\nWARNING:  Item 10, column " +
                            std::to_string(kFirstAttachmentColumn + 2) +
                            " (Sniper Scope?): empty; the value was left unchanged.\n";
  const std::string rowEnds = "\nWARNING:  Item 4, column " +
                              std::to_string(kFirstAttachmentColumn) +
                              " (Silencer?): the row ends here; the rest of the row was left "
                              "unchanged.\n";
  struct Case {
    const char* what;
    std::string text;
    std::string warnings;
    std::string dumpAfter;
  } cases[] = {
      {"the heading line only", stats.substr(0, stats.find("\r\n") + 2),
       "\nWARNING:  The file holds 0 of the game's 351 item rows and 0 of its 471 table rows: it "
       "may be cut.\n",
       stats},
      {"three weapon rows left out", withoutRows(stats, {"Item 10", "Item 13", "Item 16"}),
       "\nWARNING:  The file holds 348 of the game's 351 item rows and 471 of its 471 table rows: "
       "it may be cut.\n",
       stats},
      {"a row that ends before its flags",
       withRow(stats, "Item 4",
               [&](std::vector<std::string>& columns) { columns.resize(attachments); }),
       rowEnds, stats},
      {"a flag that is no number",
       withRow(stats, "Item 7",
               [&](std::vector<std::string>& columns) { columns[attachments + 1] = "x"; }),
       notANumber, stats},
      {"an empty flag",
       withRow(stats, "Item 10",
               [&](std::vector<std::string>& columns) { columns[attachments + 2] = ""; }),
       empty, stats},
      {"a weapon row with every flag 0", zeroFlags, "", zeroFlags},
  };
  ASSERT_NE(stats, zeroFlags);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(writeFileBytes(file("game.exe"), original_));
    const size_t pairs = pairsAfter(c.dumpAfter).size();
    expectPatch(patch(c.text),
                startOfRun(kGold) + c.warnings + endOfRun(static_cast<int>(pairs), 182), 0);
    EXPECT_EQ(make(), c.dumpAfter);
  }
}

// Where every pair of the table names a weapon row and a kind, the file
// decides all of them: the table is rebuilt from the flags alone.
TEST_F(PatchTest, AnUnchangedFileDecidesEveryPairThatNamesAWeaponAndAKind) {
  for (int version : {kGold, 13}) {
    SCOPED_TRACE(kVersionCatalogue[version].label);
    writeGame(version);
    TableBounds table = attachmentTable(version);
    const int lastWeapon = classLayout(version, ItemClass::Weapons).lastItem;
    std::vector<uint8_t> game = original_;
    for (int entry = 0; entry < table.entryCount(); ++entry) {
      uint32_t pair = loadU32(game, table.entryOffset(entry));
      // A pair can be shown as a flag when its lower half is a known kind and its upper half is a
      // weapon row.
      bool named = attachmentKindOf(static_cast<int32_t>(pair & 0xFFFF)).has_value() &&
                   static_cast<int>(pair >> 16) <= lastWeapon;
      // Zero entries stay; other pairs that no flag can show are replaced. Entry 9 becomes weapon
      // 9 % 7 = 2, and entry 16 gets the same pair, which the dump shows as one flag.
      if (!named && pair != 0)
        storeU32(game, table.entryOffset(entry), packAttachment(entry % 7, 241));
    }
    ASSERT_TRUE(writeFileBytes(file("game.exe"), game));
    // pairsAfter and the later comparison start from original_, so it has to follow the altered
    // game.
    original_ = game;
    const std::string stats = make();
    const std::vector<uint32_t> pairs = pairsOfTheFlags(stats);
    // Checks the premise first: with no undecided pairs left, the flags alone give the whole list.
    ASSERT_EQ(pairsAfter(stats), pairs);
    expectPatch(patch(stats),
                startOfRun(version) +
                    endOfRun(static_cast<int>(pairs.size()), table.entryCount()),
                0);
    EXPECT_EQ(executable(), expectedAfterRoundTrip(game, version, pairs));
  }
}

}  // namespace
}  // namespace torvane::testing
