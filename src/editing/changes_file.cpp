#include "editing/changes_file.h"

#include <algorithm>
#include <array>
#include <optional>
#include <utility>

#include "image/executable_image.h"
#include "image/field_catalogue.h"
#include "image/weapon_attachments.h"
#include "platform/files.h"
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

class LineJudge {
 public:
  LineJudge(const SheetText& text, ChangesFileReading& reading) : text_(text), reading_(reading) {}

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
      case LineReading::WrongHeading:
        conflict(formatMessage(m.wrongHeading, lineNumber_, read.change.column, read.change.heading));
        return;
    }
    const Change& change = read.change;
    LineCell cell;
    if (!findCell(change, cell)) return;
    CellType type = textCellType(text_, cell.row, cell.column);
    CellEntry entry = checkCellText(type, cell.newText);
    if (!entry.accepted) {
      conflict(formatMessage(m.refused, lineNumber_, changePlace(change).c_str(), entry.reason.c_str()));
      return;
    }
    const std::string now = textCell(text_, cell.row, cell.column);
    if (now == entry.text) {
      ++reading_.alreadyApplied;
      return;
    }
    if (now != cell.oldText) {
      std::string found = cell.strings ? quotedText(now) : now;
      std::string expected = cell.strings ? quotedText(cell.oldText) : cell.oldText;
      conflict(formatMessage(m.holds, lineNumber_, changePlace(change).c_str(), found.c_str(),
                         expected.c_str()));
      return;
    }
    setCell(cell, std::move(entry.text), change);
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
      case ChangeKind::AmmoName:
      case ChangeKind::SoundString:
      case ChangeKind::BurstString:
        cell.column = change.kind == ChangeKind::AmmoName ? change.column : kFirstValueColumn;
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

  void setCell(const LineCell& cell, std::string text, const Change& change) {
    // Each cell's setting line and edit, looked up by the cell's number.
    if (setCells_.empty()) setCells_.resize(text_.cells.cellStarts.size());
    SetCell& set = setCells_[static_cast<size_t>(textCellIndex(text_, cell.row, cell.column))];
    if (set.line != 0) {
      if (reading_.edits[set.edit].text != text) {
        conflict(formatMessage(m.setTwice, lineNumber_, changePlace(change).c_str(), set.line));
        return;
      }
    } else {
      set = {lineNumber_, static_cast<uint32_t>(reading_.edits.size())};
      reading_.edits.push_back({cell.row, cell.column, std::move(text)});
    }
    ++reading_.changing;
  }

  void conflict(std::string text) { reading_.conflicts.push_back(std::move(text)); }

  struct SetCell {
    int32_t line = 0;  // 0: no line sets the cell
    uint32_t edit = 0;
  };

  const SheetText& text_;
  ChangesFileReading& reading_;
  int lineNumber_ = 0;
  std::vector<SetCell> setCells_;
};

// The rest of an open file after what `text` holds already.
bool readRest(InputFile& file, std::string& text) {
  std::array<char, 64 * 1024> block;
  bool failed = false;
  for (;;) {
    size_t count = readSome(file, block.data(), block.size(), failed);
    text.append(block.data(), count);
    if (count == 0 || failed) return !failed;
  }
}

// The changes file's bytes, after "\nConverting text file...": those held,
// or the file read whole.
bool changesFileBytes(const char* path, const TextFileLook& look, std::string& text,
                      const FaultPlan& faults, Console& console) {
  bool read = true;
  if (look.held) {
    console.print(kPatchMessages.converting);
    text = look.bytes;
    read = !look.readFailed;
  } else {
    InputFile file;
    if (!openInput(path, file, faults)) {
      console.printf(kPatchMessages.cannotOpen, pathForDisplay(path).c_str());
      return false;
    }
    console.print(kPatchMessages.converting);
    read = readRest(file, text);
    closeInput(file);
  }
  if (!read) console.printf(kPatchMessages.readError, pathForDisplay(path).c_str());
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
  // Comments alone: the changes reader tells that the list is missing.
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
    look.readFailed = failed || !readRest(file, look.bytes);
    look.changes = isChangesFileText(look.bytes);
  }
  closeInput(file);
  return look;
}

ChangesFileReading readChangesText(std::string_view bytes, const StatsSheet& sheet) {
  return readChangesText(bytes, sheetTextOf(sheet));
}

ChangesFileReading readChangesText(std::string_view bytes, const SheetText& sheet) {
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
  LineJudge judge(sheet, reading);
  int lineNumber = 0;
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
      if (isChangesHeading(line)) reading.hasChangeList = true;
      else if (std::optional<std::string_view> label = buildLineLabel(line))
        reading.madeOn = *label;
      continue;
    }
    if (line.empty() || line.front() == '#') continue;
    // The end of a report's list: its count line, which begins as no change line does.
    if ((line.front() == 'N' || (line.front() >= '0' && line.front() <= '9')) &&
        isChangeCountLine(line))
      break;
    if (missing != nullptr) {
      ++reading.lineCount;
      reading.conflicts.push_back(formatMessage(m.notInCodePage, lineNumber,
                                            static_cast<unsigned>(missing->character),
                                            gameCharsetInfo(charset).name));
      continue;
    }
    judge.judge(lineNumber, line);
  }
  return reading;
}

void printChangesReading(const ChangesFileReading& reading, const VersionRecord& build,
                         Console& console) {
  noteTextEncoding(reading.encoding, gameCharsetOf(build), console);
  if (!reading.madeOn.empty() && reading.madeOn != build.label)
    console.printf(m.madeOn, reading.madeOn.c_str());
  for (const std::string& conflict : reading.conflicts) console.printf(m.conflict, conflict.c_str());
  if (!reading.hasChangeList)
    console.print(m.noChangeList);
  else if (reading.lineCount == 0)
    console.print(m.noChangeLines);
  else
    console.printf(m.lineCounts, reading.changing, reading.alreadyApplied);
}

std::string changesFileText(const VersionRecord& build, const std::vector<Change>& changes) {
  std::string text = formatMessage(kVersionDetected, build.label);
  text += kChangeMessages.heading;
  for (const Change& change : changes) {
    text += changeLine(change);
    text += '\n';
  }
  return text;
}

ChangesResult applyChangesText(std::string_view text, RunState& state, Console& console,
                               AtConflicts atConflicts) {
  const SheetText sheet = sheetTextOf(state);
  ChangesFileReading reading = readChangesText(text, sheet);
  ChangesResult result;
  result.conflicts = static_cast<int>(reading.conflicts.size());
  printChangesReading(reading, state.record(), console);
  if (!reading.hasChangeList) return result;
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
  if (result.outcome == ChangesOutcome::NothingToDo) return true;
  console.print(changeReport(listChanges(state.version, loaded, state.image.bytes())));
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
    case ChangesOutcome::NothingToDo: return ChangesSave::NothingSaved;
    case ChangesOutcome::Conflicts:
    case ChangesOutcome::Failed: return ChangesSave::Failed;
  }
  return saveImage(executablePath, state.image, console, state.faults) ? ChangesSave::Saved
                                                                        : ChangesSave::Failed;
}

}  // namespace torvane
