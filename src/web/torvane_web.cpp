// The page's way into the core: identify a build, make the stats file and
// patch a copy of the executable, all on bytes the page holds. Every call
// starts from the files it is given and keeps nothing afterwards.
#include <emscripten/bind.h>
#include <emscripten/val.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "descriptions/description_tables.h"
#include "driver/run.h"
#include "image/executable_image.h"
#include "run_state.h"
#include "statsfile/change_list.h"
#include "statsfile/dump.h"
#include "statsfile/game_text.h"
#include "statsfile/patch_reader.h"
#include "web/js_bytes.h"

namespace torvane {
namespace {

using emscripten::val;

// The files as the page hands them over: { executable, itemDescriptions,
// shopDescriptions }, a description file null when it was not found.
struct GameFiles {
  std::vector<uint8_t> executable;
  std::optional<std::vector<uint8_t>> items;
  std::optional<std::vector<uint8_t>> shop;

  explicit GameFiles(const val& files) : executable(copyFromJs(files["executable"])) {
    items = optionalBytesFromJs(files["itemDescriptions"]);
    shop = optionalBytesFromJs(files["shopDescriptions"]);
  }
  DescriptionFileBytes descriptionBytes() const {
    auto view = [](const std::optional<std::vector<uint8_t>>& bytes) {
      return bytes ? std::optional<ConstBytes>(*bytes) : std::nullopt;
    };
    return {view(items), view(shop)};
  }
};

// Loads the image and the description tables as the driver does; false after
// the failure was printed.
bool loadGame(const GameFiles& files, RunState& state, Console& console) {
  return loadImage(files.executable, state.image, state.version, console, state.faults) ==
             LoadOutcome::Loaded &&
         loadDescriptionTables(state.record(), files.descriptionBytes(), state.descriptions,
                               console, state.faults);
}

// What the tool prints holds the game's 8-bit text (names, keywords read
// from the stats file): shown in the code page of the build's language, as
// the editor shows it, never as UTF-8 it is not. Before a build is known,
// as Windows-1252.
GameCharset charsetOf(const RunState& state) {
  return state.version >= 0 ? gameCharsetOf(state.record()) : GameCharset::Windows1252;
}

val result(bool ok, const Console& console, GameCharset charset) {
  val out = val::object();
  out.set("ok", ok);
  out.set("messages", decodeGameText(charset, console.captured()));
  return out;
}

std::string toolVersion() { return kVersionText; }

// Which build a file of `length` bytes is, from its first bytes (at least up
// to the end of the signature): cheap enough to ask of every file of a folder.
// A file of no build gets the refusal loading it would print.
val identify(double length, const val& head) {
  std::vector<uint8_t> fileStart = copyFromJs(head);
  Console console;
  std::optional<int> row =
      identifyVersion(static_cast<int64_t>(length), signatureBytes(fileStart), console);
  if (!row) console.print("Unrecognized version of executable.\n");
  val out = result(row.has_value(), console, GameCharset::Windows1252);
  const VersionRecord* record = row ? &kVersionCatalogue[*row] : nullptr;
  out.set("label", record ? record->label : "");
  out.set("itemDescriptionPath", record ? record->itemDescriptionPath : "");
  out.set("shopDescriptionPath", record ? record->shopDescriptionPath : "");
  return out;
}

val openGame(const val& jsFiles) {
  GameFiles files(jsFiles);
  auto state = std::make_unique<RunState>();
  Console console;
  bool ok = loadGame(files, *state, console);
  val out = result(ok, console, charsetOf(*state));
  out.set("label", ok ? state->record().label : "");
  return out;
}

val makeStats(const val& jsFiles) {
  GameFiles files(jsFiles);
  auto state = std::make_unique<RunState>();
  Console console;
  bool ok = loadGame(files, *state, console);
  std::string text;
  if (ok) renderStatsFile(*state, text, LineEnds::CrLf);
  val out = result(ok, console, charsetOf(*state));
  out.set("statsFile", bytesToJs(std::string_view(text)));
  return out;
}

val patchExecutable(const val& jsFiles, const val& jsStatsText) {
  GameFiles files(jsFiles);
  std::vector<uint8_t> statsText = copyFromJs(jsStatsText);
  auto state = std::make_unique<RunState>();
  Console console;
  bool ok = loadGame(files, *state, console) &&
            applyStatsText({reinterpret_cast<const char*>(statsText.data()), statsText.size()},
                           *state, console);
  val out = result(ok, console, charsetOf(*state));
  out.set("executable", bytesToJs(ok ? state->image.bytes() : ConstBytes{}));
  val changes = val::array();
  if (ok)
    for (const Change& change : listChanges(state->version, files.executable, state->image.bytes()))
      changes.call<void>("push", decodeGameText(charsetOf(*state), changeLine(change)));
  out.set("changes", changes);
  return out;
}

}  // namespace
}  // namespace torvane

EMSCRIPTEN_BINDINGS(torvane) {
  emscripten::function("toolVersion", &torvane::toolVersion);
  emscripten::function("identify", &torvane::identify);
  emscripten::function("openGame", &torvane::openGame);
  emscripten::function("makeStats", &torvane::makeStats);
  emscripten::function("patchExecutable", &torvane::patchExecutable);
}
