// The rows of one or two strings to the end of the line: ammunition names
// (AmmoName, and the older AmmoType) and Sound and Burst strings.
//
// A spreadsheet may drop the empty cells at the end of a row. A line feed
// where a string's cell begins then means that cell is empty: its string is
// stored empty and the next row is not taken as its text.
#pragma once

#include <cstdint>

#include "statsfile/stats_row.h"

namespace torvane::reader {

// The two names of an ammunition name row, into table A and table B, each
// in the low bytes of 16-bit characters. "AmmoType" rows are numbered one
// below the rows they write: their `rowShift` is 1.
void readAmmoNameRow(StatsRow& row, int32_t rowShift);

// The string of a Sound or Burst row.
void readSoundRow(StatsRow& row);
void readBurstRow(StatsRow& row);

}  // namespace torvane::reader
