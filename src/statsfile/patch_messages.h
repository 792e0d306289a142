// Every message the patch reader prints, kept together so the user guide can
// be checked against them. Warnings do not end the run; errors do.
#pragma once

namespace torvane {

struct PatchMessages {
  // ---- Errors (status 1, the executable is left unchanged) ----
  const char* cannotOpen = "Unable to read %s!\n";  // the text file's path
  const char* headingsUnreadable = "Error while parsing headings!\n";
  // The tab count, then two more lines.
  const char* wrongHeadingCount = "Error while parsing!  (%d Headings)\n";
  const char* wrongHeadingCountLine2 = "If you are using a textfile from an older version, you\n";
  const char* wrongHeadingCountLine3 = "use MAKE to create a new textfile.  See documentation.\n";
  const char* unknownKeyword = "Error while parsing! (%s)\n";  // the word read
  const char* readError = "Error while reading %s!\n";         // the text file's path

  // ---- Progress ----
  const char* converting = "\nConverting text file...";
  const char* descriptionsNotSaved = "\nDescriptions not saved...";

  // ---- Warnings ----
  const char* olderLayout =
      "\nWARNING:  Older version datafile detected!  (%d Headings) (Converting...)\n";
  const char* oldAmmoType = "\nWARNING:  Old 'AmmoType' format detected (Converting...)\n";
  // The file's encoding, then the code page's name.
  const char* textConverted = "\nThe text file is in %s: converting it to the game's code page, %s...";
  // How many item names differ, of how many compared.
  const char* namesDiffer =
      "\nWARNING:  The names of %d of %d items differ from this game's: the file may come from "
      "another build.\n";
  // Row keyword and row number.
  const char* rowOutsideTable =
      "\nWARNING:  %s %d: no such row in its table; the row was ignored.\n";
  // Row keyword.
  const char* rowNumberUnreadable =
      "\nWARNING:  %s row without a readable row number; the row was ignored.\n";
  // The rest take the row keyword, the row number, the column number as a
  // spreadsheet counts it and " (heading)" or "".
  const char* textTooLong =  // ... and the most characters the place holds
      "\nWARNING:  %s %d, column %d%s: longer than %d characters; the rest was dropped.\n";
  const char* columnEmpty =
      "\nWARNING:  %s %d, column %d%s: empty; the value was left unchanged.\n";
  const char* rowEndsEarly =
      "\nWARNING:  %s %d, column %d%s: the row ends here; the rest of the row was left "
      "unchanged.\n";
  const char* notANumber =
      "\nWARNING:  %s %d, column %d%s: not a whole number; the value was left unchanged.\n";
  const char* numberBeyond32Bits =
      "\nWARNING:  %s %d, column %d%s: beyond the 32-bit range; taken modulo 2^32.\n";
  // ... and the number read, then what its place stores of it.
  const char* unsigned8BitsCut =
      "\nWARNING:  %s %d, column %d%s: %d does not fit an unsigned 8-bit field; stored as %d.\n";
  const char* signed8BitsCut =
      "\nWARNING:  %s %d, column %d%s: %d does not fit a signed 8-bit field; stored as %d.\n";
  const char* unsigned16BitsCut =
      "\nWARNING:  %s %d, column %d%s: %d does not fit an unsigned 16-bit field; stored as %d.\n";
  const char* signed16BitsCut =
      "\nWARNING:  %s %d, column %d%s: %d does not fit a signed 16-bit field; stored as %d.\n";
  // ... and the character's code, then the code page's name.
  const char* notInCodePage =
      "\nWARNING:  %s %d, column %d%s: U+%04X is not in the game's code page (%s); the value was "
      "left unchanged.\n";
  const char* tableValueCut =
      "\nWARNING:  %s %d, column %d%s: %d does not fit an unsigned 16-bit table entry; stored "
      "as %d.\n";
};

inline constexpr PatchMessages kPatchMessages{};

// The same texts as a list, for checks that walk all of them.
inline constexpr const char* kAllPatchMessages[] = {
    kPatchMessages.cannotOpen,
    kPatchMessages.headingsUnreadable,
    kPatchMessages.wrongHeadingCount,
    kPatchMessages.wrongHeadingCountLine2,
    kPatchMessages.wrongHeadingCountLine3,
    kPatchMessages.unknownKeyword,
    kPatchMessages.readError,
    kPatchMessages.converting,
    kPatchMessages.descriptionsNotSaved,
    kPatchMessages.olderLayout,
    kPatchMessages.oldAmmoType,
    kPatchMessages.textConverted,
    kPatchMessages.namesDiffer,
    kPatchMessages.rowOutsideTable,
    kPatchMessages.rowNumberUnreadable,
    kPatchMessages.textTooLong,
    kPatchMessages.columnEmpty,
    kPatchMessages.rowEndsEarly,
    kPatchMessages.notANumber,
    kPatchMessages.numberBeyond32Bits,
    kPatchMessages.unsigned8BitsCut,
    kPatchMessages.signed8BitsCut,
    kPatchMessages.unsigned16BitsCut,
    kPatchMessages.signed16BitsCut,
    kPatchMessages.notInCodePage,
    kPatchMessages.tableValueCut,
};

}  // namespace torvane
