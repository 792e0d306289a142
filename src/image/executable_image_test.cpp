/*
 * Loads made-up executables through both forms of loadImage and checks the outcome, the exact
 * console text, the version and the image. The inputs have a real catalogue size and signature but
 * patterned content, and are then spoiled by a byte, a length or a planned fault. The fixture
 * keeps one file path and clears its image, version and captured text before each load it runs, so
 * a check sees only the latest load. The last test brings its own console stream, to change the
 * file in the middle of a load.
 */
#include "image/executable_image.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "image/version_catalogue.h"
#include "support/synthetic_game.h"

#ifdef __GLIBC__
#include <unistd.h>
#endif

namespace torvane {
namespace {

namespace fs = std::filesystem;

// Exactly the build's size, its signature at offset 128 (each word most
// significant byte first) and a byte pattern elsewhere that differs per build.
std::vector<uint8_t> minimalExecutable(int version) {
  const VersionRecord& record = kVersionCatalogue[version];
  std::vector<uint8_t> bytes(static_cast<size_t>(record.fileSize));
  // The i / 251 term keeps the pattern from repeating every 256 bytes: for version 0, byte 0 is 0
  // and byte 256 is 1. Content read to a wrong offset would thus show up in a comparison.
  for (size_t i = 0; i < bytes.size(); ++i)
    bytes[i] = static_cast<uint8_t>(i * 131 + i / 251 + static_cast<size_t>(version));
  // Written after the pattern, which it overwrites. The shift runs 24, 16, 8, 0, so a word
  // 0x50450000 is stored as 50 45 00 00, the order bigEndianWord reads.
  for (int word = 0; word < kSignatureWords; ++word)
    for (int b = 0; b < 4; ++b)
      bytes[static_cast<size_t>(kSignatureOffset + 4 * word + b)] =
          static_cast<uint8_t>(record.signature[word] >> (24 - 8 * b));
  return bytes;
}

// All that a successful load prints. It ends without a line feed, so the message of a failed read
// follows on the same line.
std::string detected(int version) {
  return std::string(kVersionCatalogue[version].label) +
         " version of executable detected\n\nReading binary data...";
}

constexpr char kUnrecognized[] = "Unrecognized version of executable.\n";

// A temporary folder holding the executable under test.
class LoadImage : public ::testing::Test {
 protected:
  // A failed ASSERT leaves only this helper, not the test that called it; the failure is still
  // recorded.
  void write(const std::vector<uint8_t>& bytes) { ASSERT_TRUE(testing::writeFileBytes(path_, bytes)); }
  void pokeByte(int64_t offset, uint8_t value) {
    // Opened for update, so one byte changes in place and the rest of the file, megabytes long,
    // need not be written again.
    std::FILE* file = std::fopen(path_.c_str(), "r+b");
    ASSERT_NE(file, nullptr);
    ASSERT_EQ(std::fseek(file, static_cast<long>(offset), SEEK_SET), 0);
    ASSERT_EQ(std::fputc(value, file), value);
    ASSERT_EQ(std::fclose(file), 0);
  }
  // Starts from an empty image and a version of -1, which is no catalogue row, so a version that
  // loadImage never set can be told from row 0.
  LoadOutcome load(const FaultPlan& faults = kNoFaults) {
    image_ = {};
    version_ = -1;
    console_.clearCaptured();
    return loadImage(path_.c_str(), image_, version_, console_, faults);
  }
  // A refused file leaves no version and no image behind.
  void expectRefused(LoadOutcome outcome, const std::string& message) {
    EXPECT_EQ(outcome, LoadOutcome::Failed);
    // Compares the whole text, so a stray "detected" or "Reading" line fails the test as well.
    EXPECT_EQ(console_.captured(), message);
    EXPECT_EQ(version_, -1);
  }

