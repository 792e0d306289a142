// A test with a game folder of its own, in which it runs the built tool as a
// user would: `torvane game.exe stats.txt <command>`.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "support/expected_text.h"
#include "support/synthetic_game.h"
#include "support/tool_runner.h"

namespace torvane::testing {

class GameFolderTest : public ::testing::Test {
 protected:
  ToolRun run(const std::string& command, const ToolRunOptions& extra = {}) {
    ToolRunOptions options = extra;
    options.workingDirectory = folder_.path();
    ToolRun result = runTool({"game.exe", "stats.txt", command}, options);
    EXPECT_EQ(result.failure, "");
    return result;
  }
  // The stats file `make` writes, CR LF line ends and all.
  std::string make() {
    ToolRun result = run("make");
    EXPECT_EQ(result.exitStatus, 0) << result.output;
    return asText(readFileBytes(file("stats.txt")));
  }
  // `patch` with `stats` as the stats file.
  ToolRun patch(const std::string& stats, const ToolRunOptions& options = {}) {
    EXPECT_TRUE(writeFileBytes(file("stats.txt"), asBytes(stats)));
    return run("patch", options);
  }

  std::filesystem::path file(const char* name) const { return folder_.path() / name; }
  std::vector<uint8_t> executable() const { return readFileBytes(file("game.exe")); }

  TempFolder folder_;
};

}  // namespace torvane::testing
