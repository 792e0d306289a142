// The check command end to end: the built tool dumps a synthetic game folder,
// the test edits the file, and check must list exactly what patch then
// changes, leaving every file as it was.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <random>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "image/field_catalogue.h"
#include "image/version_catalogue.h"
#include "support/expected_text.h"
#include "support/game_folder_test.h"
#include "support/synthetic_game.h"
#include "support/tool_runner.h"

namespace torvane::testing {
namespace {

constexpr int kGold = 0;         // "V1.12 (JA2 Gold)"
constexpr int kBetaGerman = 1;   // "V0.95 Beta German"
constexpr int kUbV100 = 13;      // "UB V1.00"
constexpr int kUbV101Russian = 15;
constexpr int kFirstClassColumn = 7;
constexpr int kFirstAttachmentColumn = kFirstClassColumn + kUsedSlotCount;

std::vector<std::string>& rowNamed(Rows& rows, std::string_view first) {
  for (std::vector<std::string>& row : rows)
    if (row[0] == first) return row;
  ADD_FAILURE() << "no row " << first;
  return rows[0];
}

bool isItemRow(const std::vector<std::string>& row) { return row[0].starts_with("Item "); }
int rowNumberOf(const std::vector<std::string>& row) {
  return std::stoi(row[0].substr(row[0].find(' ') + 1));
}

// A string between quotes as check shows it: a quote doubled, a '<' by its
// code (the synthetic strings of these tests hold no control character).
std::string quoted(const std::string& text) {
  std::string shown = "\"";
  for (char c : text) shown += c == '"' ? std::string("\"\"") : c == '<' ? std::string("<x3C>") : std::string(1, c);
  return shown + "\"";
}

// The report lines that the difference of two dumps of one build calls for,
// in the order check lists them: what the dump shows of a change, told the
// way check tells it. `tableChanged`: whether the attachment table's bytes
// differ, which with the same flags is one "new order".
std::vector<std::string> changesBetweenDumps(const std::string& before, const std::string& after,
                                             bool tableChanged) {
  const Rows old = rowsOf(before);
  const Rows now = rowsOf(after);
  std::vector<std::string> lines;
  std::vector<std::string> pairs;
  EXPECT_EQ(old.size(), now.size());
  for (size_t r = 1; r < old.size() && r < now.size(); ++r) {
    const std::vector<std::string>& a = old[r];
    const std::vector<std::string>& b = now[r];
    EXPECT_EQ(a[0], b[0]);
    const std::string keyword = a[0].substr(0, a[0].find(' '));
    for (size_t c = 1; c < a.size() && c < b.size(); ++c) {
      if (a[c] == b[c]) continue;
      const int column = static_cast<int>(c) + 1;
      if (keyword == "Item" && column >= kFirstAttachmentColumn) {
        int kind = column - kFirstAttachmentColumn;
        pairs.push_back(std::string("Weapon attachments: ") + (b[c] == "1" ? "+" : "-") +
                        " Item " + std::to_string(rowNumberOf(a)) + " with Item " +
                        std::to_string(kAttachmentKinds[kind].itemNumber));
      } else if (keyword == "Item") {
        if (column >= kFirstClassColumn)
          lines.push_back(a[0] + ", column " + std::to_string(column) + " (" + old[0][c] +
                          "): " + a[c] + " -> " + b[c]);
      } else if (keyword == "AmmoName") {
        lines.push_back(a[0] + ", column " + std::to_string(column) + ": " + quoted(a[c]) +
                        " -> " + quoted(b[c]));
      } else if (keyword == "Sound" || keyword == "Burst") {
        lines.push_back(a[0] + ": " + quoted(a[c]) + " -> " + quoted(b[c]));
      } else {
        lines.push_back(a[0] + ", column " + std::to_string(column) + ": " + a[c] + " -> " + b[c]);
      }
    }
  }
  if (pairs.empty() && tableChanged) pairs.push_back("Weapon attachments: same pairs, new order");
  lines.insert(lines.end(), pairs.begin(), pairs.end());
  return lines;
}

std::string countLine(size_t changes) {
  if (changes == 0) return "\nNo value would change; nothing was saved.\n";
  if (changes == 1) return "\n1 value would change; nothing was saved.\n";
  return "\n" + std::to_string(changes) + " values would change; nothing was saved.\n";
}

// The lines between "Changes:" and the count line of a check's output.
std::vector<std::string> listedChanges(const std::string& output) {
  size_t start = output.find("\nChanges:\n");
  size_t end = output.rfind("\n\n");
  if (start == std::string::npos || end == std::string::npos || end < start + 9) return {"?"};
  start += 10;
  if (end + 1 <= start) return {};
  return split(output.substr(start, end - start), "\n");
}

class CheckTest : public GameFolderTest {
 protected:
  // A fresh synthetic game: its attachment table is as a game's, so an
  // unchanged file changes nothing.
  void writeGame(int version) {
    version_ = version;
    writeSyntheticGame(folder_.path(), version);
    original_ = executable();
    stats_ = make();
    capacity_ = chainedTableBounds(kVersionCatalogue[version], ChainedTable::WeaponAttachments)
                    .entryCount();
    // The table's pairs that no flag column decides (their item is no weapon)
    // stay, and count with the flagged ones.
    pairs_ = static_cast<int>(attachmentPairsAfterPatch(original_, version, {}).size());
    for (const std::vector<std::string>& row : rowsOf(stats_))
      if (isItemRow(row))
        for (int k = 0; k < kAttachmentKindCount; ++k)
          pairs_ += row[static_cast<size_t>(kFirstAttachmentColumn - 1 + k)] == "1";
  }

