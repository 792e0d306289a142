#include "descriptions/description_tables.h"

#include <algorithm>
#include <new>

namespace torvane {

namespace {

// The file's role decides its messages.
struct DescriptionFileRole {
  const char* missingMessage;
  const char* shortReadMessage;
};

constexpr DescriptionFileRole kItemFile = {
    "Error reading item descriptions.\nYou must have the %s file installed.\n",
    "Error while reading item descriptions (Read %d of %d bytes).\n"};
constexpr DescriptionFileRole kShopFile = {
    "Error reading Bobby Ray's item descriptions.\nYou must have the %s file installed.\n",
    "Error while reading Bobby Ray's item descriptions (Read %d of %d bytes).\n"};

bool loadTable(const char* path, const DescriptionFileRole& role, DescriptionTable& table,
               Console& console, const FaultPlan& faults) {
  InputFile file;
  if (!openInput(path, file, faults)) {
    console.printf(role.missingMessage, path);
    return false;
  }
  table.data.reset(new (std::nothrow) uint8_t[kDescriptionTableBytes]);
  if (!table.data) {
    console.printf("Unable to allocate %d bytes.\n", kDescriptionTableBytes);
    closeInput(file);
    return false;
  }
  // One block read; whatever lies beyond the table is not looked at.
  bool failed = false;
  size_t got = readSome(file, table.data.get(), kDescriptionTableBytes, failed);
  closeInput(file);
  if (got != static_cast<size_t>(kDescriptionTableBytes)) {
    console.printf(role.shortReadMessage, static_cast<int>(got), kDescriptionTableBytes);
    table.data.reset();
    return false;
  }
  return true;
}

int64_t characterOffset(int32_t item, DescriptionField field, int32_t character) {
  return static_cast<int64_t>(item) * kDescriptionRecordBytes + field.start + 2 * character;
}

bool itemInTable(int32_t item) { return item >= 0 && item < kItemCount; }

}  // namespace

bool loadDescriptionTables(const VersionRecord& version, DescriptionTables& tables,
                           Console& console, const FaultPlan& faults) {
  console.print("\nReading item descriptions...");
  if (!loadTable(version.itemDescriptionPath, kItemFile, tables.items, console, faults))
    return false;
  if (!version.hasShopDescriptions()) return true;
  return loadTable(version.shopDescriptionPath, kShopFile, tables.shop, console, faults);
}

void decodeDescription(const DescriptionTable& table, int32_t item, DescriptionField field,
                       std::string& out) {
  if (!itemInTable(item)) return;
  ConstBytes bytes = table.bytes();
  for (int32_t j = 0; j < field.room; ++j) {
    uint8_t stored = loadU8(bytes, characterOffset(item, field, j));
    if (stored == 0) return;
    out += static_cast<char>(decodeCharacter(stored));
  }
}

bool encodeDescription(DescriptionTable& table, int32_t item, DescriptionField field,
                       std::string_view text) {
  if (!itemInTable(item)) return false;
  Bytes bytes = table.bytes();
  size_t fits = std::min(text.size(), static_cast<size_t>(field.room - 1));
  for (size_t j = 0; j < fits; ++j)
    storeU8(bytes, characterOffset(item, field, static_cast<int32_t>(j)),
            encodeCharacter(static_cast<uint8_t>(text[j])));
  storeU8(bytes, characterOffset(item, field, static_cast<int32_t>(fits)), 0);
  return fits == text.size();
}

}  // namespace torvane
