// The patch command: reads an edited stats file into the image and saves it.
#pragma once

#include <string_view>

#include "base/console.h"
#include "run_state.h"

namespace torvane {

enum class ParseOutcome {
  Completed,  // the whole text was read; the caller rebuilds and saves
  Failed,     // a message was printed; nothing may be saved
};

// Parses stats file text (CR LF already folded or not: a CR before a LF is
// dropped here) into the image, the description tables and the buckets.
// Prints the heading-line warnings and errors and every row warning, and
// "\nDescriptions not saved..." at the end. Does not rebuild or save.
ParseOutcome parseStatsText(std::string_view text, RunState& state, Console& console);

// The whole patch: opens `textPath`, parses it, rebuilds the weapon attachment
// table and saves the image over `executablePath`. False on any failure.
bool applyStatsFile(const char* textPath, const char* executablePath, RunState& state,
                    Console& console);

}  // namespace torvane
