#include "editing/changes_file.h"

#include <algorithm>
#include <array>
#include <optional>
#include <unordered_map>
#include <iterator>
#include <utility>

#include "editing/check.h"
#include "image/executable_image.h"
#include "image/field_catalogue.h"
#include "image/weapon_attachments.h"
#include "platform/files.h"
#include "statsfile/name_saving.h"
#include "statsfile/patch_messages.h"
#include "statsfile/patch_reader.h"
#include "statsfile/stats_layout.h"
#include "statsfile/text_encoding.h"

namespace torvane {

namespace {

const ChangesFileMessages& m = kChangesFileMessages;

// check's report begins with the tool's banner.
constexpr std::string_view kReportStart = "Torvane ";

// A message's text without the line ends around it.
std::string_view bare(std::string_view message) {
  while (!message.empty() && message.front() == '\n') message.remove_prefix(1);
  while (!message.empty() && message.back() == '\n') message.remove_suffix(1);
  return message;
}

std::string_view trimmed(std::string_view line) {
  auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
  while (!line.empty() && blank(line.front())) line.remove_prefix(1);
  while (!line.empty() && blank(line.back())) line.remove_suffix(1);
  return line;
}

bool isChangesHeading(std::string_view line) { return line == bare(kChangeMessages.heading); }

// The label of a build line ("<label> version of executable detected"), if it is one.
std::optional<std::string_view> buildLineLabel(std::string_view line) {
  std::string_view suffix = bare(std::string_view(kVersionDetected).substr(2));  // after "%s"
  if (line.size() <= suffix.size() || !line.ends_with(suffix)) return std::nullopt;
  return line.substr(0, line.size() - suffix.size());
}

// The cell a change line names in the sheet, with its texts.
struct LineCell {
  int32_t row = -1;
  int32_t column = 0;
  std::string oldText;
  std::string newText;
  bool strings = false;  // the texts are strings, shown between quotes
};

// One unit of the place a line sets: a byte of the executable (the cells of
// the item classes, whose records share bytes in some builds) or a whole
// cell (any other, whose bytes no other cell shares; a pair's flag cell
// takes its `+` and `-` lines), with what it holds now and what the line
// gives it.
struct PlaceUnit {
  int64_t key = 0;  // the byte's image offset, or -1 less the cell's number in the text
  std::string now;
  std::string value;
};

// The first line that set a unit, and what it gave it.
struct Claim {
  int line = 0;
  uint32_t place = 0;  // that line's place, in LineJudge::places_
  std::string value;
};

class LineJudge {
 public:
  LineJudge(const SheetText& text, ChangesFileReading& reading, bool savesNames)
      : text_(text), reading_(reading), savesNames_(savesNames) {}

