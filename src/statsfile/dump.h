// The make command: the whole stats file of the identified build.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/console.h"
#include "run_state.h"

namespace torvane {

// What every line of the stats file ends with: the tool saves it with CR LF
// on every platform, the game's own; LF suits callers that read it back.
enum class LineEnds : uint8_t { Lf, CrLf };

// Where the cells of a rendered stats text lie in it, for a caller that reads
// or replaces single cells: the cells of row r (the rows after the heading
// line, in file order) begin at cellStarts[rowCells[r]] and on, and each
// row's starts are followed by one more entry, one past where the row's line
// end begins. So cell i ends one before cellStarts[i + 1], whatever bytes
// (tabs, line ends) a stored string puts into it.
struct StatsTextCells {
  std::vector<uint32_t> rowCells;
  std::vector<uint32_t> cellStarts;
};

// Appends the complete stats file to `out`. With CrLf these are exactly the
// bytes `make` writes. `cells`, when given, receives where each cell lies in `out`.
void renderStatsFile(const RunState& state, std::string& out, LineEnds lineEnds = LineEnds::Lf,
                     StatsTextCells* cells = nullptr);

// Writes the stats file to `path` (CR LF line ends on every platform) with its
// progress and error messages. A path that names the executable or one of the
// build's description files is refused. False when the file could not be
// written whole.
bool dumpStats(const char* path, const char* executablePath, const RunState& state,
               Console& console);

}  // namespace torvane
