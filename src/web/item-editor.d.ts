// The JavaScript side of editor_binding.cpp: one editing session over the
// game files the page opened. Rows and columns are those of the stats file:
// rows in file order from 0 (the heading line not counted), columns from 1
// (column 1 holds the keyword and row number). Text is UTF-8 here; the core
// keeps it in the game's code page.
import type { GameFiles } from 'torvane-core-module';

/** The name of a cell's storage, indexed by the numbers of ItemSheet.storages. */
export type CellStorageName =
  | 'notApplicable'
  | 'rowLabel'
  | 'description'
  | 'unsigned8'
  | 'signed8'
  | 'unsigned16'
  | 'signed16'
  | 'flag'
  | 'text';

export interface ItemColumn {
  column: number;
  /** The stats file's heading ("Damage"; the flags without their "?"). */
  heading: string;
  /** The class of a class column (0 "Weapons" to 6 "Bobby Ray's 2"), else -1. */
  itemClass: number;
  /** The attachment kind of a flag column (0 to 7), else -1. */
  attachmentKind: number;
}

export interface ItemClassLayout {
  name: string;
  firstItem: number;
  lastItem: number;
}

export interface NumberStorage {
  storage: number;
  /** "unsigned 8-bit" and the like, as the messages say it. */
  name: string;
  lowest: number;
  highest: number;
}

export interface EditorLayout {
  /** The game's code page, as TextDecoder names it ("windows-1252"). */
  charset: string;
  hasShop: boolean;
  itemColumns: ItemColumn[];
  /** Of the opened build, by class number. */
  classes: ItemClassLayout[];
  attachmentKinds: Array<{ name: string; item: number }>;
  /** Row keywords by the numbers of ItemSheet.kinds ("Item", "Attach", ...). */
  rowKeywords: string[];
  numberStorages: NumberStorage[];
  storageNames: CellStorageName[];
}

/** Every cell of the current state. */
export interface ItemSheet {
  /** Every cell's text, row after row, each followed by a NUL. */
  text: string;
  /** Cells per row. */
  cellCounts: Int32Array;
  /** Each row's kind, an index into EditorLayout.rowKeywords. */
  kinds: Uint8Array;
  /** Each row's number (item number, entry, string number). */
  numbers: Int32Array;
  /** Each cell's storage, in the order of `text`. */
  storages: Uint8Array;
  /** Each text cell's room, the terminator included; 0 for the others. */
  rooms: Int32Array;
}

export interface CellCheck {
  accepted: boolean;
  /** The value as it will stand in the stats file ("042" gives "42"). */
  text: string;
  /** Why the entry was refused; empty when accepted. */
  reason: string;
  /** Accepted other than typed: why ("longer than 79 characters; the rest was dropped", as
   * `patch` cuts a name or description); empty otherwise. */
  warning: string;
}

/** The description files as `patch --names` writes them; null for a file no change touches. */
export interface DescriptionFiles {
  items: Uint8Array | null;
  shop: Uint8Array | null;
}

export interface CellEdit {
  row: number;
  column: number;
  text: string;
}

export interface StateChange {
  /** "refused": an edit was refused (nothing changed); "failed": the patch reader failed. */
  outcome: 'applied' | 'refused' | 'failed';
  /** What the patch printed on the way, or the reason of a refusal. */
  messages: string;
  /** The cells now showing another text: row, column, row, column, ... */
  changed: Int32Array;
  /** Their new texts, in that order, each followed by a NUL. */
  texts: string;
  /**
   * The cells that the edits set because they lie on the bytes of an edited
   * cell (two item cells do in some builds): row, column, row, column, ...
   */
  shared: Int32Array;
}

/** What an import gives: the change of state, and the file's item names against the game's. */
export interface ImportResult extends StateChange {
  /** Of the items with a short name in both the file and the game, how many differ. */
  namesDiffering: number;
  /** How many items have a short name in both. */
  namesCompared: number;
  /** Whether enough of them differ to tell a file of another build or language. */
  namesFromAnotherBuild: boolean;
  /** Where the file ends without a line end, though it is not its last row: it may be cut.
   * `column` is 0 where it ends after that row, in a line that holds none. Null when whole. */
  endsCut: { keyword: string; row: number; column: number } | null;
  /** Whether the file holds fewer item rows than the game, or no table row at all. */
  rowsMissing: boolean;
  /** The item rows and the table rows it holds. */
  itemRows: number;
  tableRows: number;
  /** "a UB build" and the like where the file's shape is another build's; "" otherwise. */
  madeOn: string;
  /** How many numbers were stored cut to the width of their place ("does not fit ... stored as"). */
  valuesCut: number;
}

