/*
 * Builds the tab-separated heading line and turns a build, a field and an item number into image
 * bytes. Reads and writes both go through fieldPosition, which adds the slot's offset to the
 * item's record offset and passes on the empty result when the item has no record in that class.
 */
#include "image/field_catalogue.h"

namespace torvane {

std::string columnHeadings() {
  std::string line = kFixedHeadings;
  for (FieldRef field : kFieldWalk) {
    // The tab goes before each name because the fixed headings end without one.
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
  FieldType type = field.fieldSlot().type;
  if (!at || type == FieldType::None) return std::nullopt;
  return readFieldAt(image, type, *at);
}

bool writeField(Bytes image, int version, FieldRef field, int32_t item, int32_t value) {
  std::optional<int32_t> at = fieldPosition(version, field, item);
  FieldType type = field.fieldSlot().type;
  // An empty slot has no bytes of its own: writing it would hit the record's first field.
  if (!at || type == FieldType::None) return false;
  writeFieldAt(image, type, *at, value);
  return true;
}

}  // namespace torvane
