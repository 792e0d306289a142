// Names and descriptions saved with --names, end to end: the built tool dumps
// a synthetic game folder whose strings are narrow text (one item's are wide),
// the test edits name and description cells, and patch --names writes them
// into the description files beside the executable.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#ifdef __linux__
#include <sys/mount.h>
#endif

#include "base/utf8.h"
#include "descriptions/description_tables.h"
#include "image/version_catalogue.h"
#include "statsfile/code_pages.h"
#include "support/expected_text.h"
#include "support/game_folder_test.h"
#include "support/synthetic_game.h"
#include "support/tool_runner.h"

namespace torvane::testing {
namespace {

namespace fs = std::filesystem;

constexpr int kGold = 0;

int firstUbBuild() {
  for (int v = 0; v < kVersionCount; ++v)
    if (!kVersionCatalogue[v].hasShopDescriptions()) return v;
  return -1;
}

// One edited cell of an item row.
struct TextEdit {
  int item;
  int column;  // 2 Short Name ... 6 Bobby Ray's Description
  std::string text;
};

constexpr DescriptionField kColumnFields[] = {kShortName, kLongName, kDescription, kShopName,
                                              kShopDescription};

std::string withEdits(const std::string& stats, const std::vector<TextEdit>& edits) {
  Rows rows = rowsOf(stats);
  for (const TextEdit& edit : edits)
    for (std::vector<std::string>& row : rows)
      if (row[0] == "Item " + std::to_string(edit.item))
        row[static_cast<size_t>(edit.column - 1)] = edit.text;
  return textOf(rows);
}

std::string cell(const std::string& stats, int item, int column) {
  for (const std::vector<std::string>& row : rowsOf(stats))
    if (row[0] == "Item " + std::to_string(item)) return row[static_cast<size_t>(column - 1)];
  return "";
}

ToolRunOptions runningIn(const fs::path& folder) {
  ToolRunOptions options;
  options.workingDirectory = folder;
  return options;
}

bool holdsATemporaryFile(const fs::path& folder) {
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder))
    if (entry.path().filename().string().starts_with(".torvane-")) return true;
  return false;
}

class NamesTest : public GameFolderTest {
 protected:
  void writeGame(int version) {
    version_ = version;
    SyntheticContent content;
    content.narrowCharacters = true;
    writeSyntheticGame(folder_.path(), version, 1, content);
    executable_ = executable();
    items_ = readFileBytes(itemsPath());
    if (record().hasShopDescriptions()) shop_ = readFileBytes(shopPath());
    stats_ = make();
  }
  const VersionRecord& record() const { return kVersionCatalogue[version_]; }
  fs::path itemsPath() const { return folder_.path() / record().itemDescriptionPath; }
  fs::path shopPath() const { return folder_.path() / record().shopDescriptionPath; }
  fs::path copyOf(const fs::path& path) const { return fs::path(path.string() + ".orig"); }

  // A description file as the edits of its columns leave it, stored the
  // tool's way over the original bytes.
  std::vector<uint8_t> expectedFile(const std::vector<uint8_t>& original, bool shop,
                                    const std::vector<TextEdit>& edits) const {
    DescriptionTable table;
    table.data = std::make_unique<uint8_t[]>(kDescriptionTableBytes);
    std::copy_n(original.begin(), kDescriptionTableBytes, table.data.get());
    for (const TextEdit& edit : edits)
      if ((edit.column >= 5) == shop)
        encodeDescription(table, edit.item, kColumnFields[edit.column - 2], edit.text);
    std::vector<uint8_t> expected = original;
    std::copy_n(table.data.get(), kDescriptionTableBytes, expected.begin());
    return expected;
  }

  // The start of every run's output, up to the text file's reading.
  std::string startOfRun() const {
    return kBanner + record().label +
           " version of executable detected\n\nReading binary data...\nReading item "
           "descriptions...\nConverting text file...";
  }

  ToolRun patchNames(const std::string& stats, const ToolRunOptions& extra = {}) {
    EXPECT_TRUE(writeFileBytes(file("stats.txt"), asBytes(stats)));
    ToolRunOptions options = extra;
    options.workingDirectory = folder_.path();
    return runTool({"game.exe", "stats.txt", "patch", "--names"}, options);
  }

