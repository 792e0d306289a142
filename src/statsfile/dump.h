// The make command: the whole stats file of the identified build.
#pragma once

#include <cstdint>
#include <string>

#include "base/console.h"
#include "run_state.h"

namespace torvane {

// What every line of the stats file ends with: the tool saves it with CR LF
// on every platform, the game's own; LF suits callers that read it back.
enum class LineEnds : uint8_t { Lf, CrLf };

// Appends the complete stats file to `out`. With CrLf these are exactly the
// bytes `make` writes.
void renderStatsFile(const RunState& state, std::string& out, LineEnds lineEnds = LineEnds::Lf);

// Writes the stats file to `path` (CR LF line ends on every platform) with its
// progress and error messages. A path that names the executable or one of the
// build's description files is refused. False when the file could not be
// written whole.
bool dumpStats(const char* path, const char* executablePath, const RunState& state,
               Console& console);

}  // namespace torvane
