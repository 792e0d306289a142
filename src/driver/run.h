// One run of the tool, from the banner to the exit status.
#pragma once

#include "base/console.h"
#include "run_state.h"

namespace torvane {

inline constexpr const char kVersionText[] = "V2.4 (Halvor's RMX ;-)";

// Runs the command line (argv[0] is the program name) and returns the exit
// status. In a console window of its own, ends by asking for Enter: the
// caller then waits for it.
int runTorvane(int argc, const char* const* argv, RunState& state, Console& console);

}  // namespace torvane
