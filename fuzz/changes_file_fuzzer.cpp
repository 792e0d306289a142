// Changes files over a synthetic build, as patch applies them.
//
// Input: byte 0 picks the build (low four bits) and what the rest is (bit 4):
//   0  a changes file as it is: arbitrary change lines, comments, build lines;
//   1  stats file rows after the heading line: patched over the build, and
//      the change list of that patch written out as check writes it; with
//      bit 5, also as patch --names and check --names do, over tables whose
//      even items hold narrow text, name lines included.
//
// Checked:
//   - applying is all or nothing: a file with a conflicting line, with no
//     change line or that the reader fails on leaves the executable as it was;
//   - a file applied changes nothing outside the tables (the executable's
//     other pages are write-protected);
//   - the file check makes of a patch, applied to the executable it was made
//     on, gives what the patch gave (weapon attachments as a set of pairs,
//     see firstDifferenceHeld);
//   - a file applied twice gives what it gave once, the second time with no
//     line left to change;
//   - the order of the lines does not count: the file with its list backwards
//     names a conflict when the file does, and else gives what the file gives;
//   - a report cut anywhere before the end of its count line is never applied;
//   - with --names, the file check made, applied, settles to the very
//     description tables the patch settled to.
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "editing/change_list.h"
#include "editing/changes_file.h"
#include "editing/check.h"
#include "fuzz_support.h"
#include "statsfile/name_saving.h"
#include "statsfile/patch_reader.h"
#include "statsfile/stats_layout.h"

using namespace torvane;
using namespace torvane::fuzz;

