// Writes the synthetic game folders and stats files the page's browser tests
// open, with a manifest that names them:
//   write_page_fixtures <folder>
// The expected results are not written here: the test set-up runs the built
// tool on these folders, so the page is compared with the tool itself.
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <string_view>
#include <vector>

#include "base/bytes.h"
#include "image/version_catalogue.h"
#include "image/weapon_attachments.h"
#include "statsfile/patch_reader.h"
#include "statsfile/dump.h"
#include "support/expected_text.h"
#include "support/synthetic_game.h"

namespace {

namespace fs = std::filesystem;
using torvane::testing::writeFileBytes;

// A game of one build, as the page is to open it.
struct GameFixture {
  const char* name;       // folder below games/
  const char* label;      // the build
  const char* executable; // the executable's file name in the folder
  uint32_t seed;
};

// Several builds, among them a UB build (no shop file) and the largest one.
constexpr GameFixture kGames[] = {
    {"gold", "V1.12 (JA2 Gold)", "JA2.exe", 1},
    {"beta-german", "V0.95 Beta German", "JA2.exe", 2},
    {"ub", "UB V1.01", "ja2ub.exe", 3},
    {"russian", "V1.02 Russian", "ja2.exe", 4},
};

int versionOf(std::string_view label) {
  for (int row = 0; row < torvane::kVersionCount; ++row)
    if (label == torvane::kVersionCatalogue[row].label) return row;
  std::fprintf(stderr, "no build labelled \"%.*s\"\n", static_cast<int>(label.size()), label.data());
  std::exit(2);
}

void write(const fs::path& path, std::string_view text) {
  fs::create_directories(path.parent_path());
  if (!writeFileBytes(path, std::vector<uint8_t>(text.begin(), text.end()))) {
    std::fprintf(stderr, "cannot write %s\n", path.c_str());
    std::exit(1);
  }
}

// The folder as the game lays it out, with the executable under its own name.
void writeGame(const fs::path& folder, const GameFixture& game,
               const torvane::testing::SyntheticContent& content = {}) {
  torvane::testing::writeSyntheticGame(folder, versionOf(game.label), game.seed, content);
  fs::rename(folder / "game.exe", folder / game.executable);
}

// Where field `column` (0 for the first) of a tab-delimited line starts and
// how long it is.
std::pair<size_t, size_t> fieldSpan(const std::string& line, size_t column) {
  size_t start = 0;
  for (size_t i = 0; i < column; ++i) start = line.find('\t', start) + 1;
  size_t end = line.find('\t', start);
  return {start, (end == std::string::npos ? line.size() : end) - start};
}

void setField(std::string& line, size_t column, std::string_view value) {
  auto [start, length] = fieldSpan(line, column);
  line.replace(start, length, value);
}

std::string field(const std::string& line, size_t column) {
  auto [start, length] = fieldSpan(line, column);
  return line.substr(start, length);
}

std::string statsFileOf(int version, uint32_t seed) {
  auto state = std::make_unique<torvane::RunState>();
  torvane::testing::loadSyntheticRunState(*state, version, seed);
  std::string text;
  torvane::renderStatsFile(*state, text, torvane::LineEnds::CrLf);
  return text;
}

// The build's stats file as `make` writes it, edited as a user might: new
// values, an attachment flag turned over, and cells the patch warns about.
std::string editedStats(int version, uint32_t seed) {
  std::vector<std::string> lines = torvane::testing::split(statsFileOf(version, seed), "\r\n");
  setField(lines[4], 14, "30");   // Item 3, Damage
  setField(lines[4], 15, "abc");  // not a whole number
  setField(lines[5], 20, "");     // Item 4: an empty cell
  constexpr size_t kSilencerColumn = 62;
  setField(lines[2], kSilencerColumn, field(lines[2], kSilencerColumn) == "0" ? "1" : "0");
  for (std::string& line : lines) {
    if (line.starts_with("Attach 1\t")) setField(line, 2, "1234");
    // A name in the game's 8-bit characters, beyond ASCII.
    if (line.starts_with("AmmoName 2\t")) setField(line, 1, "Cal. \xE9l\xE9phant");
  }
  lines.insert(lines.end() - 1, "Attach 9999\t1\t2");  // no such row
  std::string edited;
  for (size_t i = 0; i < lines.size(); ++i) edited += (i ? "\r\n" : "") + lines[i];
  return edited;
}

// The gold game with a weapon attachment table as a patch of its own stats
// file leaves it (every pair one an item can use, in the rebuild's order),
// then `poke` applied to the table's entries (packed pairs), `used` of them
// written by the rebuild (the rest repeat the last).
template <typename Poke>
void writeAttachmentVariant(const fs::path& folder, Poke poke) {
  const GameFixture& gold = kGames[0];
  writeGame(folder, gold);
  auto state = std::make_unique<torvane::RunState>();
  torvane::testing::loadSyntheticRunState(*state, versionOf(gold.label), gold.seed);
  std::string text;
  torvane::renderStatsFile(*state, text, torvane::LineEnds::CrLf);
  torvane::Console quiet;
  if (!torvane::applyStatsText(text, *state, quiet)) {
    std::fprintf(stderr, "the gold stats file did not patch\n");
    std::exit(1);
  }
  torvane::Bytes image = state->image.bytes();
  const torvane::TableBounds table =
      torvane::chainedTableBounds(state->record(), torvane::ChainedTable::WeaponAttachments);
  const int32_t capacity = table.entryCount();
  int32_t used = capacity;
  const uint32_t last = torvane::loadU32(image, table.entryOffset(capacity - 1));
  while (used > 1 && torvane::loadU32(image, table.entryOffset(used - 2)) == last) --used;
  poke(image, table, used);
  if (!writeFileBytes(folder / gold.executable, std::vector<uint8_t>(image.begin(), image.end()))) {
    std::fprintf(stderr, "cannot write %s\n", folder.c_str());
    std::exit(1);
  }
}

// Entries that pair no attachment item with no item: 27 of them, in the
// table's unused end, which a save drops.
constexpr int kStrayAttachments = 27;

void writeAttachmentVariants(const fs::path& games) {
  writeAttachmentVariant(games / "gold-coherent-attachments", [](torvane::Bytes, const torvane::TableBounds&, int32_t) {});
  writeAttachmentVariant(games / "gold-stray-attachments", [](torvane::Bytes image, const torvane::TableBounds& table, int32_t used) {
    const int32_t capacity = table.entryCount();
    if (capacity - used < kStrayAttachments) {
      std::fprintf(stderr, "no room for the stray attachments\n");
      std::exit(1);
    }
    for (int i = 0; i < kStrayAttachments; ++i)
      torvane::storeU32(image, table.entryOffset(capacity - kStrayAttachments + i),
                        torvane::packAttachment(40000 + i, 60000 + i));
  });
  // The first pair (of the first kind) and the last one written (of the last) swapped.
  writeAttachmentVariant(games / "gold-reordered-attachments", [](torvane::Bytes image, const torvane::TableBounds& table, int32_t used) {
    const uint32_t first = torvane::loadU32(image, table.entryOffset(0));
    torvane::storeU32(image, table.entryOffset(0), torvane::loadU32(image, table.entryOffset(used - 1)));
    torvane::storeU32(image, table.entryOffset(used - 1), first);
  });
}

std::string jsonString(std::string_view text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
    return 2;
  }
  fs::path root = argv[1];
  std::string manifest = "{\n  \"games\": [\n";
  for (const GameFixture& game : kGames) {
    writeGame(root / "games" / game.name, game);
    write(root / "stats" / (std::string(game.name) + "-edited.txt"),
          editedStats(versionOf(game.label), game.seed));
    manifest += std::string(&game == kGames ? "" : ",\n") + "    {\"name\": " +
                jsonString(game.name) + ", \"label\": " + jsonString(game.label) +
                ", \"executable\": " + jsonString(game.executable) + "}";
  }
  manifest += "\n  ],\n";

