// The patch reader on arbitrary stats file text. The first input byte picks
// the build (low four bits), whether the text is also read through a file
// (bit 4), whether also character by character, without the quick reading of
// plain rows (bit 5), and whether the change list is checked too (bits 6 and
// 7 both set); the rest is the text. Replayed (replay_main.cpp), every input
// gets all three. After the parse (and the attachment rebuild when it
// completed) the image must have kept its length and may differ from the
// synthetic original only inside the tables a stats file names, and the
// description tables only in their low bytes. Read through a file, in blocks,
// the same text must give the very same result as read from memory. The
// change list of the image must be empty exactly when the image is unchanged,
// each of its report lines one line. With the change list, the text is read
// once more as patch --names reads it, over tables whose even items hold
// narrow text: the same messages but the closing one, the same image, and,
// settled, description tables that differ from those loaded only in the
// rooms of the strings that changed, there only in low bytes up to the new
// terminator, with a warning for each wide string refused.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdio>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "editing/change_list.h"
#include "fuzz_support.h"
#include "image/weapon_attachments.h"
#include "statsfile/name_saving.h"
#include "statsfile/patch_reader.h"
#include "statsfile/stats_layout.h"
#include "statsfile/text_source.h"

using namespace torvane;
using namespace torvane::fuzz;

