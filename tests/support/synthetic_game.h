// Synthetic game folders for tests: an executable of a build's exact size with
// its signature and deterministic, varied content in every table the tool
// touches, and the description files. Nothing here is a real game file.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "run_state.h"

namespace torvane::testing {

// The executable of catalogue row `version`: exactly its file size, its
// signature at offset 128, every table filled from `seed`.
std::vector<uint8_t> makeSyntheticExecutable(int version, uint32_t seed = 1);

// A 280800-byte description file: shifted strings (empty, short and
// full-length ones, some without a terminator), non-zero high bytes.
std::vector<uint8_t> makeSyntheticDescriptionFile(uint32_t seed = 1);

struct SyntheticGame {
  std::filesystem::path folder;      // run the tool from here
  std::filesystem::path executable;  // folder / "game.exe"
};

// Writes the executable and the build's description files into `folder`
// (created if needed), under data/binarydata/ as the game lays them out.
SyntheticGame writeSyntheticGame(const std::filesystem::path& folder, int version,
                                 uint32_t seed = 1);

// Loads a synthetic build straight into a run state, as the driver would
// after identifying it: version, image, description tables, empty buckets.
void loadSyntheticRunState(RunState& state, int version, uint32_t seed = 1);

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

std::vector<uint8_t> readFileBytes(const std::filesystem::path& path);
void writeFileBytes(const std::filesystem::path& path, const std::vector<uint8_t>& bytes);

}  // namespace torvane::testing
