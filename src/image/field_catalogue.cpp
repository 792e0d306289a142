#include "image/field_catalogue.h"

namespace torvane {

std::string columnHeadings() {
  std::string line = kFixedHeadings;
  for (FieldRef field : kFieldWalk) {
    line += '\t';
    line += field.fieldSlot().columnName;
  }
  for (const AttachmentKind& kind : kAttachmentKinds) {
    line += '\t';
    line += kind.name;
    line += '?';
  }
  return line;
}

std::optional<int32_t> fieldPosition(int version, FieldRef field, int32_t item) {
  std::optional<int32_t> record = classRecordOffset(version, field.itemClass, item);
  if (!record) return std::nullopt;
  return *record + field.fieldSlot().offset;
}

std::optional<int32_t> readField(ConstBytes image, int version, FieldRef field, int32_t item) {
  std::optional<int32_t> at = fieldPosition(version, field, item);
  if (!at) return std::nullopt;
  switch (field.fieldSlot().type) {
    case FieldType::Unsigned8: return loadU8(image, *at);
    case FieldType::Unsigned16: return loadU16(image, *at);
    case FieldType::Signed8: return static_cast<int8_t>(loadU8(image, *at));
    case FieldType::Signed16: return static_cast<int16_t>(loadU16(image, *at));
    case FieldType::None: break;
  }
  return std::nullopt;
}

bool writeField(Bytes image, int version, FieldRef field, int32_t item, int32_t value) {
  std::optional<int32_t> at = fieldPosition(version, field, item);
  int width = fieldWidth(field.fieldSlot().type);
  // An empty slot has no bytes of its own: writing it would hit the record's first field.
  if (!at || width == 0) return false;
  auto bits = static_cast<uint32_t>(value);
  if (width == 1)
    storeU8(image, *at, static_cast<uint8_t>(bits));
  else
    storeU16(image, *at, static_cast<uint16_t>(bits));
  return true;
}

}  // namespace torvane
