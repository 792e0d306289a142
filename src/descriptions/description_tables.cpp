#include "descriptions/description_tables.h"

#include <algorithm>
#include <new>
#include <optional>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace torvane {

namespace {

// The file's role decides its messages.
struct DescriptionFileRole {
  const char* missingMessage;
  const char* shortReadMessage;
  RunBuffer buffer;
};

constexpr DescriptionFileRole kItemFile = {
    "Error reading item descriptions.\nYou must have the %s file installed.\n",
    "Error while reading item descriptions (Read %d of %d bytes).\n",
    RunBuffer::ItemDescriptions};
constexpr DescriptionFileRole kShopFile = {
    "Error reading Bobby Ray's item descriptions.\nYou must have the %s file installed.\n",
    "Error while reading Bobby Ray's item descriptions (Read %d of %d bytes).\n",
    RunBuffer::ShopDescriptions};

// Where a description file's bytes come from: the file at `path`, or bytes
// handed over in memory (none when the file is missing).
struct DescriptionSource {
  const char* path;
  bool inMemory = false;
  std::optional<ConstBytes> bytes;
};

// Opens the file, takes the table's memory, then fills it, in this order: each
// step has its own message.
bool loadTable(const DescriptionSource& source, const DescriptionFileRole& role,
               DescriptionTable& table, Console& console, const FaultPlan& faults) {
  InputFile file;
  bool found = source.inMemory ? source.bytes.has_value() : openInput(source.path, file, faults);
  if (!found) {
    console.printf(role.missingMessage, pathForDisplay(source.path).c_str());
    return false;
  }
  table.data.reset(faults.unallocated == role.buffer
                       ? nullptr
                       : new (std::nothrow) uint8_t[kDescriptionTableBytes]);
  if (!table.data) {
    console.printf("Unable to allocate %d bytes.\n", kDescriptionTableBytes);
    if (!source.inMemory) closeInput(file);
    return false;
  }
  // Whatever lies beyond the table is not looked at; a file gets one block read.
  size_t got = 0;
  if (source.inMemory) {
    got = std::min(source.bytes->size(), static_cast<size_t>(kDescriptionTableBytes));
    std::copy_n(source.bytes->begin(), got, table.data.get());
  } else {
    bool failed = false;
    got = readSome(file, table.data.get(), kDescriptionTableBytes, failed);
    closeInput(file);
  }
  if (got != static_cast<size_t>(kDescriptionTableBytes)) {
    console.printf(role.shortReadMessage, static_cast<int>(got), kDescriptionTableBytes);
    table.data.reset();
    return false;
  }
  return true;
}

bool loadTables(const VersionRecord& version, const DescriptionSource& items,
                const DescriptionSource& shop, DescriptionTables& tables, Console& console,
                const FaultPlan& faults) {
  console.print("\nReading item descriptions...");
  if (!loadTable(items, kItemFile, tables.items, console, faults)) return false;
  return !version.hasShopDescriptions() || loadTable(shop, kShopFile, tables.shop, console, faults);
}

bool itemInTable(int32_t item) { return item >= 0 && item < kItemCount; }

// The bytes of one string field of an item, checked once for the whole
// string; empty when the item is out of range or the table is not loaded.
template <typename Span>
Span fieldBytes(Span table, int32_t item, DescriptionField field) {
  if (!itemInTable(item)) return {};
  int64_t start = static_cast<int64_t>(item) * kDescriptionRecordBytes + field.start;
  int64_t length = 2 * static_cast<int64_t>(field.room);
  if (!rangeInside(table.size(), start, length)) return {};
  return table.subspan(static_cast<size_t>(start), static_cast<size_t>(length));
}

#if defined(__SSE2__)
// Eight characters from `at` on, shifted, into the low bytes of their 16-bit
// slots; the high bytes keep their content.
void encodeEightCharacters(Bytes stored, std::string_view text, size_t at) {
  __m128i characters = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(text.substr(at, 8).data()));
  // Each signed byte above a space compares to -1: subtracting that adds the shift.
  __m128i coded = _mm_sub_epi8(characters, _mm_cmpgt_epi8(characters, _mm_set1_epi8(0x20)));
  auto* slots = reinterpret_cast<__m128i*>(stored.subspan(2 * at, 16).data());
  __m128i kept = _mm_and_si128(_mm_loadu_si128(slots), _mm_set1_epi16(static_cast<int16_t>(0xFF00)));
  _mm_storeu_si128(slots, _mm_or_si128(kept, _mm_unpacklo_epi8(coded, _mm_setzero_si128())));
}

