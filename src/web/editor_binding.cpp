// The item editor's way into the core: one editing session over the game files
// the page opened. The page shows the cells and the change lines it gets from
// here and hands back what was typed; every rule of the stats file, the checks
// of typed values included, stays in the core (editing/stats_editor.h).
// Text crosses as UTF-8; the core holds it in the game's code page.
#include <emscripten/bind.h>
#include <emscripten/val.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "descriptions/description_tables.h"
#include "editing/change_list.h"
#include "editing/changes_file.h"
#include "editing/stats_cells.h"
#include "editing/stats_editor.h"
#include "editing/stats_text.h"
#include "image/executable_image.h"
#include "image/weapon_attachments.h"
#include "platform/wide_text.h"
#include "run_state.h"
#include "statsfile/name_saving.h"
#include "web/js_bytes.h"

namespace torvane {
namespace {

using emscripten::val;

template <typename T>
val arrayToJs(const char* type, const std::vector<T>& values) {
  return val::global(type).new_(emscripten::typed_memory_view(values.size(), values.data()));
}

// Cells cross as one string, each ended by a zero (no stored string holds
// one), decoded from the game's code page once it is whole.
void appendCell(std::string& out, const std::string& text) {
  out += text;
  out += '\0';
}

// What was typed, as UTF-8. A JavaScript string is UTF-16 and may hold a
// surrogate without its partner, which reaches the check as its own
// three-byte form, to be named there, not mistaken for another character.
std::string typedText(const val& text) { return utf8FromUtf16(text.as<std::u16string>()); }

// The conflicts of a changes file that the page is given, of however many.
constexpr size_t kShownConflicts = 100;

class ItemEditor {
 public:
  // files: { executable, itemDescriptions, shopDescriptions }, a description
  // file null where the page did not find it.
  explicit ItemEditor(const val& files) {
    std::vector<uint8_t> executable = copyFromJs(files["executable"]);
    std::optional<std::vector<uint8_t>>& items = itemFile_;
    std::optional<std::vector<uint8_t>>& shop = shopFile_;
    items = optionalBytesFromJs(files["itemDescriptions"]);
    shop = optionalBytesFromJs(files["shopDescriptions"]);
    DescriptionFileBytes descriptions{
        items ? std::optional<ConstBytes>(*items) : std::nullopt,
        shop ? std::optional<ConstBytes>(*shop) : std::nullopt};
    RunState state;
    ok_ = loadImage(executable, state.image, state.version, console_, state.faults) ==
              LoadOutcome::Loaded &&
          loadDescriptionTables(state.record(), descriptions, state.descriptions, console_,
                                state.faults);
    if (ok_) startEditing(editor_, std::move(state));
  }

  bool ok() const { return ok_; }
  std::string messages() const { return console_.captured(); }
  std::string label() const { return ok_ ? editor_.opened.record().label : ""; }
  int importCount() const { return ok_ ? static_cast<int>(editor_.bases.size()) - 1 : 0; }

