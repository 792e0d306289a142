// The game's item description files: 351 records of 800 bytes, strings of
// 16-bit characters of which only the low byte is used, stored shifted by one.
// The tool reads them and never writes them.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/bytes.h"
#include "base/console.h"
#include "image/version_catalogue.h"
#include "platform/files.h"

namespace torvane {

inline constexpr int32_t kDescriptionRecordBytes = 800;
inline constexpr int32_t kDescriptionTableBytes = kItemCount * kDescriptionRecordBytes;
static_assert(kDescriptionTableBytes == 280800);

struct DescriptionTable {
  std::unique_ptr<uint8_t[]> data;  // kDescriptionTableBytes when loaded
  Bytes bytes() { return {data.get(), data ? static_cast<size_t>(kDescriptionTableBytes) : 0}; }
  ConstBytes bytes() const {
    return {data.get(), data ? static_cast<size_t>(kDescriptionTableBytes) : 0};
  }
};

struct DescriptionTables {
  DescriptionTable items;
  DescriptionTable shop;  // empty when the build has no shop description file
  bool hasShop() const { return shop.data != nullptr; }
};

// A string of a description record: where it starts and its room in
// characters, the terminator included.
struct DescriptionField {
  int32_t start;
  int32_t room;
};
inline constexpr DescriptionField kShortName = {0, 80};
inline constexpr DescriptionField kLongName = {160, 80};
inline constexpr DescriptionField kDescription = {320, 240};
inline constexpr DescriptionField kShopName = {0, 80};
inline constexpr DescriptionField kShopDescription = {160, 320};

// The description files' content as a front end without a file system holds
// it: nothing where the file is missing. Only the first kDescriptionTableBytes
// are looked at.
struct DescriptionFileBytes {
  std::optional<ConstBytes> items;
  std::optional<ConstBytes> shop;  // looked at only where the build has a shop file
};

// Loads the item description table and, where the build has one, the shop
// description table from the files' bytes. Prints its progress message and
// any failure, naming the file by the build's path for it.
bool loadDescriptionTables(const VersionRecord& version, const DescriptionFileBytes& files,
                           DescriptionTables& tables, Console& console,
                           const FaultPlan& faults = kNoFaults);

// The same from the files at the build's paths, relative to the current
// folder; each file is read and closed before the next is opened.
bool loadDescriptionTables(const VersionRecord& version, DescriptionTables& tables,
                           Console& console, const FaultPlan& faults = kNoFaults);

// Makes `to` a copy of `from`, loaded or not, reusing its memory.
void copyDescriptionTable(const DescriptionTable& from, DescriptionTable& to);

// The character shift between stored low bytes and text bytes.
constexpr uint8_t decodeCharacter(uint8_t stored) {
  return static_cast<int8_t>(stored) > 0x20 ? static_cast<uint8_t>(stored - 1) : stored;
}
constexpr uint8_t encodeCharacter(uint8_t text) {
  return static_cast<int8_t>(text) > 0x20 ? static_cast<uint8_t>(text + 1) : text;
}

// Appends the decoded text of a string to `out`. Stops at the terminator or at
// the field's room, whichever comes first.
void decodeDescription(const DescriptionTable& table, int32_t item, DescriptionField field,
                       std::string& out);

// Stores `text` encoded, then the terminator. At most room - 1 characters are
// stored; high bytes and everything after the terminator keep their content.
// Returns false when the text was cut to fit.
bool encodeDescription(DescriptionTable& table, int32_t item, DescriptionField field,
                       std::string_view text);

}  // namespace torvane