  void judge(int lineNumber, std::string_view line) {
    lineNumber_ = lineNumber;
    ++reading_.lineCount;
    ReadLine read = readChangeLine(line);
    switch (read.outcome) {
      case LineReading::Read: break;
      case LineReading::UnknownKeyword: {
        std::string_view word = line.substr(0, std::min<size_t>(line.find(' '), 40));
        conflict(formatMessage(m.unknownKeyword, lineNumber_, std::string(word).c_str()));
        return;
      }
      case LineReading::Unreadable: conflict(formatMessage(m.unreadable, lineNumber_)); return;
      case LineReading::TooLarge:
        conflict(formatMessage(m.tooLarge, lineNumber_, read.number.c_str()));
        return;
      case LineReading::WrongHeading:
        conflict(formatMessage(m.wrongHeading, lineNumber_, read.change.column, read.change.heading));
        return;
    }
    const Change& change = read.change;
    LineCell cell;
    if (!findCell(change, cell)) return;
    // The place as the line begins, told once a message or a claim needs it.
    std::string place;
    auto placeText = [&]() -> const char* {
      if (place.empty()) place = changePlace(change);
      return place.c_str();
    };
    CellType type = textCellType(text_, cell.row, cell.column);
    if (change.kind == ChangeKind::ItemText && !namesSaved(change, type)) return;
    // A number for a name: a name line gives its texts between quotes.
    if (change.kind != ChangeKind::ItemText && type.storage == CellStorage::Description) {
      conflict(formatMessage(m.refused, lineNumber_, placeText(),
                             "a name or description line gives its texts between quotes"));
      return;
    }
    CellEntry entry = checkCellText(type, cell.newText);
    // No cell holds what no cell can take (a quote in a name): a line that
    // expects it conflicts as one that sets it does.
    CellEntry expected = cell.strings ? checkCellText(type, cell.oldText) : entry;
    if (!entry.accepted || !expected.accepted) {
      const std::string& reason = entry.accepted ? expected.reason : entry.reason;
      conflict(formatMessage(m.refused, lineNumber_, placeText(), reason.c_str()));
      return;
    }
    const std::string now = textCell(text_, cell.row, cell.column);
    placeUnits(change, cell, now, entry.text);
    // Judged after the earlier lines: one that set these bytes otherwise names this one.
    for (const PlaceUnit& unit : units_) {
      auto claimed = claims_.find(unit.key);
      if (claimed == claims_.end() || claimed->second.value == unit.value) continue;
      const std::string& earlier = places_[claimed->second.place];
      if (earlier == placeText())
        conflict(formatMessage(m.setTwice, lineNumber_, placeText(), claimed->second.line));
      else
        conflict(formatMessage(m.sharedBytes, lineNumber_, placeText(), earlier.c_str(),
                               claimed->second.line));
      return;
    }
    // And against the executable as it is now, so that no order of the lines
    // makes a line that expects another value good.
    if (now != entry.text && now != cell.oldText) {
      std::string found = cell.strings ? quotedText(now) : now;
      std::string old = cell.strings ? quotedText(cell.oldText) : cell.oldText;
      conflict(formatMessage(m.holds, lineNumber_, placeText(), found.c_str(), old.c_str()));
      return;
    }
    // What the executable would hold after the earlier lines: their values
    // where they set it, its own elsewhere.
    bool held = true;
    bool first = false;  // the first line on some unit, which a later one may name
    const auto placeIndex = static_cast<uint32_t>(places_.size());
    for (PlaceUnit& unit : units_) {
      auto [claimed, added] = claims_.try_emplace(unit.key);
      if (!added) continue;
      held = held && unit.now == unit.value;
      claimed->second = {lineNumber_, placeIndex, unit.value};
      first = true;
    }
    if (first) places_.emplace_back(placeText());
    if (held) {
      ++reading_.alreadyApplied;
      return;
    }
    reading_.edits.push_back({cell.row, cell.column, std::move(entry.text)});
    ++reading_.changing;
  }

  // After the last line: every item class cell that lies on bytes the edits
  // set is given the value they will hold (no two lines set one byte to
  // different values: that is a conflict).
  void finish() {
    std::vector<CellEdit> shared = sharedByteEdits(text_, reading_.edits);
    reading_.edits.insert(reading_.edits.end(), std::make_move_iterator(shared.begin()),
                          std::make_move_iterator(shared.end()));
  }

 private:
  // False when the line needs nothing (it is counted) or names no place
  // (its conflict is told).
  bool findCell(const Change& change, LineCell& cell) {
    switch (change.kind) {
      case ChangeKind::ItemField:
      case ChangeKind::TableEntry:
        cell.column = change.column;
        cell.oldText = numberText(change.oldValue);
        cell.newText = numberText(change.newValue);
        return findRow(change.keyword, change.row, cell);
      case ChangeKind::ItemText:
      case ChangeKind::AmmoName:
      case ChangeKind::SoundString:
      case ChangeKind::BurstString:
        cell.column = change.kind == ChangeKind::AmmoName || change.kind == ChangeKind::ItemText
                          ? change.column
                          : kFirstValueColumn;
        cell.oldText = change.oldText;
        cell.newText = change.newText;
        cell.strings = true;
        return findRow(change.keyword, change.row, cell);
      case ChangeKind::AttachmentAdded:
      case ChangeKind::AttachmentRemoved: {
        bool added = change.kind == ChangeKind::AttachmentAdded;
        std::optional<int> kind = attachmentKindOf(change.attachmentItem);
        if (!kind) {
          // The rebuild drops such an entry; none is ever added.
          if (added)
            conflict(formatMessage(m.noAttachmentKind, lineNumber_, change.attachmentItem));
          else
            ++reading_.alreadyApplied;
          return false;
        }
        cell.column = kFirstFlagColumn + *kind;
        cell.oldText = added ? "0" : "1";
        cell.newText = added ? "1" : "0";
        return findRow(kItemKeyword, change.weapon, cell);
      }
      case ChangeKind::AttachmentsReordered:
        // The rebuild puts the pairs in the order of the file's rows.
        ++reading_.alreadyApplied;
        return false;
    }
    return false;
  }