  // The folder's files are those the synthetic game and make wrote.
  void expectNothingChanged() {
    EXPECT_EQ(executable(), executable_);
    EXPECT_EQ(readFileBytes(itemsPath()), items_);
    if (record().hasShopDescriptions()) {
      EXPECT_EQ(readFileBytes(shopPath()), shop_);
    }
    EXPECT_FALSE(fs::exists(copyOf(itemsPath())));
    EXPECT_FALSE(holdsATemporaryFile(folder_.path()));
  }

  int version_ = kGold;
  std::vector<uint8_t> executable_, items_, shop_;
  std::string stats_;
};

// make, three edits, patch --names, make again: the new texts stand, every
// other byte of both description files is the original's, the executable is
// what a plain patch makes of it, and each file's original is kept beside it.
TEST_F(NamesTest, EditedNamesAndDescriptionsStandAndEveryOtherByteStays) {
  for (int version : {kGold, firstUbBuild()}) {
    SCOPED_TRACE(kVersionCatalogue[version].label);
    writeGame(version);
    const bool shop = record().hasShopDescriptions();
    const std::vector<TextEdit> edits = {
        {12, 2, "Scoped Rifle"},
        {12, 4, "A longer description than the one it replaces, with \"quotes\" inside."},
        {shop ? 40 : 41, shop ? 5 : 3, "A"},
    };
    const std::string edited = withEdits(stats_, edits);
    ToolRun plain = patch(edited);
    ASSERT_EQ(plain.exitStatus, 0) << plain.output;
    const std::vector<uint8_t> plainExecutable = executable();
    ASSERT_TRUE(writeFileBytes(file("game.exe"), executable_));

    ToolRun result = patchNames(edited);
    EXPECT_EQ(result.exitStatus, 0) << result.output;
    std::string kept = "\nThe original " + std::string(record().itemDescriptionPath) +
                       " was kept as " + record().itemDescriptionPath + ".orig.";
    if (shop)
      kept += "\nThe original " + std::string(record().shopDescriptionPath) + " was kept as " +
              record().shopDescriptionPath + ".orig.";
    const std::string plainOutput = plain.output.substr(0, plain.output.find("\nDescriptions"));
    const std::string afterRead = plain.output.substr(plain.output.find("\nSorting"));
    EXPECT_EQ(result.output,
              plainOutput +
                  afterRead.substr(0, afterRead.find("\nSaving binary data...")) +
                  "\nSaving item descriptions...\nSaving binary data..." + kept +
                  "\n3 names and descriptions saved.\nDone!\n");
    EXPECT_EQ(executable(), plainExecutable);
    EXPECT_EQ(readFileBytes(itemsPath()), expectedFile(items_, false, edits));
    EXPECT_EQ(readFileBytes(copyOf(itemsPath())), items_);
    if (shop) {
      EXPECT_EQ(readFileBytes(shopPath()), expectedFile(shop_, true, edits));
      EXPECT_EQ(readFileBytes(copyOf(shopPath())), shop_);
    }
    const std::string remade = make();
    EXPECT_EQ(remade, edited);
    for (const TextEdit& edit : edits) EXPECT_EQ(cell(remade, edit.item, edit.column), edit.text);
    fs::remove_all(folder_.path() / "data");
  }
}

// A string whose stored bytes do not read back exactly (a stored 0x21 reads
// as a space, which is stored as 0x20) is not written when its text stays;
// nor is a file without a changed string, which gets no copy either.
TEST_F(NamesTest, AnUnchangedFileWritesNothingAndKeepsNoCopy) {
  writeGame(kGold);
  items_[20 * kDescriptionRecordBytes + kShortName.start] = 0x21;
  ASSERT_TRUE(writeFileBytes(itemsPath(), items_));
  stats_ = make();
  ASSERT_EQ(cell(stats_, 20, 2)[0], ' ');
  ToolRun result = patchNames(stats_);
  EXPECT_EQ(result.exitStatus, 0) << result.output;
  EXPECT_TRUE(result.output.ends_with(
      "\nSaving item descriptions...\nSaving binary data...\n0 names and descriptions saved."
      "\nDone!\n"))
      << result.output;
  EXPECT_EQ(result.output.find("Descriptions not saved"), std::string::npos);
  EXPECT_EQ(readFileBytes(itemsPath()), items_);
  EXPECT_EQ(readFileBytes(shopPath()), shop_);
  EXPECT_FALSE(fs::exists(copyOf(itemsPath())));
  EXPECT_FALSE(fs::exists(copyOf(shopPath())));
}