  // Must stay declared before `path_`, whose initializer asks it for the folder.
  testing::TempFolder folder_;
  fs::path path_ = folder_.path() / "game.exe";
  ExecutableImage image_;
  int version_ = -1;
  Console console_;
};

// Rows 6 and 14 share their size with the row before them, which is tried and
// given up first.
TEST_F(LoadImage, IdentifiesEveryBuildAndReadsItWhole) {
  for (int row = 0; row < kVersionCount; ++row) {
    SCOPED_TRACE(kVersionCatalogue[row].label);
    const std::vector<uint8_t> bytes = minimalExecutable(row);
    write(bytes);
    ASSERT_EQ(load(), LoadOutcome::Loaded);
    EXPECT_EQ(version_, row);
    EXPECT_EQ(console_.captured(), detected(row));
    // Has to stop the test on a mismatch: the comparison below reads as many bytes from the image
    // as `bytes` holds.
    ASSERT_EQ(image_.size, bytes.size());
    EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), image_.data.get()));
  }
}

TEST_F(LoadImage, SharedSizeRowsAreTriedInCatalogueOrder) {
  struct Case {
    int row;
    const char* message;
  };
  // The labels are spelled out instead of taken from the catalogue, so two rows swapped there
  // would fail here, while a test built on detected() would follow the swap.
  const Case cases[] = {
      {5, "V1.05 Wildfire version of executable detected\n\nReading binary data..."},
      {6, "V1.05 version of executable detected\n\nReading binary data..."},
      {13, "UB V1.00 version of executable detected\n\nReading binary data..."},
      {14, "UB V1.01 version of executable detected\n\nReading binary data..."},
  };
  for (const Case& c : cases) {
    write(minimalExecutable(c.row));
    EXPECT_EQ(load(), LoadOutcome::Loaded);
    EXPECT_EQ(version_, c.row);
    EXPECT_EQ(console_.captured(), c.message);
  }
}

TEST_F(LoadImage, SignatureWordsAreTheFileBytesMostSignificantFirst) {
  // Size and signature are literals, independent of minimalExecutable: if that helper and the
  // loader had the same wrong byte order, the other tests would still pass. The zeros elsewhere
  // show that the remaining content plays no part in identification.
  std::vector<uint8_t> bytes(2961920, 0);  // "V1.07"
  const uint8_t signature[16] = {0x50, 0x45, 0x00, 0x00, 0x4C, 0x01, 0x06, 0x00,
                                 0x08, 0xC1, 0x33, 0x39, 0x00, 0x00, 0x00, 0x00};
  std::copy(std::begin(signature), std::end(signature), bytes.begin() + 128);
  write(bytes);
  EXPECT_EQ(load(), LoadOutcome::Loaded);
  EXPECT_EQ(version_, 2);

  // The same words stored least significant byte first match nothing.
  for (int word = 0; word < 4; ++word)
    std::reverse(bytes.begin() + 128 + 4 * word, bytes.begin() + 132 + 4 * word);
  // The first word's bytes are now 00 00 45 50, which reads as 0x00004550 instead of 0x50450000.
  write(bytes);
  expectRefused(load(), kUnrecognized);
}

// One signature byte off, or one byte too many or too few, in every build.
TEST_F(LoadImage, NearMissesAreUnrecognized) {
  for (int row = 0; row < kVersionCount; ++row) {
    SCOPED_TRACE(kVersionCatalogue[row].label);
    const std::vector<uint8_t> bytes = minimalExecutable(row);
    write(bytes);
    for (int at = kSignatureOffset; at < kSignatureOffset + 16; ++at) {
      SCOPED_TRACE(::testing::Message() << "byte " << at);
      const uint8_t original = bytes[static_cast<size_t>(at)];
      pokeByte(at, static_cast<uint8_t>(original ^ 0x01));
      expectRefused(load(), kUnrecognized);
      // Identification comes before allocation, so a refused file never gets a buffer.
      EXPECT_EQ(image_.size, 0u);
      // Put back so that exactly one byte is wrong in each round, and the file is whole again for
      // the length checks.
      pokeByte(at, original);
    }
    std::error_code error;
    // The signature is intact here, so the length alone must cause the refusal.
    fs::resize_file(path_, bytes.size() + 1, error);
    ASSERT_FALSE(error);
    expectRefused(load(), kUnrecognized);
    // Takes off the added byte and the last original one, leaving the file one byte short.
    fs::resize_file(path_, bytes.size() - 1, error);
    ASSERT_FALSE(error);
    expectRefused(load(), kUnrecognized);
  }
}

