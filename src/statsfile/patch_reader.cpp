#include "statsfile/patch_reader.h"

#include <algorithm>
#include <array>
#include <bitset>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "base/scan.h"
#include "image/version_catalogue.h"
#include "image/weapon_attachments.h"
#include "statsfile/heading_line.h"
#include "statsfile/item_row.h"
#include "statsfile/name_saving.h"
#include "statsfile/patch_messages.h"
#include "statsfile/row_columns.h"
#include "statsfile/stats_layout.h"
#include "statsfile/stats_row.h"
#include "statsfile/string_rows.h"
#include "statsfile/table_row.h"
#include "statsfile/text_encoding.h"

namespace torvane {

namespace {

using namespace reader;

constexpr int kEnd = TextSource::kEnd;

// ---- Row kinds, in the order the keyword is compared ----

enum class RowKind : uint8_t { AmmoType, AmmoName, Sound, Burst, Table, Item };

struct RowKeyword {
  const char* keyword;
  RowKind kind;
  const TableRowKind* table;  // for RowKind::Table
  size_t length = std::char_traits<char>::length(keyword);  // only words this long can match
};

constexpr RowKeyword kRowKeywords[] = {
    {kAmmoTypeKeyword, RowKind::AmmoType, nullptr},
    {kAmmoNameKeyword, RowKind::AmmoName, nullptr},
    {kSoundKeyword, RowKind::Sound, nullptr},
    {kBurstKeyword, RowKind::Burst, nullptr},
    {kTableRowKinds[0].keyword, RowKind::Table, &kTableRowKinds[0]},
    {kTableRowKinds[1].keyword, RowKind::Table, &kTableRowKinds[1]},
    {kTableRowKinds[2].keyword, RowKind::Table, &kTableRowKinds[2]},
    {kTableRowKinds[3].keyword, RowKind::Table, &kTableRowKinds[3]},
    {kTableRowKinds[4].keyword, RowKind::Table, &kTableRowKinds[4]},
    {kTableRowKinds[5].keyword, RowKind::Table, &kTableRowKinds[5]},
    {kTableRowKinds[6].keyword, RowKind::Table, &kTableRowKinds[6]},
    {kItemKeyword, RowKind::Item, nullptr},
};

constexpr size_t kKeywordLimit = 255;
// Where the quick reading of a keyword stops: its space, or a CR for get().
constexpr std::array<uint8_t, 2> kKeywordEnds{' ', '\r'};

constexpr bool isLetter(int c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

constexpr char lowerAscii(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Comparison of two words of one length that ignores the case of ASCII letters.
bool sameWordIgnoringCase(std::string_view a, const char* b) {
  if (std::memcmp(a.data(), b, a.size()) == 0) return true;  // the dump's own spelling
  for (size_t j = 0; j < a.size(); ++j)
    if (lowerAscii(a[j]) != lowerAscii(b[j])) return false;
  return true;
}

const RowKeyword* findRowKeyword(std::string_view word) {
  for (const RowKeyword& row : kRowKeywords)
    if (row.length == word.size() && sameWordIgnoringCase(word, row.keyword)) return &row;
  return nullptr;
}

// What stood between the keyword and its row number.
enum class RowNumberGap : uint8_t { None, Tab, LineFeed };

struct RowNumber {
  ColumnRead read = ColumnRead::NotNumber;
  int32_t value = 0;
  bool beyond32Bits = false;
  RowNumberGap gap = RowNumberGap::None;
};

// The row number: whitespace of any kind first, as between any two numbers.
// Text that is no number is passed over when it stands where the number
// belongs; behind a tab or a line feed it belongs to the row's next column
// or the next row, and is left to them.
RowNumber readRowNumber(TextSource& source) {
  RowNumber number;
  // The dump's way: the digits right after the keyword's space, then a tab.
  ConstBytes ahead = source.ahead();
  size_t quickDigits = 0;
  uint32_t value = 0;
  for (; quickDigits < 9 && quickDigits < ahead.size() && isDigit(ahead[quickDigits]);
       ++quickDigits)
    value = value * 10u + static_cast<uint32_t>(ahead[quickDigits] - '0');
  if (quickDigits > 0 && quickDigits < ahead.size() && ahead[quickDigits] == '\t') {
    source.skip(quickDigits);
    number.read = ColumnRead::Number;
    number.value = static_cast<int32_t>(value);
    return number;
  }
  int c = source.get();
  for (; isWhitespace(c); c = source.get()) {
    if (c == '\t' && number.gap == RowNumberGap::None) number.gap = RowNumberGap::Tab;
    if (c == '\n') number.gap = RowNumberGap::LineFeed;
  }
  if (c == kEnd) {
    number.read = ColumnRead::FileEnds;
    return number;
  }
  Digits digits = readDigits(source, c);
  if (digits.count == 0) {
    number.read = ColumnRead::NotNumber;
    if (number.gap == RowNumberGap::None) {
      while (c != kEnd && !isWhitespace(c)) c = source.get();
    }
    source.unget(c);
    return number;
  }
  // A quote right behind the number closes a quoted first column.
  if (c != '"') source.unget(c);
  number.read = ColumnRead::Number;
  number.value = static_cast<int32_t>(digits.value);
  number.beyond32Bits = digits.beyond32Bits;
  return number;
}


// Walks the text: the heading line, then keyword by keyword, each row handed
// to the reader of its kind.
class StatsReader {
 public:
  StatsReader(TextSource& source, const char* textPath, RunState& state, Console& console)
      : textPath_(textPath),
        row_{.source = source,
             .state = state,
             .console = console,
             .names = &names_,
             .tally = &tally_,
             .sharedBytes = &sharedBytes_} {}

  ParseOutcome read() {
    row_.state.statsFile = {};
    sharedBytes_.bytes = sharedClassBytes(row_.state.version);
    layout_ = readHeadingLine(row_.source, row_.console);
    if (layout_ == nullptr) {
      tellLimitPassed(row_.source.limitPassed(), row_.source.limits(), textPath_, row_.console);
      return ParseOutcome::Failed;
    }
    while (readKeyword()) {
      // A zero byte ends the keyword's text like a terminator.
      std::string_view word(keyword_.data());
      const RowKeyword* kind = findRowKeyword(word);
      if (kind == nullptr) {
        row_.console.printf(kPatchMessages.unknownKeyword, keyword_.data());
        return ParseOutcome::Failed;
      }
      readRow(*kind);
    }
    if (tellLimitPassed(row_.source.limitPassed(), row_.source.limits(), textPath_, row_.console))
      return ParseOutcome::Failed;
    if (row_.source.failed()) {
      row_.console.printf(kPatchMessages.readError, pathForDisplay(textPath_).c_str());
      return ParseOutcome::Failed;
    }
    tellEnd();
    tellRowCounts();
    NameComparison& names = row_.state.itemNames;
    names = {static_cast<int32_t>(names_.compared.count()),
             static_cast<int32_t>(names_.differing.count())};
    if (names.fromAnotherBuild())
      row_.console.printf(kPatchMessages.namesDiffer, names.differing, names.compared);
    tellShape();
    // With --names the save tells what it does with them.
    if (!row_.state.nameSaving.saves) row_.console.print(kPatchMessages.descriptionsNotSaved);
    return ParseOutcome::Completed;
  }

 private:
  // Only a space ends a keyword. A zero byte in it ends its text like a
  // terminator: the rest up to the space is read but not compared.
  bool readKeyword() {
    TextSource& source = row_.source;
    size_t kept = 0;
    tailTabs_ = 0;
    tailBlank_ = true;
    for (;;) {
      int c = source.get();
      if (c == kEnd) return false;  // a last word without its space is dropped
      if (kept == 0 && !isLetter(c)) {
        tailTabs_ += c == '\t';
        tailBlank_ = tailBlank_ && isWhitespace(c);
        continue;
      }
      tailBlank_ = false;
      if (kept == 0) keywordStart_ = source.position() - 1;
      if (c == ' ') break;
      keyword_[kept++] = static_cast<char>(c);
      if (kept == kKeywordLimit) break;
      // The rest of the word as it stands in the block; CRs are left to get().
      ConstBytes ahead = source.ahead();
      ahead = ahead.first(std::min(ahead.size(), kKeywordLimit - kept));
      size_t taken = findAnyOf(ahead, kKeywordEnds);
      if (taken > 0) std::memcpy(keyword_.data() + kept, ahead.data(), taken);
      kept += taken;
      source.skip(taken);
      if (kept == kKeywordLimit) break;
    }
    keyword_[kept] = '\0';
    return true;
  }

  void readRow(const RowKeyword& kind) {
    if (kind.kind == RowKind::AmmoType && !ammoTypeWarned_) {
      row_.console.print(kPatchMessages.oldAmmoType);
      ammoTypeWarned_ = true;
    }
    RowNumber number = readRowNumber(row_.source);
    if (number.read == ColumnRead::FileEnds) return;
    row_.keyword = kind.keyword;
    bool readable = number.read == ColumnRead::Number && !number.beyond32Bits;
    row_.number = readable ? number.value : 0;
    row_.applies = readable && rowInTable(kind, row_.number);
    lastRow_ = {kind.keyword, row_.number, keywordStart_};
    row_.endColumn = 1;
    if (readable) tallyRow(kind, row_.number, row_.applies);
    if (!readable)
      row_.console.printf(kPatchMessages.rowNumberUnreadable, row_.keyword);
    else if (!row_.applies)
      row_.console.printf(kPatchMessages.rowOutsideTable, row_.keyword, row_.number);
    if (!readable && number.gap == RowNumberGap::LineFeed) return;  // the row holds nothing

    switch (kind.kind) {
      case RowKind::AmmoType:
        readAmmoNameRow(row_, 1);
        break;
      case RowKind::AmmoName:
        readAmmoNameRow(row_, 0);
        break;
      case RowKind::Sound:
        readSoundRow(row_);
        break;
      case RowKind::Burst:
        readBurstRow(row_);
        break;
      case RowKind::Table:
        readTableRow(row_, *kind.table);
        break;
      case RowKind::Item:
        readItemRow(row_, *layout_);
        break;
    }
    lastRowEnded_ = row_.source.ended();
  }

  // ---- What the file tells of itself ----

  // The tally's row kind: the chained tables in order, then AmmoName, Sound, Burst.
  static constexpr size_t kAmmoNameRows = 7, kSoundRows = 8, kBurstRows = 9;

  void tallyRow(const RowKeyword& kind, int32_t number, bool applies) {
    if (number < 0) return;
    StatsFileTally& tally = tally_;
    auto mark = [&](size_t rows, int32_t n) {
      if (applies && n < StatsFileTally::kMostTableRows) tally.tableRows[rows].set(static_cast<size_t>(n));
    };
    switch (kind.kind) {
      case RowKind::Item:
        if (applies) tally.items.set(static_cast<size_t>(number));
        break;
      case RowKind::Table: {
        auto table = static_cast<size_t>(kind.table - kTableRowKinds);
        mark(table, number);
        tally.highestTableRow[table] = std::max(tally.highestTableRow[table], number);
        break;
      }
      case RowKind::AmmoName:
      case RowKind::AmmoType: {
        int32_t row = kind.kind == RowKind::AmmoType ? number + 1 : number;
        mark(kAmmoNameRows, row);
        if (row < static_cast<int32_t>(ammoNames_.size())) ammoNames_.set(static_cast<size_t>(row));
        break;
      }
      case RowKind::Sound: mark(kSoundRows, number); break;
      case RowKind::Burst: mark(kBurstRows, number); break;
    }
  }

  // make ends its file with the last Burst row and no line end; a spreadsheet
  // adds one. Any other last line without one is where a copy stopped.
  void tellEnd() {
    const TextSource& source = row_.source;
    int last = source.lastByte();
    if (last == kEnd || last == '\n' || last == '\r') return;
    StatsFileFindings& found = row_.state.statsFile;
    if (lastRow_.keyword == nullptr) {
      row_.console.print(kPatchMessages.endsBeforeRows);
      found.endsCut = true;
      return;
    }
    if (lastRow_.start < source.lastLineStart() && !lastRowEnded_) {
      if (tailBlank_) return;  // a last line of blanks only: nothing was cut there
      row_.console.printf(kPatchMessages.endsAfterRow, lastRow_.keyword, lastRow_.number);
      found.endsCut = true;
      found.cutKeyword = lastRow_.keyword;
      found.cutRow = lastRow_.number;
      return;
    }
    if (lastRow_.keyword == kBurstKeyword && lastRow_.number == kBurstCount - 1) return;
    int column = row_.endColumn + (lastRowEnded_ ? 0 : tailTabs_);
    row_.console.printf(kPatchMessages.endsInsideRow, lastRow_.keyword, lastRow_.number, column);
    found.endsCut = true;
    found.cutKeyword = lastRow_.keyword;
    found.cutRow = lastRow_.number;
    found.cutColumn = column;
  }

  // A file cut at a line end reads as a whole one: only its count of rows tells.
  void tellRowCounts() {
    const VersionRecord& record = row_.record();
    int32_t tableRows = 0;
    int32_t gameTableRows = ammoNameRowCount(record, AmmoNameTable::B) + kSoundCount + kBurstCount;
    for (const std::bitset<StatsFileTally::kMostTableRows>& rows : tally_.tableRows)
      tableRows += static_cast<int32_t>(rows.count());
    for (const TableRowKind& kind : kTableRowKinds)
      gameTableRows += chainedTableBounds(record, kind.table).entryCount();
    auto items = static_cast<int32_t>(tally_.items.count());
    StatsFileFindings& found = row_.state.statsFile;
    found.itemRows = items;
    found.tableRows = tableRows;
    if (items == kItemCount && tableRows > 0) return;
    found.rowsMissing = true;
    row_.console.printf(kPatchMessages.rowsMissing, items, kItemCount, tableRows, gameTableRows);
  }

  // Beside the names: rows and columns that only another build's file has.
  void tellShape() {
    const VersionRecord& record = row_.record();
    std::string told;
    auto tell = [&told](const std::string& finding) {
      if (!told.empty()) told += "; ";
      told += finding;
    };
    // Each finding narrows the builds the file may come from.
    std::array<bool, kVersionCount> fits{};
    fits.fill(true);
    fits[static_cast<size_t>(row_.state.version)] = false;
    auto keep = [&fits](auto&& fitting) {
      for (int v = 0; v < kVersionCount; ++v)
        if (!fitting(kVersionCatalogue[v])) fits[static_cast<size_t>(v)] = false;
    };
    // Only what another build's file holds tells: a row no build has is a slip.
    const int self = row_.state.version;
    auto anotherBuild = [self](auto&& fitting) {
      for (int v = 0; v < kVersionCount; ++v)
        if (v != self && fitting(kVersionCatalogue[v])) return true;
      return false;
    };
    const StatsFileTally& tally = tally_;
    if (row_.state.descriptions.hasShop() && tally.shopNotApplicable >= NameComparison::kFewestToTell &&
        tally.shopNotApplicable * 2 > tally.shopRows) {
      tell(formatMessage(kPatchMessages.shopColumnsNotApplicable, tally.shopNotApplicable));
      keep([](const VersionRecord& other) { return !other.hasShopDescriptions(); });
    }
    auto ammoNames = static_cast<int32_t>(ammoNames_.count());
    int32_t ammoNameCount = ammoNameRowCount(record, AmmoNameTable::B);
    // Fewer rows tell only in a file that goes on past them: a cut one stops there.
    bool goesOn = tally.tableRows[kSoundRows].any() || tally.tableRows[kBurstRows].any();
    auto holdsAmmoNames = [ammoNames](const VersionRecord& other) {
      return ammoNameRowCount(other, AmmoNameTable::B) == ammoNames;
    };
    if ((ammoNames > ammoNameCount || (ammoNames > 0 && ammoNames < ammoNameCount && goesOn)) &&
        anotherBuild(holdsAmmoNames)) {
      tell(formatMessage(kPatchMessages.ammoNameRows, ammoNames, ammoNameCount));
      keep(holdsAmmoNames);
    }
    for (size_t t = 0; t < std::size(kTableRowKinds); ++t) {
      const TableRowKind& kind = kTableRowKinds[t];
      int32_t highest = tally.highestTableRow[t];
      int32_t count = chainedTableBounds(record, kind.table).entryCount();
      auto holdsRow = [&kind, highest](const VersionRecord& other) {
        return chainedTableBounds(other, kind.table).entryCount() > highest;
      };
      if (highest < count || !anotherBuild(holdsRow)) continue;
      tell(formatMessage(kPatchMessages.tableRowsPast, kind.keyword, kind.keyword, highest, count));
      keep(holdsRow);
    }
    if (told.empty()) return;
    bool anyUnfinishedBusiness = false, anyOriginal = false;
    for (int v = 0; v < kVersionCount; ++v) {
      if (!fits[static_cast<size_t>(v)]) continue;
      (kVersionCatalogue[v].hasShopDescriptions() ? anyOriginal : anyUnfinishedBusiness) = true;
    }
    const char* family = anyUnfinishedBusiness == anyOriginal ? kPatchMessages.familyUnknown
                         : anyUnfinishedBusiness              ? kPatchMessages.familyUnfinishedBusiness
                                                              : kPatchMessages.familyOriginal;
    row_.console.printf(kPatchMessages.looksMadeOn, family, told.c_str());
    row_.state.statsFile.madeOn = family;
  }

  bool rowInTable(const RowKeyword& kind, int32_t row) const {
    if (row < 0) return false;
    const VersionRecord& record = row_.record();
    switch (kind.kind) {
      case RowKind::AmmoType:
        return row < ammoNameRowCount(record, AmmoNameTable::A) - 1;
      case RowKind::AmmoName:
        return row < ammoNameRowCount(record, AmmoNameTable::B);
      case RowKind::Sound:
        return row < kSoundCount;
      case RowKind::Burst:
        return row < kBurstCount;
      case RowKind::Table:
        return row < chainedTableBounds(record, kind.table->table).entryCount();
      case RowKind::Item:
        return row < kItemCount;
    }
    return false;
  }

  // The last row begun: its keyword, number and where its keyword stood.
  struct RowBegun {
    const char* keyword = nullptr;
    int32_t number = 0;
    size_t start = 0;
  };

  const char* textPath_;
  ItemNameTally names_;
  StatsFileTally tally_;
  SharedByteClaims sharedBytes_;
  std::bitset<64> ammoNames_;  // AmmoName rows held, in the table or past it
  RowBegun lastRow_;
  bool lastRowEnded_ = false;  // its reading met the end of the text
  size_t keywordStart_ = 0;
  int tailTabs_ = 0;  // tabs passed over before the last keyword, or the end
  bool tailBlank_ = true;  // and whether all passed over was whitespace
  StatsRow row_;  // the row being read
  const ClassColumns* layout_ = nullptr;
  bool ammoTypeWarned_ = false;
  std::array<char, kKeywordLimit + 1> keyword_{};
};

// Everything of the patch between the text's first character and the save.
bool readAndRebuild(TextSource& source, const char* textPath, RunState& state, Console& console,
                    TextEncoding encoding = TextEncoding::CodePage) {
  console.print(kPatchMessages.converting);
  if (isUtf32(encoding)) {
    console.print(kPatchMessages.utf32);
    return false;
  }
  noteTextEncoding(encoding, gameCharsetOf(state.record()), console);
  if (readStatsText(source, textPath, state, console) == ParseOutcome::Failed) return false;
  rebuildWeaponAttachments(state.image.bytes(), state.record(), state.buckets, console);
  return true;
}

// A file's bytes held whole, in any encoding: bounded as a file is read,
// before they are converted.
bool readStatsBytes(std::string_view bytes, TextSource::MemoryEnd end, const char* textPath,
                    RunState& state, Console& console, const TextLimits& limits) {
  TextBound bound(limits);
  bound.feed({reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()});
  if (bound.passed() != TextLimit::None) {
    console.print(kPatchMessages.converting);
    tellLimitPassed(bound.passed(), limits, textPath, console);
    return false;
  }
  DecodedText decoded = decodeTextFile(bytes, gameCharsetOf(state.record()));
  TextSource source(decoded, end, limits);
  return readAndRebuild(source, textPath, state, console, decoded.encoding);
}

// Feeds the file to the scan until its encoding is known, from where the file
// stands; a read error or a limit ends the scan, and the reading proper
// meets it again.
TextEncoding scanTextEncoding(InputFile& file, const TextLimits& limits) {
  TextEncodingScan scan;
  TextBound bound(limits);
  std::unique_ptr<uint8_t[]> block(new uint8_t[TextSource::kBlockSize]);  // not zeroed
  for (bool failed = false; !scan.decided() && !failed && bound.passed() == TextLimit::None;) {
    size_t got = readSome(file, block.get(), TextSource::kBlockSize, failed);
    if (got == 0) break;
    scan.feed({block.get(), bound.feed({block.get(), got})});
  }
  return scan.encoding();
}

}  // namespace

bool tellLimitPassed(TextLimit passed, const TextLimits& limits, const char* textPath,
                     Console& console) {
  const char* format = nullptr;
  size_t limit = 0;
  switch (passed) {
    case TextLimit::None: return false;
    case TextLimit::LineTooLong:
      format = kPatchMessages.lineTooLong;
      limit = limits.lineBytes;
      break;
    case TextLimit::FileTooLarge:
      format = kPatchMessages.fileTooLarge;
      limit = limits.fileBytes;
      break;
  }
  std::string path = textPath[0] == '\0' ? std::string("the text file") : pathForDisplay(textPath);
  console.printf(format, path.c_str(), static_cast<int>(limit >> 20));
  return true;
}

ParseOutcome readStatsText(TextSource& source, const char* textPath, RunState& state,
                           Console& console) {
  return StatsReader(source, textPath, state, console).read();
}

ParseOutcome parseStatsText(std::string_view text, RunState& state, Console& console) {
  TextSource source({reinterpret_cast<const uint8_t*>(text.data()), text.size()});
  return readStatsText(source, "", state, console);
}

bool applyStatsText(std::string_view text, RunState& state, Console& console) {
  TextSource source({reinterpret_cast<const uint8_t*>(text.data()), text.size()});
  return readAndRebuild(source, "", state, console);
}

bool applyStatsFileBytes(std::string_view bytes, RunState& state, Console& console,
                         const TextLimits& limits) {
  return readStatsBytes(bytes, TextSource::MemoryEnd::EndOfFile, "", state, console, limits);
}

bool readStatsFile(const char* textPath, RunState& state, Console& console,
                   const TextLimits& limits) {
  InputFile file;
  if (!openInput(textPath, file, state.faults)) {
    console.printf(kPatchMessages.cannotOpen, pathForDisplay(textPath).c_str());
    return false;
  }
  // A file in the code page, the usual case, is scanned, then read as it
  // stands, a block at a time; another encoding (or a stream that cannot be
  // read twice, such as a pipe) is read whole and converted.
  bool read = false;
  bool rereadable = rewindInput(file);
  if (rereadable && scanTextEncoding(file, limits) == TextEncoding::CodePage &&
      rewindInput(file)) {
    TextSource source(file, TextSource::Lookahead::Block, limits);
    read = readAndRebuild(source, textPath, state, console);
  } else {
    if (rereadable) rewindInput(file);
    BoundedText whole;
    readBoundedText(file, whole, limits);
    read = readStatsBytes(whole.bytes,
                          whole.failed ? TextSource::MemoryEnd::ReadError
                                       : TextSource::MemoryEnd::EndOfFile,
                          textPath, state, console, limits);
  }
  closeInput(file);
  return read;
}

bool applyStatsFile(const char* textPath, const char* executablePath, RunState& state,
                    Console& console) {
  return readStatsFile(textPath, state, console) &&
         saveImageAndNames(executablePath, state, console);
}

}  // namespace torvane
