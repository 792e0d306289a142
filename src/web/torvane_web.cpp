// The page's way into the core before a game is open: the tool's version,
// and which build a file is. Editing, making and patching go through the
// editor's binding.
#include <emscripten/bind.h>
#include <emscripten/val.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/console.h"
#include "driver/run.h"
#include "image/executable_image.h"
#include "image/version_catalogue.h"
#include "web/js_bytes.h"

namespace torvane {
namespace {

using emscripten::val;

std::string toolVersion() { return kVersionText; }

// Why a file of `length` bytes is no build, in the page's words: its size
// matches none, or it matches builds whose signature the file lacks.
std::string unknownBuildReason(int64_t length) {
  std::string sameSize;
  for (const VersionRecord& record : kVersionCatalogue)
    if (record.fileSize == length) sameSize += (sameSize.empty() ? "" : " or ") + std::string(record.label);
  std::string size = std::to_string(length) + " bytes";
  if (sameSize.empty()) return "its size (" + size + ") is that of no build the tool knows";
  return "its size (" + size + ") is that of " + sameSize +
         ", but the bytes that tell the build apart differ: it is another version, or a copy "
         "that another program changed";
}

// Which build a file of `length` bytes is, from its first bytes (at least up
// to the end of the signature): cheap enough to ask of every file of a folder.
// A file of no build gets the refusal loading it would print, and the reason.
val identify(double length, const val& head) {
  std::vector<uint8_t> fileStart = copyFromJs(head);
  Console console;
  std::optional<int> row =
      identifyVersion(static_cast<int64_t>(length), signatureBytes(fileStart), console);
  if (!row) console.print("Unrecognized version of executable.\n");
  const VersionRecord* record = row ? &kVersionCatalogue[*row] : nullptr;
  val out = val::object();
  out.set("ok", row.has_value());
  out.set("messages", console.captured());  // the catalogue's labels and messages are ASCII
  out.set("label", record ? record->label : "");
  out.set("reason", row ? std::string() : unknownBuildReason(static_cast<int64_t>(length)));
  out.set("itemDescriptionPath", record ? record->itemDescriptionPath : "");
  out.set("shopDescriptionPath", record ? record->shopDescriptionPath : "");
  return out;
}

}  // namespace
}  // namespace torvane

EMSCRIPTEN_BINDINGS(torvane) {
  emscripten::function("toolVersion", &torvane::toolVersion);
  emscripten::function("identify", &torvane::identify);
}
