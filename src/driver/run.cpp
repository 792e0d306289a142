#include "driver/run.h"

#include <chrono>
#include <cstring>
#include <string_view>

#include "descriptions/description_tables.h"
#include "editing/changes_file.h"
#include "editing/check.h"
#include "image/executable_image.h"
#include "statsfile/dump.h"
#include "statsfile/name_saving.h"
#include "statsfile/patch_messages.h"
#include "statsfile/patch_reader.h"

namespace torvane {

namespace {

void printUsage(const RunState& state, Console& console) {
  console.print("\nUsage: torvane <executable> <textfile> <[make]|[patch]>\n\n");
  console.print("Use the MAKE option to dump stats to a tab delimited text file.\n");
  console.print("To apply the changes from the textfile, use the PATCH option.\n");
  console.print("Use the CHECK option to see what PATCH would change, without saving.\n");
  // Whoever double-clicked the tool may not know a command line at all.
  if (state.consoleWindowOfItsOwn)
    console.print("\nNo command line needed: open index.html, beside torvane.exe, in your web "
                  "browser to edit the game there.\n");
}

// Whole-word comparison that ignores the case of ASCII letters only.
bool sameWordIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

enum class Command { Make, Patch, Check, Unknown };

Command commandOf(std::string_view word) {
  if (sameWordIgnoringCase(word, "make")) return Command::Make;
  if (sameWordIgnoringCase(word, "patch")) return Command::Patch;
  if (sameWordIgnoringCase(word, "check")) return Command::Check;
  return Command::Unknown;
}

// A run that will write the executable takes its lock before reading it, and
// waits for another run that holds it, so that it reads what that run saved.
// A file that cannot be locked (not there, or on a file system without locks)
// is left to the read, which says what is wrong, and to the check before the
// save.
bool lockExecutable(const char* path, RunState& state, Console& console) {
  LockAttempt attempt = tryLockFile(path, state.executableLock);
  if (attempt != LockAttempt::Busy) return true;
  console.printf("Waiting for another run on %s to finish...\n", pathForDisplay(path).c_str());
  const auto deadline = std::chrono::steady_clock::now() + state.lockWait;
  while (attempt == LockAttempt::Busy && std::chrono::steady_clock::now() < deadline) {
    pauseBeforeRetry();
    attempt = tryLockFile(path, state.executableLock);
  }
  if (attempt != LockAttempt::Busy) return true;
  console.printf("The other run on %s has not finished in %d seconds; nothing was saved. Run "
                 "again once it has.\n",
                 pathForDisplay(path).c_str(),
                 static_cast<int>(
                     std::chrono::duration_cast<std::chrono::seconds>(state.lockWait).count()));
  return false;
}

int runCommandLine(int argc, const char* const* argv, RunState& state, Console& console) {
  console.printf("\nTorvane %s\n\n", kVersionText);
  if (argc < 4) {
    printUsage(state, console);
    // Asked for the usage text, by no argument at all, is a success; a
    // command line cut short is not.
    return argc <= 1 ? 0 : 1;
  }
  const char* executablePath = argv[1];
  const char* textPath = argv[2];

  if (commandOf(argv[3]) == Command::Patch && !lockExecutable(executablePath, state, console))
    return 1;
  switch (loadImage(executablePath, state.image, state.version, console, state.faults)) {
    case LoadOutcome::Loaded: break;
    case LoadOutcome::CannotOpen: printUsage(state, console); return 1;
    case LoadOutcome::Failed: return 1;
  }

  // The command word is looked at only once the executable is known and read.
  Command command = commandOf(argv[3]);
  if (command == Command::Unknown) {
    console.print("\nInvalid option.  Use either MAKE or PATCH\n");
    printUsage(state, console);
    return 1;
  }

  if (!loadDescriptionTables(state.record(), state.descriptions, console, state.faults)) return 1;
  // One word after the command asks patch and check to save the names and
  // descriptions too; anything else there is ignored, as it always was.
  state.nameSaving.saves =
      command != Command::Make && argc > 4 && std::string_view(argv[4]) == "--names";
  if (state.nameSaving.saves) keepLoadedDescriptions(state);

  // A changes file is read by its own reader, with the same command words.
  TextFileLook look;
  if (command != Command::Make) look = lookAtTextFile(textPath, state.faults);
  if (look.changes) {
    if (command == Command::Check) return checkChangesFile(textPath, look, state, console) ? 0 : 1;
    switch (applyChangesFile(textPath, look, executablePath, state, console)) {
      case ChangesSave::Saved: console.print("\nDone!\n"); return 0;
      case ChangesSave::Failed: return 1;
    }
  }
  // A stats file that could be read only once (a pipe) was read whole to tell.
  if (look.held && look.readFailed) {
    console.print(kPatchMessages.converting);
    console.printf(kPatchMessages.readError, pathForDisplay(textPath).c_str());
    return 1;
  }

  // check reads exactly as patch does, then reports instead of saving.
  if (command == Command::Check)
    return (look.held ? checkStatsFileBytes(look.bytes, state, console)
                      : checkStatsFile(textPath, state, console))
               ? 0
               : 1;
  bool done = command == Command::Make ? dumpStats(textPath, executablePath, state, console)
              : look.held ? applyStatsFileBytes(look.bytes, state, console) &&
                                saveImageAndNames(executablePath, state, console)
                          : applyStatsFile(textPath, executablePath, state, console);
  if (!done) return 1;
  // dumpStats prints its own "Done!" once the file is written; the patch's
  // comes from here, after the save.
  if (command == Command::Patch) console.print("\nDone!\n");
  return 0;
}

}  // namespace

int runTorvane(int argc, const char* const* argv, RunState& state, Console& console) {
  int status = runCommandLine(argc, argv, state, console);
  // Before any wait for Enter, which could keep another run waiting.
  releaseFileLock(state.executableLock);
  // The window would close before anything it shows could be read.
  if (state.consoleWindowOfItsOwn) console.print("\nPress Enter to close this window.\n");
  return status;
}

}  // namespace torvane
