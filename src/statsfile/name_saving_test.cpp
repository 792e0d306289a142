#include "statsfile/name_saving.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "image/executable_image.h"
#include "support/synthetic_game.h"

namespace torvane {
namespace {

namespace fs = std::filesystem;
using testing::readFileBytes;

constexpr int kGold = 0;
constexpr const char* kItems = "data/binarydata/itemdesc.edt";
constexpr const char* kShop = "data/binarydata/braydesc.edt";

// A game folder, run from as the tool is, with a short name of each
// description file and a byte of the executable edited in memory.
class SavingTogether : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::SyntheticContent content;
    content.narrowCharacters = true;
    testing::writeSyntheticGame(folder_.path(), kGold, 1, content);
    std::error_code error;
    previous_ = fs::current_path(error);
    fs::current_path(folder_.path(), error);
    ASSERT_FALSE(error);
    before_ = {readFileBytes("game.exe"), readFileBytes(kItems), readFileBytes(kShop)};
  }
  void TearDown() override {
    std::error_code error;
    fs::current_path(previous_, error);
  }

  // The edited run's save under `faults`; what it printed.
  std::string save(const FaultPlan& faults, bool& saved) {
    RunState state;
    Console quiet;
    EXPECT_EQ(loadImage("game.exe", state.image, state.version, quiet), LoadOutcome::Loaded);
    EXPECT_TRUE(loadDescriptionTables(state.record(), state.descriptions, quiet));
    state.nameSaving.saves = true;
    keepLoadedDescriptions(state);
    encodeDescription(state.descriptions.items, 12, kShortName, "Scoped Rifle");
    encodeDescription(state.descriptions.shop, 12, kShopName, "Shop Rifle");
    state.image.bytes()[1000] ^= 0xFF;
    state.faults = faults;
    Console console;
    saved = saveImageAndNames("game.exe", state, console);
    after_ = {readFileBytes("game.exe"), readFileBytes(kItems), readFileBytes(kShop)};
    return console.captured();
  }

  testing::TempFolder folder_;
  fs::path previous_;
  std::vector<std::vector<uint8_t>> before_, after_;
};

// The files of one save, in their order: the copy of the item file, the item
// file, the shop file's copy, the shop file, the executable. A failure of any
// step but the rename, at any file, changes nothing; a failing rename leaves
// the files before it saved, which the message names.
TEST_F(SavingTogether, AFailureBeforeTheRenamesChangesNothingAndOneBetweenThemNamesTheSaved) {
  bool saved = false;
  save(kNoFaults, saved);
  ASSERT_TRUE(saved);
  const std::vector<std::vector<uint8_t>> whole = after_;
  ASSERT_NE(whole, before_);
  const std::vector<std::string> names = testing::namesIn("data/binarydata");

  struct Case {
    FileStep step;
    int file;
    const char* printed;  // what follows "Saving item descriptions..."
    int savedFiles;       // how many of the files in order are the new ones
  } cases[] = {
      {FileStep::CreateTemp, 1, "Error writing data/binarydata/itemdesc.edt.orig!\n", 0},
      {FileStep::Open, 4, "Error writing data/binarydata/braydesc.edt!\n", 0},
      {FileStep::Write, 5, "\nSaving binary data...Error writing game.exe!\n", 0},
      {FileStep::Flush, 2, "\nSaving binary data...Error writing data/binarydata/itemdesc.edt!\n",
       0},
      {FileStep::Rename, 1,
       "\nSaving binary data...Error writing data/binarydata/itemdesc.edt.orig!\n", 0},
      {FileStep::Rename, 4,
       "\nSaving binary data...Error writing data/binarydata/braydesc.edt!\nSaved before this "
       "failure: data/binarydata/itemdesc.edt.orig, data/binarydata/itemdesc.edt, "
       "data/binarydata/braydesc.edt.orig; every other file is as it was.\n",
       3},
      {FileStep::Rename, 5,
       "\nSaving binary data...Error writing game.exe!\nSaved before this failure: "
       "data/binarydata/itemdesc.edt.orig, data/binarydata/itemdesc.edt, "
       "data/binarydata/braydesc.edt.orig, data/binarydata/braydesc.edt; every other file is "
       "as it was.\n",
       4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.printed));
    for (const char* path : {"game.exe", kItems, kShop})
      ASSERT_TRUE(testing::writeFileBytes(path, before_[path == std::string("game.exe") ? 0
                                                         : path == std::string(kItems) ? 1
                                                                                       : 2]));
    std::error_code error;
    fs::remove(std::string(kItems) + ".orig", error);
    fs::remove(std::string(kShop) + ".orig", error);
    FaultPlan faults;
    faults.failing = c.step;
    faults.onlyFileOfSet = c.file;
    EXPECT_EQ(save(faults, saved), std::string("\nSaving item descriptions...") + c.printed);
    EXPECT_FALSE(saved);
    EXPECT_EQ(after_[0], before_[0]);  // the executable is saved last
    EXPECT_EQ(after_[1], c.savedFiles >= 2 ? whole[1] : before_[1]);
    EXPECT_EQ(after_[2], c.savedFiles >= 4 ? whole[2] : before_[2]);
    EXPECT_EQ(fs::exists(std::string(kItems) + ".orig"), c.savedFiles >= 1);
    EXPECT_EQ(fs::exists(std::string(kShop) + ".orig"), c.savedFiles >= 3);
    std::vector<std::string> left = testing::namesIn("data/binarydata");
    for (const std::string& name : left) EXPECT_FALSE(name.starts_with(".torvane-")) << name;
    EXPECT_EQ(testing::namesIn("."), (std::vector<std::string>{"data", "game.exe"}));
  }
}

}  // namespace
}  // namespace torvane