// Without --names nothing of the names is written, and a fourth argument
// other than --names is ignored as before.
TEST_F(NamesTest, WithoutTheOptionNoDescriptionFileIsWritten) {
  writeGame(kGold);
  const std::string edited = withEdits(stats_, {{12, 2, "Scoped Rifle"}});
  for (const char* fourth : {"", "--NAMES", "names"}) {
    SCOPED_TRACE(fourth);
    ASSERT_TRUE(writeFileBytes(file("stats.txt"), asBytes(edited)));
    ToolRunOptions options;
    options.workingDirectory = folder_.path();
    std::vector<std::string> arguments = {"game.exe", "stats.txt", "patch"};
    if (*fourth != '\0') arguments.push_back(fourth);
    ToolRun result = runTool(arguments, options);
    EXPECT_EQ(result.exitStatus, 0) << result.output;
    EXPECT_NE(result.output.find("\nDescriptions not saved..."), std::string::npos);
    EXPECT_EQ(result.output.find("Saving item descriptions"), std::string::npos);
    EXPECT_EQ(readFileBytes(itemsPath()), items_);
    EXPECT_FALSE(fs::exists(copyOf(itemsPath())));
  }
  // make takes no option: with --names it writes what it always writes.
  ToolRun made = runTool({"game.exe", "made.txt", "make", "--names"}, runningIn(folder_.path()));
  EXPECT_EQ(made.exitStatus, 0) << made.output;
  EXPECT_EQ(asText(readFileBytes(file("made.txt"))), stats_);
}

// A file saved as UTF-8: a name in the code page is saved in it; one holding
// a character the code page lacks keeps its old content, with the patch's
// warning, and is counted as not saved.
TEST_F(NamesTest, ACharacterTheCodePageLacksKeepsTheOldText) {
  writeGame(kGold);
  const std::string edited = withEdits(stats_, {{12, 2, "Caf\xE9"}, {14, 3, "Arrow ARROW"}});
  const GameCharsetInfo& charset = gameCharsetInfo(GameCharset::Windows1252);
  std::string utf8;
  for (char c : edited) {
    auto byte = static_cast<uint8_t>(c);
    appendUtf8(utf8, byte < 0x80 ? byte : charset.upperHalf[byte - 0x80]);
  }
  const std::string arrow = "\xE2\x86\x92";  // U+2192, which windows-1252 lacks
  utf8.replace(utf8.find("Arrow ARROW"), 11, "Arrow " + arrow);
  ToolRun result = patchNames(utf8);
  EXPECT_EQ(result.exitStatus, 0) << result.output;
  EXPECT_NE(result.output.find("\nWARNING:  Item 14, column 3 (Long Name): U+2192 is not in the "
                               "game's code page (windows-1252); the value was left unchanged.\n"),
            std::string::npos)
      << result.output;
  EXPECT_TRUE(result.output.ends_with(
      "\n1 name or description saved.\n1 name or description not saved; see the warning "
      "above.\nDone!\n"))
      << result.output;
  EXPECT_EQ(readFileBytes(itemsPath()), expectedFile(items_, false, {{12, 2, "Caf\xE9"}}));
}

