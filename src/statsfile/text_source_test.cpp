/*
 * Reads short strings and temporary files through TextSource and compares what comes out. Two
 * helpers drain a source, one of them putting back each character once. For files, the same text
 * read from memory is the reference, and textAcrossBlocks() puts CRs at the block edges, where
 * refill, CR handling and push-back meet. Further tests cover runs, the raw view ahead and read
 * errors.
 */
#include "statsfile/text_source.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "support/synthetic_game.h"

namespace torvane {
namespace {

// Makes no copy, so the text has to live as long as the source that reads it.
ConstBytes bytesOf(std::string_view text) {
  return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

// Everything get() returns up to the end.
std::string readAll(TextSource& source) {
  std::string text;
  // `c` stays an int until it is known not to be kEnd: as a char, byte FF could equal -1.
  for (int c = source.get(); c != TextSource::kEnd; c = source.get()) text += static_cast<char>(c);
  return text;
}

// The same, putting every character back once and reading it again.
std::string readAllWithPushBack(TextSource& source) {
  std::string text;
  for (int c = source.get(); c != TextSource::kEnd; c = source.get()) {
    // After a CR LF this steps back over the LF alone, so the second get() starts past the CR.
    source.unget(c);
    int again = source.get();
    EXPECT_EQ(again, c) << "after " << text.size() << " characters";
    text += static_cast<char>(again);
  }
  return text;
}

// In "a\r\r\nb" the first CR is followed by another CR and stays; the second stands right before
// the LF and goes, which leaves "a\r\nb".
TEST(TextSource, DropsACarriageReturnOnlyRightBeforeALineFeed) {
  struct Case {
    std::string_view text;
    std::string_view read;
  } cases[] = {
      {"a\r\nb", "a\nb"},
      {"a\rb", "a\rb"},
      {"a\r\r\nb", "a\r\nb"},
      {"\r\n\r\n", "\n\n"},
      {"end\r", "end\r"},
      {std::string_view("z\x1A\0q", 4), std::string_view("z\x1A\0q", 4)},  // Ctrl-Z and 0 are text
      {"", ""},
  };
  for (const Case& c : cases) {
    TextSource plain(bytesOf(c.text));
    EXPECT_EQ(readAll(plain), c.read);
    TextSource pushedBack(bytesOf(c.text));
    EXPECT_EQ(readAllWithPushBack(pushedBack), c.read);
  }
}

TEST(TextSource, TheEndComesAgainAndCannotBePutBack) {
  TextSource source(bytesOf("x"));
  EXPECT_EQ(source.get(), 'x');
  EXPECT_EQ(source.get(), TextSource::kEnd);
  // This must not move the source: a step back here would bring the 'x' again.
  source.unget(TextSource::kEnd);
  EXPECT_EQ(source.get(), TextSource::kEnd);
  EXPECT_FALSE(source.failed());
}

TEST(TextSource, RunsStopAtTheirSpecialCharactersAndAtCarriageReturns) {
  constexpr std::array<uint8_t, 1> kTabs{'\t'};
  TextSource source(bytesOf("abc\tde\r\nf"));
  EXPECT_EQ(source.takeRun(kTabs), "abc");
  EXPECT_EQ(source.get(), '\t');
  EXPECT_EQ(source.takeRun(kTabs), "de");
  EXPECT_EQ(source.get(), '\n');
  EXPECT_EQ(source.takeRun(kTabs), "f");
  // An empty run does not by itself mean the end, as it also comes when a stop is next; get()
  // tells the two apart.
  EXPECT_EQ(source.takeRun(kTabs), "");
  EXPECT_EQ(source.get(), TextSource::kEnd);
}

TEST(TextSource, AheadShowsTheBlockRawAndSkipMovesOnInIt) {
  TextSource source(bytesOf("ab\r\ncd"));
  EXPECT_EQ(source.get(), 'a');
  ConstBytes ahead = source.ahead();
  EXPECT_EQ(std::string(ahead.begin(), ahead.end()), "b\r\ncd");  // the CR still there
  source.skip(2);
  EXPECT_EQ(source.get(), '\n');
  source.unget('\n');  // a skip does not spoil the push-back after it
  EXPECT_EQ(readAll(source), "\ncd");
  EXPECT_TRUE(source.ahead().empty());
}

TEST(TextSource, TextInMemoryCanEndInAReadError) {
  TextSource source(bytesOf("ab"), TextSource::MemoryEnd::ReadError);
  EXPECT_EQ(readAll(source), "ab");
  EXPECT_TRUE(source.failed());
}

// Three blocks and a bit, with CRs on both sides of the block boundaries.
std::string textAcrossBlocks() {
  constexpr size_t kBlock = TextSource::kBlockSize;
  std::string text;
  // A block of 65536 characters is no multiple of 26 (16 remain), so each block starts at another
  // place in the alphabet and a repeated or lost block would show.
  for (size_t i = 0; text.size() < 3 * kBlock + 100; ++i) text += static_cast<char>('a' + i % 26);
  text[kBlock - 1] = '\r';  // CR LF split by the first boundary
  text[kBlock] = '\n';
  text[2 * kBlock - 3] = '\r';  // CR LF just before the second
  text[2 * kBlock - 2] = '\n';
  text[2 * kBlock - 1] = '\r';  // a lone CR ending the second block
  text[3 * kBlock - 1] = '\r';  // CR LF split by the third
  text[3 * kBlock] = '\n';
  text.back() = '\r';
  return text;
}

TEST(TextSource, AFileReadsLikeTheSameTextInMemory) {
  const std::string text = textAcrossBlocks();
  testing::TempFolder folder;
  std::filesystem::path path = folder.path() / "stats.txt";
  ASSERT_TRUE(testing::writeFileBytes(path, {text.begin(), text.end()}));

  TextSource inMemory(bytesOf(text));
  const std::string expected = readAll(inMemory);
  // With push-back, the lone CR ending the second block is the hard case: get() has already loaded
  // the third block when unget() steps back, and the CR is found in the byte kept from before.
  for (bool pushBack : {false, true}) {
    InputFile file;
    ASSERT_TRUE(openInput(path.string().c_str(), file));
    TextSource fromFile(file);
    EXPECT_EQ(pushBack ? readAllWithPushBack(fromFile) : readAll(fromFile), expected);
    EXPECT_FALSE(fromFile.failed());
    closeInput(file);
  }
}

// The careful way of reading is the same source with nothing ahead to look at.
TEST(TextSource, WithLookaheadOffNothingIsAheadButTheTextReadsAlike) {
  const std::string text = textAcrossBlocks();
  testing::TempFolder folder;
  std::filesystem::path path = folder.path() / "stats.txt";
  ASSERT_TRUE(testing::writeFileBytes(path, {text.begin(), text.end()}));
  TextSource reference(bytesOf(text));
  const std::string expected = readAll(reference);

  TextSource inMemory(bytesOf(text), TextSource::MemoryEnd::EndOfFile, TextSource::Lookahead::Off);
  EXPECT_TRUE(inMemory.ahead().empty());
  EXPECT_EQ(readAllWithPushBack(inMemory), expected);
  InputFile file;
  ASSERT_TRUE(openInput(path.string().c_str(), file));
  TextSource fromFile(file, TextSource::Lookahead::Off);
  // Before the first get() a file source has no block loaded, so ahead() would be empty with
  // lookahead on as well; only after a character was read does the check below tell something.
  EXPECT_EQ(fromFile.get(), 'a');
  EXPECT_TRUE(fromFile.ahead().empty());
  EXPECT_EQ("a" + readAll(fromFile), expected);
  closeInput(file);
}

TEST(TextSource, AFailingReadEndsTheTextAsAnError) {
  testing::TempFolder folder;
  std::filesystem::path path = folder.path() / "stats.txt";
  ASSERT_TRUE(testing::writeFileBytes(path, {'a', 'b'}));
  FaultPlan faults;
  // Opening succeeds and the read fails, so neither of the two bytes arrives, and failed() is what
  // tells this from an empty file.
  faults.failing = FileStep::Read;
  InputFile file;
  ASSERT_TRUE(openInput(path.string().c_str(), file, faults));
  TextSource source(file);
  EXPECT_EQ(source.get(), TextSource::kEnd);
  EXPECT_TRUE(source.failed());
  closeInput(file);
}

}  // namespace
}  // namespace torvane