  // Checks `stats`, which must leave the executable and the text file as they were.
  ToolRun check(const std::string& stats, const ToolRunOptions& options = {},
                const char* word = "check") {
    EXPECT_TRUE(writeFileBytes(file("stats.txt"), asBytes(stats)));
    ToolRun result = run(word, options);
    EXPECT_EQ(executable(), original_) << "check changed the executable";
    EXPECT_EQ(asText(readFileBytes(file("stats.txt"))), stats) << "check changed the text file";
    return result;
  }

  // Everything a check prints up to its report, with `warnings` among it.
  std::string beforeReport(int pairs, const std::string& warnings = "") const {
    return kBanner + kVersionCatalogue[version_].label +
           " version of executable detected\n\nReading binary data...\nReading item "
           "descriptions...\nConverting text file..." +
           warnings + "\nDescriptions not saved...\nSorting weapon attachments...\n" +
           std::to_string(pairs) + " of " + std::to_string(capacity_) + " attachments added...";
  }
  std::string report(const std::vector<std::string>& lines) const {
    std::string text = "\nChanges:\n";
    for (const std::string& line : lines) text += line + "\n";
    return text + countLine(lines.size());
  }


  int version_ = kGold;
  std::vector<uint8_t> original_;
  std::string stats_;
  int capacity_ = 0;
  int pairs_ = 0;
};

TEST_F(CheckTest, AnUnchangedFileChangesNothingInEveryBuild) {
  for (int version = 0; version < kVersionCount; ++version) {
    SCOPED_TRACE(kVersionCatalogue[version].label);
    writeGame(version);
    for (const char* word : {"check", "CHECK", "Check"}) {
      ToolRun result = check(stats_, {}, word);
      EXPECT_EQ(result.output, consoleText(beforeReport(pairs_) + report({})));
      EXPECT_EQ(result.exitStatus, 0);
    }
  }
}

// An attachment table that holds entries no flag column shows: the first
// patch drops those that are no pair (an item of no attachment kind, the
// fill's repetitions) and keeps the pairs of items that have no flag columns,
// and check says so beforehand.
TEST_F(CheckTest, PairsThatNoFlagShowsAreListedAsTheFirstPatchDropsThem) {
  SyntheticContent unusable;
  unusable.unusableAttachments = true;
  writeSyntheticGame(folder_.path(), kGold, 1, unusable);
  original_ = executable();
  const std::string stats = make();
  ToolRun checked = check(stats);
  EXPECT_EQ(checked.exitStatus, 0) << checked.output;
  const std::vector<std::string> listed = listedChanges(checked.output);
  EXPECT_NE(std::find(listed.begin(), listed.end(), "Weapon attachments: - Item 5 with Item 1234"),
            listed.end())
      << checked.output;
  EXPECT_EQ(std::find(listed.begin(), listed.end(), "Weapon attachments: - Item 200 with Item 50"),
            listed.end());
  for (const std::string& line : listed) EXPECT_TRUE(line.starts_with("Weapon attachments: - "));
  // What patch then does is what a check of the patched executable no longer lists.
  ASSERT_EQ(patch(stats).exitStatus, 0);
  original_ = executable();
  EXPECT_EQ(listedChanges(check(stats).output), std::vector<std::string>{});
}

struct SingleEdit {
  const char* what;
  // Edits the rows; returns the line check must print, with the rows' old cell.
  std::string (*edit)(Rows& rows);
  const char* warning = "";  // printed while reading
};

// The first weapon whose flag of kind `kind` reads `flag`.
std::vector<std::string>& weaponWithFlag(Rows& rows, int kind, const char* flag) {
  for (std::vector<std::string>& row : rows)
    if (isItemRow(row) && row[static_cast<size_t>(kFirstAttachmentColumn - 1 + kind)] == flag)
      return row;
  ADD_FAILURE() << "no weapon with flag " << flag;
  return rows[0];
}

std::string changedCell(Rows& rows, const char* row, int column, const std::string& value,
                        const std::string& shown) {
  std::string& cell = rowNamed(rows, row)[static_cast<size_t>(column - 1)];
  std::string line = std::string(row) + ", column " + std::to_string(column) + " (" +
                     rows[0][static_cast<size_t>(column - 1)] + "): " + cell + " -> " + shown;
  cell = value;
  return line;
}

const SingleEdit kSingleEdits[] = {
    {"unsigned 8-bit field",
     [](Rows& rows) { return changedCell(rows, "Item 12", 15, "201", "201"); }},
    {"unsigned 16-bit field",
     [](Rows& rows) { return changedCell(rows, "Item 30", 19, "54321", "54321"); }},
    {"signed 8-bit field",
     [](Rows& rows) { return changedCell(rows, "Item 200", 42, "-77", "-77"); }},
    {"signed 16-bit field",
     [](Rows& rows) { return changedCell(rows, "Item 6", 62, "-300", "-300"); }},
    {"a zero decimal part", [](Rows& rows) { return changedCell(rows, "Item 12", 15, "\"9.00\"", "9"); }},
    {"a value cut to its field",
     [](Rows& rows) { return changedCell(rows, "Item 12", 15, "300", "44"); },
     "\nWARNING:  Item 12, column 15 (Damage): 300 does not fit an unsigned 8-bit field; stored "
     "as 44.\n"},
    {"table entry",
     [](Rows& rows) {
       std::string& cell = rowNamed(rows, "Attach 3")[1];
       std::string line = "Attach 3, column 2: " + cell + " -> 4321";
       cell = "4321";
       return line;
     }},
    {"ammunition name",
     [](Rows& rows) {
       std::string& cell = rowNamed(rows, "AmmoName 4")[1];
       std::string line = "AmmoName 4, column 2: \"" + cell + "\" -> \"9mm JHP\"";
       cell = "9mm JHP";
       return line;
     }},
    {"Sound string",
     [](Rows& rows) {
       std::string& cell = rowNamed(rows, "Sound 5")[1];
       std::string line = "Sound 5: \"" + cell + "\" -> \"SOUNDS\\NEW.WAV\"";
       cell = "SOUNDS\\NEW.WAV";
       return line;
     }},
    {"attachment flag set",
     [](Rows& rows) {
       std::vector<std::string>& row = weaponWithFlag(rows, 3, "0");  // "Bipod"
       row[static_cast<size_t>(kFirstAttachmentColumn - 1 + 3)] = "1.0";
       return "Weapon attachments: + " + row[0] + " with Item 209";
     }},
    {"attachment flag cleared",
     [](Rows& rows) {
       std::vector<std::string>& row = weaponWithFlag(rows, 0, "1");  // "Silencer"
       row[static_cast<size_t>(kFirstAttachmentColumn - 1)] = "0";
       return "Weapon attachments: - " + row[0] + " with Item 207";
     }},
    {"rows shuffled only",
     [](Rows& rows) {
       // The item rows backwards: each kind's pairs come in the other order.
       auto first = std::find_if(rows.begin(), rows.end(), isItemRow);
       auto last = std::find_if_not(first, rows.end(), isItemRow);
       std::reverse(first, last);
       return std::string("Weapon attachments: same pairs, new order");
     }},
};

TEST_F(CheckTest, EachSingleEditGivesExactlyItsLine) {
  for (int version : {kGold, kUbV101Russian}) {
    SCOPED_TRACE(kVersionCatalogue[version].label);
    writeGame(version);
    for (const SingleEdit& edit : kSingleEdits) {
      SCOPED_TRACE(edit.what);
      Rows rows = rowsOf(stats_);
      const std::string line = edit.edit(rows);
      const std::string what = edit.what;
      const int pairs = pairs_ + (what == "attachment flag set") - (what == "attachment flag cleared");
      ToolRun result = check(textOf(rows));
      EXPECT_EQ(result.output, consoleText(beforeReport(pairs, edit.warning) + report({line})));
      EXPECT_EQ(result.exitStatus, 0);
    }
  }
}

TEST_F(CheckTest, AFileThatPatchWouldRefuseEndsTheCheckWithTheSameError) {
  writeGame(kGold);
  const std::string start = kBanner + kVersionCatalogue[kGold].label +
                            " version of executable detected\n\nReading binary data...\nReading "
                            "item descriptions...";
  ToolRun result = check(stats_ + "\r\nWeapon 3\t1");
  EXPECT_EQ(result.output,
            consoleText(start + "\nConverting text file...Error while parsing! (Weapon)\n"));
  EXPECT_EQ(result.exitStatus, 1);
  std::filesystem::remove(file("stats.txt"));
  result = run("check");
  EXPECT_EQ(result.output, consoleText(start + "Unable to read stats.txt!\n"));
  EXPECT_EQ(result.exitStatus, 1);
  EXPECT_EQ(executable(), original_);
}

// Read-only files, also for a user whom permission bits bind: check opens
// them for reading only.
TEST_F(CheckTest, ReadOnlyFilesAreEnough) {
  writeGame(kGold);
  Rows rows = rowsOf(stats_);
  const std::string line = kSingleEdits[0].edit(rows);
  const std::string stats = textOf(rows);
  ASSERT_TRUE(writeFileBytes(file("stats.txt"), asBytes(stats)));
  const std::filesystem::path files[] = {file("game.exe"), file("stats.txt"),
                                         file("data") / "binarydata" / "itemdesc.edt",
                                         file("data") / "binarydata" / "braydesc.edt"};
  for (bool unprivileged : {false, true}) {
    SCOPED_TRACE(unprivileged ? "as an unprivileged user" : "as the user running the tests");
    ToolRunOptions options;
    if (unprivileged) {
      if (toolIsWindowsBuild() || !unprivilegedRunPossible()) continue;
      ASSERT_TRUE(grantUnprivilegedAccess(folder_.path()));
      options.asUnprivilegedUser = true;
    }
    for (const std::filesystem::path& path : files)
      std::filesystem::permissions(path,
                                   std::filesystem::perms::owner_write |
                                       std::filesystem::perms::group_write |
                                       std::filesystem::perms::others_write,
                                   std::filesystem::perm_options::remove);
    ToolRun result = run("check", options);
    EXPECT_EQ(result.output, consoleText(beforeReport(pairs_) + report({line})));
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_EQ(executable(), original_);
    EXPECT_EQ(asText(readFileBytes(file("stats.txt"))), stats);
  }
}

// Random edits of every kind check lists, now and then with rows moved: the
// list check prints is the difference between the dumps of the executable
// before and after the patch that follows it.
TEST_F(CheckTest, ThePatchChangesExactlyWhatCheckListed) {
  for (int version : {kGold, kUbV100}) {
    SCOPED_TRACE(kVersionCatalogue[version].label);
    writeGame(version);
    std::mt19937 random(static_cast<uint32_t>(version) + 12);
    auto pick = [&](size_t n) { return static_cast<size_t>(random() % n); };
    auto someText = [&](size_t longest) {
      std::string text;
      for (size_t n = pick(longest + 1); n > 0; --n)
        text += "abcdefghijklmnopqrstuvwxyz ABC.0123456789\\"[pick(42)];
      return text;
    };
    std::set<std::string> listed;  // every line of every round
    for (int round = 0; round < 4; ++round) {
      SCOPED_TRACE(round);
      Rows rows = rowsOf(stats_);
      // The rows of each kind, so that every round edits all kinds.
      std::vector<std::vector<size_t>> byKind(4);  // items, tables, names, strings
      for (size_t r = 1; r < rows.size(); ++r) {
        const std::string& first = rows[r][0];
        size_t kind = first.starts_with("Item ")       ? 0
                      : first.starts_with("AmmoName ") ? 2
                      : first.starts_with("Sound ") || first.starts_with("Burst ") ? 3
                                                                                   : 1;
        byKind[kind].push_back(r);
      }
      for (int edit = 0; edit < 24; ++edit) {
        // Half of the edits in item rows, which hold most of the values.
        const std::vector<size_t>& kind = byKind[edit % 2 == 0 ? 0 : 1 + pick(3)];
        std::vector<std::string>& row = rows[kind[pick(kind.size())]];
        const std::string keyword = row[0].substr(0, row[0].find(' '));
        size_t c = 1 + pick(row.size() - 1);
        if (row[c] == "n/a") continue;
        if (keyword == "Item" && static_cast<int>(c) + 1 >= kFirstAttachmentColumn) {
          row[c] = row[c] == "0" ? (pick(2) ? "1" : "1.0") : "0";
        } else if (keyword == "Item" && static_cast<int>(c) + 1 >= kFirstClassColumn) {
          // Now and then beyond the field's range: cut, with a warning.
          int64_t value = pick(4) == 0 ? static_cast<int64_t>(pick(140000)) - 70000
                                       : static_cast<int64_t>(pick(120));
          row[c] = std::to_string(value) + (pick(3) == 0 ? ".0" : "");
        } else if (keyword == "AmmoName") {
          row[c] = someText(19);
        } else if (keyword == "Sound" || keyword == "Burst") {
          row[c] = someText(keyword == "Sound" ? 60 : 29);
        } else if (keyword != "Item") {
          row[c] = std::to_string(pick(65536));
        }
      }
      if (round % 2 == 1) std::swap(rows[1 + pick(20)], rows[21 + pick(40)]);
      const std::string stats = textOf(rows);

      ToolRun checked = check(stats);
      ASSERT_EQ(checked.exitStatus, 0) << checked.output;
      ToolRun patched = patch(stats);
      ASSERT_EQ(patched.exitStatus, 0) << patched.output;
      const std::vector<uint8_t> after = executable();
      const std::string dumped = make();
      const TableBounds table =
          chainedTableBounds(kVersionCatalogue[version], ChainedTable::WeaponAttachments);
      const bool tableChanged =
          !std::equal(after.begin() + table.start, after.begin() + table.end,
                      original_.begin() + table.start);
      const std::vector<std::string> expected = changesBetweenDumps(stats_, dumped, tableChanged);
      EXPECT_EQ(listedChanges(checked.output), expected) << checked.output;
      listed.insert(expected.begin(), expected.end());
      EXPECT_TRUE(checked.output.ends_with(countLine(expected.size()))) << checked.output;
      EXPECT_EQ(expected.empty(), after == original_);
      // Both runs printed the same up to the save.
      EXPECT_EQ(patched.output.substr(0, patched.output.find("\nSaving binary data...")),
                checked.output.substr(0, checked.output.find("\nChanges:\n")));
      ASSERT_TRUE(writeFileBytes(file("game.exe"), original_));
    }
    std::set<std::string> starts;
    for (const std::string& line : listed) starts.insert(line.substr(0, line.find_first_of(" :")));
    for (const char* start : {"Item", "AmmoName", "Sound", "Weapon"})
      EXPECT_TRUE(starts.contains(start)) << "no edit reached a " << start << " line";
  }
}

}  // namespace
}  // namespace torvane::testing
