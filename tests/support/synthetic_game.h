// Synthetic game folders for tests: an executable of a build's exact size with
// its signature and deterministic, varied content in every table the tool
// touches, and the description files. Nothing here is a real game file.
//
// By default every string is round-trip safe: printable ASCII (no tab, line
// feed, carriage return or double quote) plus a few bytes 0xA0-0xFF that a
// Windows-1252 spreadsheet keeps, ended within its room, and the weapon
// attachment table holds what a game's does: the pairs its weapons' flags
// show, in the order a patch writes them. So `make` then `patch` leaves such
// an executable byte-identical, and `check` of an unchanged dump lists nothing.
//
// Every build is made from one invented game: an item, a table entry or a
// string that two builds share holds the same value in both (but where a
// build's class tables overlap), so a changes file made on one build applies
// to another. What differs is what the builds' layouts make differ: the UB
// builds' extra items, rows and entries, and the bytes between the tables.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "run_state.h"

namespace torvane::testing {

// What the strings hold beyond the safe default.
struct SyntheticContent {
  bool unterminatedStrings = false;  // the strings listed below fill their room, no terminator
  bool separatorsInStrings = false;  // the strings listed below hold tab, quote, CR and LF
  bool plausibleNames = false;       // invented item names and descriptions, for the demo
  // The weapon attachment table as no game holds it, listed below: random
  // pairs, duplicates, pairs that name no kind or no weapon.
  bool unusableAttachments = false;
  // Every string's room with high bytes of 0, as the game's own files hold
  // text, but those of kWideCharacterItem's strings.
  bool narrowCharacters = false;
};

// With narrowCharacters: the item whose strings keep their non-zero high bytes.
inline constexpr int kWideCharacterItem = 11;

// Fixed places of the edge cases, the same for every seed.
//
// In every string table, slot 0 holds empty strings and slot 1 full-length
// ones (room - 1 characters, then the terminator): item 0 and item 1 in both
// description files (all their strings), ammunition name row 0 and row 1 in
// both tables, Sound and Burst strings 0 and 1. With plausibleNames the
// description files hold names and descriptions only.
inline constexpr int kEmptyStringSlot = 0;
inline constexpr int kFullStringSlot = 1;

// With unterminatedStrings: every string of these items (both files), and the
// last one reaches the end of the table.
inline constexpr int kUnterminatedItems[] = {7, 350};
// ... ammunition name row 3 of both tables and the last row of each table;
// the last row of table B runs straight into row 0 of table A.
inline constexpr int kUnterminatedAmmoNameRow = 3;
inline constexpr int kUnterminatedSounds[] = {5, 290};
inline constexpr int kUnterminatedBursts[] = {3, 15};

// With separatorsInStrings: every string of these items, ammunition name row
// 4 of both tables, one Sound and one Burst string.
inline constexpr int kSeparatorItems[] = {9, 349};
inline constexpr int kSeparatorAmmoNameRow = 4;
inline constexpr int kSeparatorSound = 6;
inline constexpr int kSeparatorBurst = 4;

// Class records 2 to 5, counted from each class's first item, hold in every
// field: 0; all bits set (255, 65535, or -1 when signed); the lowest value of
// the field's type; the highest value of its type.
inline constexpr int kExtremeRecordsStart = 2;

// With unusableAttachments, weapon attachment table entries placed on
// purpose; the others pair a kind with a weapon at random, with now and then
// a random pair that names no kind.
//   entry 0 and the last entry: "Silencer" on weapon 0 (a duplicate pair)
//   entries 1 to 8: kind k - 1 on weapon 3 * k + 1 (every kind at least once)
//   entry 9: item 1234 (no kind) on weapon 5
//   entry 10: "Talon" on item 200 (no weapon)
//   entry 11: "Silencer" on the item after the last "Weapons" item
//   entry 12: "Barrel Extender" on the last "Weapons" item
inline constexpr int kNoKindAttachmentItem = 1234;
inline constexpr int kNoWeaponItem = 200;

// What the attachment table holds after a patch with a stats file that gives
// every weapon's eight flags as numbers (an unchanged dump, say), whose "1"
// flags are `flaggedPairs`, grouped by kind: per kind, first the pairs of the
// executable's table that no row can decide (their weapon has no attachment
// columns), each once, in table order, then the flagged pairs of that kind.
std::vector<uint32_t> attachmentPairsAfterPatch(std::span<const uint8_t> executable, int version,
                                                const std::vector<uint32_t>& flaggedPairs);

// The executable of catalogue row `version`: exactly its file size, its
// signature at offset 128, every table filled from `seed`.
std::vector<uint8_t> makeSyntheticExecutable(int version, uint32_t seed = 1,
                                             const SyntheticContent& content = {});

enum class DescriptionFileKind { Items, Shop };

// A 280800-byte description file: strings stored with the character shift,
// non-zero high bytes, garbage after every terminator. An item file holds a
// short name, a long name and a description per record; a shop file a name
// and a description.
std::vector<uint8_t> makeSyntheticDescriptionFile(
    uint32_t seed = 1, DescriptionFileKind kind = DescriptionFileKind::Items,
    const SyntheticContent& content = {});

struct SyntheticGame {
  std::filesystem::path folder;      // run the tool from here
  std::filesystem::path executable;  // folder / "game.exe"
};

// Writes the executable and the build's description files into `folder`
// (created if needed), under data/binarydata/ as the game lays them out.
// A file that cannot be written is reported on stderr and ends the process.
SyntheticGame writeSyntheticGame(const std::filesystem::path& folder, int version,
                                 uint32_t seed = 1, const SyntheticContent& content = {});

// Loads a synthetic build straight into a run state, as the driver would
// after identifying it: version, image, description tables, empty buckets.
void loadSyntheticRunState(RunState& state, int version, uint32_t seed = 1,
                           const SyntheticContent& content = {});

// A fresh folder under the system's temporary folder, removed with its
// contents when the object goes away.
class TempFolder {
 public:
  TempFolder();
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// The whole file, or nothing when it cannot be read.
std::vector<uint8_t> readFileBytes(const std::filesystem::path& path);
// Creates or replaces the file; false when it could not be written whole.
bool writeFileBytes(const std::filesystem::path& path, const std::vector<uint8_t>& bytes);
// The names of the entries of a folder, sorted: what a run left behind.
std::vector<std::string> namesIn(const std::filesystem::path& folder);

}  // namespace torvane::testing
