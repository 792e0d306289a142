// Bytes between the page's Uint8Arrays and the core, for both bindings.
#pragma once

#include <emscripten/val.h>

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "base/bytes.h"

namespace torvane {

// A copy of a Uint8Array's bytes, taken with one set() into the heap.
inline std::vector<uint8_t> copyFromJs(const emscripten::val& array) {
  std::vector<uint8_t> bytes(array["length"].as<size_t>());
  emscripten::val(emscripten::typed_memory_view(bytes.size(), bytes.data()))
      .call<void>("set", array);
  return bytes;
}

// Nothing for null or undefined: a file the page did not find.
inline std::optional<std::vector<uint8_t>> optionalBytesFromJs(const emscripten::val& value) {
  if (value.isNull() || value.isUndefined()) return std::nullopt;
  return copyFromJs(value);
}

// A Uint8Array of its own, so it outlives the call.
inline emscripten::val bytesToJs(ConstBytes bytes) {
  return emscripten::val::global("Uint8Array")
      .new_(emscripten::typed_memory_view(bytes.size(), bytes.data()));
}
inline emscripten::val bytesToJs(std::string_view bytes) {
  return bytesToJs(ConstBytes{reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()});
}

}  // namespace torvane