namespace {

// The working states of a build: `applied` takes the file, `patched` the
// stats rows; both are put back from the pristine state after each input.
struct Build {
  WorkingState applied;
  WorkingState patched;
  WorkingState namesApplied;  // as patch --names: narrow text in even items
  WorkingState namesPatched;
  std::vector<ImageRange> patchable;
};

// Clears the high bytes of every even item's strings, then keeps the tables
// as loaded, as patch --names does.
void prepareNames(RunState& state) {
  for (DescriptionTable* table : {&state.descriptions.items, &state.descriptions.shop}) {
    if (!table->data) continue;
    for (int32_t item = 0; item < kItemCount; item += 2)
      for (int32_t at = 1; at < kDescriptionRecordBytes; at += 2)
        table->data[static_cast<size_t>(item * kDescriptionRecordBytes + at)] = 0;
  }
  state.nameSaving.saves = true;
  keepLoadedDescriptions(state);
}

Build& buildFor(const RunState& pristine) {
  static std::array<std::unique_ptr<Build>, kVersionCount> builds;
  std::unique_ptr<Build>& slot = builds[static_cast<size_t>(pristine.version)];
  if (!slot) {
    slot = std::make_unique<Build>();
    for (WorkingState* work : {&slot->applied, &slot->patched, &slot->namesApplied,
                               &slot->namesPatched}) {
      work->copyFrom(pristine);
      work->guardOutside(pristine.version);
    }
    prepareNames(slot->namesApplied.state);
    prepareNames(slot->namesPatched.state);
    slot->patchable = patchableImageRanges(pristine.version);
  }
  return *slot;
}

void restore(WorkingState& work, const RunState& pristine, const std::vector<ImageRange>& ranges) {
  for (const ImageRange& range : ranges) work.restoreImage(pristine, range.start, range.end - range.start);
  const DescriptionTables& loaded =
      work.state.nameSaving.saves ? work.state.nameSaving.asLoaded : pristine.descriptions;
  copyDescriptionTable(loaded.items, work.state.descriptions.items);
  copyDescriptionTable(loaded.shop, work.state.descriptions.shop);
  work.state.nameSaving.refused.reset();
  work.state.buckets = AttachmentBuckets{};
}

bool sameTable(const DescriptionTable& a, const DescriptionTable& b) {
  if (!a.data || !b.data) return !a.data && !b.data;
  return std::memcmp(a.data.get(), b.data.get(), kDescriptionTableBytes) == 0;
}

// A name or description the stats file gives with a double quote or a line
// feed: no cell of a changes file takes one (the item text rule would not
// give it back), so the file conflicts instead.
bool namesAnUncarriableText(const std::vector<Change>& changes) {
  for (const Change& change : changes)
    if (change.kind == ChangeKind::ItemText &&
        change.newText.find_first_of("\"\n") != std::string::npos)
      return true;
  return false;
}

bool samePatchable(const std::vector<ImageRange>& ranges, ConstBytes a, ConstBytes b) {
  for (const ImageRange& range : ranges)
    if (std::memcmp(a.data() + range.start, b.data() + range.start, range.end - range.start) != 0)
      return false;
  return true;
}

const char* outcomeName(ChangesOutcome outcome) {
  constexpr const char* kNames[] = {"applied", "nothing to do", "conflicts", "failed"};
  return kNames[static_cast<int>(outcome)];
}

// Applies `text` to the working state and checks what may have changed.
ChangesResult applyChecked(const std::string& text, const RunState& pristine, WorkingState& work,
                           const std::vector<ImageRange>& ranges, const ConstBytes before,
                           std::string& messages) {
  Console console;
  ChangesResult result = applyChangesText(text, work.state, console);
  messages = console.captured();
  size_t outside = work.firstChangeOutside(pristine);
  if (outside != std::string::npos)
    fuzzFailure("a changes file changed image byte 0x%zX, outside every table", outside);
  if (result.outcome != ChangesOutcome::Applied && !samePatchable(ranges, before, work.state.image.bytes()))
    fuzzFailure("a changes file that ends in \"%s\" changed the executable: %s",
                outcomeName(result.outcome), messages.c_str());
  return result;
}

// A stats file can store an ammunition name holding a quote (two quotes in a
// row stand for one), but make writes a stored name as it stands, quote and
// all, which is what keeps it through a spreadsheet. So no cell takes a quote
// in a name, and a changes file that sets or expects one conflicts, all or
// nothing, instead of giving the patch's image.
bool namesAnAmmoNameWithAQuote(const std::vector<Change>& changes) {
  for (const Change& change : changes)
    if (change.kind == ChangeKind::AmmoName &&
        (change.oldText.find('"') != std::string::npos || change.newText.find('"') != std::string::npos))
      return true;
  return false;
}

std::string_view trimmedLine(std::string_view line) {
  auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
  while (!line.empty() && blank(line.front())) line.remove_prefix(1);
  while (!line.empty() && blank(line.back())) line.remove_suffix(1);
  return line;
}

// The file with the lines of its list, from the line after "Changes:" to the
// count line or the end, in the other order, each ended by a line feed; ""
// for a file whose lines cannot be told without decoding it (UTF-16) or
// that has no list.
std::string withListBackwards(std::string_view file) {
  if (file.find('\0') != std::string_view::npos) return "";
  std::vector<std::string_view> lines;
  for (size_t at = 0; at < file.size();) {
    size_t end = file.find('\n', at);
    end = end == std::string_view::npos ? file.size() : end + 1;
    lines.push_back(file.substr(at, end - at));
    at = end;
  }
  // The heading: "Changes:" alone on its line, after a byte order mark on the first.
  size_t first = 0;
  for (; first < lines.size(); ++first) {
    std::string_view line = lines[first];
    if (first == 0 && line.starts_with("\xEF\xBB\xBF")) line.remove_prefix(3);
    if (trimmedLine(line) == "Changes:") break;
  }
  if (first == lines.size()) return "";
  size_t last = first + 1;
  while (last < lines.size() && changeCountOf(trimmedLine(lines[last])) < 0) ++last;
  std::string out;
  auto add = [&out](std::string_view line) {
    out += line;
    if (!line.ends_with('\n')) out += '\n';
  };
  for (size_t i = 0; i <= first; ++i) add(lines[i]);
  for (size_t i = last; i-- > first + 1;) add(lines[i]);
  for (size_t i = last; i < lines.size(); ++i) add(lines[i]);
  return out;
}

// patch --names of the stats rows against the file check --names makes of
// them, applied with --names.
void checkWithNames(std::string_view rest, const RunState& pristine, Build& build) {
  RunState& patched = build.namesPatched.state;
  Console console;
  std::string stats = columnHeadings() + "\n" + std::string(rest);
  if (applyStatsText(stats, patched, console)) {
    std::vector<Change> changes =
        listChanges(pristine.version, pristine.image.bytes(), patched.image.bytes());
    mergeItemTextChanges(changes, listNameChanges(patched, console));
    bool conflicting = namesAnAmmoNameWithAQuote(changes) || namesAnUncarriableText(changes);
    std::string file = changesFileText(pristine.record(), changes);
    RunState& applied = build.namesApplied.state;
    Console appliedConsole;
    ChangesResult result = applyChangesText(file, applied, appliedConsole);
    if (!conflicting && result.outcome == ChangesOutcome::Applied) {
      listNameChanges(applied, appliedConsole);
      if (!sameTable(applied.descriptions.items, patched.descriptions.items) ||
          !sameTable(applied.descriptions.shop, patched.descriptions.shop))
        fuzzFailure("with --names, the changes file check made settles otherwise:\n%s",
                    file.c_str());
    } else if (!conflicting && result.outcome != ChangesOutcome::NothingToDo) {
      fuzzFailure("with --names, the changes file check made ends in \"%s\": %s\n%s",
                  outcomeName(result.outcome), appliedConsole.captured().c_str(), file.c_str());
    }
    restore(build.namesApplied, pristine, build.patchable);
  }
  restore(build.namesPatched, pristine, build.patchable);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  int version = data[0] % kVersionCount;
  bool madeByCheck = data[0] / kVersionCount % 2 == 1;
  bool withNames = data[0] / (kVersionCount * 2) % 2 == 1;
  const RunState& pristine = compactRunState(version, Content::Plain);
  Build& build = buildFor(pristine);
  std::string_view rest = asText({data + 1, size - 1});

  if (madeByCheck && withNames) checkWithNames(rest, pristine, build);
  std::string file;
  bool carriesAQuotedName = false;
  if (madeByCheck) {
    RunState& patched = build.patched.state;
    Console console;
    std::string stats = columnHeadings() + "\n" + std::string(rest);
    if (!applyStatsText(stats, patched, console)) {
      restore(build.patched, pristine, build.patchable);
      return 0;
    }
    std::vector<Change> changes = listChanges(version, pristine.image.bytes(), patched.image.bytes());
    carriesAQuotedName = namesAnAmmoNameWithAQuote(changes);
    file = changesFileText(pristine.record(), changes);
  } else {
    file = std::string(rest);
  }

  RunState& applied = build.applied.state;
  std::string messages;
  ChangesResult once =
      applyChecked(file, pristine, build.applied, build.patchable, pristine.image.bytes(), messages);
  if (madeByCheck && carriesAQuotedName) {
    if (once.outcome != ChangesOutcome::Conflicts)
      fuzzFailure("a changes file setting an ammunition name with a quote ends in \"%s\": %s\n%s",
                  outcomeName(once.outcome), messages.c_str(), file.c_str());
  } else if (madeByCheck) {
    if (once.outcome != ChangesOutcome::Applied && once.outcome != ChangesOutcome::NothingToDo)
      fuzzFailure("the changes file check made ends in \"%s\": %s\n%s", outcomeName(once.outcome),
                  messages.c_str(), file.c_str());
    size_t differs = firstDifferenceHeld(version, applied.image.bytes(), build.patched.state.image.bytes());
    if (differs != std::string::npos)
      fuzzFailure("the changes file check made gives byte 0x%zX as 0x%02X, the patch as 0x%02X:\n%s",
                  differs, applied.image.data[differs], build.patched.state.image.data[differs],
                  file.c_str());
  }
  // What the first time gave, for the file backwards.
  static std::vector<uint8_t> first;
  ConstBytes image = applied.image.bytes();
  first.assign(image.begin(), image.end());
  if (once.outcome == ChangesOutcome::Applied) {
    // Once more, over what the first time gave.
    applied.buckets = AttachmentBuckets{};
    ChangesResult twice = applyChecked(file, pristine, build.applied, build.patchable, first, messages);
    if (twice.outcome == ChangesOutcome::Conflicts || twice.outcome == ChangesOutcome::Failed)
      fuzzFailure("a changes file applied twice ends in \"%s\": %s", outcomeName(twice.outcome),
                  messages.c_str());
    size_t differs = firstDifferenceHeld(version, first, applied.image.bytes());
    if (differs != std::string::npos)
      fuzzFailure("a changes file applied twice gives byte 0x%zX as 0x%02X, once as 0x%02X", differs,
                  applied.image.data[differs], first[differs]);
  }
  restore(build.applied, pristine, build.patchable);

  const std::string backwards = withListBackwards(file);
  if (!backwards.empty()) {
    ChangesResult back =
        applyChecked(backwards, pristine, build.applied, build.patchable, pristine.image.bytes(), messages);
    if ((once.conflicts == 0) != (back.conflicts == 0))
      fuzzFailure("a changes file names %d conflicts, its list backwards %d: %s\n%s", once.conflicts,
                  back.conflicts, messages.c_str(), backwards.c_str());
    if (once.conflicts == 0) {
      if (back.outcome != once.outcome)
        fuzzFailure("a changes file ends in \"%s\", its list backwards in \"%s\": %s\n%s",
                    outcomeName(once.outcome), outcomeName(back.outcome), messages.c_str(),
                    backwards.c_str());
      size_t differs = firstDifferenceHeld(version, first, applied.image.bytes());
      if (differs != std::string::npos)
        fuzzFailure("a changes file gives byte 0x%zX as 0x%02X, its list backwards as 0x%02X:\n%s",
                    differs, first[differs], applied.image.data[differs], backwards.c_str());
    }
    restore(build.applied, pristine, build.patchable);
  }

  if (madeByCheck) {
    // check's report of the same list, cut before the end of its count line.
    const std::string report = "\nTorvane fuzzing\n\n" + file;
    size_t list = report.find("\nChanges:\n");
    size_t end = report.rfind('.');
    if (list != std::string::npos && end != std::string::npos && end > list) {
      size_t pick = 0;
      for (size_t i = 0; i < size; ++i) pick = pick * 31 + data[i];
      size_t cut = list + 1 + pick % (end - list - 1);
      ChangesResult cutShort = applyChecked(report.substr(0, cut), pristine, build.applied,
                                            build.patchable, pristine.image.bytes(), messages);
      if (cutShort.outcome == ChangesOutcome::Applied)
        fuzzFailure("a report cut after %zu of its %zu bytes was applied: %s\n%s", cut,
                    report.size(), messages.c_str(), report.substr(0, cut).c_str());
      restore(build.applied, pristine, build.patchable);
    }
    restore(build.patched, pristine, build.patchable);
  }
  return 0;
}
