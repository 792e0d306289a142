// Saving the names and descriptions a stats file changes (patch --names):
// which strings are written, and the save of the description files together
// with the executable.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/console.h"
#include "descriptions/description_tables.h"
#include "run_state.h"

namespace torvane {

// Every message of saving names and descriptions, kept together so the user
// guide can be checked against them.
struct NameSavingMessages {
  // ---- Progress ----
  const char* saving = "\nSaving item descriptions...";
  const char* oneSaved = "\n1 name or description saved.";
  const char* savedCount = "\n%d names and descriptions saved.";  // 0 or 2 and more
  // The description file's path, then its copy's.
  const char* keptOriginal = "\nThe original %s was kept as %s.";
  // ---- Warnings ----
  // Item number, column, heading.
  const char* wideText =
      "\nWARNING:  Item %d, column %d (%s): the stored text holds wide characters, which the "
      "stats file cannot carry; it was left as it was.\n";
  const char* oneNotSaved = "\n1 name or description not saved; see the warning above.";
  const char* notSavedCount = "\n%d names and descriptions not saved; see the warnings above.";
  // ---- Errors (status 1) ----
  const char* cannotRead = "Error while reading %s!\n";  // a description file's path
  // The failing file was named by "Error writing %s!\n" just before; then the
  // files put in place before it, joined by ", ".
  const char* savedBeforeFailure =
      "Saved before this failure: %s; every other file is as it was.\n";
};

inline constexpr NameSavingMessages kNameSavingMessages{};

// One string whose new text is saved.
struct NameChange {
  int32_t item = 0;
  int column = 0;            // as a spreadsheet counts: 2 to 6
  const char* heading = "";  // "Short Name" ... "Bobby Ray's Description"
  bool shop = false;         // in the shop description file
  DescriptionField field{};
  std::string oldText;  // as the file decodes to
  std::string newText;
};

// Settles the tables the patch reader edited against those loaded
// (state.nameSaving.asLoaded), string by string: one whose text did not
// change gets its loaded bytes back, whatever the reader stored; one whose
// stored characters, in the room the new text takes with its terminator,
// hold a high byte other than 0 is wide-character text the stats file
// cannot carry: it gets its loaded bytes back, with a warning, and is
// counted refused. A new text that stands is stored anew over the loaded
// bytes, so that nothing an earlier row for the item left behind its
// terminator remains. Returns the strings whose new text stands, in file
// order.
std::vector<NameChange> settleNameChanges(RunState& state, Console& console);

// The patch's save. Without --names: the executable alone (saveImage).
// With it: "\nSaving item descriptions...", the strings settled, then each
// description file that holds a changed string is written whole with them
// (every other byte as the file holds it; the first time, with a copy of the
// original kept beside it as "<name>.orig") together with the executable:
// every file is prepared and its new content written whole before any takes
// its place, so that a failure before that changes nothing; a failure while
// they take their places tells which were saved. Ends with the count.
bool saveImageAndNames(const char* executablePath, RunState& state, Console& console);

// With --names: the tables as loaded are kept, to settle against.
void keepLoadedDescriptions(RunState& state);

// Whether any of the string's first `characters` stored characters has a
// high byte other than 0: wide-character text, which the stats file cannot
// carry, where a new text of characters - 1 characters would be stored.
bool holdsWideCharacters(const DescriptionTable& loaded, int32_t item, DescriptionField field,
                         size_t characters);

// The strings whose text in `now` differs from `loaded`, in file order (the
// shop file's only where both have it).
std::vector<NameChange> differingNames(const DescriptionTables& loaded,
                                       const DescriptionTables& now);

// A description file's new content: `file` (the file's bytes as they are)
// with the rooms of the changed strings of that file (`shop` or not) taken
// from `table`; every other byte stays.
void putNameChanges(std::vector<uint8_t>& file, const DescriptionTable& table,
                    const std::vector<NameChange>& changes, bool shop);

}  // namespace torvane
