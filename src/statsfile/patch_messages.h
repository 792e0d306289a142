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
  // The text file's path and the limit, in MiB.
  const char* lineTooLong =
      "Error while reading %s: a line is longer than %d MiB, the most Torvane reads in one "
      "line!\n";
  const char* fileTooLarge =
      "Error while reading %s: the file is larger than %d MiB, the most Torvane reads of a "
      "text file!\n";
  const char* utf32 =
      "The file is in UTF-32, which Torvane does not read: save it as UTF-8 or UTF-16\n";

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
  // ... and the byte, then its offset in the file (from 0).
  const char* notUtf8 =
      "\nWARNING:  %s %d, column %d%s: byte 0x%02X at offset %lld of the file is not UTF-8; "
      "the value was left unchanged.\n";
  // Two item class cells on the same bytes with different values: the later
  // cell, then the earlier one, each as the row keyword, the row number, the
  // column and " (heading)" or "".
  const char* sharedBytesSetAgain =
      "\nWARNING:  %s %d, column %d%s: lies on the bytes of %s %d, column %d%s and sets them to "
      "another value; the later value stands.\n";
  // The same in a changes file: the line number, the byte, its offset.
  const char* lineNotUtf8 = "Line %d: byte 0x%02X at offset %lld of the file is not UTF-8.";
  // Where the file's last line, one without a line end, stands: the row
  // keyword, the row number and the column.
  const char* endsInsideRow =
      "\nWARNING:  The file ends inside row %s %d (column %d) with no line end: it may be cut.\n";
  // The last row read before that line.
  const char* endsAfterRow =
      "\nWARNING:  The file ends after row %s %d, in a line with no line end: it may be cut.\n";
  const char* endsBeforeRows =
      "\nWARNING:  The file ends after its heading line, in a line with no line end: it may be "
      "cut.\n";
  // The item rows the file holds of the game's, then the table rows.
  const char* rowsMissing =
      "\nWARNING:  The file holds %d of the game's %d item rows and %d of its %d table rows: it "
      "may be cut.\n";
  // The build family, then what told it, joined by "; ".
  const char* looksMadeOn = "\nWARNING:  This file looks made on %s: %s.\n";
  const char* familyUnfinishedBusiness = "a UB build";
  const char* familyOriginal = "a JA2 build";
  const char* familyUnknown = "another build";
  const char* shopColumnsNotApplicable =
      "Bobby Ray's columns read n/a in %d item rows, though this game has the shop file";
  // The rows the file holds, then the build's count.
  const char* ammoNameRows = "%d AmmoName rows where this build has %d";
  // The row keyword, the highest row number, then the build's count of rows.
  const char* tableRowsPast = "%s rows up to %s %d where this build has %d";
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
    kPatchMessages.lineTooLong,
    kPatchMessages.fileTooLarge,
    kPatchMessages.utf32,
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
    kPatchMessages.notUtf8,
    kPatchMessages.sharedBytesSetAgain,
    kPatchMessages.endsInsideRow,
    kPatchMessages.endsAfterRow,
    kPatchMessages.endsBeforeRows,
    kPatchMessages.rowsMissing,
    kPatchMessages.looksMadeOn,
};

}  // namespace torvane
