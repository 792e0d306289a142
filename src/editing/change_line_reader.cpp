#include "editing/change_list.h"

#include <climits>
#include <string>
#include <utility>

#include "editing/stats_cells.h"
#include "statsfile/stats_layout.h"

// The reading of change lines back by the forms they are written by
// (kChangeMessages, kShownCharacters), so each form is told once.

namespace torvane {

namespace {

// ---- Reading a line back by the forms changeLine writes ----

// The values a form's conversions took, in order.
struct FormValues {
  int32_t numbers[4] = {};
  int numberCount = 0;
  std::string texts[3];
  int textCount = 0;
  std::string tooLarge;  // a number beyond 32 bits that ended the match
};

// The byte a name or code of kShownCharacters at `at` stands for, and how
// long it is; nothing when none begins there.
bool readShownCharacter(std::string_view line, size_t at, char& byte, size_t& length) {
  for (const ShownCharacter& s : kShownCharacters) {
    std::string_view shown = s.shown;
    if (line.substr(at).starts_with(shown)) {
      byte = s.byte;
      length = shown.size();
      return true;
    }
  }
  // "<xHH>", as kShownByCode writes it.
  auto hex = [](char c) {
    return c >= '0' && c <= '9' ? c - '0' : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
  };
  if (at + 5 <= line.size() && line[at] == '<' && line[at + 1] == 'x' && line[at + 4] == '>' &&
      hex(line[at + 2]) >= 0 && hex(line[at + 3]) >= 0) {
    byte = static_cast<char>(hex(line[at + 2]) * 16 + hex(line[at + 3]));
    length = 5;
    return true;
  }
  return false;
}

// A quoted string's bytes from `at` up to its closing quote, which is left
// unread; false when the line ends first.
bool readQuotedText(std::string_view line, size_t& at, std::string& text) {
  while (at < line.size()) {
    char byte = 0;
    size_t length = 0;
    if (line[at] == '"' && !line.substr(at).starts_with("\"\"")) return true;
    if (readShownCharacter(line, at, byte, length)) {
      text += byte;
      at += length;
    } else {
      text += line[at++];
    }
  }
  return false;
}

// A decimal number from `at`; false when none begins there, or when it is
// beyond 32 bits, which `tooLarge` then holds as the line writes it.
bool readNumber(std::string_view line, size_t& at, int32_t& value, std::string& tooLarge) {
  size_t start = at;
  bool negative = at < line.size() && line[at] == '-';
  if (negative) ++at;
  int64_t magnitude = 0;
  size_t digits = at;
  bool beyond = false;
  for (; at < line.size() && line[at] >= '0' && line[at] <= '9'; ++at) {
    if (!beyond) magnitude = magnitude * 10 + (line[at] - '0');
    beyond = beyond || magnitude > int64_t{INT32_MAX} + 1;
  }
  if (at == digits) {
    at = start;
    return false;
  }
  int64_t signedValue = negative ? -magnitude : magnitude;
  if (beyond || signedValue > INT32_MAX) {
    tooLarge.assign(line.substr(start, at - start));
    return false;
  }
  value = static_cast<int32_t>(signedValue);
  return true;
}

// Whether `line` is `format` with its conversions filled: %d a decimal
// number; %s between quotes a string as shownText writes it, elsewhere the
// text up to the format's next literal part.
bool matchForm(std::string_view format, std::string_view line, FormValues& values) {
  size_t f = 0;
  size_t at = 0;
  while (f < format.size()) {
    if (format[f] != '%') {
      if (at >= line.size() || line[at] != format[f]) return false;
      ++f;
      ++at;
      continue;
    }
    char conversion = format[f + 1];
    bool quoted = f > 0 && format[f - 1] == '"';
    f += 2;
    if (conversion == 'd') {
      if (values.numberCount == 4 ||
          !readNumber(line, at, values.numbers[values.numberCount++], values.tooLarge))
        return false;
    } else {
      if (values.textCount == 3) return false;
      std::string& text = values.texts[values.textCount++];
      if (quoted) {
        if (!readQuotedText(line, at, text)) return false;
      } else {
        std::string_view literal = format.substr(f, format.find('%', f) - f);
        size_t end = line.find(literal, at);
        if (literal.empty() || end == std::string_view::npos) return false;
        text.assign(line.substr(at, end - at));
        at = end;
      }
    }
  }
  return at == line.size();
}

// The forms a line is read by, tried in this order.
enum class LineForm : uint8_t {
  ItemField,
  ItemText,
  AmmoName,
  Added,
  Removed,
  Reordered,
  TableEntry,
  String
};
struct LineFormEntry {
  LineForm form;
  const char* format;
};
constexpr LineFormEntry kLineForms[] = {
    {LineForm::ItemField, kChangeMessages.itemField},
    {LineForm::ItemText, kChangeMessages.itemText},
    {LineForm::AmmoName, kChangeMessages.ammoName},
    {LineForm::Added, kChangeMessages.attachmentAdded},
    {LineForm::Removed, kChangeMessages.attachmentRemoved},
    {LineForm::Reordered, kChangeMessages.attachmentsReordered},
    {LineForm::TableEntry, kChangeMessages.tableEntry},  // also an item line without heading
    {LineForm::String, kChangeMessages.soundString},
};

// The keyword's own spelling, for Change::keyword; nullptr for none of them.
const char* tableKeyword(std::string_view word) {
  for (const TableRowKind& kind : kTableRowKinds)
    if (word == kind.keyword) return kind.keyword;
  return nullptr;
}

// The first words of the forms' lines ("Item", "Weapon", the row keywords).
bool beginsAChangeLine(std::string_view line) {
  std::string_view word = line.substr(0, line.find(' '));
  if (word.empty()) return false;
  if (tableKeyword(word) != nullptr) return true;
  for (const LineFormEntry& entry : kLineForms) {
    std::string_view format = entry.format;
    std::string_view first = format.substr(0, format.find(' '));
    if (first == word) return true;
  }
  return word == kSoundKeyword || word == kBurstKeyword;
}

// A flag column's heading as the heading line writes it ("Silencer?") is
// the column's too.
bool isColumnHeading(std::string_view heading, int32_t column, std::string_view own) {
  if (heading == own) return true;
  return itemColumnAttachmentKind(column) >= 0 && heading.size() == own.size() + 1 &&
         heading.starts_with(own) && heading.back() == '?';
}

ReadLine readByForm(LineForm form, const FormValues& v) {
  ReadLine read;
  read.outcome = LineReading::Read;
  Change& change = read.change;
  switch (form) {
    case LineForm::ItemField:
    case LineForm::TableEntry: {
      bool item = form == LineForm::ItemField || v.texts[0] == kItemKeyword;
      change.kind = item ? ChangeKind::ItemField : ChangeKind::TableEntry;
      change.keyword = item ? kItemKeyword : tableKeyword(v.texts[0]);
      change.row = v.numbers[0];
      change.column = v.numbers[1];
      change.oldValue = v.numbers[2];
      change.newValue = v.numbers[3];
      if (change.keyword == nullptr) return {};
      if (item) change.heading = itemColumnHeading(change.column);
      if (form == LineForm::ItemField && *change.heading != '\0' &&
          !isColumnHeading(v.texts[0], change.column, change.heading))
        read.outcome = LineReading::WrongHeading;
      return read;
    }
    case LineForm::ItemText:
      // Only the name and description columns hold strings.
      if (v.numbers[1] < kFirstValueColumn || v.numbers[1] >= kFirstClassColumn) return {};
      change.kind = ChangeKind::ItemText;
      change.keyword = kItemKeyword;
      change.row = v.numbers[0];
      change.column = v.numbers[1];
      change.heading = itemColumnHeading(change.column);
      change.oldText = v.texts[1];
      change.newText = v.texts[2];
      if (v.texts[0] != change.heading) read.outcome = LineReading::WrongHeading;
      return read;
    case LineForm::AmmoName:
      change.kind = ChangeKind::AmmoName;
      change.keyword = kAmmoNameKeyword;
      change.row = v.numbers[0];
      change.column = v.numbers[1];
      change.oldText = v.texts[0];
      change.newText = v.texts[1];
      return read;
    case LineForm::String:
      if (v.texts[0] == kSoundKeyword) {
        change.kind = ChangeKind::SoundString;
        change.keyword = kSoundKeyword;
      } else if (v.texts[0] == kBurstKeyword) {
        change.kind = ChangeKind::BurstString;
        change.keyword = kBurstKeyword;
      } else {
        return {};
      }
      change.row = v.numbers[0];
      change.oldText = v.texts[1];
      change.newText = v.texts[2];
      return read;
    case LineForm::Added:
    case LineForm::Removed:
      change.kind = form == LineForm::Added ? ChangeKind::AttachmentAdded
                                            : ChangeKind::AttachmentRemoved;
      change.weapon = v.numbers[0];
      change.attachmentItem = v.numbers[1];
      return read;
    case LineForm::Reordered:
      change.kind = ChangeKind::AttachmentsReordered;
      return read;
  }
  return {};
}

// A count line's format without the empty line before it and its line end.
bool matchesCountForm(const char* message, std::string_view line, FormValues& values) {
  std::string_view format = message;
  while (!format.empty() && format.front() == '\n') format.remove_prefix(1);
  while (!format.empty() && format.back() == '\n') format.remove_suffix(1);
  return matchForm(format, line, values);
}

}  // namespace

ReadLine readChangeLine(std::string_view line) {
  std::string tooLarge;
  for (const LineFormEntry& entry : kLineForms) {
    FormValues values;
    if (!matchForm(entry.format, line, values)) {
      if (tooLarge.empty()) tooLarge = std::move(values.tooLarge);
      continue;
    }
    ReadLine read = readByForm(entry.form, values);
    if (read.outcome != LineReading::Unreadable) return read;
  }
  ReadLine unread;
  unread.outcome = beginsAChangeLine(line) ? LineReading::Unreadable : LineReading::UnknownKeyword;
  // A line of a form but for a number too large for any value.
  if (unread.outcome == LineReading::Unreadable && !tooLarge.empty()) {
    unread.outcome = LineReading::TooLarge;
    unread.number = std::move(tooLarge);
  }
  return unread;
}

int changeCountOf(std::string_view line) {
  FormValues values;
  if (matchesCountForm(kChangeMessages.noChange, line, values)) return 0;
  if (matchesCountForm(kChangeMessages.oneChange, line, values)) return 1;
  values = {};
  if (matchesCountForm(kChangeMessages.changeCount, line, values) && values.numbers[0] >= 0)
    return values.numbers[0];
  return -1;
}

}  // namespace torvane
