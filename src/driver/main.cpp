#include <cstdio>
#include <memory>

#include "driver/run.h"
#include "platform/files.h"
#include "platform/signals.h"

int main(int argc, char** argv) {
  torvane::prepareStandardOutput();
  torvane::ignoreOutputSignals();
  torvane::Console console(stdout);
  // The buckets alone take 32 KiB: keep the run state off the stack.
  auto state = std::make_unique<torvane::RunState>();
  return torvane::runTorvane(argc, argv, *state, console);
}