  bool findRow(const char* keyword, int32_t number, LineCell& cell) {
    cell.row = textRowIndex(text_, keyword, number);
    if (cell.row >= 0) return true;
    conflict(formatMessage(m.noSuchRow, lineNumber_, keyword, number));
    return false;
  }

  // The units of the line's place into units_: the bytes of an item class
  // cell, else the cell.
  void placeUnits(const Change& change, const LineCell& cell, const std::string& now,
                  const std::string& value) {
    units_.clear();
    int itemClass = change.kind == ChangeKind::ItemField ? itemColumnClass(cell.column) : -1;
    if (itemClass >= 0) {
      FieldRef field = kFieldWalk[static_cast<size_t>(cell.column - kFirstClassColumn)];
      std::optional<int32_t> at = fieldPosition(text_.version, field, change.row);
      if (at) {
        FieldType type = field.fieldSlot().type;
        const std::string nowBytes = fieldBytes(type, cellNumber(now));
        const std::string valueBytes = fieldBytes(type, cellNumber(value));
        for (size_t i = 0; i < valueBytes.size(); ++i)
          units_.push_back({*at + static_cast<int64_t>(i), nowBytes.substr(i, 1), valueBytes.substr(i, 1)});
        return;
      }
    }
    units_.push_back({-1 - textCellIndex(text_, cell.row, cell.column), now, value});
  }

  void conflict(std::string text) { reading_.conflicts.push_back(std::move(text)); }

  // A name or description line applies only where they are saved, and then
  // by the rules of a string cell (its room; no tab, line feed, zero byte or
  // double quote, which the stats file's item text would not give back).
  bool namesSaved(const Change& change, CellType& type) {
    const char* reason = !savesNames_ ? "names and descriptions are saved only with --names"
                         : type.storage != CellStorage::Description
                             ? "n/a: this row has no value in this column"
                             : nullptr;
    if (reason != nullptr) {
      conflict(formatMessage(m.refused, lineNumber_, changePlace(change).c_str(), reason));
      return false;
    }
    type.storage = CellStorage::Text;
    return true;
  }

