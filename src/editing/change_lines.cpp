/*
 * Turns Change records into text: one line, the place a line names, or the whole report. The place
 * and the report are both built on changeLine, which picks a form by the change's kind and sends
 * stored strings through shownText. The functions keep nothing between calls and leave the changes
 * they are given untouched.
 */
#include "editing/change_list.h"

#include <cstdio>
#include <optional>

#include "base/console.h"
#include "editing/stats_cells.h"
#include "image/weapon_attachments.h"
#include "statsfile/stats_layout.h"

// The writing of change lines, by the forms of kChangeMessages; the reading
// back by the same forms is in change_line_reader.cpp.

namespace torvane {

namespace {

// A string as it stands between the quotes of its line (kShownCharacters).
std::string shownText(const std::string& text) {
  std::string shown;
  for (char c : text) {
    // As a plain char, a byte from 0x80 up can be negative and would pass the test for below 0x20;
    // unsigned, it is kept as it is.
    auto byte = static_cast<uint8_t>(c);
    const ShownCharacter* named = nullptr;
    for (const ShownCharacter& s : kShownCharacters)
      if (s.byte == c) named = &s;
    if (named != nullptr) {
      shown += named->shown;
    } else if (byte < 0x20 || byte == 0x7F || c == '<') {
      // A code takes five characters and the terminator, so eight bytes are enough. Coding '<'
      // itself keeps a stored "<TAB>" apart from a real tab: it is written "<x3C>TAB>".
      char code[8];
      std::snprintf(code, sizeof code, kShownByCode, byte);
      shown += code;
    } else {
      shown += c;
    }
  }
  return shown;
}

}  // namespace

std::string changeLine(const Change& change) {
  const ChangeMessages& m = kChangeMessages;
  switch (change.kind) {
    case ChangeKind::ItemField:
      return formatMessage(m.itemField, change.row, change.column, change.heading,
                       change.oldValue, change.newValue);
    case ChangeKind::TableEntry:
      return formatMessage(m.tableEntry, change.keyword, change.row, change.column, change.oldValue,
                       change.newValue);
    case ChangeKind::ItemText:
      return formatMessage(m.itemText, change.row, change.column, change.heading,
                           shownText(change.oldText).c_str(), shownText(change.newText).c_str());
    case ChangeKind::AmmoName:
      return formatMessage(m.ammoName, change.row, change.column,
                       shownText(change.oldText).c_str(), shownText(change.newText).c_str());
    case ChangeKind::SoundString:
    case ChangeKind::BurstString:
      // Sound and Burst rows share this form; the keyword in front tells them apart when the line
      // is read back.
      return formatMessage(m.soundString, change.keyword, change.row,
                       shownText(change.oldText).c_str(), shownText(change.newText).c_str());
    case ChangeKind::AttachmentAdded:
      return formatMessage(m.attachmentAdded, change.weapon, change.attachmentItem);
    case ChangeKind::AttachmentRemoved:
      return formatMessage(m.attachmentRemoved, change.weapon, change.attachmentItem);
    case ChangeKind::AttachmentsReordered:
      return m.attachmentsReordered;
  }
  return "";
}

std::string quotedText(std::string_view bytes) {
  return '"' + shownText(std::string(bytes)) + '"';
}

std::string changePlace(const Change& change) {
  // Works on a copy, since an attachment pair is turned into an item field below. Its old and new
  // values stay 0 and are cut off with the rest of the line.
  Change place = change;
  if (change.kind == ChangeKind::AttachmentAdded || change.kind == ChangeKind::AttachmentRemoved) {
    std::optional<int> kind = attachmentKindOf(change.attachmentItem);
    if (!kind) return "";
    place.kind = ChangeKind::ItemField;
    // Needed when the column has no heading: the table form used then begins with the keyword.
    place.keyword = kItemKeyword;
    place.row = change.weapon;
    place.column = kFirstFlagColumn + *kind;
    place.heading = itemColumnHeading(place.column);
  } else if (change.kind == ChangeKind::AttachmentsReordered) {
    return "";
  }
  // An item column without a heading is shown as a table row's is.
  if (place.kind == ChangeKind::ItemField && *place.heading == '\0')
    place.kind = ChangeKind::TableEntry;
  // The place is what stands before the first ": ", so "Sound 5: "a" -> "b"" gives "Sound 5". The
  // strings come after that point, so a colon inside one does no harm.
  std::string line = changeLine(place);
  return line.substr(0, line.find(": "));
}

std::string changeReport(const std::vector<Change>& changes) {
  std::string report = kChangeMessages.heading;
  for (const Change& change : changes) {
    report += changeLine(change);
    report += '\n';
  }
  // Each count form starts with a line feed, which leaves an empty line after the list. Three
  // changes end in "3 values would change".
  if (changes.empty())
    report += kChangeMessages.noChange;
  else if (changes.size() == 1)
    report += kChangeMessages.oneChange;
  else
    report += formatMessage(kChangeMessages.changeCount, static_cast<int>(changes.size()));
  return report;
}

}  // namespace torvane
