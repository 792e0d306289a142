#include "statsfile/heading_line.h"

#include <climits>

#include "statsfile/patch_messages.h"

namespace torvane::reader {

namespace {

// The values index kClassColumns, so both must keep the same order.
enum class LegacyLayout : uint8_t { Current, Headings73, Headings72 };

struct LayoutChoice {
  int64_t tabs;
  LegacyLayout layout;
};
constexpr LayoutChoice kLayoutChoices[] = {
    {69, LegacyLayout::Current},
    {73, LegacyLayout::Headings73},
    {72, LegacyLayout::Headings72},
};

constexpr int kLastSlotWithOlderColumn = 24;

// Slot by slot, as the field walk goes; the older layouts also had a column at
// each empty "Weapons" slot up to slot 24.
constexpr ClassColumns makeClassColumns(LegacyLayout layout) {
  ClassColumns plan;
  for (int c = 0; c < kItemClassCount; ++c) {
    // Set before the slots are walked, so a class without columns starts where the next one does.
    plan.firstOfClass[static_cast<size_t>(c)] = plan.count;
    for (int s = 0; s < kSlotsPerClass; ++s) {
      FieldRef field = {static_cast<ItemClass>(c), static_cast<int8_t>(s)};
      if (kFieldSlots[c][s].type != FieldType::None) {
        // The 72-heading layout had no "BR's Fire Rate" column.
        if (layout == LegacyLayout::Headings72 && field.itemClass == ItemClass::BobbyRays2)
          continue;
        const FieldSlot& slot = kFieldSlots[c][s];
        plan.columns[static_cast<size_t>(plan.count++)] = {field.itemClass, false, slot.type,
                                                           slot.offset, slot.columnName};
      } else if (layout != LegacyLayout::Current && field.itemClass == ItemClass::Weapons &&
                 s <= kLastSlotWithOlderColumn) {
        // A default column is unused: it is read past and keeps the later columns in step.
        plan.columns[static_cast<size_t>(plan.count++)] = {};
      }
    }
  }
  plan.firstOfClass[kItemClassCount] = plan.count;
  return plan;
}

constexpr ClassColumns kClassColumns[] = {
    makeClassColumns(LegacyLayout::Current),
    makeClassColumns(LegacyLayout::Headings73),
    makeClassColumns(LegacyLayout::Headings72),
};

// The columns of an item row make up the heading line's tab count.
constexpr bool layoutsMatchTabCounts() {
  for (const LayoutChoice& choice : kLayoutChoices) {
    const ClassColumns& plan = kClassColumns[static_cast<int>(choice.layout)];
    // The row number comes before the first tab and is not counted.
    if (kItemTextColumns + plan.count + kAttachmentKindCount != choice.tabs) return false;
  }
  return true;
}
static_assert(layoutsMatchTabCounts());

}  // namespace

const ClassColumns* readHeadingLine(TextSource& source, Console& console) {
  int64_t tabs = 0;
  for (;;) {
    int c = source.get();
    if (c == TextSource::kEnd) {
      // A line past its limit is told by the caller, as such.
      if (source.limitPassed() == TextLimit::None) console.print(kPatchMessages.headingsUnreadable);
      return nullptr;
    }
    if (c == '\n') break;
    if (c == '\t') ++tabs;
  }
  int shown = tabs > INT_MAX ? INT_MAX : static_cast<int>(tabs);
  for (const LayoutChoice& choice : kLayoutChoices) {
    if (choice.tabs != tabs) continue;
    if (choice.layout != LegacyLayout::Current) console.printf(kPatchMessages.olderLayout, shown);
    return &kClassColumns[static_cast<int>(choice.layout)];
  }
  console.printf(kPatchMessages.wrongHeadingCount, shown);
  console.print(kPatchMessages.wrongHeadingCountLine2);
  console.print(kPatchMessages.wrongHeadingCountLine3);
  return nullptr;
}

}  // namespace torvane::reader