namespace {

#ifdef TORVANE_FUZZ_REPLAY
constexpr bool kEveryCheck = true;
#else
constexpr bool kEveryCheck = false;
#endif

const std::vector<ImageRange>& patchableFor(int version) {
  static std::array<std::vector<ImageRange>, kVersionCount> cache;
  std::vector<ImageRange>& ranges = cache[static_cast<size_t>(version)];
  if (ranges.empty()) ranges = patchableImageRanges(version);
  return ranges;
}

size_t firstDifference(const uint8_t* a, const uint8_t* b, size_t length) {
  size_t i = 0;
  while (i < length && a[i] == b[i]) ++i;
  return i;
}

// The first byte of the patchable ranges where two images of a build differ,
// or npos: outside them, both are checked against the pristine image.
size_t firstPatchableDifference(int version, const uint8_t* a, const uint8_t* b) {
  for (const ImageRange& range : patchableFor(version)) {
    size_t length = range.end - range.start;
    if (std::memcmp(a + range.start, b + range.start, length) != 0)
      return range.start + firstDifference(a + range.start, b + range.start, length);
  }
  return std::string::npos;
}

// Outside the tables, a write to a whole page faults (the working image's
// pages there are read-only); the bytes that share a page with a table are
// compared here.
void checkImage(const RunState& pristine, const WorkingState& work) {
  const RunState& patched = work.state;
  if (patched.image.size != pristine.image.size)
    fuzzFailure("image length changed from %zu to %zu", pristine.image.size, patched.image.size);
  const uint8_t* before = pristine.image.data.get();
  const uint8_t* after = patched.image.data.get();
  size_t outside = work.firstChangeOutside(pristine);
  if (outside != std::string::npos)
    fuzzFailure("image byte 0x%zX changed outside every table (0x%02X -> 0x%02X)", outside,
                before[outside], after[outside]);
  for (const ImageRange& range : patchableFor(pristine.version)) {
    if (!range.lowBytesOnly) continue;
    for (size_t offset = range.start + 1; offset < range.end; offset += 2)
      if (before[offset] != after[offset])
        fuzzFailure("high byte of an ammunition name character changed at image byte 0x%zX",
                    offset);
  }
}

void checkDescriptions(const char* name, const DescriptionTable& pristine,
                       const DescriptionTable& patched) {
  if (!pristine.data) {
    if (patched.data) fuzzFailure("%s description table appeared", name);
    return;
  }
  const uint8_t* before = pristine.data.get();
  const uint8_t* after = patched.data.get();
  if (std::memcmp(before, after, kDescriptionTableBytes) == 0) return;
  // Records are 800 bytes of 16-bit characters: only low bytes may change.
  // Eight bytes at a time on this little-endian host, the odd bytes masked in.
  static_assert(kDescriptionTableBytes % 8 == 0);
  constexpr uint64_t kHighBytes = 0xFF00FF00FF00FF00ull;
  for (size_t word = 0; word < static_cast<size_t>(kDescriptionTableBytes); word += 8) {
    uint64_t a = 0, b = 0;
    std::memcpy(&a, before + word, 8);
    std::memcpy(&b, after + word, 8);
    if (((a ^ b) & kHighBytes) == 0) continue;
    size_t offset = word + 1;
    while (before[offset] == after[offset]) offset += 2;
    fuzzFailure("%s description table: high byte %zu changed (record %zu, byte %zu)", name,
                offset, offset / kDescriptionRecordBytes, offset % kDescriptionRecordBytes);
  }
}

void restore(WorkingState& work, const RunState& pristine) {
  for (const ImageRange& range : patchableFor(pristine.version))
    work.restoreImage(pristine, range.start, range.end - range.start);
  // Only the records of the rows a text named differ.
  auto restoreTable = [](const DescriptionTable& from, DescriptionTable& to) {
    if (!from.data) return;
    for (size_t at = 0; at < static_cast<size_t>(kDescriptionTableBytes); at += kDescriptionRecordBytes)
      if (std::memcmp(to.data.get() + at, from.data.get() + at, kDescriptionRecordBytes) != 0)
        std::memcpy(to.data.get() + at, from.data.get() + at, kDescriptionRecordBytes);
  };
  restoreTable(pristine.descriptions.items, work.state.descriptions.items);
  restoreTable(pristine.descriptions.shop, work.state.descriptions.shop);
  work.state.buckets = {};
}

// One working copy per build and way of reading, reset after each input by
// restoring the patchable ranges: the guard and the checks above prove
// nothing else changed.
// Carefully: from memory, character by character, without the quick reading
// of plain rows, which must never read a row otherwise.
enum class Reading : uint8_t { FromMemory, ThroughFile, Carefully };
constexpr int kReadings = 3;

WorkingState& workingStateFor(const RunState& pristine, Reading reading) {
  static std::array<WorkingState, kVersionCount * kReadings> states;
  WorkingState& work =
      states[static_cast<size_t>(pristine.version * kReadings + static_cast<int>(reading))];
  if (work.state.image.size == 0) {
    work.copyFrom(pristine);
    work.guardOutside(pristine.version);
  }
  return work;
}

bool endsWith(std::string_view text, std::string_view tail) {
  return text.size() >= tail.size() && text.substr(text.size() - tail.size()) == tail;
}

// The patch up to the save: the parse, then the rebuild when it completed.
ParseOutcome patchInMemory(std::string_view text, Reading reading, RunState& state,
                           Console& console) {
  ParseOutcome outcome = ParseOutcome::Failed;
  if (reading == Reading::FromMemory) {
    outcome = parseStatsText(text, state, console);
  } else if (reading == Reading::Carefully) {
    TextSource source({reinterpret_cast<const uint8_t*>(text.data()), text.size()},
                      TextSource::MemoryEnd::EndOfFile, TextSource::Lookahead::Off);
    outcome = readStatsText(source, "", state, console);
  } else {
    InputFile file;
    file.stream = fmemopen(const_cast<char*>(text.data()), text.size(), "rb");
    if (file.stream == nullptr) fuzzFailure("fmemopen failed");
    TextSource source(file);
    outcome = readStatsText(source, "stats.txt", state, console);
    closeInput(file);
  }
  if (outcome == ParseOutcome::Completed) {
    if (!endsWith(console.captured(), "\nDescriptions not saved..."))
      fuzzFailure("completed parse did not end with its closing message");
    rebuildWeaponAttachments(state.image.bytes(), state.record(), state.buckets, console);
  } else if (console.captured().empty() || console.captured().back() != '\n') {
    fuzzFailure("failed parse printed no error message");
  }
  return outcome;
}

void checkChangeList(const RunState& pristine, const RunState& patched) {
  std::vector<Change> changes =
      listChanges(pristine.version, pristine.image.bytes(), patched.image.bytes());
  const uint8_t* before = pristine.image.data.get();
  const uint8_t* after = patched.image.data.get();
  // checkImage has shown that nothing outside the patchable ranges changed.
  bool changed = firstPatchableDifference(pristine.version, before, after) != std::string::npos;
  if (changes.empty() && changed) {
    for (const ImageRange& range : patchableFor(pristine.version))
      for (size_t at = range.start; at < range.end; ++at)
        if (before[at] != after[at] &&
            !behindStringEnds(pristine.version, pristine.image.bytes(), patched.image.bytes(), at))
          fuzzFailure("the image changed at byte 0x%zX, and the change list is empty", at);
  }
  if (!changes.empty() && !changed)
    fuzzFailure("the image is unchanged, and the change list holds %s",
                changeLine(changes[0]).c_str());
  for (const Change& change : changes)
    if (changeLine(change).find('\n') != std::string::npos)
      fuzzFailure("a report line holds a line feed: %s", changeLine(change).c_str());
}

bool sameTable(const DescriptionTable& a, const DescriptionTable& b) {
  if (!a.data || !b.data) return !a.data && !b.data;
  return std::memcmp(a.data.get(), b.data.get(), kDescriptionTableBytes) == 0;
}

bool sameBuckets(const AttachmentBuckets& a, const AttachmentBuckets& b) {
  for (size_t k = 0; k < a.kinds.size(); ++k)
    if (a.kinds[k].added != b.kinds[k].added || a.kinds[k].slots != b.kinds[k].slots) return false;
  return a.given.kinds == b.given.kinds;
}

// A working state as patch --names has it: the pristine state with the high
// bytes of every even item's strings cleared (narrow text that may be saved),
// those tables also kept as loaded.
WorkingState& namesStateFor(const RunState& pristine) {
  static std::array<WorkingState, kVersionCount> states;
  WorkingState& work = states[static_cast<size_t>(pristine.version)];
  if (work.state.image.size == 0) {
    work.copyFrom(pristine);
    work.guardOutside(pristine.version);
    for (DescriptionTable* table : {&work.state.descriptions.items, &work.state.descriptions.shop}) {
      if (!table->data) continue;
      for (int32_t item = 0; item < kItemCount; item += 2)
        for (int32_t at = 1; at < kDescriptionRecordBytes; at += 2)
          table->data[static_cast<size_t>(item * kDescriptionRecordBytes + at)] = 0;
    }
    work.state.nameSaving.saves = true;
    keepLoadedDescriptions(work.state);
  }
  return work;
}

std::span<const uint8_t> room(const DescriptionTable& table, int32_t item, DescriptionField field) {
  return table.bytes().subspan(static_cast<size_t>(item * kDescriptionRecordBytes + field.start),
                               2 * static_cast<size_t>(field.room));
}

void checkSettled(const RunState& state, const std::vector<NameChange>& changes) {
  const DescriptionTables& loaded = state.nameSaving.asLoaded;
  size_t next = 0;
  for (int32_t item = 0; item < kItemCount; ++item) {
    int column = kFirstValueColumn;
    for (const ItemTextField& text : kItemTextFields) {
      const int thisColumn = column++;
      if (text.shop && !loaded.hasShop()) continue;
      const DescriptionTable& before = text.shop ? loaded.shop : loaded.items;
      const DescriptionTable& after = text.shop ? state.descriptions.shop : state.descriptions.items;
      std::span<const uint8_t> old = room(before, item, text.field);
      std::span<const uint8_t> now = room(after, item, text.field);
      bool listed = next < changes.size() && changes[next].item == item &&
                    changes[next].column == thisColumn;
      if (!listed) {
        if (!std::equal(old.begin(), old.end(), now.begin()))
          fuzzFailure("item %d, column %d: an unsaved string's bytes changed", item, thisColumn);
        continue;
      }
      const NameChange& change = changes[next++];
      std::string oldText, newText;
      decodeDescription(before, item, text.field, oldText);
      decodeDescription(after, item, text.field, newText);
      if (oldText == newText || change.oldText != oldText || change.newText != newText)
        fuzzFailure("item %d, column %d: a saved string is no change", item, thisColumn);
      for (size_t at = 0; at < old.size(); ++at) {
        bool lowInText = at % 2 == 0 && at / 2 <= newText.size();
        if (!lowInText && old[at] != now[at])
          fuzzFailure("item %d, column %d: byte %zu of a saved string's room changed", item,
                      thisColumn, at);
        if (at % 2 == 1 && at / 2 <= newText.size() && old[at] != 0)
          fuzzFailure("item %d, column %d: wide text was saved", item, thisColumn);
      }
    }
  }
  if (next != changes.size()) fuzzFailure("the saved strings are out of file order");
}

void restoreNames(WorkingState& work, const RunState& pristine) {
  for (const ImageRange& range : patchableFor(pristine.version))
    work.restoreImage(pristine, range.start, range.end - range.start);
  copyDescriptionTable(work.state.nameSaving.asLoaded.items, work.state.descriptions.items);
  copyDescriptionTable(work.state.nameSaving.asLoaded.shop, work.state.descriptions.shop);
  work.state.nameSaving.refused.reset();
  work.state.buckets = {};
}

// patch --names over the same text: the reading as without, then the settling.
void checkWithNames(std::string_view text, const RunState& pristine, const RunState& plain,
                    ParseOutcome plainOutcome, const std::string& plainMessages) {
  WorkingState& work = namesStateFor(pristine);
  RunState& state = work.state;
  Console console;
  ParseOutcome outcome = parseStatsText(text, state, console);
  if (outcome != plainOutcome) fuzzFailure("with --names, the parse ends otherwise");
  // The plain reading's messages end with the closing one, then the rebuild's.
  std::string expected = plainMessages;
  if (outcome == ParseOutcome::Completed)
    expected.resize(expected.rfind("\nDescriptions not saved..."));
  if (console.captured() != expected)
    fuzzFailure("with --names, the parse prints \"%s\" instead of \"%s\"",
                console.captured().c_str(), expected.c_str());
  checkImage(pristine, work);
  if (outcome == ParseOutcome::Completed) {
    rebuildWeaponAttachments(state.image.bytes(), state.record(), state.buckets, console);
    size_t differs =
        firstPatchableDifference(pristine.version, state.image.data.get(), plain.image.data.get());
    if (differs != std::string::npos)
      fuzzFailure("with --names, the image differs at byte 0x%zX", differs);
    Console warnings;
    std::vector<NameChange> changes = settleNameChanges(state, warnings);
    checkSettled(state, changes);
    size_t warned = 0;
    for (size_t at = warnings.captured().find("wide characters"); at != std::string::npos;
         at = warnings.captured().find("wide characters", at + 1))
      ++warned;
    if (warned != state.nameSaving.refused.count())
      fuzzFailure("%zu wide strings warned of, %zu refused", warned,
                  state.nameSaving.refused.count());
  }
  restoreNames(work, pristine);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  int version = data[0] % kVersionCount;
  // fmemopen wants at least one byte.
  // Replayed, every input gets every check; fuzzed, only those that ask for
  // them: the change list walks every field of both images, a target's worth
  // of time.
  bool alsoThroughFile = (kEveryCheck || (data[0] / kVersionCount) % 2 == 1) && size > 1;
  bool alsoCarefully = kEveryCheck || (data[0] / (kVersionCount * 2)) % 2 == 1;
  bool alsoListChanges = kEveryCheck || data[0] / (kVersionCount * 4) == 3;
  const RunState& pristine = pristineRunState(version);
  std::string_view text = asText({data + 1, size - 1});

  WorkingState& work = workingStateFor(pristine, Reading::FromMemory);
  RunState& state = work.state;
  Console console;
  ParseOutcome outcome = patchInMemory(text, Reading::FromMemory, state, console);
  checkImage(pristine, work);
  if (alsoListChanges) checkChangeList(pristine, state);
  checkDescriptions("item", pristine.descriptions.items, state.descriptions.items);
  checkDescriptions("shop", pristine.descriptions.shop, state.descriptions.shop);

  // Another way of reading the same text must give the very same result.
  auto readAlike = [&](Reading other, const char* how) {
    WorkingState& otherWork = workingStateFor(pristine, other);
    RunState& read = otherWork.state;
    Console otherConsole;
    ParseOutcome otherOutcome = patchInMemory(text, other, read, otherConsole);
    if (otherOutcome != outcome) fuzzFailure("%s, the parse ends otherwise", how);
    if (otherConsole.captured() != console.captured())
      fuzzFailure("%s, the parse prints \"%s\" instead of \"%s\"", how,
                  otherConsole.captured().c_str(), console.captured().c_str());
    checkImage(pristine, otherWork);
    size_t differs =
        firstPatchableDifference(pristine.version, read.image.data.get(), state.image.data.get());
    if (differs != std::string::npos)
      fuzzFailure("%s, the image differs at byte 0x%zX", how, differs);
    if (!sameTable(read.descriptions.items, state.descriptions.items) ||
        !sameTable(read.descriptions.shop, state.descriptions.shop))
      fuzzFailure("%s, the description tables differ", how);
    if (!sameBuckets(read.buckets, state.buckets))
      fuzzFailure("%s, the attachment buckets differ", how);
    restore(otherWork, pristine);
  };
  if (alsoListChanges) checkWithNames(text, pristine, state, outcome, console.captured());
  if (alsoThroughFile) readAlike(Reading::ThroughFile, "read through a file");
  if (alsoCarefully) readAlike(Reading::Carefully, "read character by character");
  restore(work, pristine);
  return 0;
}