  // The gold game again with the letter case a Windows install may have.
  fs::path mixed = root / "games" / "gold-mixed-case";
  writeGame(mixed, kGames[0]);
  fs::rename(mixed / "data" / "binarydata" / "itemdesc.edt", mixed / "data" / "ITEMDESC.EDT");
  fs::rename(mixed / "data" / "binarydata" / "braydesc.edt", mixed / "data" / "BrayDesc.edt");
  fs::remove(mixed / "data" / "binarydata");
  fs::rename(mixed / "data", mixed / "Data");
  fs::create_directories(mixed / "Data" / "BinaryData");
  fs::rename(mixed / "Data" / "ITEMDESC.EDT", mixed / "Data" / "BinaryData" / "ITEMDESC.EDT");
  fs::rename(mixed / "Data" / "BrayDesc.edt", mixed / "Data" / "BinaryData" / "BrayDesc.edt");
  fs::rename(mixed / "JA2.exe", mixed / "JA2.EXE");

  writeAttachmentVariants(root / "games");

  // Refusals: a file of no known build, and a game without its item file.
  fs::path unknown = root / "refused" / "unknown";
  writeGame(unknown, kGames[0]);
  write(unknown / "JA2.exe", "not a game executable");
  fs::path noItems = root / "refused" / "no-item-descriptions";
  writeGame(noItems, kGames[0]);
  fs::remove(noItems / "data" / "binarydata" / "itemdesc.edt");
  // The gold stats file with a heading missing from its heading line.
  std::string missingHeading = statsFileOf(versionOf(kGames[0].label), kGames[0].seed);
  missingHeading.erase(missingHeading.find('\t'), 1);
  write(root / "stats" / "bad-heading.txt", missingHeading);

  // Games whose description files store text as the game's own do (high
  // bytes of 0), but one item's, for saving names: a base build and a UB build.
  torvane::testing::SyntheticContent narrow;
  narrow.narrowCharacters = true;
  writeGame(root / "names" / "gold", kGames[0], narrow);
  writeGame(root / "names" / "ub", kGames[2], narrow);

  manifest += "  \"mixedCase\": \"games/gold-mixed-case\",\n";
  manifest += "  \"namesGold\": \"names/gold\",\n";
  manifest += "  \"namesUb\": \"names/ub\",\n";
  manifest += "  \"wideCharacterItem\": " + std::to_string(torvane::testing::kWideCharacterItem) + ",\n";
  manifest += "  \"coherentAttachments\": \"games/gold-coherent-attachments\",\n";
  manifest += "  \"strayAttachments\": \"games/gold-stray-attachments\",\n";
  manifest += "  \"reorderedAttachments\": \"games/gold-reordered-attachments\",\n";
  manifest += "  \"unknown\": \"refused/unknown\",\n";
  manifest += "  \"noItemDescriptions\": \"refused/no-item-descriptions\",\n";
  manifest += "  \"badHeading\": \"stats/bad-heading.txt\"\n}\n";
  write(root / "manifest.json", manifest);
  return 0;
}
