// What the views say about a column: its place in the stats file and the
// one-line explanations of the stats file guide (docs/stats-file.md).
import type { CellStorageName } from '../../../src/web/item-editor';
import type { EditorSession } from './session';

/** The spreadsheet's name of a column, 1 being A. */
export function columnLetter(column: number): string {
  let letters = '';
  for (let n = column; n > 0; n = Math.floor((n - 1) / 26)) letters = String.fromCharCode(65 + ((n - 1) % 26)) + letters;
  return letters;
}

// From the guide, where it says more of a column than its class and range.
const notes: Record<number, string> = {
  18: "The weapon's own Clip Size; column 48 is the ammunition clip's.",
  48: "The ammunition clip's Clip Size; column 18 is the weapon's.",
  42: 'Signed: 200 would read back as −56.',
  43: 'Signed: 200 would read back as −56.',
  62: 'Signed: 40000 would read back as −25536.',
};

const textNotes: Record<number, string> = {
  2: 'Short Name, from the item description file.',
  3: 'Long Name, from the item description file.',
  4: 'Description, from the item description file.',
  5: "Bobby Ray's Name, from the shop description file (n/a on the UB builds).",
  6: "Bobby Ray's Description, from the shop description file (n/a on the UB builds).",
};

export const readOnlyNote = 'Shown only: the tool reads names and descriptions but never saves them.';

/** A column's storage in the first item that has the field, or null where none has it. */
export function columnStorage(session: EditorSession, column: number): CellStorageName | null {
  for (const row of session.rows) {
    if (row.kind !== 'Item') break;
    const storage = row.storages[column - 1];
    if (storage !== 'notApplicable') return storage;
  }
  return null;
}

/** The range a column's values take, from the first row that has one. */
export function storageOf(session: EditorSession, column: number): string {
  const storage = columnStorage(session, column);
  if (storage === null) return 'no item has this field in this build';
  const number = session.layout.numberStorages.find((n) => session.layout.storageNames[n.storage] === storage);
  return number ? `${number.name}, ${number.lowest} to ${number.highest}` : storage;
}

/** The heading's tooltip: one line on what the column holds. */
export function headingTooltip(session: EditorSession, column: number): string {
  const { layout } = session;
  const info = layout.itemColumns[column - 1];
  const place = `column ${column} (${columnLetter(column)}) of the stats file`;
  if (column === 1) return 'The item number: the row "Item N" of the stats file.';
  if (textNotes[column]) return `${textNotes[column]} ${readOnlyNote}`;
  if (info.attachmentKind >= 0) {
    const kind = layout.attachmentKinds[info.attachmentKind];
    return `${info.heading}? In ${place}: ticked when the ${kind.name} (item ${kind.item}) fits this weapon. Saving rebuilds the weapon attachment table from these flags.`;
  }
  const itemClass = layout.classes[info.itemClass];
  const note = notes[column] ? ` ${notes[column]}` : '';
  return `${info.heading}: class "${itemClass.name}", ${place}; ${storageOf(session, column)}.${note}`;
}
