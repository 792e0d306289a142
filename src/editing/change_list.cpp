#include "editing/change_list.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <optional>

#include "base/console.h"
#include "editing/stats_cells.h"
#include "image/field_catalogue.h"
#include "image/version_catalogue.h"
#include "image/weapon_attachments.h"
#include "statsfile/stats_layout.h"

namespace torvane {

namespace {

bool sameBytes(ConstBytes before, ConstBytes after, int64_t offset, int64_t length) {
  if (!rangeInside(before.size(), offset, length) || !rangeInside(after.size(), offset, length))
    return true;  // no place of the catalogue lies outside the image
  return std::memcmp(before.data() + offset, after.data() + offset,
                     static_cast<size_t>(length)) == 0;
}

void listItemFields(int version, ConstBytes before, ConstBytes after,
                    std::vector<Change>& changes) {
  for (int32_t item = 0; item < kItemCount; ++item) {
    for (size_t i = 0; i < kFieldWalk.size(); ++i) {
      std::optional<int32_t> at = fieldPosition(version, kFieldWalk[i], item);
      if (!at) continue;
      const FieldSlot& slot = kFieldWalk[i].fieldSlot();
      int32_t oldValue = readFieldAt(before, slot.type, *at);
      int32_t newValue = readFieldAt(after, slot.type, *at);
      if (oldValue == newValue) continue;
      Change change;
      change.kind = ChangeKind::ItemField;
      change.keyword = kItemKeyword;
      change.row = item;
      change.column = kFirstClassColumn + static_cast<int>(i);
      change.heading = slot.columnName;
      change.oldValue = oldValue;
      change.newValue = newValue;
      changes.push_back(std::move(change));
    }
  }
}

void listTableEntries(const VersionRecord& record, ConstBytes before, ConstBytes after,
                      std::vector<Change>& changes) {
  for (const TableRowKind& kind : kTableRowKinds) {
    TableBounds table = chainedTableBounds(record, kind.table);
    if (sameBytes(before, after, table.start, table.end - table.start)) continue;
    for (int32_t entry = 0; entry < table.entryCount(); ++entry) {
      for (int j = 0; j < kind.valueCount; ++j) {
        int64_t at = table.entryOffset(entry) + 2 * j;
        int32_t oldValue = loadU16(before, at);
        int32_t newValue = loadU16(after, at);
        if (oldValue == newValue) continue;
        Change change;
        change.kind = ChangeKind::TableEntry;
        change.keyword = kind.keyword;
        change.row = entry;
        change.column = kFirstValueColumn + j;
        change.oldValue = oldValue;
        change.newValue = newValue;
        changes.push_back(std::move(change));
      }
    }
  }
}

std::string storedText(ConstBytes image, int64_t start, int stride, int32_t room) {
  std::string text;
  appendStoredString(text, image, start, stride, room);
  return text;
}

void listString(ChangeKind kind, const char* keyword, int32_t row, int column,
                ConstBytes before, ConstBytes after, int64_t start, int stride, int32_t room,
                std::vector<Change>& changes) {
  if (sameBytes(before, after, start, static_cast<int64_t>(stride) * room)) return;
  std::string oldText = storedText(before, start, stride, room);
  std::string newText = storedText(after, start, stride, room);
  if (oldText == newText) return;
  Change change;
  change.kind = kind;
  change.keyword = keyword;
  change.row = row;
  change.column = column;
  change.oldText = std::move(oldText);
  change.newText = std::move(newText);
  changes.push_back(std::move(change));
}

void listStrings(const VersionRecord& record, ConstBytes before, ConstBytes after,
                 std::vector<Change>& changes) {
  for (int32_t row = 0; row < ammoNameRowCount(record, AmmoNameTable::B); ++row) {
    if (row < ammoNameRowCount(record, AmmoNameTable::A))
      listString(ChangeKind::AmmoName, kAmmoNameKeyword, row, kFirstValueColumn, before, after,
                 ammoNameRowOffset(record, AmmoNameTable::A, row), 2, kAmmoNameRoom, changes);
    listString(ChangeKind::AmmoName, kAmmoNameKeyword, row, kFirstValueColumn + 1, before, after,
               ammoNameRowOffset(record, AmmoNameTable::B, row), 2, kAmmoNameRoom, changes);
  }
  for (int32_t n = 0; n < kSoundCount; ++n)
    listString(ChangeKind::SoundString, kSoundKeyword, n, 0, before, after,
               soundStringOffset(record, n), 1, kSoundRoom, changes);
  for (int32_t n = 0; n < kBurstCount; ++n)
    listString(ChangeKind::BurstString, kBurstKeyword, n, 0, before, after,
               burstStringOffset(record, n), 1, kBurstRoom, changes);
}

// Pairs by weapon, then in the order of the attachment columns; pairs of
// items that are no attachment kind after those, by item number.
uint64_t pairOrder(uint32_t pair) {
  uint32_t weapon = pair >> 16;
  uint32_t item = pair & 0xFFFF;
  std::optional<int> kind = attachmentKindOf(static_cast<int32_t>(item));
  uint32_t rank = kind ? static_cast<uint32_t>(*kind) : kAttachmentKindCount + item;
  return static_cast<uint64_t>(weapon) << 32 | rank;
}

// The distinct pairs of the table, in pairOrder.
std::vector<uint32_t> pairsHeld(ConstBytes image, const TableBounds& table) {
  std::vector<uint32_t> pairs;
  for (int32_t at = table.start; at < table.end; at += table.entrySize)
    if (uint32_t pair = loadU32(image, at); pair != 0) pairs.push_back(pair);
  auto byOrder = [](uint32_t a, uint32_t b) { return pairOrder(a) < pairOrder(b); };
  std::sort(pairs.begin(), pairs.end(), byOrder);
  pairs.erase(std::unique(pairs.begin(), pairs.end()), pairs.end());
  return pairs;
}

void listWeaponAttachments(const VersionRecord& record, ConstBytes before, ConstBytes after,
                           std::vector<Change>& changes) {
  TableBounds table = chainedTableBounds(record, ChainedTable::WeaponAttachments);
  if (sameBytes(before, after, table.start, table.end - table.start)) return;
  std::vector<uint32_t> held = pairsHeld(before, table);
  std::vector<uint32_t> now = pairsHeld(after, table);
  if (held == now) {
    Change change;
    change.kind = ChangeKind::AttachmentsReordered;
    changes.push_back(std::move(change));
    return;
  }
  auto add = [&changes](ChangeKind kind, uint32_t pair) {
    Change change;
    change.kind = kind;
    change.weapon = static_cast<int32_t>(pair >> 16);
    change.attachmentItem = static_cast<int32_t>(pair & 0xFFFF);
    changes.push_back(std::move(change));
  };
  // Both lists are in pairOrder: one merge walk finds what each lacks.
  size_t i = 0, j = 0;
  while (i < held.size() || j < now.size()) {
    if (j == now.size() || (i < held.size() && pairOrder(held[i]) < pairOrder(now[j]))) {
      add(ChangeKind::AttachmentRemoved, held[i++]);
    } else if (i == held.size() || pairOrder(now[j]) < pairOrder(held[i])) {
      add(ChangeKind::AttachmentAdded, now[j++]);
    } else {
      ++i;
      ++j;
    }
  }
}

// A string as it stands between the quotes of its line (kShownCharacters).
std::string shownText(const std::string& text) {
  std::string shown;
  for (char c : text) {
    auto byte = static_cast<uint8_t>(c);
    const ShownCharacter* named = nullptr;
    for (const ShownCharacter& s : kShownCharacters)
      if (s.byte == c) named = &s;
    if (named != nullptr) {
      shown += named->shown;
    } else if (byte < 0x20 || byte == 0x7F || c == '<') {
      char code[8];
      std::snprintf(code, sizeof code, kShownByCode, byte);
      shown += code;
    } else {
      shown += c;
    }
  }
  return shown;
}

// One report line, formatted as the console formats messages.
template <typename... Values>
std::string formatted(const char* format, Values... values) {
  Console line;  // captures
  line.printf(format, values...);
  return line.captured();
}

}  // namespace

std::vector<Change> listChanges(int version, ConstBytes before, ConstBytes after) {
  std::vector<Change> changes;
  if (before.size() != after.size() || version < 0 || version >= kVersionCount) return changes;
  if (std::memcmp(before.data(), after.data(), before.size()) == 0) return changes;
  const VersionRecord& record = kVersionCatalogue[version];
  listItemFields(version, before, after, changes);
  listTableEntries(record, before, after, changes);
  listStrings(record, before, after, changes);
  listWeaponAttachments(record, before, after, changes);
  return changes;
}

std::string changeLine(const Change& change) {
  const ChangeMessages& m = kChangeMessages;
  switch (change.kind) {
    case ChangeKind::ItemField:
      return formatted(m.itemField, change.row, change.column, change.heading,
                       change.oldValue, change.newValue);
    case ChangeKind::TableEntry:
      return formatted(m.tableEntry, change.keyword, change.row, change.column, change.oldValue,
                       change.newValue);
    case ChangeKind::AmmoName:
      return formatted(m.ammoName, change.row, change.column,
                       shownText(change.oldText).c_str(), shownText(change.newText).c_str());
    case ChangeKind::SoundString:
    case ChangeKind::BurstString:
      return formatted(m.soundString, change.keyword, change.row,
                       shownText(change.oldText).c_str(), shownText(change.newText).c_str());
    case ChangeKind::AttachmentAdded:
      return formatted(m.attachmentAdded, change.weapon, change.attachmentItem);
    case ChangeKind::AttachmentRemoved:
      return formatted(m.attachmentRemoved, change.weapon, change.attachmentItem);
    case ChangeKind::AttachmentsReordered:
      return m.attachmentsReordered;
  }
  return "";
}

std::string quotedText(std::string_view bytes) {
  return '"' + shownText(std::string(bytes)) + '"';
}

std::string changePlace(const Change& change) {
  Change place = change;
  if (change.kind == ChangeKind::AttachmentAdded || change.kind == ChangeKind::AttachmentRemoved) {
    std::optional<int> kind = attachmentKindOf(change.attachmentItem);
    if (!kind) return "";
    place.kind = ChangeKind::ItemField;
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
  std::string line = changeLine(place);
  return line.substr(0, line.find(": "));
}

std::string changeReport(const std::vector<Change>& changes) {
  std::string report = kChangeMessages.heading;
  for (const Change& change : changes) {
    report += changeLine(change);
    report += '\n';
  }
  if (changes.empty())
    report += kChangeMessages.noChange;
  else if (changes.size() == 1)
    report += kChangeMessages.oneChange;
  else
    report += formatted(kChangeMessages.changeCount, static_cast<int>(changes.size()));
  return report;
}

namespace {

// ---- Reading a line back by the forms changeLine writes ----

// The values a form's conversions took, in order.
struct FormValues {
  int32_t numbers[4] = {};
  int numberCount = 0;
  std::string texts[3];
  int textCount = 0;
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

bool readNumber(std::string_view line, size_t& at, int32_t& value) {
  size_t start = at;
  bool negative = at < line.size() && line[at] == '-';
  if (negative) ++at;
  int64_t magnitude = 0;
  size_t digits = at;
  while (at < line.size() && line[at] >= '0' && line[at] <= '9') {
    magnitude = magnitude * 10 + (line[at++] - '0');
    if (magnitude > int64_t{INT32_MAX} + 1) return false;
  }
  if (at == digits) {
    at = start;
    return false;
  }
  int64_t signedValue = negative ? -magnitude : magnitude;
  if (signedValue > INT32_MAX) return false;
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
      if (values.numberCount == 4 || !readNumber(line, at, values.numbers[values.numberCount++]))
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
enum class LineForm : uint8_t { ItemField, AmmoName, Added, Removed, Reordered, TableEntry, String };
struct LineFormEntry {
  LineForm form;
  const char* format;
};
constexpr LineFormEntry kLineForms[] = {
    {LineForm::ItemField, kChangeMessages.itemField},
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
      if (form == LineForm::ItemField && *change.heading != '\0' && v.texts[0] != change.heading)
        read.outcome = LineReading::WrongHeading;
      return read;
    }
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
bool matchesCountForm(const char* message, std::string_view line) {
  std::string_view format = message;
  while (!format.empty() && format.front() == '\n') format.remove_prefix(1);
  while (!format.empty() && format.back() == '\n') format.remove_suffix(1);
  FormValues values;
  return matchForm(format, line, values);
}

}  // namespace

ReadLine readChangeLine(std::string_view line) {
  for (const LineFormEntry& entry : kLineForms) {
    FormValues values;
    if (!matchForm(entry.format, line, values)) continue;
    ReadLine read = readByForm(entry.form, values);
    if (read.outcome != LineReading::Unreadable) return read;
  }
  ReadLine unread;
  unread.outcome = beginsAChangeLine(line) ? LineReading::Unreadable : LineReading::UnknownKeyword;
  return unread;
}

bool isChangeCountLine(std::string_view line) {
  return matchesCountForm(kChangeMessages.noChange, line) ||
         matchesCountForm(kChangeMessages.oneChange, line) ||
         matchesCountForm(kChangeMessages.changeCount, line);
}

}  // namespace torvane