export interface ChangeEntry {
  /** The line `check` prints for it. */
  line: string;
  /** The edit that takes it back; null where no cell does. */
  undo: CellEdit | null;
  /** The item whose row it is, or -1. */
  item: number;
  /** The attachment item of a weapon attachment added or taken away, or -1. */
  attachmentItem: number;
  /** Whether that attachment was added (else taken away). */
  attachmentAdded: boolean;
  /** Whether it is one of the lines the rebuild of the opened attachment table makes by
   * itself, whatever was edited (an entry no item can use dropped, a new order). */
  rebuild: boolean;
}

/** A changes file read against the editor's current state. */
export interface ChangesFileReading {
  /** Whether the file is a changes file at all (else it is a stats file, read as one). */
  isChangesFile: boolean;
  /** The cell edits that apply it, over the current state; apply them as one step. */
  edits: CellEdit[];
  /** One text per conflicting line ("Line 7: Item 12, column 15 (Damage) holds 27, not 25."),
   * or why the file holds no change list; apply nothing of a file that has any. The first
   * hundred only, and only those among `messages`. */
  conflicts: string[];
  /** How many there are in all. */
  conflictCount: number;
  /** Lines whose old value the current state holds: they set their new one. */
  changing: number;
  /** Lines that need nothing: the current state holds their new value already. */
  alreadyApplied: number;
  /** The build its build line names ("V1.12 (JA2 Gold)"); "" without one. */
  madeOn: string;
  /** What `check` prints while reading it: notes, a warning per conflict, the line counts. */
  messages: string;
}

export interface ItemEditor {
  ok(): boolean;
  /** The messages of loading the files, as the tool prints them. */
  messages(): string;
  label(): string;
  /** Stats files imported so far (each is a base the edits apply over). */
  importCount(): number;
  layout(): EditorLayout;
  sheet(): ItemSheet;
  check(row: number, column: number, typed: string): CellCheck;
  /** Replaces the edits over the last import, or over the opened executable. */
  setEdits(edits: CellEdit[]): StateChange;
  /** Reads a stats file over the current state, as `patch` does; the edits become part of it. */
  importStats(bytes: Uint8Array): ImportResult;
  /** Drops the last import and sets the edits over the base before it. */
  dropLastImport(edits: CellEdit[]): StateChange;
  /** The edits over the last base, as setEdits took them. */
  edits(): CellEdit[];
  changes(): ChangeEntry[];
  /** What any save does by itself to the opened weapon attachment table, as `patch` does:
   * the entries it drops (pairs no item can use), whether it writes the same pairs anew. */
  rebuild(): { dropped: number; reordered: boolean };
  /** The pairs the weapon attachment table holds now, and the entries it has. */
  attachmentUse(): { used: number; capacity: number };
  /** The executable of the current state: what `patch` of its stats file writes. */
  executable(): Uint8Array;
  /** The stats file `make` writes for the current state. */
  statsFile(): Uint8Array;
  /** The description files that `patch --names` of the current state's stats file writes. */
  descriptionFiles(): DescriptionFiles;
  /** The current state's change list as a changes file (the build line, "Changes:" and the
   * change lines, in the game's code page), as `check` writes them; the rebuild's own lines
   * left out. */
  changesFile(): Uint8Array;
  /** Whether the file is a changes file, told from its first block as `check` and `patch` tell it. */
  isChangesFile(bytes: Uint8Array): boolean;
  /** Reads a changes file against the current state, as `check --names` of it would. */
  readChangesFile(bytes: Uint8Array): ChangesFileReading;
  /** Frees the session's memory in the core. */
  delete(): void;
}

declare module 'torvane-core-module' {
  interface TorvaneCore {
    ItemEditor: new (files: GameFiles) => ItemEditor;
  }
}
