// The rows of the stats file after the heading line, shared by the dump and
// the patch reader.
#pragma once

#include "image/version_catalogue.h"

namespace torvane {

// The seven table rows that show a chained table entry by entry, in file order.
struct TableRowKind {
  const char* keyword;
  ChainedTable table;
  int valueCount;  // 16-bit values per entry
};

inline constexpr TableRowKind kTableRowKinds[] = {
    {"Attach", ChainedTable::Attach, 2},
    {"AmmoAttach", ChainedTable::AmmoAttach, 2},
    {"Exclude", ChainedTable::Exclude, 2},
    {"Combine2", ChainedTable::Combine2, 4},
    {"Combine3", ChainedTable::Combine3, 4},
    {"ConvertWeapon", ChainedTable::ConvertWeapon, 2},
    {"ConvertAmmo", ChainedTable::ConvertAmmo, 2},
};
static_assert(sizeof kTableRowKinds / sizeof kTableRowKinds[0] == 7);

inline constexpr const char kItemKeyword[] = "Item";
inline constexpr const char kAmmoNameKeyword[] = "AmmoName";
inline constexpr const char kAmmoTypeKeyword[] = "AmmoType";  // older files only
inline constexpr const char kSoundKeyword[] = "Sound";
inline constexpr const char kBurstKeyword[] = "Burst";

inline constexpr const char kNotApplicable[] = "n/a";

}  // namespace torvane
