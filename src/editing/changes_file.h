// Changes files: a mod shared as only the values it changes. A changes file
// is the report `check` prints (its change lines, between "Changes:" and the
// count line), or "Changes:" and change lines written by hand or by the page,
// with an optional build line that names the build it was made on. Each line
// is checked against the executable as it is now; the lines are applied as
// cells of the stats text `make` writes for that executable, read by the one
// patch reader and followed by the attachment rebuild, so a changes file
// gives exactly what `patch` of the equivalent stats file gives.
//
// Entry points: isChangesFile (which reader a text file needs),
// lookAtTextFile, readChangesText (the lines against a sheet, printing nothing),
// applyChangesText (bytes in, outcome out, messages through the console) and
// the two commands, checkChangesFile and applyChangesFile.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/console.h"
#include "editing/change_list.h"
#include "editing/stats_cells.h"
#include "editing/stats_text.h"
#include "run_state.h"
#include "statsfile/text_encoding.h"
#include "statsfile/text_source.h"

namespace torvane {

// Every message of reading and applying a changes file, kept together so the
// user guide can be checked against them.
struct ChangesFileMessages {
  // ---- Errors (status 1, nothing saved) ----
  const char* noChangeList = "The file holds no line \"Changes:\", so no change list.\n";
  // A file that begins as check's report but ends before its count line.
  const char* reportCut =
      "\nThe report ends before its count line: the file may be cut; nothing was saved.\n";
  // The count line's line, its number, the change lines above it.
  const char* countDiffers =
      "\nLine %d: the count line counts %d change lines, the list holds %d: the file may be cut "
      "or edited; nothing was saved.\n";
  // ---- Notes ----
  const char* madeOn = "\nThis file was made on %s.\n";  // the label of its build line
  // Lines that set a value, lines whose new value the executable holds already.
  const char* lineCounts = "\nChange lines: %d to apply, %d already applied.";
  const char* noChangeLines = "\nThe file holds no change line; nothing was saved.\n";
  // ---- One warning per line that conflicts, then the count ----
  const char* conflict = "\nWARNING:  %s\n";  // one of the conflict texts below
  const char* oneConflict = "\n1 line conflicts with this executable; nothing was saved.\n";
  const char* conflictCount = "\n%d lines conflict with this executable; nothing was saved.\n";

  // The conflict texts, each beginning with the line's number in the file.
  // The place ("Item 12, column 15 (Damage)"), the value found, the old value.
  const char* holds = "Line %d: %s holds %s, not %s.";
  const char* unknownKeyword = "Line %d: no change line begins with \"%s\".";
  const char* unreadable = "Line %d: not a change line as check writes it.";
  // The number as the line writes it.
  const char* tooLarge = "Line %d: %s is too large for a value";
  // The column, its heading.
  const char* wrongHeading = "Line %d: column %d of an item row is %s.";
  // The row keyword and number.
  const char* noSuchRow = "Line %d: %s %d: this game has no such row.";
  // The place and why its cell cannot take the line's new value.
  const char* refused = "Line %d: %s: %s.";
  // The attachment item.
  const char* noAttachmentKind = "Line %d: Item %d is none of the eight attachments.";
  // The place, the earlier line.
  const char* setTwice = "Line %d: %s is set to another value by line %d.";
  // The place, the place of the earlier line that shares its bytes, that line.
  const char* sharedBytes =
      "Line %d: %s lies on the bytes of %s, which line %d sets to another value.";
  // The character's code, the code page's name.
  const char* notInCodePage = "Line %d: U+%04X is not in the game's code page (%s).";
};

inline constexpr ChangesFileMessages kChangesFileMessages{};

// Whether a text file, given by its first bytes (its first line that is not
// empty suffices), is a changes file: that line, after an optional byte order
// mark and any comment lines ("#..."), begins with "Torvane " (check's
// banner), is "Changes:" or is a build line ("<label> version of executable
// detected"); so is a file of comments alone. A file in UTF-16 with a byte
// order mark is told apart the same way.
bool isChangesFile(std::string_view start);

// How much of a text file check and patch look at to tell which reader it needs.
inline constexpr size_t kTextFileLookBytes = 4096;

// Whether a whole text file is a changes file, told from its first block as
// check and patch tell it: the page asks this of every file it is given.
bool isChangesFileText(std::string_view file);

// The text file of check and patch, looked at before a reader opens it: its
// first block tells whether it is a changes file. A file that cannot be read
// again from its start (a pipe) is read whole here and handed on as bytes. A
// file that cannot be opened is no changes file: the stats file reader
// reports it.
struct TextFileLook {
  bool changes = false;
  bool held = false;        // read whole: `bytes` is the file
  bool readFailed = false;  // a read error ended what `bytes` holds
  TextLimit limit = TextLimit::None;  // a limit of a text's size ended it
  std::string bytes;
};
TextFileLook lookAtTextFile(const char* path, const FaultPlan& faults);

// What the lines of a changes file do to the executable a sheet shows.
struct ChangesFileReading {
  TextEncoding encoding = TextEncoding::CodePage;  // what the file was converted from
  bool hasChangeList = false;  // the file holds its "Changes:" line, or comments alone
  bool report = false;         // it begins as check's report, with the banner
  int countLine = 0;           // the line of the count line that ends the list; 0: none
  int counted = -1;            // the count line's number
  std::string madeOn;          // the label of its build line; "" without one
  int lineCount = 0;           // change lines, comments and blank lines not counted
  int changing = 0;            // lines that change what the executable holds
  int alreadyApplied = 0;      // lines that need nothing: the new value is held
  // The changing lines' cells, one edit per cell, and the cells that share
  // their bytes, given the value those bytes will hold.
  std::vector<CellEdit> edits;
  std::vector<std::string> conflicts;  // the conflict texts, in line order

