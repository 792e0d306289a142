#include "statsfile/name_saving.h"

#include <algorithm>
#include <array>
#include <memory>
#include <span>

#include "image/executable_image.h"
#include "platform/files.h"
#include "platform/signals.h"
#include "statsfile/stats_layout.h"

namespace torvane {

namespace {

const NameSavingMessages& m = kNameSavingMessages;

// The bytes of one string's room in a table.
std::span<uint8_t> roomBytes(DescriptionTable& table, int32_t item, DescriptionField field) {
  return table.bytes().subspan(
      static_cast<size_t>(item) * kDescriptionRecordBytes + static_cast<size_t>(field.start),
      2 * static_cast<size_t>(field.room));
}
std::span<const uint8_t> roomBytes(const DescriptionTable& table, int32_t item,
                                   DescriptionField field) {
  return table.bytes().subspan(
      static_cast<size_t>(item) * kDescriptionRecordBytes + static_cast<size_t>(field.start),
      2 * static_cast<size_t>(field.room));
}

// Whether any of the first `characters` stored characters has a high byte.
bool holdsWideBytes(std::span<const uint8_t> stored, size_t characters) {
  for (size_t j = 0; j < characters && 2 * j + 1 < stored.size(); ++j)
    if (stored[2 * j + 1] != 0) return true;
  return false;
}

// One file of the save: its new content and where it goes.
struct SavedFile {
  std::string path;
  std::vector<uint8_t> content;    // a description file's new content, or its copy
  std::span<const uint8_t> bytes;  // what is written: `content`, or the image

