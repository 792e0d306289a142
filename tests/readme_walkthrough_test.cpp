// The README's "Try sharing a mod" is run as it stands: its commands, in
// order, in a copy of the repository's layout (the real scripts/demo, with
// the build steps stubbed and the built tools linked in), must print every
// block of output the README shows, and the last one end with status 1.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/expected_text.h"
#include "support/synthetic_game.h"
#include "support/tool_runner.h"

namespace torvane::testing {
namespace {

namespace fs = std::filesystem;

std::string readAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

struct Walkthrough {
  std::vector<std::string> commands;
  std::vector<std::string> outputs;  // each block of output, its lines joined by "\n"
};

// The indented blocks of the section: a block whose first line starts like a
// command holds commands (a trailing "  # ..." is a comment), any other one
// shows output.
Walkthrough readWalkthrough(const std::string& readme) {
  Walkthrough walkthrough;
  size_t start = readme.find("\n### Try sharing a mod\n");
  size_t end = readme.find("\n### ", start + 1);
  if (start == std::string::npos) return walkthrough;
  std::vector<std::string> lines = split(readme.substr(start, end - start), "\n");
  for (size_t i = 0; i < lines.size();) {
    if (!lines[i].starts_with("    ")) {
      ++i;
      continue;
    }
    std::vector<std::string> block;
    for (; i < lines.size() && (lines[i].starts_with("    ") || lines[i].empty()); ++i)
      block.push_back(lines[i].empty() ? "" : lines[i].substr(4));
    while (!block.empty() && block.back().empty()) block.pop_back();
    const std::string& first = block.front();
    bool commands = first.starts_with("scripts/") || first.starts_with("cd ") ||
                    first.starts_with("awk ") || first.starts_with("../");
    if (commands) {
      for (std::string line : block) {
        size_t comment = line.find("  #");
        if (comment != std::string::npos) line.resize(comment);
        while (!line.empty() && line.back() == ' ') line.pop_back();
        walkthrough.commands.push_back(line);
      }
    } else {
      std::string text;
      for (const std::string& line : block) text += (text.empty() ? "" : "\n") + line;
      walkthrough.outputs.push_back(text);
    }
  }
  return walkthrough;
}

bool writeText(const fs::path& path, const std::string& text, bool executable) {
  if (!writeFileBytes(path, std::vector<uint8_t>(text.begin(), text.end()))) return false;
  if (executable)
    fs::permissions(path, fs::perms::owner_all | fs::perms::group_read | fs::perms::others_read);
  return true;
}

TEST(ReadmeWalkthrough, SharingAModPrintsWhatTheReadmeShows) {
  if (toolIsWindowsBuild()) GTEST_SKIP() << "the walkthrough runs the native tool from the build";
  const fs::path source = TORVANE_SOURCE_DIR;
  const Walkthrough walkthrough = readWalkthrough(readAll(source / "README.md"));
  ASSERT_GE(walkthrough.commands.size(), 10u) << "README.md: no walkthrough read";
  ASSERT_GE(walkthrough.outputs.size(), 3u);

  // The layout the commands expect: scripts/demo and the built tools.
  TempFolder folder;
  const fs::path root = folder.path();
  const fs::path tool = nativeToolCommand().front();
  fs::create_directories(root / "scripts");
  fs::create_directories(root / "build" / "release" / "tests");
  fs::create_directories(root / "stubs");
  fs::copy_file(source / "scripts" / "demo", root / "scripts" / "demo");
  ASSERT_TRUE(writeText(root / "scripts" / "ensure-packages", "#!/bin/sh\nexit 0\n", true));
  ASSERT_TRUE(writeText(root / "stubs" / "cmake", "#!/bin/sh\nexit 0\n", true));
  fs::create_symlink(tool, root / "build" / "release" / "torvane");
  fs::create_symlink(tool.parent_path() / "tests" / "make_sample_game",
                     root / "build" / "release" / "tests" / "make_sample_game");

  // One shell runs every command; each one's output and status go to a file
  // of its own.
  std::string script = "cd '" + root.string() + "'\nPATH='" + (root / "stubs").string() +
                       "':\"$PATH\"\n";
  for (size_t n = 0; n < walkthrough.commands.size(); ++n) {
    std::string out = (root / ("out-" + std::to_string(n))).string();
    script += "{ " + walkthrough.commands[n] + "; } >'" + out + "' 2>&1; echo $? >'" + out +
              ".status'\n";
  }
  ASSERT_TRUE(writeText(root / "walkthrough.sh", script, false));
  ASSERT_EQ(std::system(("bash '" + (root / "walkthrough.sh").string() + "'").c_str()), 0);

  // What was printed, and what went into the mods (`check > ../mod.txt`).
  std::string printed;
  for (size_t n = 0; n < walkthrough.commands.size(); ++n)
    printed += readAll(root / ("out-" + std::to_string(n))) + "\n";
  for (const fs::directory_entry& entry : fs::directory_iterator(root))
    if (entry.path().filename().string().starts_with("mod")) printed += readAll(entry.path()) + "\n";
  for (const std::string& output : walkthrough.outputs)
    EXPECT_NE(printed.find(output + "\n"), std::string::npos)
        << "README.md shows output that the walkthrough does not print:\n"
        << output << "\n---- it printed:\n"
        << printed;

  // Every command but the last succeeds; the conflict ends with status 1.
  for (size_t n = 0; n < walkthrough.commands.size(); ++n) {
    std::string status = readAll(root / ("out-" + std::to_string(n) + ".status"));
    bool last = n + 1 == walkthrough.commands.size();
    EXPECT_EQ(status, last ? "1\n" : "0\n") << walkthrough.commands[n];
  }
}

}  // namespace
}  // namespace torvane::testing
