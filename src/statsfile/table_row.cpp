/*
 * Copies a table row's numbers into the game image by one of two paths. When the columns ahead are
 * plain, they are taken together and skipped at one go; otherwise each column is read, checked and
 * stored in turn. Both paths end in storeTableValue, so numbers are cut to 16 bits the same way.
 */
#include "statsfile/table_row.h"

#include <cstdint>

#include "base/bytes.h"
#include "image/version_catalogue.h"
#include "statsfile/patch_messages.h"

namespace torvane::reader {

namespace {

// Out of the way of the loops that store the values: a cut is rare.
[[gnu::cold, gnu::noinline]] void warnTableValueCut(const StatsRow& row, int j, int32_t value,
                                                   uint16_t stored) {
  row.warnCut(kPatchMessages.tableValueCut, kFirstValueColumn + j, nullptr, value, stored);
}

// Table entries hold unsigned 16-bit values, as the dump shows them.
inline void storeTableValue(StatsRow& row, const TableBounds& bounds, int j, const Column& value) {
  auto stored = static_cast<uint16_t>(value.value);
  // The cast keeps the value modulo 65536: -1 becomes 65535 and 65536 becomes 0. A number beyond
  // 32 bits has already had its warning from acceptColumn.
  if (stored != value.value && !value.beyond32Bits) warnTableValueCut(row, j, value.value, stored);
  storeU16(row.state.image.bytes(), bounds.entryOffset(row.number) + 2 * j, stored);
}

}  // namespace

void readTableRow(StatsRow& row, const TableRowKind& kind) {
  TableBounds bounds = chainedTableBounds(row.record(), kind.table);
  PlainColumns plain;
  if (size_t taken = takePlainColumns(row.source.ahead(), true, kind.valueCount, plain)) {
    for (int j = 0; j < kind.valueCount && row.applies; ++j) {
      int32_t value = plain[static_cast<size_t>(j)];
      if (value == kNotANumber)
        row.warnAtColumn(kPatchMessages.notANumber, kFirstValueColumn + j, nullptr, "");
      else
        storeTableValue(row, bounds, j, {.value = value, .read = ColumnRead::Number});
    }
    // Stands outside the loop and its `applies` test, so an ignored row is still passed over.
    row.source.skip(taken);
    return;
  }
  for (int j = 0; j < kind.valueCount; ++j) {
    Column value = readColumn(row.source, true);
    // Values stored before the row broke off stay stored.
    if (!row.acceptColumn(value, row.applies, kFirstValueColumn + j, nullptr)) return;
    if (row.applies && value.read == ColumnRead::Number) storeTableValue(row, bounds, j, value);
  }
  row.passOverOneCharacter();
}

}  // namespace torvane::reader
