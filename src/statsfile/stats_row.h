// The row being read, which the readers of every row kind share: where its
// characters come from, where its values go, its strings as they are read,
// and the warnings about its columns.
#pragma once

#include <algorithm>
#include <array>
#include <bitset>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

#include "base/console.h"
#include "descriptions/description_tables.h"
#include "image/version_catalogue.h"
#include "run_state.h"
#include "statsfile/row_columns.h"
#include "statsfile/text_source.h"

namespace torvane::reader {

// The characters of one string, cut to the room of its place.
class TextBuffer {
 public:
  explicit TextBuffer(int32_t room) : keep_(room - 1) {}
  TextBuffer(const TextBuffer&) = delete;
  TextBuffer& operator=(const TextBuffer&) = delete;
  void put(int c) {
    if (length_ < keep_)
      bytes_[static_cast<size_t>(length_++)] = static_cast<char>(c);
    else
      cut_ = true;
  }
  void append(std::string_view run) {
    size_t fits = std::min(run.size(), static_cast<size_t>(keep_ - length_));
    std::memcpy(bytes_.data() + length_, run.data(), fits);
    length_ += static_cast<int32_t>(fits);
    if (fits < run.size()) cut_ = true;
  }
  // The whole string at once, left where it is (it must stay there until
  // used): the common case needs no copy. Only into an empty buffer.
  void refer(std::string_view whole) {
    size_t fits = std::min(whole.size(), static_cast<size_t>(keep_));
    text_ = whole.data();
    length_ = static_cast<int32_t>(fits);
    cut_ = fits < whole.size();
  }
  std::string_view text() const { return {text_, static_cast<size_t>(length_)}; }
  bool cut() const { return cut_; }
  int32_t keep() const { return keep_; }

 private:
  std::array<char, kShopDescription.room> bytes_;  // the longest room of all
  const char* text_ = bytes_.data();
  int32_t length_ = 0;
  int32_t keep_;
  bool cut_ = false;
};

// The file's short names against the game's, taken at the first row of each
// item, before the file's name is stored in its place.
struct ItemNameTally {
  std::bitset<kItemCount> seen;
  std::bitset<kItemCount> compared;  // a name in both
  std::bitset<kItemCount> differing;

  void compare(const DescriptionTable& game, int32_t item, std::string_view fileName);
};

// What the rows of a file tell of its shape, beside their values: how many
// of the game's rows it holds, and what points to a file of another build.
struct StatsFileTally {
  static constexpr int kMostTableRows = 512;  // more than any table of any build
  std::bitset<kItemCount> items;              // item rows that name an item
  std::array<std::bitset<kMostTableRows>, 10> tableRows;  // by table row kind, then AmmoName, Sound, Burst
  std::array<int32_t, 7> highestTableRow{-1, -1, -1, -1, -1, -1, -1};  // of the chained tables
  std::bitset<kItemCount> shopSeen;           // items whose shop columns were read
  int32_t shopRows = 0;                       // first rows of items with both shop columns
  int32_t shopNotApplicable = 0;              // ... both of them "n/a"
};

// The bytes that two item class cells share in this build, with the cell
// that set each of them last in the file and the value it gave: a later cell
// that gives one another value is told.
struct SharedByteClaims {
  struct Claim {
    int32_t at;
    int32_t item;
    int column;
    const char* heading;
    uint8_t value;
  };
  SharedClassBytes bytes;
  std::vector<Claim> claims;
};

struct StatsRow {
  TextSource& source;
  RunState& state;
  Console& console;
  const char* keyword = "";
  int32_t number = 0;
  bool applies = false;  // false: the row is read and ignored
  ItemNameTally* names = nullptr;
  StatsFileTally* tally = nullptr;
  SharedByteClaims* sharedBytes = nullptr;
  // The column the file's end was met in, as a spreadsheet counts it.
  int endColumn = 1;

  const VersionRecord& record() const { return state.record(); }
  int passOverOneCharacter() { return source.get(); }

  // Warns about a column as its reading asks; false when the row ends there.
  bool acceptColumn(const Column& value, bool columnApplies, int column, const char* heading,
                    const char* headingTail = "");
  // A column was read; `endedEmpty` when the file ended before anything of
  // it: the file then ends in the column before, unless a tab was its last byte.
  void reachColumn(int column, bool endedEmpty) {
    endColumn = endedEmpty && source.lastByte() != '\t' ? column - 1 : column;
  }
  // `format` is one of the column warnings, all with the same conversions.
  void warnAtColumn(const char* format, int column, const char* heading,
                    const char* headingTail) const;
  // A number stored cut to the width of its place.
  void warnCut(const char* format, int column, const char* heading, int32_t value,
               int32_t stored) const;
  void warnIfCut(const TextBuffer& text, int column, const char* heading) const;
  // An item class cell of this row wrote `width` bytes of `value` at `at`,
  // some of them shared with another class's cell: a byte that an earlier
  // cell of the file set to another value is told.
  void claimSharedBytes(int32_t at, int width, int32_t value, int column, const char* heading) const;
  // True, after its warning, when the string read from `start` on holds a
  // character the game's code page lacks, or a byte that is not UTF-8: its
  // value is then left unchanged.
  bool lacksCharacter(size_t start, int column, const char* heading = nullptr) const;
};

}  // namespace torvane::reader
