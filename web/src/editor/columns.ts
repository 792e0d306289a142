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

// What a value does in the game, where more is known than its heading, word
// for word as the stats file guide gives it beside its column (a test of the
// documents holds the two together): change both at once.
const meanings: Record<number, string> = {
  9: 'Which ammunition the weapon fires.',
  10: 'What readying (drawing) the weapon costs: the higher, the dearer.',
  11: 'How fast the weapon fires.',
  12: 'How many bullets one burst fires.',
  14: 'How fast the bullet flies.',
  15: 'The harm one hit does.',
  18: "How many rounds the weapon's magazine holds; column 48 is the ammunition clip's own Clip Size.",
  19: 'How far the weapon shoots: the higher, the farther.',
  22: 'How loud the shot is.',
  24: 'Which sound plays when the weapon fires.',
  25: 'A burst sound the game does not use.',
  26: 'Which sound plays on reloading.',
  27: 'A second sound played on reloading.',
  35: "The first of the two numbers of the item's picture (graphic).",
  36: "The second of the two numbers of the item's picture (graphic).",
  37: 'How heavy the item is: the higher, the heavier.',
  38: 'How big the item is.',
  40: 'What the item costs: the higher, the dearer.',
  41: 'The stage of the game the item is tied to.',
  42: 'How durable the item is. Negative numbers are allowed: 200 would read back as −56.',
  43: "The item's repair value. Negative numbers are allowed: 200 would read back as −56.",
  47: 'Which ammunition the clip holds.',
  48: "How many rounds the clip holds; column 18 is the weapon's own Clip Size.",
  49: 'The kind of rounds the clip holds.',
  50: 'The kind of armour.',
  51: 'How strong the armour is.',
  52: 'How durable the armour is.',
  53: 'The kind of explosive.',
  54: 'The harm the blast does.',
  55: 'The breath the blast takes.',
  56: 'How far the blast reaches.',
  58: 'How stable the explosive is.',
  60: "How many Bobby Ray's has in stock.",
  61: "How many used ones Bobby Ray's has in stock.",
  62: "Bobby Ray's figure for the weapon's rate of fire. Negative numbers are allowed: 40000 would read back as −25536.",
};

/** Whether nobody knows what the column does: its heading says "Unknown". */
export function isUnknown(session: EditorSession, column: number): boolean {
  return session.layout.itemColumns[column - 1]?.heading.startsWith('Unknown') ?? false;
}

export const unknownNote = 'purpose unknown; change with care.';

const textNotes: Record<number, string> = {
  2: 'Short Name, from the item description file.',
  3: 'Long Name, from the item description file.',
  4: 'Description, from the item description file.',
  5: "Bobby Ray's Name, from the shop description file (n/a on the UB builds).",
  6: "Bobby Ray's Description, from the shop description file (n/a on the UB builds).",
};

export const namesNote =
  'Save writes it into the description file beside the executable (or downloads the file), as torvane patch --names saves it; a text longer than its room is cut, as patch cuts it.';

/** A column's storage in the first item that has the field, or null where none has it. */
export function columnStorage(session: EditorSession, column: number): CellStorageName | null {
  for (const row of session.rows) {
    if (row.kind !== 'Item') break;
    const storage = row.storages[column - 1];
    if (storage !== 'notApplicable') return storage;
  }
  return null;
}

/** What a column's values may be, in plain words, from the first row that has one. */
export function storageOf(session: EditorSession, column: number): string {
  const storage = columnStorage(session, column);
  if (storage === null) return 'no item has this value in this build';
  const number = session.layout.numberStorages.find((n) => session.layout.storageNames[n.storage] === storage);
  if (!number) return storage;
  const minus = (n: number) => (n < 0 ? `−${-n}` : String(n));
  return `a whole number from ${minus(number.lowest)} to ${minus(number.highest)}`;
}

/** The heading's tooltip: one line on what the column holds. */
export function headingTooltip(session: EditorSession, column: number): string {
  const { layout } = session;
  const info = layout.itemColumns[column - 1];
  const place = `column ${column} (${columnLetter(column)}) of the stats file`;
  if (column === 1) return 'The item number: the row "Item N" of the stats file.';
  if (textNotes[column]) return `${textNotes[column]} ${namesNote}`;
  if (info.attachmentKind >= 0) {
    const kind = layout.attachmentKinds[info.attachmentKind];
    return `${info.heading}? Ticked when the ${kind.name} (item ${kind.item}) fits this weapon. In ${place}; saving rebuilds the weapon attachment table from these ticks.`;
  }
  const itemClass = layout.classes[info.itemClass];
  const meaning = isUnknown(session, column) ? unknownNote : meanings[column] ?? '';
  return `${info.heading}: ${meaning ? `${meaning} ` : ''}Class "${itemClass.name}", ${place}; ${storageOf(session, column)}.`;
}