  // Whether the file is whole: a report ends with its count line, and a count
  // line counts the change lines above it.
  bool whole() const {
    return countLine == 0 ? !report : counted == lineCount;
  }
};

// Reads a changes file's bytes (in the game's code page, or UTF-8 or UTF-16,
// converted to it; LF or CR LF line ends) against `sheet`, the stats sheet of
// the executable as it is now. A line holding a character the code page
// lacks conflicts. Lines are judged by the place they set, not by its cell
// (cells of some builds share bytes; a pair is its weapon's flag cell): a
// line that an earlier line's value for the same bytes contradicts
// conflicts, one that agrees with it is already applied, and every line
// must hold for the executable as it is now; so what the lines do never
// depends on their order unless a conflict is named. Prints nothing.
ChangesFileReading readChangesText(std::string_view bytes, const StatsSheet& sheet);
// The same against the stats text of the executable, as check and patch read
// it; name and description lines apply only where `savesNames` (--names).
ChangesFileReading readChangesText(std::string_view bytes, const SheetText& sheet,
                                   bool savesNames = false);

// Why the reading's lines may not be applied, without line ends: no change
// list, a file not whole, or no change line; "" when they may.
std::string readingError(const ChangesFileReading& reading);

// Prints a reading as check and patch show it: the note of the encoding
// converted from, the note of another build than `build`, every conflict as
// a warning, then the count of lines, or that there is no change line or no
// change list, or that the file is not whole.
void printChangesReading(const ChangesFileReading& reading, const VersionRecord& build,
                         Console& console);

// The changes file of a change list: the build line, "Changes:", one line
// per change and the count line, LF line ends, as check prints them.
std::string changesFileText(const VersionRecord& build, const std::vector<Change>& changes);

enum class ChangesOutcome : uint8_t {
  Applied,      // the image holds the result; the caller may save it
  NothingToDo,  // no change line: the image is unchanged, nothing may be saved
  Conflicts,    // a line conflicts: nothing may be saved
  Failed,       // no change list, a file not whole, or the patch reader failed: nothing may be saved
};

// What to do with the lines that do not conflict, when some line does.
enum class AtConflicts : uint8_t {
  Stop,            // patch: the image stays as it was; the conflict count is printed
  ApplyTheOthers,  // check: they are applied, to show what they change
};

// The work of check and patch between reading the file and the report or
// the save: reads the text against state's image, prints the reading (above)
// and applies the lines, with the patch reader's messages (its closing note
// on descriptions left out) and the attachment rebuild's.
struct ChangesResult {
  ChangesOutcome outcome = ChangesOutcome::Failed;
  int conflicts = 0;
};
ChangesResult applyChangesText(std::string_view text, RunState& state, Console& console,
                               AtConflicts atConflicts = AtConflicts::Stop);

// The count of conflicting lines, as patch ends with it and check after its report.
void printConflictCount(int conflicts, Console& console);

// The check command with a changes file: "\nConverting text file...", the
// file read and applied in memory, then check's report of what it would
// change and, when lines conflict, their count. False (status 1) when the
// file cannot be read, holds no change list or no change line, is not whole
// or conflicts.
bool checkChangesFile(const char* textPath, const TextFileLook& look, RunState& state,
                      Console& console);

enum class ChangesSave : uint8_t { Saved, Failed };

// The patch command with a changes file: as check up to the report, then
// the image saved over `executablePath` when the file is whole, holds a
// change line and no line conflicts.
ChangesSave applyChangesFile(const char* textPath, const TextFileLook& look,
                             const char* executablePath, RunState& state, Console& console);

}  // namespace torvane