// The reverse: the low bytes of eight slots from `at` on, unshifted, into
// `text`; how many of them come before a terminator (8 when none does).
size_t decodeEightCharacters(ConstBytes stored, size_t at, char* text) {
  __m128i slots = _mm_loadu_si128(reinterpret_cast<const __m128i*>(stored.subspan(2 * at, 16).data()));
  __m128i low = _mm_packus_epi16(_mm_and_si128(slots, _mm_set1_epi16(0x00FF)), _mm_setzero_si128());
  // Each signed byte above a space compares to -1: adding that takes the shift away.
  __m128i decoded = _mm_add_epi8(low, _mm_cmpgt_epi8(low, _mm_set1_epi8(0x20)));
  _mm_storel_epi64(reinterpret_cast<__m128i*>(text), decoded);
  unsigned zeros = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(low, _mm_setzero_si128()))) & 0xFF;
  return zeros == 0 ? 8 : static_cast<size_t>(__builtin_ctz(zeros));
}
#endif

}  // namespace

bool loadDescriptionTables(const VersionRecord& version, const DescriptionFileBytes& files,
                           DescriptionTables& tables, Console& console,
                           const FaultPlan& faults) {
  return loadTables(version, {version.itemDescriptionPath, true, files.items},
                    {version.shopDescriptionPath, true, files.shop}, tables, console, faults);
}

bool loadDescriptionTables(const VersionRecord& version, DescriptionTables& tables,
                           Console& console, const FaultPlan& faults) {
  return loadTables(version, {version.itemDescriptionPath, false, std::nullopt},
                    {version.shopDescriptionPath, false, std::nullopt}, tables, console, faults);
}

void copyDescriptionTable(const DescriptionTable& from, DescriptionTable& to) {
  if (!from.data) {
    to.data.reset();
    return;
  }
  if (!to.data) to.data = std::make_unique<uint8_t[]>(kDescriptionTableBytes);
  std::copy_n(from.data.get(), kDescriptionTableBytes, to.data.get());
}

void decodeDescription(const DescriptionTable& table, int32_t item, DescriptionField field,
                       std::string& out) {
  ConstBytes stored = fieldBytes(table.bytes(), item, field);
  // Decoded in place at the end of `out`, grown once to the whole room.
  const size_t slots = stored.size() / 2;
  const size_t start = out.size();
  out.resize(start + slots);
  char* text = out.data() + start;
  size_t length = 0;
#if defined(__SSE2__)
  while (length + 8 <= slots) {
    size_t decoded = decodeEightCharacters(stored, length, text + length);
    length += decoded;
    if (decoded < 8) {
      out.resize(start + length);
      return;
    }
  }
#endif
  for (; length < slots && stored[2 * length] != 0; ++length)
    text[length] = static_cast<char>(decodeCharacter(stored[2 * length]));
  out.resize(start + length);
}

bool encodeDescription(DescriptionTable& table, int32_t item, DescriptionField field,
                       std::string_view text) {
  if (!itemInTable(item)) return false;
  size_t fits = std::min(text.size(), static_cast<size_t>(field.room - 1));
  Bytes stored = fieldBytes(table.bytes(), item, field);
  if (!stored.empty()) {
    size_t j = 0;
#if defined(__SSE2__)
    if (fits >= 8) {
      for (; fits - j >= 8; j += 8) encodeEightCharacters(stored, text, j);
      // The last characters as one more step that ends with them: what it
      // overlaps it stores again, alike.
      if (j < fits) encodeEightCharacters(stored, text, fits - 8);
      j = fits;
    }
#endif
    for (; j < fits; ++j) stored[2 * j] = encodeCharacter(static_cast<uint8_t>(text[j]));
    stored[2 * fits] = 0;
  }
  return fits == text.size();
}

}  // namespace torvane
