// Writes a sample game folder to try the tool on: a synthetic executable of a
// known build and description files with invented item names.
//
//   make_sample_game <folder> [version-label-or-row]
//   make_sample_game --label <version-label-or-row>   # prints the build's label
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "image/version_catalogue.h"
#include "support/synthetic_game.h"

namespace {

bool sameIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// A catalogue row by its label (any letter case) or its number, or -1.
int findVersion(std::string_view wanted) {
  for (int row = 0; row < torvane::kVersionCount; ++row) {
    if (sameIgnoringCase(wanted, torvane::kVersionCatalogue[row].label)) return row;
    if (wanted == std::to_string(row)) return row;
  }
  return -1;
}

void printUsage() {
  std::fprintf(stderr,
               "Usage: make_sample_game <folder> [version-label-or-row]\n"
               "       make_sample_game --label <version-label-or-row>\nBuilds:\n");
  for (int row = 0; row < torvane::kVersionCount; ++row)
    std::fprintf(stderr, "  %2d  %s\n", row, torvane::kVersionCatalogue[row].label);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3) {
    printUsage();
    return 1;
  }
  int version = findVersion(argc == 3 ? argv[2] : "V1.12 (JA2 Gold)");
  if (version < 0) {
    std::fprintf(stderr, "Unknown build: %s\n", argv[2]);
    printUsage();
    return 1;
  }
  if (std::string_view(argv[1]) == "--label") {
    std::printf("%s\n", torvane::kVersionCatalogue[version].label);
    return 0;
  }
  torvane::testing::SyntheticContent content;
  content.plausibleNames = true;
  // Text as the game's own files hold it, so that names can be saved.
  content.narrowCharacters = true;
  torvane::testing::SyntheticGame game =
      torvane::testing::writeSyntheticGame(argv[1], version, 1, content);
  std::printf("Wrote a sample %s game to %s\n", torvane::kVersionCatalogue[version].label,
              game.folder.c_str());
  return 0;
}
