// The item row: five text fields into the description tables, then the class
// columns of the layout into the class records, then the attachment flags.
#pragma once

#include "statsfile/heading_line.h"
#include "statsfile/stats_row.h"

namespace torvane::reader {

// Reads the rest of an item row, from the character behind its row number
// through its line end, and stores what applies.
void readItemRow(StatsRow& row, const ClassColumns& layout);

}  // namespace torvane::reader
