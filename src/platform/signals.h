// The signals that would end the tool part-way through writing a file.
#pragma once

#include <cstdint>

namespace torvane {

// A broken pipe on standard output or a file-size limit must not end the run:
// the write that meets it fails instead, and the tool reports that as any
// failed write. Called once, at the start.
void ignoreOutputSignals();

// Holds back the signals that would end the process (interrupt, terminate,
// hang-up and the like) while a file is between its old and its new state, so
// that the folder never keeps a temporary file or a half-written target. A
// signal that arrives meanwhile stays pending. Returns what to release.
uint32_t holdTerminationSignals();
// Lets the held signals through again; a pending one is delivered now, once
// the file is whole.
void releaseTerminationSignals(uint32_t held);

}  // namespace torvane