  bool creates = false;     // a new file (the copy of an original)
  FileLock* lock = nullptr;  // the run's lock on it: the executable's
  FaultPlan faults;
  FileReplacement replacement;
};

// A description file's whole content as it is now, or false.
bool readWholeFile(const char* path, std::vector<uint8_t>& bytes) {
  InputFile file;
  if (!openInput(path, file)) return false;
  std::optional<int64_t> length = inputLength(file);
  bool read = length.has_value();
  if (read) {
    bytes.resize(static_cast<size_t>(*length));
    read = readAt(file, 0, bytes.data(), bytes.size()) == bytes.size();
  }
  closeInput(file);
  return read;
}

void printCount(int count, const char* one, const char* many, Console& console) {
  if (count == 1)
    console.print(one);
  else
    console.printf(many, count);
}

// Saves the files in their order: all prepared, then all written, then each
// put in its place. Signals that would end the run wait until the last is in
// place.
bool saveTogether(std::span<SavedFile> files, Console& console) {
  const uint32_t held = holdTerminationSignals();
  auto abandonAll = [&] {
    for (SavedFile& file : files) abandonReplacement(file.replacement);
    releaseTerminationSignals(held);
  };
  auto failed = [&](const SavedFile& file) {
    printSaveFailure(file.path.c_str(), file.replacement, console);
  };
  for (SavedFile& file : files) {
    bool prepared = file.creates ? prepareCreation(file.path.c_str(), file.replacement, file.faults)
                                 : prepareReplacement(file.path.c_str(), file.replacement,
                                                      file.faults);
    // A kept original is worth the wait for the disk, as the files it keeps.
    file.replacement.durability = Durability::FlushedToDisk;
    file.replacement.lock = file.lock;
    if (!prepared) {
      failed(file);
      abandonAll();
      return false;
    }
  }
  console.print("\nSaving binary data...");
  for (SavedFile& file : files) {
    if (!stageReplacement(file.replacement, file.bytes)) {
      failed(file);
      abandonAll();
      return false;
    }
  }
  // A file changed by another program since the run read it stops the save
  // before any file takes its place; the commit checks again at its rename.
  for (SavedFile& file : files) {
    if (file.lock == nullptr || !file.lock->identity.known ||
        unchangedSince(file.path.c_str(), file.lock->identity))
      continue;
    file.replacement.changedUnderneath = true;
    failed(file);
    abandonAll();
    return false;
  }
  std::string saved;
  for (SavedFile& file : files) {
    if (!commitReplacement(file.replacement, file.bytes)) {
      failed(file);
      if (!saved.empty()) console.printf(m.savedBeforeFailure, saved.c_str());
      abandonAll();
      return false;
    }
    if (!saved.empty()) saved += ", ";
    saved += pathForDisplay(file.path.c_str());
  }
  releaseTerminationSignals(held);
  return true;
}

}  // namespace

void keepLoadedDescriptions(RunState& state) {
  copyDescriptionTable(state.descriptions.items, state.nameSaving.asLoaded.items);
  copyDescriptionTable(state.descriptions.shop, state.nameSaving.asLoaded.shop);
}

bool holdsWideCharacters(const DescriptionTable& loaded, int32_t item, DescriptionField field,
                         size_t characters) {
  if (!loaded.data || item < 0 || item >= kItemCount) return false;
  return holdsWideBytes(roomBytes(loaded, item, field), characters);
}

std::vector<NameChange> differingNames(const DescriptionTables& loaded,
                                       const DescriptionTables& now) {
  std::vector<NameChange> changes;
  if (!loaded.items.data || !now.items.data) return changes;
  for (int32_t item = 0; item < kItemCount; ++item) {
    int column = kFirstValueColumn;
    for (const ItemTextField& text : kItemTextFields) {
      const int thisColumn = column++;
      if (text.shop && (!loaded.hasShop() || !now.hasShop())) continue;
      NameChange change{item, thisColumn, text.heading, text.shop, text.field, {}, {}};
      decodeDescription(text.shop ? loaded.shop : loaded.items, item, text.field, change.oldText);
      decodeDescription(text.shop ? now.shop : now.items, item, text.field, change.newText);
      if (change.oldText != change.newText) changes.push_back(std::move(change));
    }
  }
  return changes;
}

// Only the changed strings' rooms take the edited bytes; every other byte
// stays as the file holds it now.
void putNameChanges(std::vector<uint8_t>& file, const DescriptionTable& table,
                    const std::vector<NameChange>& changes, bool shop) {
  for (const NameChange& change : changes) {
    if (change.shop != shop) continue;
    std::span<const uint8_t> room = roomBytes(table, change.item, change.field);
    const size_t at = static_cast<size_t>(change.item) * kDescriptionRecordBytes +
                      static_cast<size_t>(change.field.start);
    if (at + room.size() > file.size()) continue;  // a file shorter than a table is never read
    std::copy(room.begin(), room.end(), file.begin() + static_cast<std::ptrdiff_t>(at));
  }
}

std::vector<NameChange> settleNameChanges(RunState& state, Console& console) {
  std::vector<NameChange> changes;
  DescriptionTables& edited = state.descriptions;
  const DescriptionTables& loaded = state.nameSaving.asLoaded;
  if (!edited.items.data || !loaded.items.data) return changes;
  for (int32_t item = 0; item < kItemCount; ++item) {
    int column = kFirstValueColumn;
    for (const ItemTextField& text : kItemTextFields) {
      const int thisColumn = column++;
      if (text.shop && (!edited.hasShop() || !loaded.hasShop())) continue;
      DescriptionTable& now = text.shop ? edited.shop : edited.items;
      const DescriptionTable& before = text.shop ? loaded.shop : loaded.items;
      NameChange change{item, thisColumn, text.heading, text.shop, text.field, {}, {}};
      decodeDescription(before, item, text.field, change.oldText);
      decodeDescription(now, item, text.field, change.newText);
      std::span<const uint8_t> old = roomBytes(before, item, text.field);
      bool keep = change.oldText == change.newText;
      if (!keep && holdsWideBytes(old, change.newText.size() + 1)) {
        console.printf(m.wideText, item, thisColumn, text.heading);
        state.nameSaving.refused.set(NameSaving::bit(item, thisColumn));
        keep = true;
      }
      // A text another row gave for the string stands: it was saved.
      if (!keep) state.nameSaving.refused.reset(NameSaving::bit(item, thisColumn));
      // Either way the room starts again from the file's bytes: a row read
      // earlier may have left a longer text behind the new terminator.
      std::copy(old.begin(), old.end(), roomBytes(now, item, text.field).begin());
      if (keep) continue;
      encodeDescription(now, item, text.field, change.newText);
      changes.push_back(std::move(change));
    }
  }
  return changes;
}

bool saveImageAndNames(const char* executablePath, RunState& state, Console& console) {
  if (!state.nameSaving.saves)
    return saveImage(executablePath, state.image, console, state.faults, &state.executableLock);
  console.print(m.saving);
  const std::vector<NameChange> changes = settleNameChanges(state, console);

  // At most a copy and a new content for each description file, then the executable.
  std::array<SavedFile, 5> files;
  size_t count = 0;
  std::vector<std::string> keptCopies;
  const VersionRecord& record = state.record();
  for (bool shop : {false, true}) {
    const char* path = shop ? record.shopDescriptionPath : record.itemDescriptionPath;
    const DescriptionTable& table = shop ? state.descriptions.shop : state.descriptions.items;
    bool changed = std::any_of(changes.begin(), changes.end(),
                               [&](const NameChange& change) { return change.shop == shop; });
    if (!changed) continue;
    std::vector<uint8_t> old;
    if (!readWholeFile(path, old) || old.size() < static_cast<size_t>(kDescriptionTableBytes)) {
      console.printf(m.cannotRead, pathForDisplay(path).c_str());
      return false;
    }
    // The stats file cannot give back a file's exact bytes: the first save
    // keeps the original beside it.
    std::string copy = std::string(path) + ".orig";
    if (kindOfPath(copy.c_str()) == PathKind::Nothing) {
      files[count].path = copy;
      files[count].content = old;
      files[count].creates = true;
      ++count;
      keptCopies.push_back(path);
    }
    putNameChanges(old, table, changes, shop);
    files[count].path = path;
    files[count].content = std::move(old);
    ++count;
  }
  files[count].path = executablePath;
  files[count].bytes = state.image.bytes();
  files[count].lock = &state.executableLock;
  ++count;
  for (size_t i = 0; i < count; ++i) {
    if (!files[i].content.empty()) files[i].bytes = files[i].content;
    files[i].faults = state.faults;
    const int only = state.faults.onlyFileOfSet;
    if (only != 0 && static_cast<size_t>(only) != i + 1) files[i].faults = kNoFaults;
  }

  if (!saveTogether(std::span(files.data(), count), console)) return false;
  for (const std::string& path : keptCopies)
    console.printf(m.keptOriginal, pathForDisplay(path.c_str()).c_str(),
                   pathForDisplay((path + ".orig").c_str()).c_str());
  printCount(static_cast<int>(changes.size()), m.oneSaved, m.savedCount, console);
  if (const size_t refused = state.nameSaving.refused.count(); refused > 0)
    printCount(static_cast<int>(refused), m.oneNotSaved, m.notSavedCount, console);
  return true;
}

}  // namespace torvane