  // What does not change while editing: the columns, classes and storages.
  val layout() const {
    val out = val::object();
    out.set("charset", gameCharsetInfo(editor_.charset).name);
    out.set("hasShop", editor_.opened.descriptions.hasShop());
    val columns = val::array();
    for (int32_t column = 1; column <= kItemColumnCount; ++column) {
      val c = val::object();
      c.set("column", column);
      c.set("heading", std::string(itemColumnHeading(column)));
      c.set("itemClass", itemColumnClass(column));
      c.set("attachmentKind", itemColumnAttachmentKind(column));
      columns.call<void>("push", c);
    }
    out.set("itemColumns", columns);
    val classes = val::array();
    for (int c = 0; c < kItemClassCount; ++c) {
      const ClassLayout& layout = classLayout(editor_.opened.version, static_cast<ItemClass>(c));
      val entry = val::object();
      entry.set("name", std::string(layout.className));
      entry.set("firstItem", layout.firstItem);
      entry.set("lastItem", layout.lastItem);
      classes.call<void>("push", entry);
    }
    out.set("classes", classes);
    val attachments = val::array();
    for (const AttachmentKind& kind : kAttachmentKinds) {
      val entry = val::object();
      entry.set("name", std::string(kind.name));
      entry.set("item", kind.itemNumber);
      attachments.call<void>("push", entry);
    }
    out.set("attachmentKinds", attachments);
    val keywords = val::array();
    for (int k = 0; k < kRowKindCount; ++k)
      keywords.call<void>("push", std::string(rowKeyword(static_cast<RowKind>(k))));
    out.set("rowKeywords", keywords);
    val storages = val::array();
    for (const NumberStorage& number : kNumberStorages) {
      val entry = val::object();
      entry.set("storage", static_cast<int>(number.storage));
      entry.set("name", std::string(number.name));
      entry.set("lowest", number.lowest);
      entry.set("highest", number.highest);
      storages.call<void>("push", entry);
    }
    out.set("numberStorages", storages);
    // CellStorage by its number, as sheet().storages gives it.
    constexpr const char* kStorageNames[] = {"notApplicable", "rowLabel", "description",
                                             "unsigned8", "signed8", "unsigned16",
                                             "signed16", "flag", "text"};
    static_assert(static_cast<int>(CellStorage::Text) + 1 == sizeof kStorageNames / sizeof kStorageNames[0]);
    val storageNames = val::array();
    for (const char* name : kStorageNames) storageNames.call<void>("push", std::string(name));
    out.set("storageNames", storageNames);
    return out;
  }

  // Every cell of the current state, row by row, with its storage and room.
  val sheet() const {
    const StatsSheet& sheet = editor_.currentSheet;
    std::string text;
    text.reserve(512 * 1024);
    std::vector<int32_t> cellCounts, numbers, rooms;
    std::vector<uint8_t> kinds, storages;
    for (size_t r = 0; r < sheet.rows.size(); ++r) {
      const SheetRow& row = sheet.rows[r];
      kinds.push_back(static_cast<uint8_t>(row.kind));
      numbers.push_back(row.number);
      cellCounts.push_back(static_cast<int32_t>(row.cells.size()));
      for (size_t c = 0; c < row.cells.size(); ++c) {
        appendCell(text, row.cells[c]);
        CellType type = cellType(sheet, static_cast<int32_t>(r), static_cast<int32_t>(c + 1));
        storages.push_back(static_cast<uint8_t>(type.storage));
        rooms.push_back(type.room);
      }
    }
    val out = val::object();
    out.set("text", decodeGameText(editor_.charset, text));
    out.set("cellCounts", arrayToJs("Int32Array", cellCounts));
    out.set("kinds", arrayToJs("Uint8Array", kinds));
    out.set("numbers", arrayToJs("Int32Array", numbers));
    out.set("storages", arrayToJs("Uint8Array", storages));
    out.set("rooms", arrayToJs("Int32Array", rooms));
    return out;
  }

  val check(int32_t row, int32_t column, const val& typed) const {
    CellEntry entry = checkEditorEntry(editor_, row, column, typedText(typed));
    val out = val::object();
    out.set("accepted", entry.accepted);
    out.set("text", decodeGameText(editor_.charset, entry.text));
    out.set("reason", entry.reasonInPlainWords());
    out.set("warning", entry.warning);
    return out;
  }

  // edits: [{ row, column, text }], text as typed; replaces the edits over the
  // last import (or the opened executable).
  val setEdits(const val& edits) {
    std::vector<CellEdit> cellEdits;
    if (!toCellEdits(edits, cellEdits)) return refused();
    return stateResult(torvane::setEdits(editor_, std::move(cellEdits)));
  }

  // As setEdits, and how many of the file's item names differ from the
  // game's, of how many compared: a file of another build, where most differ;
  // and what the file tells of itself: cut, or shaped as another build's.
  val importStats(const val& bytes) {
    std::vector<uint8_t> text = copyFromJs(bytes);
    EditResult result =
        importStatsText(editor_, {reinterpret_cast<const char*>(text.data()), text.size()});
    val out = stateResult(result);
    out.set("namesDiffering", result.itemNames.differing);
    out.set("namesCompared", result.itemNames.compared);
    out.set("namesFromAnotherBuild", result.itemNames.fromAnotherBuild());
    const StatsFileFindings& found = result.statsFile;
    val cut = val::null();
    if (found.endsCut) {
      cut = val::object();
      cut.set("keyword", found.cutKeyword);
      cut.set("row", found.cutRow);
      cut.set("column", found.cutColumn);
    }
    out.set("endsCut", cut);
    out.set("rowsMissing", found.rowsMissing);
    out.set("itemRows", found.itemRows);
    out.set("tableRows", found.tableRows);
    out.set("madeOn", found.madeOn);
    out.set("valuesCut", found.valuesCut);
    return out;
  }

