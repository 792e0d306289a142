/*
 * Judges each column of the row being read and words the warnings about it, so that the readers of
 * different row kinds report alike. A reader hands in a column's outcome and learns whether to go
 * on with the row; separate checks cover numbers and strings cut to fit and characters the game's
 * code page lacks. The row's keyword and number must be set first, as the warnings print them.
 * Claims on shared bytes and the count of cut values outlast the row, since they live behind its
 * pointers and references.
 */
#include "statsfile/stats_row.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "statsfile/code_pages.h"
#include "statsfile/patch_messages.h"

namespace torvane::reader {

namespace {

// " (heading)" or "", for the warnings.
struct HeadingSuffix {
  // Zero-filled, so c_str() gives "" when there is no heading; a longer text is cut to 47
  // characters and its final 0.
  std::array<char, 48> text{};
  HeadingSuffix(const char* heading, const char* tail) {
    if (heading != nullptr && heading[0] != '\0')
      std::snprintf(text.data(), text.size(), " (%s%s)", heading, tail);
  }
  const char* c_str() const { return text.data(); }
};

}  // namespace

// Records how far the row has got before judging the outcome, so the end column is right even when
// the answer is false. An empty or unreadable column still returns true: the row goes on behind
// it, whether or not a warning was due.
bool StatsRow::acceptColumn(const Column& value, bool columnApplies, int column,
                            const char* heading, const char* headingTail) {
  reachColumn(column, value.read == ColumnRead::FileEnds);
  const char* warning = nullptr;
  switch (value.read) {
    case ColumnRead::Number:
      if (columnApplies && value.beyond32Bits) warning = kPatchMessages.numberBeyond32Bits;
      break;
    case ColumnRead::Empty:
      if (columnApplies) warning = kPatchMessages.columnEmpty;
      break;
    case ColumnRead::NotNumber:
      if (columnApplies) warning = kPatchMessages.notANumber;
      break;
    // An early end concerns the whole row, so `applies` decides here and not `columnApplies`.
    case ColumnRead::RowEnds:
      if (applies) warnAtColumn(kPatchMessages.rowEndsEarly, column, heading, headingTail);
      return false;
    case ColumnRead::FileEnds:
    case ColumnRead::Unsure:
      return false;
  }
  if (warning != nullptr) warnAtColumn(warning, column, heading, headingTail);
  return true;
}

void StatsRow::warnAtColumn(const char* format, int column, const char* heading,
                            const char* headingTail) const {
  console.printf(format, keyword, number, column, HeadingSuffix(heading, headingTail).c_str());
}

// Works byte by byte, lowest first: 0x0102 with a width of 2 claims 0x02 at `at` and 0x01 at `at`
// + 1. The newest claim replaces the earlier one even when both agree, so a third cell is compared
// with the second. `sharedBytes` must be set.
void StatsRow::claimSharedBytes(int32_t at, int width, int32_t value, int column,
                                const char* heading) const {
  std::vector<SharedByteClaims::Claim>& claims = sharedBytes->claims;
  bool told = false;  // once for the cell
  for (int i = 0; i < width; ++i) {
    const int32_t byte = at + i;
    if (!sharedBytes->bytes.touches(byte, 1)) continue;
    SharedByteClaims::Claim mine{byte, number, column, heading,
                                 static_cast<uint8_t>(static_cast<uint32_t>(value) >> (8 * i))};
    auto claim = std::find_if(claims.begin(), claims.end(),
                              [byte](const SharedByteClaims::Claim& c) { return c.at == byte; });
    if (claim == claims.end()) {
      claims.push_back(mine);
      continue;
    }
    // A cell that meets its own claim, as when an item's row comes twice, is not told.
    bool otherCell = claim->item != number || claim->column != column;
    if (otherCell && claim->value != mine.value && !told) {
      told = true;
      std::string earlier = HeadingSuffix(claim->heading, "").c_str();
      console.printf(kPatchMessages.sharedBytesSetAgain, keyword, number, column,
                     HeadingSuffix(heading, "").c_str(), keyword, claim->item, claim->column,
                     earlier.c_str());
    }
    *claim = mine;
  }
}

void StatsRow::warnCut(const char* format, int column, const char* heading, int32_t value,
                       int32_t stored) const {
  ++state.statsFile.valuesCut;
  console.printf(format, keyword, number, column, HeadingSuffix(heading, "").c_str(), value,
                 stored);
}

// Marks the item as seen before looking at either name, so a later row for it changes nothing even
// if the first had an empty name. `item` indexes the bitsets unchecked and must be below
// kItemCount.
void ItemNameTally::compare(const DescriptionTable& game, int32_t item, std::string_view fileName) {
  auto at = static_cast<size_t>(item);
  if (seen[at]) return;
  seen[at] = true;
  std::string gameName;
  decodeDescription(game, item, kShortName, gameName);
  if (gameName.empty() || fileName.empty()) return;
  compared[at] = true;
  differing[at] = gameName != fileName;
}

// The answer is true even on a row that does not apply; only the warning is withheld.
bool StatsRow::lacksCharacter(size_t start, int column, const char* heading) const {
  const UnmappableCharacter* lacking = source.unmappableSince(start);
  if (lacking == nullptr) return false;
  if (applies && lacking->invalidByte >= 0)
    console.printf(kPatchMessages.notUtf8, keyword, number, column,
                   HeadingSuffix(heading, "").c_str(), lacking->invalidByte,
                   static_cast<long long>(lacking->fileOffset));
  else if (applies)
    console.printf(kPatchMessages.notInCodePage, keyword, number, column,
                   HeadingSuffix(heading, "").c_str(),
                   static_cast<unsigned>(lacking->character),
                   gameCharsetInfo(gameCharsetOf(record())).name);
  return true;
}

// keep() is the room less one: a room of 20 reports 19 characters.
void StatsRow::warnIfCut(const TextBuffer& text, int column, const char* heading) const {
  if (!text.cut()) return;
  console.printf(kPatchMessages.textTooLong, keyword, number, column,
                 HeadingSuffix(heading, "").c_str(), text.keep());
}

}  // namespace torvane::reader
