// What a stats file changes in the executable, told as rows and columns of
// the stats file: the difference of two images of one build, the one loaded
// and the one that reading a stats file and rebuilding the weapon attachment
// table left in memory. The check command prints it instead of saving; any
// front end can show the same lines. Nothing here reads a file or prints.
// The comparison is in change_list.cpp, the writing of its lines in
// change_lines.cpp and their reading back in change_line_reader.cpp.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/bytes.h"

namespace torvane {

enum class ChangeKind : uint8_t {
  ItemField,            // a class column of an item row
  TableEntry,           // a value of an Attach ... ConvertAmmo row
  AmmoName,             // a string of an AmmoName row (AmmoType rows write these too)
  SoundString,          // the string of a Sound row
  BurstString,          // the string of a Burst row
  AttachmentAdded,      // a (weapon, attachment item) pair the table gains
  AttachmentRemoved,    // a pair the table loses
  AttachmentsReordered, // the same pairs, in another order or count of copies
  ItemText,             // a name or description of an item row (with --names)
};

// One value that differs. Numbers are shown as the dump writes them: item
// fields signed or unsigned by their field type, table entries unsigned.
struct Change {
  ChangeKind kind = ChangeKind::ItemField;
  const char* keyword = "";  // the row keyword; "" for the weapon attachment table
  int32_t row = 0;           // item number, table entry, name row or string number
  int column = 0;            // as a spreadsheet counts (1 holds the keyword); 0: none shown
  const char* heading = "";  // the column heading of an item field
  int32_t oldValue = 0;      // ItemField, TableEntry
  int32_t newValue = 0;
  std::string oldText;  // AmmoName, SoundString, BurstString, ItemText: the stored
  std::string newText;  // bytes up to their terminator, as the dump writes them
  int32_t weapon = 0;          // AttachmentAdded, AttachmentRemoved
  int32_t attachmentItem = 0;
};

// Every difference between `before` and `after`, two images of the build of
// catalogue row `version`, in the order of the stats file: item rows (fields
// in column order), the table rows, AmmoName, Sound and Burst rows, then the
// weapon attachment table. A value written back unchanged is no change.
//
// The weapon attachment table is compared as the pairs it holds (a pair is
// held when any entry holds it; an entry of 0 holds none): pairs added and
// removed, ordered by weapon and then by attachment column; a table whose
// pairs stay the same while its entries differ is one AttachmentsReordered.
std::vector<Change> listChanges(int version, ConstBytes before, ConstBytes after);

// Puts ItemText changes (in file order) among those of listChanges, each
// before the first change of a later item or column.
void mergeItemTextChanges(std::vector<Change>& changes, std::vector<Change> itemTexts);

// The report line of one change, without a line end, such as
// "Item 12, column 15 (Damage): 25 -> 30". Strings stand between quotes as
// kShownCharacters says, so a line stays one line and reads back to the
// same change (readChangeLine).
std::string changeLine(const Change& change);

// How a string's bytes stand between the quotes of a change line: a double
// quote doubled; tab, line feed and carriage return by name; every other
// control character and the '<' that begins these names by code, such as
// <x1B> and <x3C>. Anything else is itself.
struct ShownCharacter {
  char byte;
  const char* shown;
};
inline constexpr ShownCharacter kShownCharacters[] = {
    {'"', "\"\""}, {'\t', "<TAB>"}, {'\n', "<LF>"}, {'\r', "<CR>"}};
inline constexpr const char kShownByCode[] = "<x%02X>";

// A string between quotes, as a change line shows it.
std::string quotedText(std::string_view bytes);

// Where a change goes, as its line begins: "Item 12, column 15 (Damage)",
// "Attach 3, column 2", "Sound 5". An attachment pair's place is its
// weapon's flag column of the attachment's kind ("Item 5, column 66
// (Bipod)"); "" for a pair of no kind and a new order.
std::string changePlace(const Change& change);

// What a line of the report says, read by the same forms changeLine writes.
enum class LineReading : uint8_t {
  Read,
  UnknownKeyword,  // its first word begins no change line
  Unreadable,      // it begins as a change line but is none
  TooLarge,        // it is a change line but for a number beyond 32 bits
  WrongHeading,    // an item column with another column's heading
};
struct ReadLine {
  LineReading outcome = LineReading::Unreadable;
  Change change;       // Read and WrongHeading; the heading is the column's own
  std::string number;  // TooLarge: the number as the line writes it
};

// Reads one line, without its line end. A `<` that begins no name or code
// of kShownCharacters stands for itself, as does any character beyond them.
// An item line may leave out its heading ("Item 12, column 15: 25 -> 30");
// a flag column's heading may be the column's as check or as make writes it
// ("Silencer" or "Silencer?").
ReadLine readChangeLine(std::string_view line);

// The count of the report's count line, which ends the list; -1 when the
// line is none.
int changeCountOf(std::string_view line);
inline bool isChangeCountLine(std::string_view line) { return changeCountOf(line) >= 0; }

// The whole report as the check command prints it: "\nChanges:\n", one line
// per change, each ended by "\n", then the count line.
std::string changeReport(const std::vector<Change>& changes);

// Every format the report uses, kept together so the user guide can be
// checked against them: the one table of words that writes the lines
// (change_lines.cpp) and reads them back (change_line_reader.cpp).
struct ChangeMessages {
  const char* heading = "\nChanges:\n";
  // Item number, column, heading, old and new value.
  const char* itemField = "Item %d, column %d (%s): %d -> %d";
  // Row keyword, row number, column, old and new value.
  const char* tableEntry = "%s %d, column %d: %d -> %d";
  // Item number, column, heading, old and new string (with --names).
  const char* itemText = "Item %d, column %d (%s): \"%s\" -> \"%s\"";
  // Row number, column, old and new string.
  const char* ammoName = "AmmoName %d, column %d: \"%s\" -> \"%s\"";
  // Row keyword ("Sound" or "Burst"), string number, old and new string.
  const char* soundString = "%s %d: \"%s\" -> \"%s\"";
  // Weapon item and attachment item.
  const char* attachmentAdded = "Weapon attachments: + Item %d with Item %d";
  const char* attachmentRemoved = "Weapon attachments: - Item %d with Item %d";
  const char* attachmentsReordered = "Weapon attachments: same pairs, new order";
  const char* noChange = "\nNo value would change; nothing was saved.\n";
  const char* oneChange = "\n1 value would change; nothing was saved.\n";
  const char* changeCount = "\n%d values would change; nothing was saved.\n";  // 2 or more
};

inline constexpr ChangeMessages kChangeMessages{};

}  // namespace torvane