  val dropLastImport(const val& edits) {
    std::vector<CellEdit> cellEdits;
    if (!toCellEdits(edits, cellEdits)) return refused();
    return stateResult(torvane::dropLastImport(editor_, std::move(cellEdits)));
  }

  // The current edits, as setEdits takes them.
  val edits() const {
    val out = val::array();
    for (const CellEdit& edit : editor_.edits) out.call<void>("push", editToJs(edit));
    return out;
  }

  // Every change from the opened executable, as `check` reports it, with the
  // edit that takes it back (null where no cell does) and the item row it
  // concerns (-1 for others).
  val changes() {
    val out = val::array();
    for (const Change& change : currentChanges(editor_)) {
      val entry = val::object();
      entry.set("line", decodeGameText(editor_.charset, changeLine(change)));
      UndoingEdit undo = undoingEdit(editor_, change);
      entry.set("undo", undo.exists ? editToJs(undo.edit) : val::null());
      bool itemRow = change.kind == ChangeKind::ItemField ||
                     change.kind == ChangeKind::AttachmentAdded ||
                     change.kind == ChangeKind::AttachmentRemoved;
      int32_t item = change.kind == ChangeKind::ItemField ? change.row : change.weapon;
      entry.set("item", itemRow && item >= 0 && item < kItemCount ? item : -1);
      bool attachment = change.kind == ChangeKind::AttachmentAdded ||
                        change.kind == ChangeKind::AttachmentRemoved;
      entry.set("attachmentItem", attachment ? change.attachmentItem : -1);
      entry.set("attachmentAdded", change.kind == ChangeKind::AttachmentAdded);
      entry.set("rebuild", isRebuildLine(change));
      out.call<void>("push", entry);
    }
    return out;
  }

  // What any save does to the opened attachment table by itself: the entries
  // it drops (pairs no item can use) and whether it writes the same pairs in
  // another order.
  val rebuild() {
    int32_t dropped = 0;
    bool reordered = false;
    for (const Change& change : rebuilt().changes) {
      dropped += change.kind == ChangeKind::AttachmentRemoved ? 1 : 0;
      reordered = reordered || change.kind == ChangeKind::AttachmentsReordered;
    }
    val out = val::object();
    out.set("dropped", dropped);
    out.set("reordered", reordered);
    return out;
  }

  // The pairs the weapon attachment table holds now, against its entries.
  val attachmentUse() const {
    const VersionRecord& version = editor_.current.record();
    WeaponAttachmentFlags flags = collectWeaponAttachments(editor_.current.image.bytes(), version);
    int32_t used = 0;
    for (uint8_t kinds : flags.kinds)
      for (int k = 0; k < kAttachmentKindCount; ++k) used += kinds >> k & 1;
    val out = val::object();
    out.set("used", used);
    out.set("capacity", chainedTableBounds(version, ChainedTable::WeaponAttachments).entryCount());
    return out;
  }

  val executable() const {
    return bytesToJs(editor_.current.image.bytes());
  }

  val statsFile() const { return bytesToJs(currentStatsFile(editor_)); }

  // The description files as patch --names of the current state writes them:
  // each file's bytes as opened with the changed strings' rooms taken from
  // the current tables; null for a file in which no string changed.
  val descriptionFiles() const {
    const std::vector<NameChange> changes = currentNameChanges(editor_);
    val out = val::object();
    for (bool shop : {false, true}) {
      const std::optional<std::vector<uint8_t>>& opened = shop ? shopFile_ : itemFile_;
      const bool changed = std::any_of(changes.begin(), changes.end(),
                                       [&](const NameChange& change) { return change.shop == shop; });
      val file = val::null();
      if (changed && opened) {
        std::vector<uint8_t> bytes = *opened;
        putNameChanges(bytes, shop ? editor_.current.descriptions.shop
                                   : editor_.current.descriptions.items,
                       changes, shop);
        file = bytesToJs(bytes);
      }
      out.set(shop ? "shop" : "items", file);
    }
    return out;
  }

