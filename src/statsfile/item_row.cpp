#include "statsfile/item_row.h"

#include <array>
#include <cstdint>
#include <iterator>
#include <optional>
#include <string_view>

#include "base/scan.h"
#include "descriptions/description_tables.h"
#include "image/field_catalogue.h"
#include "image/version_catalogue.h"
#include "image/weapon_attachments.h"
#include "statsfile/patch_messages.h"
#include "statsfile/stats_layout.h"

namespace torvane::reader {

namespace {

constexpr int kEnd = TextSource::kEnd;

static_assert(std::size(kItemTextFields) == kItemTextColumns);

// The characters that need a look of their own in an item text field; runs
// of all others are taken whole.
constexpr std::array<uint8_t, 3> kItemTextSpecials{'\t', '"', '\0'};
// What ends the quick reading of an item text field: its tab, or a character
// that needs the careful reading (a CR may be the first half of a line end).
constexpr std::array<uint8_t, 4> kItemTextQuickStops{'\t', '"', '\0', '\r'};

// What ended an item text field.
enum class FieldEnd : uint8_t { Tab, ZeroByte, FileEnds };

using ClassRecords = std::array<std::optional<int32_t>, kItemClassCount>;

// A text field of an item row, quoted the way a spreadsheet quotes it; only
// a tab (taken with it) or a zero byte ends it, or the end of the file.
FieldEnd readItemText(TextSource& source, TextBuffer& text) {
  // Unquoted text without a CR up to its tab, inside the block, is taken whole.
  ConstBytes ahead = source.ahead();
  size_t length = findAnyOf(ahead, kItemTextQuickStops);
  if (length < ahead.size() && ahead[length] == '\t') {
    text.refer({reinterpret_cast<const char*>(ahead.data()), length});
    source.skip(length + 1);
    return FieldEnd::Tab;
  }
  bool quoted = false;
  int c = source.get();
  if (c == '"') {
    quoted = true;
    c = source.get();
    if (c == '"') {
      int third = source.get();
      if (third == '\t') return FieldEnd::Tab;  // "" then the tab: quoted and empty
      text.put('"');
      if (third != '"') source.unget(third);
      c = source.get();
    }
  }
  for (;; c = source.get()) {
    if (c == kEnd) return FieldEnd::FileEnds;
    if (c == '\t') return FieldEnd::Tab;
    if (c == 0) return FieldEnd::ZeroByte;
    if (c != '"') {
      text.put(c);
      text.append(source.takeRun(kItemTextSpecials));
      continue;
    }
    int after = source.get();
    if (after == '"') {
      text.put('"');
      continue;
    }
    if (after == '\t' && quoted) return FieldEnd::Tab;
    text.put('"');
    source.unget(after);
  }
}

const char* cutWarning(FieldType type) {
  switch (type) {
    case FieldType::Unsigned8: return kPatchMessages.unsigned8BitsCut;
    case FieldType::Signed8: return kPatchMessages.signed8BitsCut;
    case FieldType::Unsigned16: return kPatchMessages.unsigned16BitsCut;
    case FieldType::Signed16: return kPatchMessages.signed16BitsCut;
    case FieldType::None: break;
  }
  return kPatchMessages.unsigned8BitsCut;  // an empty slot has no column
}

// Out of the way of the loops that store the values: a cut is rare.
[[gnu::cold, gnu::noinline]] void warnClassValueCut(const StatsRow& row,
                                                   const ClassColumn& classColumn, int column,
                                                   int32_t value, int32_t stored) {
  row.warnCut(cutWarning(classColumn.type), column, classColumn.heading, value, stored);
}

// A number is stored cut to the width of its place, as it always was; the
// cut is told, unless the number was beyond 32 bits, which has its warning.
// In a row whose records lie partly on another class's (`shares`), the
// bytes it sets are claimed, so that a later cell on them is told.
inline void storeClassValue(const StatsRow& row, Bytes image, const ClassColumn& classColumn,
                            int32_t record, const Column& value, int column, bool shares) {
  int32_t stored = storedFieldValue(classColumn.type, value.value);
  if (stored != value.value && !value.beyond32Bits)
    warnClassValueCut(row, classColumn, column, value.value, stored);
  writeFieldAt(image, classColumn.type, record + classColumn.offset, value.value);
  if (shares) [[unlikely]]
    row.claimSharedBytes(record + classColumn.offset, fieldWidth(classColumn.type), value.value,
                         column, classColumn.heading);
}

// Whether any class record of the row lies partly on bytes that another
// class's records cover too.
bool sharesBytes(const StatsRow& row, const ClassRecords& records) {
  if (!row.applies || row.sharedBytes == nullptr || row.sharedBytes->bytes.count == 0) return false;
  for (int c = 0; c < kItemClassCount; ++c) {
    const std::optional<int32_t>& record = records[static_cast<size_t>(c)];
    if (record && row.sharedBytes->bytes.touches(
                      *record, classLayout(row.state.version, static_cast<ItemClass>(c)).recordSize))
      return true;
  }
  return false;
}

// What the careful reading of the same columns would write and warn.
void writePlainItemColumns(StatsRow& row, const ClassColumns& layout, const PlainColumns& plain,
                           const ClassRecords& records, bool weapon, int column) {
  if (!row.applies) return;
  const bool shares = sharesBytes(row, records);
  Bytes image = row.state.image.bytes();
  const int firstColumn = column;
  for (size_t c = 0; c < kItemClassCount; ++c) {
    if (!records[c].has_value()) continue;
    const int32_t record = *records[c];
    for (int i = layout.firstOfClass[c]; i < layout.firstOfClass[c + 1]; ++i) {
      const ClassColumn& classColumn = layout.columns[static_cast<size_t>(i)];
      if (classColumn.unused) continue;
      int32_t value = plain[static_cast<size_t>(i)];
      if (value == kNotANumber)
        row.warnAtColumn(kPatchMessages.notANumber, firstColumn + i, classColumn.heading, "");
      else
        storeClassValue(row, image, classColumn, record,
                        {.value = value, .read = ColumnRead::Number}, firstColumn + i, shares);
    }
  }
  if (!weapon) return;
  auto i = static_cast<size_t>(layout.count);
  column = firstColumn + layout.count;
  for (const AttachmentKind& kind : kAttachmentKinds) {
    if (plain[i] == kNotANumber)
      row.warnAtColumn(kPatchMessages.notANumber, column, kind.name, "?");
    else
      decideWeaponAttachment(row.state.buckets, row.number, kind.itemNumber, plain[i] != 0);
    ++i;
    ++column;
  }
}

}  // namespace

void readItemRow(StatsRow& row, const ClassColumns& layout) {
  row.passOverOneCharacter();
  int column = kFirstValueColumn;
  FieldEnd lastTextEnd = FieldEnd::Tab;
  int shopNotApplicable = 0;  // of the two shop columns, those that read "n/a"
  for (const ItemTextField& field : kItemTextFields) {
    TextBuffer text(field.field.room);
    const size_t start = row.source.position();
    lastTextEnd = readItemText(row.source, text);
    row.reachColumn(column, lastTextEnd == FieldEnd::FileEnds && text.text().empty());
    if (field.shop && text.text() == kNotApplicable) ++shopNotApplicable;
    DescriptionTables& tables = row.state.descriptions;
    DescriptionTable* table =
        !field.shop ? &tables.items : (tables.hasShop() ? &tables.shop : nullptr);
    // Strings that are saved are stored only as the game's code page can
    // hold them; others are dropped at the end of the run, as they always were.
    if (row.applies && table != nullptr && row.state.nameSaving.saves &&
        row.lacksCharacter(start, column, field.heading)) {
      row.state.nameSaving.refused.set(NameSaving::bit(row.number, column));
      table = nullptr;
    }
    if (row.applies && table != nullptr) {
      if (field.field.start == kShortName.start && !field.shop && row.names != nullptr)
        row.names->compare(*table, row.number, text.text());
      encodeDescription(*table, row.number, field.field, text.text());
      row.warnIfCut(text, column, field.heading);
    }
    if (lastTextEnd == FieldEnd::FileEnds) return;
    ++column;
  }
  // The first row of each item tells whether the file has the game's shop texts.
  if (row.applies && row.tally != nullptr && !row.tally->shopSeen[static_cast<size_t>(row.number)]) {
    row.tally->shopSeen[static_cast<size_t>(row.number)] = true;
    ++row.tally->shopRows;
    if (shopNotApplicable == 2) ++row.tally->shopNotApplicable;
  }
  // The last text field took its tab, unless a zero byte ended it: then the
  // tab still stands before the first class column, as its separator.
  const bool separatorBeforeClasses = lastTextEnd == FieldEnd::ZeroByte;

  const int version = row.state.version;
  // Each class's record is looked up once; its fields are written from there.
  ClassRecords records;
  for (int c = 0; c < kItemClassCount; ++c)
    records[static_cast<size_t>(c)] =
        classRecordOffset(version, static_cast<ItemClass>(c), row.number);
  Bytes image = row.state.image.bytes();
  bool weapon = hasAttachmentColumns(version, row.number);
  PlainColumns plain;
  if (size_t taken = takePlainColumns(row.source.ahead(), separatorBeforeClasses,
                                      layout.count + kAttachmentKindCount, plain)) {
    writePlainItemColumns(row, layout, plain, records, weapon, column);
    row.source.skip(taken);
    return;
  }
  bool separatorTab = separatorBeforeClasses;
  const bool shares = sharesBytes(row, records);
  for (int i = 0; i < layout.count; ++i, ++column) {
    const ClassColumn& classColumn = layout.columns[static_cast<size_t>(i)];
    const std::optional<int32_t>& record = records[static_cast<size_t>(classColumn.itemClass)];
    bool applies = row.applies && !classColumn.unused && record.has_value();
    Column value = readColumn(row.source, separatorTab);
    separatorTab = true;
    if (!row.acceptColumn(value, applies, column, classColumn.heading)) return;
    if (applies && value.read == ColumnRead::Number)
      storeClassValue(row, image, classColumn, *record, value, column, shares);
  }

  for (const AttachmentKind& kind : kAttachmentKinds) {
    bool applies = row.applies && weapon;
    Column value = readColumn(row.source, true);
    if (!row.acceptColumn(value, applies, column++, kind.name, "?")) return;
    // Any number but 0 sets the flag; no number leaves the table's pair.
    if (applies && value.read == ColumnRead::Number)
      decideWeaponAttachment(row.state.buckets, row.number, kind.itemNumber, value.value != 0);
  }
  row.passOverOneCharacter();
}

}  // namespace torvane::reader
