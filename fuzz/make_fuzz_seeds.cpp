// Writes the fuzzers' seed corpora and the stats file dictionary, all made
// from synthetic builds at fuzz time (the full dumps are too large to keep):
//
//   make_fuzz_seeds <folder>    seeds under <folder>/<target>/, and
//                               <folder>/stats_file.dict
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "editing/change_list.h"
#include "editing/changes_file.h"
#include "editing/stats_cells.h"
#include "statsfile/patch_reader.h"
#include "image/field_catalogue.h"
#include "run_state.h"
#include "statsfile/dump.h"
#include "statsfile/stats_layout.h"
#include "statsfile/text_source.h"
#include "support/synthetic_game.h"

using namespace torvane;
namespace fs = std::filesystem;

namespace {

std::vector<std::string> splitLines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (true) {
    size_t end = text.find('\n', start);
    lines.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (end == std::string::npos) return lines;
    start = end + 1;
  }
}

std::string joinLines(const std::vector<std::string>& lines) {
  std::string text;
  for (size_t i = 0; i < lines.size(); ++i) text += (i ? "\n" : "") + lines[i];
  return text;
}

std::vector<std::string> splitFields(const std::string& line) {
  std::vector<std::string> fields;
  size_t start = 0;
  while (true) {
    size_t end = line.find('\t', start);
    fields.push_back(line.substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (end == std::string::npos) return fields;
    start = end + 1;
  }
}

std::string joinFields(const std::vector<std::string>& fields) {
  std::string line;
  for (size_t i = 0; i < fields.size(); ++i) line += (i ? "\t" : "") + fields[i];
  return line;
}

bool startsWith(std::string_view text, std::string_view head) {
  return text.substr(0, head.size()) == head;
}

bool isItemRow(const std::string& line) { return startsWith(line, std::string(kItemKeyword) + " "); }

// Column of the first class field, and of the four weapon sound columns that
// the 73-heading layout follows with an unused column each.
constexpr size_t kFirstClassColumn = 6;
constexpr size_t kSoundColumns[] = {23, 24, 25, 26};
constexpr size_t kWeaponsShopFireRateColumn = 61;  // "BR's Fire Rate", the one 72 drops

std::string withCrLf(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

// The five text fields of every item row quoted as a spreadsheet would.
std::string withQuotedTextFields(const std::string& text) {
  std::vector<std::string> lines = splitLines(text);
  for (std::string& line : lines) {
    if (!isItemRow(line)) continue;
    std::vector<std::string> fields = splitFields(line);
    for (size_t f = 1; f < kFirstClassColumn && f < fields.size(); ++f) {
      std::string q = "\"";
      for (char c : fields[f]) q += c == '"' ? std::string("\"\"") : std::string(1, c);
      fields[f] = q + "\"";
    }
    line = joinFields(fields);
  }
  return joinLines(lines);
}

std::string olderLayout(const std::string& text, bool dropShopFireRate) {
  std::vector<std::string> lines = splitLines(text);
  for (size_t i = 0; i < lines.size(); ++i) {
    if (i != 0 && !isItemRow(lines[i])) continue;
    std::vector<std::string> fields = splitFields(lines[i]);
    if (fields.size() != kHeadingCount) continue;  // a text field held a tab
    if (dropShopFireRate) fields.erase(fields.begin() + kWeaponsShopFireRateColumn);
    for (size_t k = std::size(kSoundColumns); k-- > 0;)
      fields.insert(fields.begin() + static_cast<long>(kSoundColumns[k]) + 1,
                    i == 0 ? "Unused" : "0");
    lines[i] = joinFields(fields);
  }
  return joinLines(lines);
}

// AmmoName row N + 1 written the old way, as AmmoType row N.
std::string withAmmoTypeRows(const std::string& text) {
  std::vector<std::string> lines = splitLines(text);
  std::string prefix = std::string(kAmmoNameKeyword) + " ";
  for (std::string& line : lines) {
    if (!startsWith(line, prefix)) continue;
    int row = std::atoi(line.c_str() + prefix.size());
    if (row < 1) continue;
    line = std::string(kAmmoTypeKeyword) + " " + std::to_string(row - 1) +
           line.substr(line.find('\t'));
  }
  return joinLines(lines);
}

// Every number cell of the item and table rows with a zero decimal part, as
// data tools write them ("12.0"), a few of them with more zeros or quoted.
std::string withZeroDecimalParts(const std::string& text) {
  std::vector<std::string> lines = splitLines(text);
  size_t next = 0;
  for (size_t i = 1; i < lines.size(); ++i) {
    bool item = isItemRow(lines[i]);
    bool table = false;
    for (const TableRowKind& kind : kTableRowKinds)
      table = table || startsWith(lines[i], std::string(kind.keyword) + " ");
    if (!item && !table) continue;
    std::vector<std::string> fields = splitFields(lines[i]);
    for (size_t f = item ? kFixedHeadingCount : 1; f < fields.size(); ++f) {
      if (fields[f] == kNotApplicable) continue;
      fields[f] += ++next % 7 == 0 ? ".000" : ".0";
      if (next % 11 == 0) fields[f] = "\"" + fields[f] + "\"";
    }
    lines[i] = joinFields(fields);
  }
  return joinLines(lines);
}

// The heading line and a few rows of every kind: small seeds mutate faster.
std::string sampler(const std::string& text, int version) {
  int lastWeapon = classLayout(version, ItemClass::Weapons).lastItem;
  // Items and strings 0, 1, 3 to 9 are the generator's empty, full-length,
  // unterminated and separator cases.
  std::vector<std::string> wanted = {"Item 71", "Item 131", "Item 161", "Item 199", "Item 349",
                                     "Item 350", "Item " + std::to_string(lastWeapon),
                                     "Sound 290", "Burst 15"};
  for (int n : {0, 1, 3, 4, 5, 6, 7, 9}) {
    wanted.push_back("Item " + std::to_string(n));
    wanted.push_back("Sound " + std::to_string(n));
    wanted.push_back("Burst " + std::to_string(n));
  }
  for (int row = 0; row < kVersionCatalogue[version].ammoNameRowCount; ++row)
    wanted.push_back(std::string(kAmmoNameKeyword) + " " + std::to_string(row));
  for (const TableRowKind& kind : kTableRowKinds) wanted.push_back(std::string(kind.keyword) + " 0");
  std::vector<std::string> lines = splitLines(text);
  std::vector<std::string> kept = {lines[0]};
  for (size_t i = 1; i < lines.size(); ++i) {
    std::string first = lines[i].substr(0, lines[i].find('\t'));
    for (const std::string& row : wanted)
      if (first == row) kept.push_back(lines[i]);
  }
  return joinLines(kept);
}

void writeFile(const fs::path& path, const std::vector<uint8_t>& bytes) {
  if (testing::writeFileBytes(path, bytes)) return;
  std::fprintf(stderr, "cannot write %s\n", path.c_str());
  std::exit(1);
}

void writeSeed(const fs::path& path, uint8_t first, const std::string& rest) {
  std::vector<uint8_t> bytes(rest.size() + 1);
  bytes[0] = first;
  std::copy(rest.begin(), rest.end(), bytes.begin() + 1);
  writeFile(path, bytes);
}

// Bit 4 of a patch reader input's first byte: read the text through a file as well.
constexpr uint8_t kThroughFile = 16;
// Bits 6 and 7: check the change list too.
constexpr uint8_t kListChanges = 0xC0;

// Rows placed so that each of their characters in turn begins the second
// block of a file read: CR LF pairs, quotes, numbers and keywords cut by the
// boundary.
void writeBlockBoundarySeeds(const fs::path& folder) {
  const std::string heading = columnHeadings() + "\n";
  const std::string rows =
      "\r\nItem 5\t\"a\"\"b\"\t\"\"\tx\t\"\ty\r\n\t300\t-1\r\nSound 3\ta\"b\tc\r\n"
      "AmmoName 2\tq\"\"r\ts\r\nBurst 1\tz";
  for (size_t at = 0; at < rows.size(); ++at) {
    // Spaces before the rows are passed over like any other non-letter.
    std::string padding(TextSource::kBlockSize - heading.size() - at, ' ');
    std::string text = heading + padding + rows;
    writeSeed(folder / ("block-boundary-" + std::to_string(at)), kThroughFile, text);
  }
}

void writePatchReaderSeeds(const fs::path& folder) {
  fs::create_directories(folder);
  for (int version = 0; version < kVersionCount; ++version) {
    RunState state;
    testing::loadSyntheticRunState(state, version);
    std::string dump;
    renderStatsFile(state, dump);
    auto v = static_cast<uint8_t>(version);
    std::string name = "build" + std::to_string(version) + "-";
    std::string small = sampler(dump, version);
    struct Variant {
      const char* name;
      std::string text;
    };
    const Variant variants[] = {
        {"lf", small},
        {"crlf", withCrLf(small)},
        {"quoted", withQuotedTextFields(small)},
        {"73-headings", olderLayout(small, false)},
        {"72-headings", olderLayout(small, true)},
        {"ammotype", withAmmoTypeRows(small)},
        {"zero-decimals", withZeroDecimalParts(small)},
        {"headings-only", splitLines(dump)[0] + "\n"},
    };
    for (const Variant& variant : variants)
      writeSeed(folder / (name + variant.name), v, variant.text);
    writeSeed(folder / (name + "lf-changes"), v | kListChanges, small);
    writeSeed(folder / (name + "ammotype-changes"), v | kListChanges, withAmmoTypeRows(small));
    // One whole dump per build, and every variant whole for a few builds;
    // whole dumps span several blocks, so they are read through a file too.
    uint8_t throughFile = v | kThroughFile;
    writeSeed(folder / (name + "full-lf"), throughFile, dump);
    if (version == 0 || version == 1 || version == 13) {
      writeSeed(folder / (name + "full-crlf-quoted"), throughFile,
                withCrLf(withQuotedTextFields(dump)));
      writeSeed(folder / (name + "full-73-headings"), throughFile, olderLayout(dump, false));
      writeSeed(folder / (name + "full-72-headings"), throughFile, olderLayout(dump, true));
      // Strings with tabs, quotes and line ends, and strings filling their room.
      RunState edge;
      testing::SyntheticContent content;
      content.unterminatedStrings = true;
      content.separatorsInStrings = true;
      testing::loadSyntheticRunState(edge, version, 1, content);
      std::string edgeDump;
      renderStatsFile(edge, edgeDump);
      writeSeed(folder / (name + "edge-strings"), v, sampler(edgeDump, version));
      writeSeed(folder / (name + "full-edge-strings"), throughFile, edgeDump);
    }
  }
  writeBlockBoundarySeeds(folder);
}

void writeIdentifySeeds(const fs::path& folder) {
  fs::create_directories(folder);
  for (int row = 0; row < kVersionCount; ++row) {
    for (int shape : {0, 10, 11, 12, 15}) {
      auto first = static_cast<uint8_t>(shape * kVersionCount + row);
      std::string pokes = shape == 0 ? std::string("\x10\x00\x50", 3) : "";  // byte 128
      writeSeed(folder / ("row" + std::to_string(row) + "-shape" + std::to_string(shape)), first,
                pokes);
    }
  }
  for (int shape : {13, 14}) {
    auto raw = static_cast<uint8_t>(shape * kVersionCount);
    std::string name = shape == 13 ? "raw-" : "raw-file-";
    writeSeed(folder / (name + "empty"), raw, "");
    writeSeed(folder / (name + "144"), raw, std::string(144, '\0'));
    writeSeed(folder / (name + "mz"), raw, "MZ\x90");
  }
}

void writeLoadSeeds(const fs::path& folder) {
  fs::create_directories(folder);
  for (int row = 0; row < kVersionCount; ++row) {
    // Bits 4 and 5 the size, bit 6 through a file.
    for (int how : {0, 1, 2, 3, 4, 7}) {
      auto first = static_cast<uint8_t>(how * kVersionCount + row);
      writeSeed(folder / ("row" + std::to_string(row) + "-" + std::to_string(how)), first,
                how == 0 ? std::string("\x10\x00\x50", 3) : "");
    }
  }
}

void writeDumpSeeds(const fs::path& folder) {
  fs::create_directories(folder);
  for (int version = 0; version < kVersionCount; ++version) {
    auto v = static_cast<uint8_t>(version);
    std::string name = "build" + std::to_string(version);
    writeSeed(folder / (name + "-plain"), v, std::string(1, '\0'));
    writeSeed(folder / (name + "-unterminated"), v, std::string(1, '\1'));
    writeSeed(folder / (name + "-edge"), v, std::string(1, '\2'));
    writeSeed(folder / (name + "-edge-unterminated"), v, std::string(1, '\3'));
    // Region 13 (the whole image) at its middle, then the Sound strings' start.
    writeSeed(folder / (name + "-patched"), v,
              std::string("\0\x0D\x00\x80\x08\xFF\xFF\xFF\xFF\x09\x0A\x22\x00"
                          "\x09\x00\x00\x04\x09\x0A\x0D\x22",
                          21));
  }
}

// The editor's steps (see editor_fuzzer.cpp): their opening bytes, and the
// cells and texts they take.
struct EditorSeed {
  std::string bytes;

  EditorSeed& cells(std::initializer_list<std::pair<int32_t, int32_t>> places, const std::string& text) {
    bytes += static_cast<char>((places.size() - 1) << 3);  // set cells
    for (auto [row, column] : places) {
      bytes += static_cast<char>(row & 0xFF);
      bytes += static_cast<char>(row >> 8);
      bytes += static_cast<char>(column - 1);
      bytes += static_cast<char>(text.size());
      bytes += text;
    }
    return *this;
  }
  // A number near the cell's bounds: pick 0 to 7, written plainly, with
  // spaces, with a sign or with ".0" (form 0 to 3).
  EditorSeed& number(int32_t row, int32_t column, int pick, int form) {
    bytes += '\0';
    bytes += static_cast<char>(row & 0xFF);
    bytes += static_cast<char>(row >> 8);
    bytes += static_cast<char>(column - 1);
    bytes += static_cast<char>(0x80 | form << 3 | pick);
    bytes += std::string("\x34\x12", 2);
    return *this;
  }
  EditorSeed& import(const std::string& text, bool withHeading) {
    bytes += static_cast<char>(withHeading ? 3 : 4);
    bytes += static_cast<char>(text.size() & 0xFF);
    bytes += static_cast<char>(text.size() >> 8);
    bytes += text;
    return *this;
  }
  EditorSeed& undo() { return step(5); }
  EditorSeed& redo() { return step(6); }
  EditorSeed& revert() { return step(7); }
  EditorSeed& step(char opening) {
    bytes += opening;
    return *this;
  }
};

void writeEditorSeeds(const fs::path& folder) {
  fs::create_directories(folder);
  for (int version = 0; version < kVersionCount; ++version) {
    RunState state;
    testing::loadSyntheticRunState(state, version);
    StatsSheet sheet = readStatsSheet(version, state.image.bytes(), state.descriptions);
    std::string dump;
    renderStatsFile(state, dump);
    std::vector<std::string> lines = splitLines(dump);
    auto row = [&](const char* keyword, int32_t number) { return sheetRowIndex(sheet, keyword, number); };
    int32_t sound = row(kSoundKeyword, 3), burst = row(kBurstKeyword, 2);
    int32_t ammoName = row(kAmmoNameKeyword, 2), attach = row(kTableRowKinds[0].keyword, 1);
    // Rows of the dump with a value changed, as an imported file holds them.
    std::string rows;
    for (const std::string& line : lines) {
      if (startsWith(line, "Item 3\t") || startsWith(line, "Sound 4\t") ||
          startsWith(line, std::string(kTableRowKinds[0].keyword) + " 0\t")) {
        std::vector<std::string> fields = splitFields(line);
        fields.back() = fields.back() == "1" ? "0" : "1";
        rows += joinFields(fields) + "\n";
      }
    }
    struct Named {
      const char* name;
      EditorSeed seed;
    };
    const Named seeds[] = {
        {"number-undo-redo", EditorSeed().number(3, kFirstClassColumn, 2, 0).undo().redo()},
        {"bounds", EditorSeed()
                       .number(5, kFirstClassColumn + 1, 0, 0)
                       .number(5, kFirstClassColumn + 1, 3, 1)
                       .number(5, kFirstClassColumn + 2, 1, 2)
                       .number(attach, 2, 2, 3)},
        {"texts", EditorSeed().cells({{sound, 2}, {burst, 2}}, "abc").cells({{ammoName, 3}}, "Ammo").undo()},
        {"flags", EditorSeed().cells({{3, kFirstFlagColumn}, {4, kFirstFlagColumn + 1}}, "1").undo().undo().redo()},
        {"import-rows", EditorSeed().number(3, kFirstClassColumn, 5, 0).import(rows, true)
                            .number(3, kFirstClassColumn + 1, 4, 0).undo().undo().redo().redo()},
        {"import-crlf", EditorSeed().import(withCrLf(rows), true).undo().redo()},
        {"import-zero-decimals", EditorSeed().import(withZeroDecimalParts(lines[0] + "\n" + rows), false)},
        {"revert", EditorSeed().cells({{sound, 2}}, "x").import(rows, true).revert().undo()},
    };
    // Every seed for a few builds, the first for every build: an editor's
    // input takes the time of many.
    bool all = version == 0 || version == 1 || version == 13;
    for (const Named& named : seeds) {
      if (!all && &named != &seeds[0]) continue;
      for (uint8_t content : {0, 1}) {
        auto first = static_cast<uint8_t>(content * kVersionCount + version);
        std::string name = "build" + std::to_string(version) + "-" + named.name +
                           (content ? "-unterminated" : "");
        writeSeed(folder / name, first, named.seed.bytes);
      }
    }
  }
}

// Changes files: check's file of a patch of a few rows, and that file with a
// line whose old value is wrong, a line twice, an unknown keyword, another
// build's line, CR LF line ends and comments; and the rows themselves, for
// the target to patch and write out as check does (bit 4 of the first byte).
void writeChangesFileSeeds(const fs::path& folder) {
  fs::create_directories(folder);
  for (int version : {0, 1, 4, 13}) {
    RunState state;
    testing::loadSyntheticRunState(state, version);
    std::string dump;
    renderStatsFile(state, dump);
    std::vector<std::string> lines = splitLines(dump);
    std::string rows;
    for (const std::string& line : lines) {
      bool item = startsWith(line, "Item 3\t") || startsWith(line, "Item 5\t");
      bool other = startsWith(line, "Sound 4\t") || startsWith(line, "Burst 2\t") ||
                   startsWith(line, std::string(kAmmoNameKeyword) + " 2\t") ||
                   startsWith(line, std::string(kTableRowKinds[1].keyword) + " 0\t");
      if (!item && !other) continue;
      std::vector<std::string> fields = splitFields(line);
      if (item) {
        fields[kFirstClassColumn - 1] = "7";
        fields.back() = fields.back() == "1" ? "0" : "1";
      } else {
        fields.back() = fields.back() == "1" ? "2" : "1";
      }
      rows += joinFields(fields) + "\n";
    }
    auto v = static_cast<uint8_t>(version);
    std::string name = "build" + std::to_string(version) + "-";
    writeSeed(folder / (name + "rows"), static_cast<uint8_t>(v + kVersionCount), rows);

    RunState patched;
    testing::loadSyntheticRunState(patched, version);
    Console console;
    if (!applyStatsText(lines[0] + "\n" + rows, patched, console)) {
      std::fprintf(stderr, "the changes seed rows of build %d do not patch:\n%s", version,
                   console.captured().c_str());
      std::exit(1);
    }
    std::vector<Change> changes =
        listChanges(version, state.image.bytes(), patched.image.bytes());
    std::string file = changesFileText(state.record(), changes);
    std::vector<std::string> fileLines = splitLines(file);
    std::string last = fileLines.size() > 1 ? fileLines.back() : "";
    if (last.empty() && fileLines.size() > 2) last = fileLines[fileLines.size() - 2];
    std::string wrongOld = file;
    size_t arrow = wrongOld.find(" -> ");
    if (arrow != std::string::npos) wrongOld.insert(arrow, "9");
    const std::pair<const char*, std::string> files[] = {
        {"check", file},
        {"wrong-old-value", wrongOld},
        {"line-twice", file + last + "\n"},
        {"unknown-keyword", file + "Gadget 3, column 2: 1 -> 2\n"},
        {"other-build", changesFileText(kVersionCatalogue[(version + 1) % kVersionCount], changes)},
        {"crlf-comments", withCrLf("# shared mod\n" + file + "# end\n")},
        {"no-change-list", last + "\n"},
        {"changes-only", "Changes:\n"},
    };
    for (const auto& [kind, text] : files) writeSeed(folder / (name + kind), v, text);
  }
}

// A dump of a Western and a Russian build in each encoding a text file may
// come in, and the same with characters the code page lacks.
void writeTextEncodingSeeds(const fs::path& folder) {
  fs::create_directories(folder);
  const std::string samples[] = {
      "Offset\tShort Name\r\nSound 5\tCaf\xE9 \x80\r\nBurst 15\tend",         // windows-1252
      "Offset\r\nSound 5\t\xD0\x9F\xD0\xB0\xD1\x82 \xE2\x84\x96",              // UTF-8
      "\xEF\xBB\xBFOffset\r\nSound 5\t\xF0\x9F\x98\x80 \xC3\xA9 \xE9",        // a mark, a broken byte
      std::string("\xFF\xFEO\0f\0\r\0\n\0\x1F\x04\x00\xD8", 14),            // UTF-16 LE, a lone surrogate
      std::string("\xFE\xFF\0O\x04\x1F\xD8\x3D\xDE\x00\0", 11),               // UTF-16 BE, half a unit
      "ab\xC3\xA9\xED\xA0\x80 \xC0\x80 \xE2\x82",                            // not UTF-8 after all
  };
  int n = 0;
  for (const std::string& sample : samples)
    for (uint8_t first : {uint8_t{0x00}, uint8_t{0x81}, uint8_t{0xFE}})
      writeSeed(folder / ("sample" + std::to_string(n) + "-" + std::to_string(first)), first,
                sample);
  for (int version : {0, 9}) {
    RunState state;
    testing::loadSyntheticRunState(state, version);
    std::string dump;
    renderStatsFile(state, dump, LineEnds::CrLf);
    writeSeed(folder / ("build" + std::to_string(version) + "-dump"),
              static_cast<uint8_t>(0x40 | (version == 9)), dump.substr(0, 8192));
  }
}

// Row keywords and the bytes that give the reader's rules their meaning.
void writeDictionary(const fs::path& path) {
  std::vector<std::string> words = {kItemKeyword, kAmmoNameKeyword, kAmmoTypeKeyword,
                                    kSoundKeyword, kBurstKeyword};
  for (const TableRowKind& kind : kTableRowKinds) words.push_back(kind.keyword);
  std::string text = "# Row keywords of the stats file, and its separators.\n";
  int n = 0;
  for (const std::string& word : words) {
    text += "keyword" + std::to_string(n) + "=\"" + word + " \"\n";
    text += "row" + std::to_string(n++) + "=\"\\x0A" + word + " 0\\x09\"\n";
  }
  const char* const tokens[] = {"\\x09",  "\\x0D\\x0A", "\\x22",  "\\x22\\x22", "\\x22\\x09",
                                "n/a",    "\\x09n/a",   "-1",     "65535",      "65536",
                                "2147483647", "-2147483648", "\\x00", "\\x090\\x09", "\\x091",
                                ".0",     ".00",        "\\x091.0", "300",        "-129",
                                "127",    "128",        "-128",   "255",        "256",
                                "32767",  "32768",      "-32768", "-32769",     "12.0",
                                "+1",     " 1 "};
  n = 0;
  for (const char* token : tokens) text += "token" + std::to_string(n++) + "=\"" + token + "\"\n";
  writeFile(path, std::vector<uint8_t>(text.begin(), text.end()));
}

// The words of change lines, and the stats file's for the rows patched.
void writeChangesDictionary(const fs::path& path) {
  std::string text = "# Change lines as check writes them.\n";
  const char* const words[] = {
      "Changes:", "\\x0AChanges:\\x0A", " version of executable detected", "Item ", ", column ",
      " (", "): ", " -> ", ": \\x22", "\\x22 -> \\x22", "AmmoName ", "Sound ", "Burst ",
      "Weapon attachments: + Item ", "Weapon attachments: - Item ", " with Item ",
      "Weapon attachments: same pairs, new order", "# ", "\\x0D\\x0A", "Torvane ",
      "-1", "0", "255", "256", "-128", "127", "32767", "-32768", "65535", "65536"};
  int n = 0;
  for (const char* word : words) text += "word" + std::to_string(n++) + "=\"" + word + "\"\n";
  for (const TableRowKind& kind : kTableRowKinds)
    text += "word" + std::to_string(n++) + "=\"" + kind.keyword + " \"\n";
  for (const VersionRecord& record : kVersionCatalogue)
    text += "word" + std::to_string(n++) + "=\"" + record.label + "\"\n";
  writeFile(path, std::vector<uint8_t>(text.begin(), text.end()));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_fuzz_seeds <folder>\n");
    return 2;
  }
  fs::path folder = argv[1];
  writePatchReaderSeeds(folder / "patch_reader");
  writeIdentifySeeds(folder / "identify");
  writeLoadSeeds(folder / "load");
  writeDumpSeeds(folder / "dump");
  writeEditorSeeds(folder / "editor");
  writeChangesFileSeeds(folder / "changes_file");
  writeChangesDictionary(folder / "changes_file.dict");
  writeTextEncodingSeeds(folder / "text_encoding");
  writeDictionary(folder / "stats_file.dict");
  return 0;
}