// check --names lists the strings as change lines of their own, in the
// order of the file, and writes nothing; check alone does not list them.
TEST_F(NamesTest, CheckListsTheNameLines) {
  writeGame(kGold);
  const std::string oldName = cell(stats_, 12, 2);
  const std::string oldShop = cell(stats_, 12, 5);
  ASSERT_TRUE(writeFileBytes(file("stats.txt"), asBytes(withEdits(stats_, {{12, 2, "Scoped Rifle"},
                                                                           {12, 5, "BR \"R\""}}))));
  ToolRun checked = runTool({"game.exe", "stats.txt", "check", "--names"},
                            runningIn(folder_.path()));
  EXPECT_EQ(checked.exitStatus, 0) << checked.output;
  const std::string lines = "\nChanges:\nItem 12, column 2 (Short Name): \"" + oldName +
                            "\" -> \"Scoped Rifle\"\nItem 12, column 5 (Bobby Ray's Name): \"" +
                            oldShop + "\" -> \"BR \"\"R\"\"\"\n";
  EXPECT_NE(checked.output.find(lines), std::string::npos) << checked.output;
  ToolRun plain = run("check");
  EXPECT_EQ(plain.output.find("(Short Name)"), std::string::npos) << plain.output;
  expectNothingChanged();
}

// A string stored with wide characters keeps its content, with a warning,
// and is counted as not saved; the cut warning of a string too long for its
// room is the patch's own, and the string is stored cut.
TEST_F(NamesTest, WideCharacterTextIsKeptAndALongTextIsCut) {
  writeGame(kGold);
  const std::string tooLong(100, 'x');
  ToolRun result =
      patchNames(withEdits(stats_, {{kWideCharacterItem, 3, "New"}, {12, 2, tooLong}}));
  EXPECT_EQ(result.exitStatus, 0) << result.output;
  const std::string cut =
      "\nWARNING:  Item 12, column 2 (Short Name): longer than 79 characters; the rest was "
      "dropped.\n";
  const std::string wide =
      "\nWARNING:  Item 11, column 3 (Long Name): the stored text holds wide characters, which "
      "the stats file cannot carry; it was left as it was.\n";
  EXPECT_NE(result.output.find(cut), std::string::npos) << result.output;
  EXPECT_NE(result.output.find("\nSaving item descriptions..." + wide), std::string::npos)
      << result.output;
  EXPECT_TRUE(result.output.ends_with(
      "\n1 name or description saved.\n1 name or description not saved; see the warning "
      "above.\nDone!\n"))
      << result.output;
  EXPECT_EQ(readFileBytes(itemsPath()), expectedFile(items_, false, {{12, 2, tooLong}}));
  EXPECT_EQ(cell(make(), 12, 2), std::string(79, 'x'));
}

// Of two rows for one item, the last one's text stands, stored over the
// file's own bytes: nothing the first row's longer text wrote stays behind
// the terminator.
TEST_F(NamesTest, TheLastOfTwoRowsStandsOverTheFilesBytes) {
  writeGame(kGold);
  Rows rows = rowsOf(stats_);
  auto at = std::find_if(rows.begin(), rows.end(),
                         [](const std::vector<std::string>& row) { return row[0] == "Item 12"; });
  ASSERT_NE(at, rows.end());
  std::vector<std::string> first = *at;
  first[3] = std::string(200, 'y');
  (*at)[3] = "Short";
  rows.insert(at, first);
  ToolRun result = patchNames(textOf(rows));
  EXPECT_EQ(result.exitStatus, 0) << result.output;
  EXPECT_EQ(readFileBytes(itemsPath()), expectedFile(items_, false, {{12, 4, "Short"}}));
}

// The copy of the original is made by the first save only: a second save
// leaves it as it is and says nothing of it.
TEST_F(NamesTest, TheOriginalIsKeptOnceAndNeverOverwritten) {
  writeGame(kGold);
  ASSERT_EQ(patchNames(withEdits(stats_, {{12, 2, "First"}})).exitStatus, 0);
  const std::vector<uint8_t> afterFirst = readFileBytes(itemsPath());
  ToolRun second = patchNames(withEdits(stats_, {{12, 2, "Second"}}));
  EXPECT_EQ(second.exitStatus, 0) << second.output;
  EXPECT_EQ(second.output.find("was kept as"), std::string::npos) << second.output;
  EXPECT_EQ(readFileBytes(copyOf(itemsPath())), items_);
  EXPECT_EQ(readFileBytes(itemsPath()), expectedFile(afterFirst, false, {{12, 2, "Second"}}));
  EXPECT_FALSE(fs::exists(copyOf(shopPath())));
}

