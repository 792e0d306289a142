// Writes one synthetic game folder for the spreadsheet round trips:
//   write_game_folder <folder> <build label> <seed> [unterminated]
// "unterminated" fills some strings to their room with no terminator, so the
// spreadsheets also see the longest fields a dump can hold.
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "image/version_catalogue.h"
#include "support/synthetic_game.h"

int main(int argc, char** argv) {
  if (argc < 4 || argc > 5) {
    std::fprintf(stderr, "usage: %s <folder> <build label> <seed> [unterminated]\n", argv[0]);
    return 2;
  }
  std::string_view label = argv[2];
  int version = -1;
  for (int row = 0; row < torvane::kVersionCount; ++row)
    if (label == torvane::kVersionCatalogue[row].label) version = row;
  if (version < 0) {
    std::fprintf(stderr, "no build labelled \"%s\"\n", argv[2]);
    return 2;
  }
  torvane::testing::SyntheticContent content;
  if (argc == 5) {
    if (std::string_view(argv[4]) != "unterminated") {
      std::fprintf(stderr, "unknown content \"%s\"\n", argv[4]);
      return 2;
    }
    content.unterminatedStrings = true;
  }
  auto seed = static_cast<uint32_t>(std::strtoul(argv[3], nullptr, 10));
  torvane::testing::writeSyntheticGame(argv[1], version, seed, content);
  return 0;
}
