#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "driver/run.h"
#include "platform/files.h"
#include "platform/host.h"
#include "platform/signals.h"
#include "platform/windows_paths.h"

#ifdef _WIN32
// Windows hands the command line over in UTF-16, which holds every name a
// path may have; the tool takes its arguments as UTF-8.
int wmain(int argc, wchar_t** wideArgv) {
  std::vector<std::string> arguments;
  for (int i = 0; i < argc; ++i) arguments.push_back(torvane::utf8FromWide(wideArgv[i]));
  std::vector<const char*> pointers;
  for (const std::string& argument : arguments) pointers.push_back(argument.c_str());
  const char* const* argv = pointers.data();
#else
int main(int argc, char** argv) {
#endif
  torvane::prepareStandardOutput();
  torvane::ignoreOutputSignals();
  torvane::Console console(stdout);
  // The buckets alone take 32 KiB: keep the run state off the stack.
  auto state = std::make_unique<torvane::RunState>();
  state->consoleWindowOfItsOwn = torvane::hasConsoleWindowOfItsOwn();
  int status = torvane::runTorvane(argc, argv, *state, console);
  if (state->consoleWindowOfItsOwn) torvane::waitForEnter();
  return status;
}
