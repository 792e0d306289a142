// The core's in-memory way in (the page's) against the tool itself: for the
// same game folder and stats file, the same bytes and the same messages.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "descriptions/description_tables.h"
#include "image/executable_image.h"
#include "image/version_catalogue.h"
#include "run_state.h"
#include "statsfile/dump.h"
#include "statsfile/patch_reader.h"
#include "support/expected_text.h"
#include "support/synthetic_game.h"
#include "support/tool_runner.h"

namespace torvane::testing {
namespace {

namespace fs = std::filesystem;


struct GameBytes {
  std::vector<uint8_t> executable;
  std::vector<uint8_t> items;
  std::vector<uint8_t> shop;  // empty for a build without a shop file
};

// Call this before the tool runs a patch on the same folder. The patch rewrites game.exe, and the
// bytes read here must be the unpatched ones for the core to start where the tool started.
GameBytes readGame(const SyntheticGame& game, const VersionRecord& record) {
  GameBytes bytes{readFileBytes(game.executable), readFileBytes(game.folder / record.itemDescriptionPath), {}};
  if (record.hasShopDescriptions())
    bytes.shop = readFileBytes(game.folder / record.shopDescriptionPath);
  return bytes;
}

// The driver's first steps on bytes: the image, then the description tables.
bool loadFromBytes(const GameBytes& bytes, RunState& state, Console& console) {
  // The order matters: the description tables are chosen by state.record(), so they are loaded
  // only once loadImage has reported Loaded and been given state.version to fill. A refused image
  // ends the load here, with its messages already on the console.
  if (loadImage(ConstBytes(bytes.executable), state.image, state.version, console) !=
      LoadOutcome::Loaded)
    return false;
  return loadDescriptionTables(state.record(), {ConstBytes(bytes.items), ConstBytes(bytes.shop)},
                               state.descriptions, console);
}

// A missing banner does not pass unseen: the marker put in front makes the later comparison fail
// and shows the reason in its output.
std::string withoutBanner(const std::string& output) {
  return output.starts_with(kBanner) ? output.substr(kBanner.size()) : "(no banner) " + output;
}


// Several builds, a UB build (no shop file) and the largest among them.
constexpr int kBuilds[] = {0, 1, 9, 14};

TEST(InMemoryCore, MakesAndPatchesTheBytesTheToolWrites) {
  for (int version : kBuilds) {
    const VersionRecord& record = kVersionCatalogue[version];
    SCOPED_TRACE(record.label);
    TempFolder folder;
    SyntheticGame game = writeSyntheticGame(folder.path(), version, 7);
    // Taken before either tool run, because the patch further down changes game.exe on disk.
    GameBytes bytes = readGame(game, record);

    ToolRunOptions inGame;
    inGame.workingDirectory = game.folder;
    ToolRun make = runTool({"game.exe", "stats.txt", "make"}, inGame);
    ASSERT_EQ(make.exitStatus, 0) << make.output << make.failure;
    auto state = std::make_unique<RunState>();
    Console console;
    ASSERT_TRUE(loadFromBytes(bytes, *state, console)) << console.captured();
    std::string stats;
    renderStatsFile(*state, stats, LineEnds::CrLf);
    // Compared inside EXPECT_TRUE, so that a mismatch does not print two whole stats files, as
    // EXPECT_EQ would.
    EXPECT_TRUE(stats == asText(readFileBytes(game.folder / "stats.txt")));
    // The core prints only the load messages. The dumping and done lines belong to the tool's
    // driver, so the test adds them to the expected text.
    const std::string loaded = console.captured();
    EXPECT_EQ(withoutBanner(make.output), consoleText(loaded + "\nDumping weapon stats...\nDone!\n"));

    // An edit that warns, then the patch both ways.
    std::string edited = stats + "\r\nAttach 99999\t1\t2";
    // The added row begins with its own CRLF because the dump ends on its last row without a line
    // end.
    ASSERT_TRUE(writeFileBytes(game.folder / "edited.txt", {edited.begin(), edited.end()}));
    ToolRun patch = runTool({"game.exe", "edited.txt", "patch"}, inGame);
    ASSERT_EQ(patch.exitStatus, 0) << patch.output << patch.failure;
    // The same state and console carry on from the make step. The captured text is then load
    // messages followed by patch messages, which is also what a separate patch run of the tool
    // prints, since it has to load the game again.
    ASSERT_TRUE(applyStatsText(edited, *state, console));
    EXPECT_NE(console.captured().find("WARNING:  "), std::string::npos);
    EXPECT_EQ(withoutBanner(patch.output),
              consoleText(console.captured() + "\nSaving binary data...\nDone!\n"));
    std::vector<uint8_t> patched = readFileBytes(game.executable);
    // The form with both end pointers also returns false when the lengths differ. The size check
    // below then tells a wrong length from wrong content.
    EXPECT_TRUE(std::equal(patched.begin(), patched.end(), state->image.data.get(),
                           state->image.data.get() + state->image.size));
    EXPECT_EQ(patched.size(), state->image.size);
  }
}

// The refusals the page shows: the tool's own messages, nothing to save.
TEST(InMemoryCore, RefusesWithTheToolsMessages) {
  TempFolder folder;
  SyntheticGame game = writeSyntheticGame(folder.path(), 0, 7);
  // The unspoilt copy. Each case starts from it, both in memory and on disk, so damage from one
  // case cannot reach the next.
  const GameBytes whole = readGame(game, kVersionCatalogue[0]);
  ASSERT_TRUE(writeFileBytes(game.folder / "bad.txt", {'O', 'f', 'f', '\t', '\r', '\n'}));

  struct Case {
    const char* what;
    std::vector<std::string> arguments;
    // Must do the same damage to the bytes and to the folder, or the core and the tool would be
    // judged on different input. A plain function pointer takes only lambdas without captures,
    // hence the folder parameter.
    void (*spoil)(GameBytes&, const fs::path& folder);
  };
  const Case cases[] = {
      {"an unknown executable", {"game.exe", "stats.txt", "make"},
       [](GameBytes& bytes, const fs::path& folder) {
         bytes.executable.resize(1000);
         ASSERT_TRUE(writeFileBytes(folder / "game.exe", bytes.executable));
       }},
      {"no item description file", {"game.exe", "stats.txt", "make"},
       [](GameBytes& bytes, const fs::path& folder) {
         bytes.items.clear();
         fs::remove(folder / "data/binarydata/itemdesc.edt");
       }},
      {"a short shop description file", {"game.exe", "stats.txt", "make"},
       [](GameBytes& bytes, const fs::path& folder) {
         bytes.shop.resize(1000);
         ASSERT_TRUE(writeFileBytes(folder / "data/binarydata/braydesc.edt", bytes.shop));
       }},
      {"a bad heading line", {"game.exe", "bad.txt", "patch"}, [](GameBytes&, const fs::path&) {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    GameBytes bytes = whole;
    // The files are put back whole first, as an earlier case may have cut or removed them.
    ASSERT_TRUE(writeFileBytes(game.executable, whole.executable));
    fs::create_directories(game.folder / "data/binarydata");
    ASSERT_TRUE(writeFileBytes(game.folder / "data/binarydata/itemdesc.edt", whole.items));
    ASSERT_TRUE(writeFileBytes(game.folder / "data/binarydata/braydesc.edt", whole.shop));
    c.spoil(bytes, game.folder);
    ToolRunOptions inGame;
    inGame.workingDirectory = game.folder;
    ToolRun run = runTool(c.arguments, inGame);
    EXPECT_EQ(run.exitStatus, 1) << run.output;

    auto state = std::make_unique<RunState>();
    Console console;
    // A missing file is one the page could not find.
    GameBytes given = bytes;
    std::optional<ConstBytes> items;
    // An empty optional stands for a file that is not there, which differs from a file that is
    // there with no bytes in it.
    if (fs::exists(game.folder / "data/binarydata/itemdesc.edt")) items = ConstBytes(given.items);
    bool ok = loadImage(ConstBytes(given.executable), state->image, state->version, console) ==
                  LoadOutcome::Loaded &&
              loadDescriptionTables(state->record(), {items, ConstBytes(given.shop)},
                                    state->descriptions, console);
    // The make cases must already have failed while loading. The patch case must load cleanly, so
    // that its refusal can come only from the heading line in bad.txt.
    if (c.arguments[2] == "patch") {
      ASSERT_TRUE(ok) << console.captured();
      ok = applyStatsText(asText(readFileBytes(game.folder / "bad.txt")), *state, console);
    }
    EXPECT_FALSE(ok);
    // Nothing is added to the captured text here, unlike in the successful runs: a refused run
    // must print no saving or done line.
    EXPECT_EQ(withoutBanner(run.output), consoleText(console.captured()));
  }
}

}  // namespace
}  // namespace torvane::testing