  // The current state's change list as a changes file, as check writes it.
  // The rebuild's own lines are left out: applying the file makes them anyway.
  val changesFile() {
    std::vector<Change> changes = currentChanges(editor_);
    std::erase_if(changes, [&](const Change& change) { return isRebuildLine(change); });
    return bytesToJs(changesFileText(editor_.opened.record(), changes));
  }

  // Whether a file is a changes file, told from its first block as check and
  // patch tell it: only that block is copied.
  bool isChangesFile(const val& bytes) const {
    std::vector<uint8_t> start = copyFromJs(bytes.call<val>("subarray", 0, static_cast<double>(kTextFileLookBytes)));
    return isChangesFileText({reinterpret_cast<const char*>(start.data()), start.size()});
  }

  // A changes file read against the current state: the edits of the cells
  // that apply it (the page makes them one step), or its conflicts, with the
  // messages check prints for it. A file without a change list or a change
  // line, or a report not whole, counts as a conflict, so that nothing of it
  // is applied.
  val readChangesFile(const val& bytes) const {
    std::vector<uint8_t> file = copyFromJs(bytes);
    // The page saves names: their lines apply, as with --names.
    ChangesFileReading reading =
        readChangesText({reinterpret_cast<const char*>(file.data()), file.size()},
                        sheetTextOf(editor_.currentSheet), true);
    // A file of a million bad lines has as many conflicts: the page lists the
    // first ones and the count, and applies nothing of it either way.
    const size_t conflictCount = reading.conflicts.size();
    if (reading.conflicts.size() > kShownConflicts) reading.conflicts.resize(kShownConflicts);
    Console console;
    printChangesReading(reading, editor_.opened.record(), console);
    std::string error = readingError(reading);
    if (!error.empty()) reading.conflicts.push_back(error);
    val out = val::object();
    out.set("isChangesFile",
            isChangesFileText({reinterpret_cast<const char*>(file.data()), file.size()}));
    val edits = val::array();
    for (const CellEdit& edit : reading.edits) edits.call<void>("push", editToJs(edit));
    out.set("edits", edits);
    val conflicts = val::array();
    for (const std::string& conflict : reading.conflicts)
      conflicts.call<void>("push", decodeGameText(editor_.charset, conflict));
    out.set("conflicts", conflicts);
    out.set("conflictCount", static_cast<double>(conflictCount + (error.empty() ? 0 : 1)));
    out.set("changing", reading.changing);
    out.set("alreadyApplied", reading.alreadyApplied);
    out.set("madeOn", decodeGameText(editor_.charset, reading.madeOn));
    out.set("messages", decodeGameText(editor_.charset, console.captured()));
    return out;
  }

 private:
  val editToJs(const CellEdit& edit) const {
    val out = val::object();
    out.set("row", edit.row);
    out.set("column", edit.column);
    out.set("text", decodeGameText(editor_.charset, edit.text));
    return out;
  }

  bool toCellEdits(const val& edits, std::vector<CellEdit>& out) {
    refusal_.clear();
    auto count = edits["length"].as<size_t>();
    for (size_t i = 0; i < count; ++i) {
      val edit = edits[i];
      auto row = edit["row"].as<int32_t>();
      auto column = edit["column"].as<int32_t>();
      CellEntry entry = checkEditorEntry(editor_, row, column, typedText(edit["text"]));
      if (!entry.accepted) {
        refusal_ = entry.reasonInPlainWords();
        return false;
      }
      out.push_back({row, column, std::move(entry.text)});
    }
    return true;
  }

  val refused() const {
    val out = val::object();
    out.set("outcome", std::string("refused"));
    out.set("messages", refusal_);
    out.set("changed", arrayToJs("Int32Array", std::vector<int32_t>{}));
    out.set("texts", std::string());
    return out;
  }

