// The heading line: its tab count picks the layout of the item rows or ends
// the parse; the older layouts put every value into the same field.
#include "statsfile/patch_reader.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "support/stats_text.h"
#include "support/synthetic_game.h"

namespace torvane::testing {
namespace {

// ---- The heading line ----

TEST_F(PatchReaderTest, TheHeadingLineTabCountPicksTheLayoutOrEndsTheParse) {
  // Each tab count is compared for equality with 69, 73 and 72, so 70 fails although it lies
  // between two valid counts. The messages leave out the closing notice that a completed parse
  // adds.
  struct Case {
    int tabs;
    bool completes;
    std::string messages;
  } cases[] = {
      {69, true, ""},
      {73, true, "\nWARNING:  Older version datafile detected!  (73 Headings) (Converting...)\n"},
      {72, true, "\nWARNING:  Older version datafile detected!  (72 Headings) (Converting...)\n"},
      {70, false,
       "Error while parsing!  (70 Headings)\nIf you are using a textfile from an older version, "
       "you\nuse MAKE to create a new textfile.  See documentation.\n"},
      {0, false,
       "Error while parsing!  (0 Headings)\nIf you are using a textfile from an older version, "
       "you\nuse MAKE to create a new textfile.  See documentation.\n"},
  };
  const Snapshot before(state_);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tabs);
    // Without this, the "new" that the 69-tab case writes to Burst 2 would still be there in the
    // 70-tab case, which expects it absent.
    before.restoreInto(state_);
    // Only the tabs count: not the heading texts, not other characters.
    std::string heading = "x\r" + std::string(static_cast<size_t>(c.tabs), '\t') + "\"y\"\n";
    // The single row after the heading shows whether reading went on past it: a rejected count
    // ends the parse before Burst 2 is reached.
    ParseOutcome outcome = parse(heading + "Burst 2\tnew");
    EXPECT_EQ(outcome, c.completes ? ParseOutcome::Completed : ParseOutcome::Failed);
    EXPECT_EQ(rowMessages(), c.messages + (c.completes ? kPatchMessages.descriptionsNotSaved : ""));
    EXPECT_EQ(burstOf(state_, 2) == "new", c.completes);
  }
}

// The end of the text comes before any tab count is compared, so even the full heading fails once
// its last character, the line feed, is dropped.
TEST_F(PatchReaderTest, AHeadingLineWithoutItsLineFeedIsAnError) {
  const Snapshot before(state_);
  for (std::string_view text : {std::string_view(""), std::string_view("Offset\tShort Name"),
                                std::string_view(kHeading).substr(0, kHeading.size() - 1)}) {
    EXPECT_EQ(parse(text), ParseOutcome::Failed);
    EXPECT_EQ(output(), "Error while parsing headings!\n");
  }
  EXPECT_TRUE(Snapshot(state_) == before);
}

TEST_F(PatchReaderTest, AReadErrorEndsTheParseWithAnError) {
  for (std::string text : {std::string("Offset\tShort"), kHeading + "Burst 2\tnew"}) {
    TextSource source({reinterpret_cast<const uint8_t*>(text.data()), text.size()},
                      TextSource::MemoryEnd::ReadError);
    // Both passes write to the same console, so the first message has to go before the second is
    // compared.
    console_.clearCaptured();
    EXPECT_EQ(readStatsText(source, "stats.txt", state_, console_), ParseOutcome::Failed);
    // The line feed decides which error is told: before it the heading reader fails, after it the
    // failure falls among the rows and names the file.
    bool headingRead = text.find('\n') != std::string::npos;
    EXPECT_EQ(output(),
              headingRead ? "Error while reading stats.txt!\n" : "Error while parsing headings!\n");
  }
}

// ---- Older layouts ----

TEST_F(PatchReaderTest, OlderLayoutsPutEveryValueIntoTheSameField) {
  for (int version : {kGold, kUbV100}) {
    // 73 is the current 69 plus four unused columns at empty "Weapons" slots; 72 is those 73 less
    // one shop column.
    for (int tabs : {73, 72}) {
      SCOPED_TRACE(std::string(kVersionCatalogue[version].label) + ", " + std::to_string(tabs));
      load(version);
      const Snapshot original(state_);
      // The 72-heading layout has no "BR's Fire Rate": that field keeps its value.
      std::string current = withEveryValueChanged(state_, tabs == 72);
      ASSERT_EQ(parse(current), ParseOutcome::Completed) << output();
      const Snapshot expected(state_);
      const AttachmentBuckets expectedPairs = state_.buckets;
      // If the changed text altered nothing, the comparison below would pass even when the older
      // layout wrote no value.
      ASSERT_FALSE(expected == original);

      // Back to the starting values, so that a match with the expected state can only come from
      // the older layout's own parse.
      original.restoreInto(state_);
      ASSERT_EQ(parse(inOlderLayout(current, tabs)), ParseOutcome::Completed);
      EXPECT_EQ(rowMessages(), "\nWARNING:  Older version datafile detected!  (" + std::to_string(tabs) +
                              " Headings) (Converting...)\n" + kPatchMessages.descriptionsNotSaved);
      EXPECT_TRUE(Snapshot(state_) == expected);
      // Attachment columns are decided in the buckets, so their pairs are compared kind by kind as
      // well.
      for (int k = 0; k < kAttachmentKindCount; ++k)
        EXPECT_EQ(state_.buckets.kinds[k].slots, expectedPairs.kinds[k].slots);
    }
  }
}

}  // namespace
}  // namespace torvane::testing