TEST_F(LoadImage, EmptyAndTinyFilesAreUnrecognized) {
  write({});
  expectRefused(load(), kUnrecognized);
  // The signature of "V1.12 (JA2 Gold)" with nothing after it.
  std::vector<uint8_t> bytes = minimalExecutable(0);
  // Leaves 144 bytes: the signature can be read in full and matches row 0, but the length does
  // not.
  bytes.resize(kSignatureOffset + 16);
  write(bytes);
  expectRefused(load(), kUnrecognized);
}

TEST_F(LoadImage, AFileThatCannotBeOpenedIsNamed) {
  // Nothing has been written yet, so the path does not exist. The second half has the file in
  // place and lets the open itself fail, with the same result.
  EXPECT_EQ(load(), LoadOutcome::CannotOpen);
  EXPECT_EQ(console_.captured(), "Can't open " + path_.string() + "!\n");
  EXPECT_EQ(version_, -1);

  write(minimalExecutable(0));
  FaultPlan openFails;
  openFails.failing = FileStep::Open;
  EXPECT_EQ(load(openFails), LoadOutcome::CannotOpen);
  EXPECT_EQ(console_.captured(), "Can't open " + path_.string() + "!\n");
}

TEST_F(LoadImage, NoMemoryForTheImageIsReportedWithItsSize) {
  write(minimalExecutable(0));
  FaultPlan noMemory;
  noMemory.unallocated = RunBuffer::Image;
  // The build is already named when the allocation fails, and the "Reading" line is not reached.
  expectRefused(load(noMemory), std::string(kVersionCatalogue[0].label) +
                                    " version of executable detected\nUnable to allocate " +
                                    std::to_string(kVersionCatalogue[0].fileSize) + " bytes.\n");
  EXPECT_FALSE(image_.data);
}

// Bytes in memory are identified and refused exactly as the same bytes in a
// file: same outcome, messages, build and image.
TEST_F(LoadImage, BytesInMemoryLoadAsTheSameFileDoes) {
  struct Input {
    std::string what;
    std::vector<uint8_t> bytes;
  };
  // 143 bytes is one short of offset 128 plus 16, so the signature comes out as 15 bytes.
  std::vector<Input> inputs = {{"empty", {}}, {"143 bytes", std::vector<uint8_t>(143, 0)}};
  for (int row = 0; row < kVersionCount; ++row) {
    std::vector<uint8_t> bytes = minimalExecutable(row);
    std::vector<uint8_t> longer = bytes;
    longer.push_back(0);
    std::vector<uint8_t> shorter(bytes.begin(), bytes.end() - 1);
    std::vector<uint8_t> offSignature = bytes;
    // Changes the very last byte compared, so a comparison that stopped early would accept this
    // input.
    offSignature[kSignatureOffset + 15] ^= 0x80;
    std::string label = kVersionCatalogue[row].label;
    inputs.push_back({label, bytes});
    inputs.push_back({label + ", a byte longer", longer});
    inputs.push_back({label + ", a byte shorter", shorter});
    inputs.push_back({label + ", last signature byte off", offSignature});
  }
  std::vector<uint8_t> signatureOnly = minimalExecutable(0);
  signatureOnly.resize(kSignatureOffset + 16);
  inputs.push_back({"a signature and nothing after it", signatureOnly});

  for (const Input& input : inputs) {
    SCOPED_TRACE(input.what);
    write(input.bytes);
    LoadOutcome fromFile = load();
    ExecutableImage image;
    int version = -1;
    Console console;
    // The file's result serves as the expected value; whether that result is right is for the
    // other tests to show.
    EXPECT_EQ(loadImage(ConstBytes(input.bytes), image, version, console), fromFile);
    EXPECT_EQ(console.captured(), console_.captured());
    EXPECT_EQ(version, version_);
    // Refused inputs leave both images empty, and the comparison below then covers no bytes.
    ASSERT_EQ(image.size, image_.size);
    EXPECT_TRUE(std::equal(image.data.get(), image.data.get() + image.size, image_.data.get()));
  }

  FaultPlan noMemory;
  noMemory.unallocated = RunBuffer::Image;
  const std::vector<uint8_t> gold = minimalExecutable(0);
  ExecutableImage image;
  int version = -1;
  Console console;
  // The loop above runs without faults, so the in-memory loader's allocation failure is checked
  // here by itself.
  EXPECT_EQ(loadImage(ConstBytes(gold), image, version, console, noMemory), LoadOutcome::Failed);
  EXPECT_EQ(console.captured(), std::string(kVersionCatalogue[0].label) +
                                    " version of executable detected\nUnable to allocate " +
                                    std::to_string(gold.size()) + " bytes.\n");
  EXPECT_EQ(version, -1);
}