  const SheetText& text_;
  ChangesFileReading& reading_;
  bool savesNames_ = false;
  int lineNumber_ = 0;
  std::vector<PlaceUnit> units_;
  std::unordered_map<int64_t, Claim> claims_;
  std::vector<std::string> places_;
};

// The rest of an open file after what `text` holds already, within the
// limits of a text file: past one it stops, with the bytes that show it.
bool readRest(InputFile& file, std::string& text, TextLimit& passed) {
  BoundedText rest;
  rest.bytes = std::move(text);
  readBoundedText(file, rest);
  text = std::move(rest.bytes);
  passed = rest.limit;
  return !rest.failed;
}

// The changes file's bytes, after "\nConverting text file...": those held,
// or the file read whole.
bool changesFileBytes(const char* path, const TextFileLook& look, std::string& text,
                      const FaultPlan& faults, Console& console) {
  bool read = true;
  TextLimit passed = TextLimit::None;
  if (look.held) {
    console.print(kPatchMessages.converting);
    text = look.bytes;
    read = !look.readFailed;
    passed = look.limit;
  } else {
    InputFile file;
    if (!openInput(path, file, faults)) {
      console.printf(kPatchMessages.cannotOpen, pathForDisplay(path).c_str());
      return false;
    }
    console.print(kPatchMessages.converting);
    read = readRest(file, text, passed);
    closeInput(file);
  }
  if (!read) console.printf(kPatchMessages.readError, pathForDisplay(path).c_str());
  // A list cut at a limit is not the file: none of it is judged.
  if (read && tellLimitPassed(passed, kTextLimits, path, console)) return false;
  return read;
}

}  // namespace

void printConflictCount(int conflicts, Console& console) {
  if (conflicts == 1)
    console.print(m.oneConflict);
  else
    console.printf(m.conflictCount, conflicts);
}

bool isChangesFile(std::string_view start) {
  // The lines that tell are ASCII, the same in every code page.
  const DecodedText decoded = decodeTextFile(start, GameCharset::Windows1252);
  std::string_view rest = decoded.text;
  bool comments = false;
  while (!rest.empty()) {
    size_t end = rest.find('\n');
    std::string_view line = trimmed(rest.substr(0, end));
    if (line.starts_with('#')) {
      comments = true;  // a mod's author may explain it before its list
    } else if (!line.empty()) {
      return line.starts_with(kReportStart) || isChangesHeading(line) ||
             buildLineLabel(line).has_value();
    }
    if (end == std::string_view::npos) break;
    rest.remove_prefix(end + 1);
  }
  // Comments alone: a changes file with no change line.
  return comments;
}

bool isChangesFileText(std::string_view file) {
  return isChangesFile(file.substr(0, kTextFileLookBytes));
}

TextFileLook lookAtTextFile(const char* path, const FaultPlan& faults) {
  TextFileLook look;
  InputFile file;
  if (!openInput(path, file, faults)) return look;
  bool rereadable = rewindInput(file);
  std::array<char, kTextFileLookBytes> start;
  bool failed = false;
  size_t count = readSome(file, start.data(), start.size(), failed);
  look.changes = !failed && isChangesFile({start.data(), count});
  if (!rereadable) {
    // What was read cannot be read again: the reader gets it all as bytes.
    look.held = true;
    look.bytes.assign(start.data(), count);
    look.readFailed = failed || !readRest(file, look.bytes, look.limit);
    look.changes = isChangesFileText(look.bytes);
  }
  closeInput(file);
  return look;
}

ChangesFileReading readChangesText(std::string_view bytes, const StatsSheet& sheet) {
  return readChangesText(bytes, sheetTextOf(sheet));
}

ChangesFileReading readChangesText(std::string_view bytes, const SheetText& sheet,
                                   bool savesNames) {
  ChangesFileReading reading;
  const GameCharset charset = gameCharsetOf(kVersionCatalogue[sheet.version]);
  // A file in the code page is read where it lies; only another is converted.
  TextEncodingScan scan;
  scan.feed({reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()});
  DecodedText decoded;
  if (scan.encoding() != TextEncoding::CodePage) decoded = decodeTextFile(bytes, charset);
  reading.encoding = decoded.encoding;
  const std::string_view all =
      decoded.encoding == TextEncoding::CodePage ? bytes : std::string_view(decoded.text);
  std::string_view text = all;
  auto unmappable = decoded.unmappable.begin();
  // A change line takes thirty bytes or more: the edits grow once or not at all.
  reading.edits.reserve(all.size() / 30);
  LineJudge judge(sheet, reading, savesNames);
  int lineNumber = 0;
  bool comments = false;    // before the list: a comment line
  bool otherLine = false;   // before the list: a line that is neither empty nor a comment
  while (!text.empty()) {
    size_t lineStart = all.size() - text.size();
    size_t end = text.find('\n');
    std::string_view line = trimmed(text.substr(0, end));
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    ++lineNumber;
    // The first character of the line that the code page lacks, if any.
    const UnmappableCharacter* missing = nullptr;
    size_t lineEnd = all.size() - text.size();
    while (unmappable != decoded.unmappable.end() && unmappable->at < lineEnd) {
      if (missing == nullptr && unmappable->at >= lineStart) missing = &*unmappable;
      ++unmappable;
    }
    if (!reading.hasChangeList) {
      // Before the list: the banner, messages and warnings of the run that
      // wrote it, of which only the build line counts.
      if (line.starts_with('#')) {
        comments = true;
      } else if (!line.empty()) {
        if (!otherLine) reading.report = line.starts_with(kReportStart);
        otherLine = true;
      }
      if (isChangesHeading(line)) reading.hasChangeList = true;
      else if (std::optional<std::string_view> label = buildLineLabel(line))
        reading.madeOn = *label;
      continue;
    }
    if (line.empty() || line.front() == '#') continue;
    // The end of a report's list: its count line, which begins as no change line does.
    if (line.front() == 'N' || (line.front() >= '0' && line.front() <= '9')) {
      int counted = changeCountOf(line);
      if (counted >= 0) {
        reading.countLine = lineNumber;
        reading.counted = counted;
        break;
      }
    }
    if (missing != nullptr) {
      ++reading.lineCount;
      if (missing->invalidByte >= 0)
        reading.conflicts.push_back(formatMessage(kPatchMessages.lineNotUtf8, lineNumber,
                                                  missing->invalidByte,
                                                  static_cast<long long>(missing->fileOffset)));
      else
        reading.conflicts.push_back(formatMessage(m.notInCodePage, lineNumber,
                                                  static_cast<unsigned>(missing->character),
                                                  gameCharsetInfo(charset).name));
      continue;
    }
    judge.judge(lineNumber, line);
  }
  judge.finish();
  // A file of comments alone is a changes file with no change line.
  if (!reading.hasChangeList && comments && !otherLine) reading.hasChangeList = true;
  return reading;
}

namespace {

// The error that keeps a reading's lines from being applied, with its line
// ends; "" when there is none.
std::string readingErrorMessage(const ChangesFileReading& reading) {
  if (!reading.hasChangeList) return m.noChangeList;
  if (reading.countLine == 0 && reading.report) return m.reportCut;
  if (!reading.whole())
    return formatMessage(m.countDiffers, reading.countLine, reading.counted, reading.lineCount);
  if (reading.lineCount == 0) return m.noChangeLines;
  return "";
}

}  // namespace

std::string readingError(const ChangesFileReading& reading) {
  return std::string(bare(readingErrorMessage(reading)));
}

void printChangesReading(const ChangesFileReading& reading, const VersionRecord& build,
                         Console& console) {
  noteTextEncoding(reading.encoding, gameCharsetOf(build), console);
  if (!reading.madeOn.empty() && reading.madeOn != build.label)
    console.printf(m.madeOn, reading.madeOn.c_str());
  for (const std::string& conflict : reading.conflicts) console.printf(m.conflict, conflict.c_str());
  std::string error = readingErrorMessage(reading);
  if (!error.empty())
    console.print(error);
  else
    console.printf(m.lineCounts, reading.changing, reading.alreadyApplied);
}

std::string changesFileText(const VersionRecord& build, const std::vector<Change>& changes) {
  return formatMessage(kVersionDetected, build.label) + changeReport(changes);
}

ChangesResult applyChangesText(std::string_view text, RunState& state, Console& console,
                               AtConflicts atConflicts) {
  const SheetText sheet = sheetTextOf(state);
  ChangesFileReading reading = readChangesText(text, sheet, state.nameSaving.saves);
  ChangesResult result;
  result.conflicts = static_cast<int>(reading.conflicts.size());
  printChangesReading(reading, state.record(), console);
  if (!reading.hasChangeList || !reading.whole()) return result;
  if (reading.lineCount == 0) {
    result.outcome = ChangesOutcome::NothingToDo;
    return result;
  }
  if (result.conflicts != 0 && atConflicts == AtConflicts::Stop) {
    printConflictCount(result.conflicts, console);
    result.outcome = ChangesOutcome::Conflicts;
    return result;
  }
  // The patch reader over the sheet with the lines' cells; its closing note
  // on descriptions does not concern a changes file.
  Console reader;
  ParseOutcome parsed = parseStatsText(textWithEdits(sheet, reading.edits), state, reader);
  std::string_view said = reader.captured();
  if (said.ends_with(kPatchMessages.descriptionsNotSaved))
    said.remove_suffix(std::string_view(kPatchMessages.descriptionsNotSaved).size());
  console.print(said);
  if (parsed == ParseOutcome::Failed) return result;
  rebuildWeaponAttachments(state.image.bytes(), state.record(), state.buckets, console);
  result.outcome = result.conflicts == 0 ? ChangesOutcome::Applied : ChangesOutcome::Conflicts;
  return result;
}

bool checkChangesFile(const char* textPath, const TextFileLook& look, RunState& state,
                      Console& console) {
  std::string text;
  if (!changesFileBytes(textPath, look, text, state.faults, console)) return false;
  ConstBytes image = state.image.bytes();
  const std::vector<uint8_t> loaded(image.begin(), image.end());
  ChangesResult result = applyChangesText(text, state, console, AtConflicts::ApplyTheOthers);
  if (result.outcome == ChangesOutcome::Failed) return false;
  if (result.outcome == ChangesOutcome::NothingToDo) return false;
  console.print(checkReport(loaded, state, console));
  if (result.outcome == ChangesOutcome::Applied) return true;
  printConflictCount(result.conflicts, console);
  return false;
}

ChangesSave applyChangesFile(const char* textPath, const TextFileLook& look,
                             const char* executablePath, RunState& state, Console& console) {
  std::string text;
  if (!changesFileBytes(textPath, look, text, state.faults, console)) return ChangesSave::Failed;
  switch (applyChangesText(text, state, console).outcome) {
    case ChangesOutcome::Applied: break;
    case ChangesOutcome::NothingToDo:
    case ChangesOutcome::Conflicts:
    case ChangesOutcome::Failed: return ChangesSave::Failed;
  }
  return saveImageAndNames(executablePath, state, console) ? ChangesSave::Saved
                                                          : ChangesSave::Failed;
}

}  // namespace torvane