// A description file that may not be written fails the save before anything
// takes its place: the executable and both description files stay, and no
// copy or temporary file is left.
TEST_F(NamesTest, AReadOnlyDescriptionFileChangesNothing) {
  writeGame(kGold);
  fs::permissions(itemsPath(),
                  fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                  fs::perm_options::remove);
  for (bool unprivileged : {false, true}) {
    SCOPED_TRACE(unprivileged ? "as an unprivileged user" : "as the user running the tests");
    ToolRunOptions options;
    if (unprivileged) {
      std::string whyNot;
      if (toolIsWindowsBuild() || !unprivilegedRunPossible(&whyNot)) continue;
      ASSERT_TRUE(grantUnprivilegedAccess(folder_.path()));
      options.asUnprivilegedUser = true;
    }
    ToolRun result = patchNames(withEdits(stats_, {{12, 2, "Scoped Rifle"}}), options);
    EXPECT_EQ(result.exitStatus, 1) << result.output;
    EXPECT_TRUE(result.output.ends_with("\nSaving item descriptions...Error writing " +
                                        std::string(record().itemDescriptionPath) + "!\n"))
        << result.output;
    expectNothingChanged();
  }
}

#ifdef __linux__
// A disk with room for the description files' new contents but not for the
// executable's: the files written by then are removed, nothing has taken
// another's place.
TEST_F(NamesTest, AFullDiskChangesNothing) {
  if (toolIsWindowsBuild()) GTEST_SKIP() << "the full disk is mounted for the native build only";
  if (geteuid() != 0) GTEST_SKIP() << "mounting a small tmpfs needs root";
  writeGame(kGold);
  const fs::path disk = folder_.path() / "small-disk";
  fs::create_directory(disk);
  const std::string size =
      "size=" + std::to_string(executable_.size() + 7 * items_.size() + 64 * 1024);
  if (mount("tmpfs", disk.c_str(), "tmpfs", 0, size.c_str()) != 0)
    GTEST_SKIP() << "no tmpfs may be mounted here";
  fs::copy(folder_.path() / "data", disk / "data", fs::copy_options::recursive);
  fs::copy_file(file("game.exe"), disk / "game.exe");
  ASSERT_TRUE(writeFileBytes(disk / "stats.txt",
                             asBytes(withEdits(stats_, {{12, 2, "Scoped"}, {12, 5, "Shop"}}))));
  ToolRun result = runTool({"game.exe", "stats.txt", "patch", "--names"},
                           runningIn(disk));
  EXPECT_EQ(result.exitStatus, 1) << result.output;
  EXPECT_TRUE(result.output.ends_with("\nSaving binary data...Error writing game.exe!\n"))
      << result.output;
  EXPECT_EQ(readFileBytes(disk / "game.exe"), executable_);
  EXPECT_EQ(readFileBytes(disk / record().itemDescriptionPath), items_);
  EXPECT_EQ(readFileBytes(disk / record().shopDescriptionPath), shop_);
  EXPECT_EQ(namesIn(disk / "data" / "binarydata"),
            (std::vector<std::string>{"braydesc.edt", "itemdesc.edt"}));
  EXPECT_EQ(namesIn(disk), (std::vector<std::string>{"data", "game.exe", "stats.txt"}));
  umount(disk.c_str());
}
#endif

