// The rows of the seven chained tables: one unsigned 16-bit entry per column.
#pragma once

#include "statsfile/stats_layout.h"
#include "statsfile/stats_row.h"

namespace torvane::reader {

// Reads the rest of a table row, from the character behind its row number
// through its line end, and stores what applies.
void readTableRow(StatsRow& row, const TableRowKind& kind);

}  // namespace torvane::reader