  // The outcome, the messages, and the cells that now show another text.
  val stateResult(const EditResult& result) const {
    constexpr const char* kOutcomes[] = {"applied", "refused", "failed"};
    val out = val::object();
    out.set("outcome", std::string(kOutcomes[static_cast<int>(result.outcome)]));
    out.set("messages", decodeGameText(editor_.charset, result.messages));
    std::vector<int32_t> changed;
    std::string texts;
    for (CellRef cell : editor_.changedCells) {
      changed.push_back(cell.row);
      changed.push_back(cell.column);
      appendCell(texts, editor_.currentSheet.rows[static_cast<size_t>(cell.row)]
                            .cells[static_cast<size_t>(cell.column - 1)]);
    }
    out.set("changed", arrayToJs("Int32Array", changed));
    out.set("texts", decodeGameText(editor_.charset, texts));
    std::vector<int32_t> shared;
    for (CellRef cell : result.sharedCells) {
      shared.push_back(cell.row);
      shared.push_back(cell.column);
    }
    out.set("shared", arrayToJs("Int32Array", shared));
    return out;
  }

  // What a patch of the opened executable's own stats file changes, and its
  // lines: a patch of the whole file, made once, when first asked (the page
  // asks once the game is on screen), not while opening.
  struct Rebuilt {
    bool known = false;
    std::vector<Change> changes;
    std::vector<std::string> lines;
  };
  const Rebuilt& rebuilt() {
    if (!rebuilt_.known && ok_) {
      rebuilt_.changes = rebuildChanges(editor_);
      for (const Change& change : rebuilt_.changes) rebuilt_.lines.push_back(changeLine(change));
    }
    rebuilt_.known = true;
    return rebuilt_;
  }

  // Whether a change is one the rebuild of the opened table makes by itself.
  bool isRebuildLine(const Change& change) {
    if (change.kind != ChangeKind::AttachmentRemoved && change.kind != ChangeKind::AttachmentAdded &&
        change.kind != ChangeKind::AttachmentsReordered)
      return false;
    const std::vector<std::string>& lines = rebuilt().lines;
    return std::find(lines.begin(), lines.end(), changeLine(change)) != lines.end();
  }

  bool ok_ = false;
  std::optional<std::vector<uint8_t>> itemFile_;  // the description files as opened
  std::optional<std::vector<uint8_t>> shopFile_;
  Console console_;
  StatsEditor editor_;
  std::string refusal_;
  Rebuilt rebuilt_;
};

}  // namespace
}  // namespace torvane

EMSCRIPTEN_BINDINGS(torvane_editor) {
  emscripten::class_<torvane::ItemEditor>("ItemEditor")
      .constructor<const emscripten::val&>()
      .function("ok", &torvane::ItemEditor::ok)
      .function("messages", &torvane::ItemEditor::messages)
      .function("label", &torvane::ItemEditor::label)
      .function("importCount", &torvane::ItemEditor::importCount)
      .function("layout", &torvane::ItemEditor::layout)
      .function("sheet", &torvane::ItemEditor::sheet)
      .function("check", &torvane::ItemEditor::check)
      .function("setEdits", &torvane::ItemEditor::setEdits)
      .function("importStats", &torvane::ItemEditor::importStats)
      .function("dropLastImport", &torvane::ItemEditor::dropLastImport)
      .function("edits", &torvane::ItemEditor::edits)
      .function("changes", &torvane::ItemEditor::changes)
      .function("attachmentUse", &torvane::ItemEditor::attachmentUse)
      .function("rebuild", &torvane::ItemEditor::rebuild)
      .function("executable", &torvane::ItemEditor::executable)
      .function("statsFile", &torvane::ItemEditor::statsFile)
      .function("changesFile", &torvane::ItemEditor::changesFile)
      .function("descriptionFiles", &torvane::ItemEditor::descriptionFiles)
      .function("isChangesFile", &torvane::ItemEditor::isChangesFile)
      .function("readChangesFile", &torvane::ItemEditor::readChangesFile);
}