// The tool is stopped inside the save with every new file written beside its
// target: its standard output is a one-page pipe filled so that "Saving
// binary data..." does not fit. The signal then sent waits until every file
// has taken its place: all are the new ones, nothing else is left.
TEST_F(NamesTest, ATerminationSignalWaitsUntilEveryFileIsSaved) {
  if (toolIsWindowsBuild()) GTEST_SKIP() << "Windows has no POSIX signals to hold back";
  writeGame(kGold);
  const std::vector<TextEdit> edits = {{12, 2, "Scoped"}, {12, 5, "Shop"}};
  const std::string edited = withEdits(stats_, edits);
  ToolRun reference = patchNames(edited);
  ASSERT_EQ(reference.exitStatus, 0) << reference.output;
  const std::vector<uint8_t> patched = executable();
  const std::vector<uint8_t> items = readFileBytes(itemsPath());
  const std::vector<uint8_t> shop = readFileBytes(shopPath());
  const size_t printedBefore = reference.output.find("\nSaving binary data...");

  ASSERT_TRUE(writeFileBytes(file("game.exe"), executable_));
  ASSERT_TRUE(writeFileBytes(itemsPath(), items_));
  ASSERT_TRUE(writeFileBytes(shopPath(), shop_));
  fs::remove(copyOf(itemsPath()));
  fs::remove(copyOf(shopPath()));
  int ends[2];
  const size_t filler = openOnePagePipe(ends, printedBefore);
  if (filler == 0) GTEST_SKIP() << "this system's pipes cannot be made one page small";
  bool sawTemporaryFile = false;
  ToolRunOptions options;
  options.outputFd = ends[1];
  options.whileRunning = [&](int pid) {
    close(ends[1]);
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!(sawTemporaryFile = holdsATemporaryFile(folder_.path())) &&
           std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    kill(pid, SIGTERM);
    char buffer[4096];
    while (read(ends[0], buffer, sizeof buffer) > 0) {
    }
  };
  ASSERT_TRUE(writeFileBytes(file("stats.txt"), asBytes(edited)));
  options.workingDirectory = folder_.path();
  ToolRun result = runTool({"game.exe", "stats.txt", "patch", "--names"}, options);
  close(ends[0]);
  ASSERT_TRUE(sawTemporaryFile) << "the tool did not stop inside the save";
  EXPECT_EQ(result.signal, SIGTERM) << result.failure;
  EXPECT_EQ(executable(), patched);
  EXPECT_EQ(readFileBytes(itemsPath()), items);
  EXPECT_EQ(readFileBytes(shopPath()), shop);
  EXPECT_EQ(readFileBytes(copyOf(itemsPath())), items_);
  EXPECT_EQ(readFileBytes(copyOf(shopPath())), shop_);
  EXPECT_FALSE(holdsATemporaryFile(folder_.path()));
}

// A changes file with name lines, as check --names writes them: patch
// --names applies them (and a second time finds them applied); without
// --names each such line conflicts and nothing is saved.
TEST_F(NamesTest, ChangesFilesCarryNameLines) {
  writeGame(kGold);
  const std::string edited = withEdits(stats_, {{12, 2, "Scoped"}, {12, 6, "Shop text"}});
  ASSERT_TRUE(writeFileBytes(file("stats.txt"), asBytes(edited)));
  ToolRun checked = runTool({"game.exe", "stats.txt", "check", "--names"},
                            runningIn(folder_.path()));
  ASSERT_EQ(checked.exitStatus, 0) << checked.output;
  ASSERT_TRUE(writeFileBytes(file("changes.txt"), asBytes(checked.output)));
  const std::string before = checked.output.substr(0, checked.output.find("Item 12, column 2"));
  const int firstLine = 1 + static_cast<int>(std::count(before.begin(), before.end(), '\n'));

  ToolRun refused =
      runTool({"game.exe", "changes.txt", "patch"}, runningIn(folder_.path()));
  EXPECT_EQ(refused.exitStatus, 1) << refused.output;
  EXPECT_NE(refused.output.find("\nWARNING:  Line " + std::to_string(firstLine) +
                                ": Item 12, column 2 (Short Name): names and descriptions are "
                                "saved only with --names.\n"),
            std::string::npos)
      << refused.output;
  expectNothingChanged();

  ToolRun applied = runTool({"game.exe", "changes.txt", "patch", "--names"},
                            runningIn(folder_.path()));
  EXPECT_EQ(applied.exitStatus, 0) << applied.output;
  EXPECT_NE(applied.output.find("\n2 names and descriptions saved.\nDone!\n"), std::string::npos)
      << applied.output;
  EXPECT_EQ(readFileBytes(itemsPath()), expectedFile(items_, false, {{12, 2, "Scoped"}}));
  EXPECT_EQ(readFileBytes(shopPath()), expectedFile(shop_, true, {{12, 6, "Shop text"}}));
  ToolRun again = runTool({"game.exe", "changes.txt", "check", "--names"},
                          runningIn(folder_.path()));
  EXPECT_EQ(again.exitStatus, 0) << again.output;
  EXPECT_NE(again.output.find("\nChange lines: 0 to apply, "), std::string::npos) << again.output;
}

}  // namespace
}  // namespace torvane::testing