// A read that fails already while the signature is compared matches no row.
TEST_F(LoadImage, AReadFaultDuringIdentificationMatchesNoRow) {
  write(minimalExecutable(0));
  FaultPlan readFails;
  readFails.failing = FileStep::Read;
  // The file's length does match row 0; it is the missing signature bytes that refuse it. The
  // outcome is Failed, not CannotOpen, because the open succeeded.
  expectRefused(load(readFails), kUnrecognized);
}

#ifndef _WIN32
// POSIX opens a folder for reading; it measures as no catalogue size.
TEST_F(LoadImage, AFolderIsUnrecognized) {
  path_ = folder_.path() / "folder.exe";
  std::error_code error;
  ASSERT_TRUE(fs::create_directory(path_, error)) << error.message();
  expectRefused(load(), kUnrecognized);
}
#endif

#ifdef __GLIBC__
// A console stream that cuts the executable short as soon as the load
// announces the read: the file was measured and identified whole, and then
// holds fewer bytes than that.
struct ShrinkOnRead {
  std::string printed;
  fs::path file;
  off_t shrunkSize;
};

// Stands in for the stream's write function. stdio may deliver the text in pieces, so the ending
// is looked for in everything gathered so far, not in `data` alone. Later text moves the ending
// on, so the file is cut only once.
ssize_t shrinkOnRead(void* cookie, const char* data, size_t size) {
  auto* state = static_cast<ShrinkOnRead*>(cookie);
  state->printed.append(data, size);
  if (state->printed.ends_with("\nReading binary data...") &&
      truncate(state->file.c_str(), state->shrunkSize) != 0)
    return -1;
  return static_cast<ssize_t>(size);
}

TEST_F(LoadImage, AFileShorterThanMeasuredReportsTheBytesRead) {
  write(minimalExecutable(0));
  // The cut to 1000000 bytes is below row 0's 2748447, so the read comes up short by a known
  // amount.
  ShrinkOnRead state{"", path_, 1000000};
  std::FILE* stream = fopencookie(&state, "w", {nullptr, shrinkOnRead, nullptr, nullptr});
  ASSERT_NE(stream, nullptr);
  Console console(stream);
  // Called directly because load() would use the fixture's console. The test relies on Console
  // passing its text on at once: if the text stayed buffered, the file would be cut only after the
  // read.
  LoadOutcome outcome = loadImage(path_.c_str(), image_, version_, console);
  // Closing flushes what the stream still holds, so `printed` is complete before it is compared.
  std::fclose(stream);
  EXPECT_EQ(outcome, LoadOutcome::Failed);
  EXPECT_EQ(state.printed, detected(0) + "Error while reading executable (Read 1000000 of 2748447 bytes).\n");
  EXPECT_EQ(version_, -1);
}
#endif

}  // namespace
}  // namespace torvane
