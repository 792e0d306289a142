// Everything one run of the tool holds, created by the driver and passed by
// reference to each step.
#pragma once

#include <bitset>
#include <string>

#include "descriptions/description_tables.h"
#include "image/executable_image.h"
#include "image/version_catalogue.h"
#include "image/weapon_attachments.h"
#include <chrono>

#include "platform/files.h"

namespace torvane {

// The item names of the last stats file read, against the game's own: of the
// items with a short name in both, how many differ.
struct NameComparison {
  int32_t compared = 0;
  int32_t differing = 0;

  // A file of another build or language: more than half differ, of enough
  // names to tell (a few rows edited by hand, names and all, tell nothing).
  static constexpr int32_t kFewestToTell = 20;
  bool fromAnotherBuild() const { return compared >= kFewestToTell && differing * 2 > compared; }
};

// What the last stats file read tells of itself beside its values: that it
// looks cut, and that it looks made on another build by its shape.
struct StatsFileFindings {
  // The file's last line has no line end and is not the dump's last row.
  bool endsCut = false;
  // The row it ends inside and the column ("" and 0 when it ends after a row).
  std::string cutKeyword;
  int32_t cutRow = 0;
  int32_t cutColumn = 0;
  // Fewer item rows than the game's, or no table row at all.
  bool rowsMissing = false;
  int32_t itemRows = 0;
  int32_t tableRows = 0;
  // "a UB build" and the like when its shape is another build's; "" otherwise.
  std::string madeOn;
  // Numbers stored cut to the width of their place, each with its warning.
  int32_t valuesCut = 0;
};

// With --names, patch and check save the names and descriptions the text
// file changes: the tables as the files hold them, against which the edited
// ones are settled, and the strings whose new text was refused and not saved
// (one bit per item and text column).
struct NameSaving {
  static constexpr int kTextColumns = 5;
  bool saves = false;
  DescriptionTables asLoaded;
  std::bitset<kItemCount * kTextColumns> refused;
  static size_t bit(int32_t item, int column) {  // column 2 to 6
    return static_cast<size_t>(item * kTextColumns + column - 2);
  }
};

struct RunState {
  int version = -1;  // catalogue row of the identified build
  ExecutableImage image;
  DescriptionTables descriptions;
  AttachmentBuckets buckets;
  NameComparison itemNames;
  NameSaving nameSaving;
  StatsFileFindings statsFile;
  FaultPlan faults;  // test seam: no faults in a real run
  // A run that will write the executable holds it locked from before it is
  // read to the end of the run, so any save the run makes is under the lock;
  // another run waits this long for it.
  FileLock executableLock;
  std::chrono::milliseconds lockWait{30000};
  // The console window is the tool's own and closes as the run ends (a
  // double-click in the Windows file manager): the run ends by saying where
  // to go without a command line and waits for Enter.
  bool consoleWindowOfItsOwn = false;

  const VersionRecord& record() const { return kVersionCatalogue[version]; }
};

}  // namespace torvane
