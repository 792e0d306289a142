// The heading line of a stats file and the item row layout its tab count
// chooses: the current one, or one of two older ones with columns that the
// tool never uses.
#pragma once

#include <array>
#include <cstdint>

#include "base/console.h"
#include "image/field_catalogue.h"
#include "image/version_catalogue.h"
#include "statsfile/text_source.h"

namespace torvane::reader {

// One class column of an item row, with what writing it needs of its slot.
// The older layouts have columns whose content the tool never uses.
struct ClassColumn {
  ItemClass itemClass = ItemClass::Weapons;
  bool unused = true;
  FieldType type = FieldType::None;
  int16_t offset = 0;              // in the class's record
  const char* heading = nullptr;  // for the warnings; none for an unused column
};

// Older layouts had a column behind each of the four sound columns of "Weapons".
inline constexpr int kOlderExtraColumns = 4;
inline constexpr int kMostClassColumns = kUsedSlotCount + kOlderExtraColumns;

// The class columns of an item row in one layout, in the order of the row.
struct ClassColumns {
  std::array<ClassColumn, kMostClassColumns> columns{};
  int count = 0;
  // The columns of class c are firstOfClass[c] up to firstOfClass[c + 1].
  std::array<int, kItemClassCount + 1> firstOfClass{};
};

// The text columns of an item row, between its row number and its class columns.
inline constexpr int kItemTextColumns = 5;

// Reads the heading line up to its line feed and returns the layout its tab
// count chooses, after the warning of an older one; nullptr, after the
// error, when the line is unreadable or no layout has its count.
const ClassColumns* readHeadingLine(TextSource& source, Console& console);

}  // namespace torvane::reader
