// What a spreadsheet user reaches for in an editor grid: a range of cells
// selected with the mouse or Shift+arrows, copied as tab-delimited text,
// a block pasted, filled down (Ctrl+D) or changed all at once. Every value
// goes through the core's check of a typed value; the accepted ones are
// applied as one step of the history, the refused ones marked with their
// reason.
import type { CellClassParams, Column, GridApi, IRowNode, SuppressKeyboardEventParams } from 'ag-grid-community';
import type { CellEdit } from '../../../src/web/item-editor';
import type { EditorSession, SheetRow } from './session';
import { showReason } from './ui';

/** A cell of the grid as shown: its row among those displayed, and its column. */
interface GridPosition {
  rowIndex: number;
  colId: string;
}

const samePosition = (a: GridPosition, b: GridPosition) => a.rowIndex === b.rowIndex && a.colId === b.colId;

/** One value meant for a cell of the stats file. */
interface Wanted {
  row: number;
  column: number;
  text: string;
}

export type BulkOperation = 'set' | 'add' | 'percent';

/** The storages whose cells hold a number (the core's names for them). */
export const numberStorages: ReadonlySet<string> = new Set(['unsigned8', 'signed8', 'unsigned16', 'signed16']);
// Cells a bulk change passes over: they hold no value to change.
const valueless = new Set(['notApplicable', 'rowLabel', 'description']);

/** The stats file's column behind a grid column ("c15" is column 15), or null for a column the page adds. */
export const statsColumn = (colId: string): number | null => (/^c\d+$/.test(colId) ? Number(colId.slice(1)) : null);

/**
 * Tab-delimited text as spreadsheets put it on the clipboard: rows by line
 * ends, cells by tabs, a cell in double quotes when it holds either.
 */
export function parseBlock(text: string): string[][] {
  const rows: string[][] = [];
  let row: string[] = [];
  let cell = '';
  let quoted = false;
  for (let i = 0; i < text.length; ++i) {
    const c = text[i];
    if (quoted) {
      if (c === '"' && text[i + 1] === '"') { cell += '"'; ++i; }
      else if (c === '"') quoted = false;
      else cell += c;
    } else if (c === '"' && cell === '') quoted = true;
    else if (c === '\t') { row.push(cell); cell = ''; }
    else if (c === '\n' || c === '\r') {
      if (c === '\r' && text[i + 1] === '\n') ++i;
      row.push(cell);
      rows.push(row);
      row = [];
      cell = '';
    } else cell += c;
  }
  if (cell !== '' || row.length > 0) {
    row.push(cell);
    rows.push(row);
  }
  return rows;
}

/** The clipboard type beside the text of a block copied in the page: its stats file columns, as JSON. */
const kCopiedColumns = 'application/x-torvane-columns';

/** The columns a block copied in the page came from, or null for a block from elsewhere. */
function copiedColumns(data: string): number[] | null {
  try {
    const columns: unknown = JSON.parse(data);
    return Array.isArray(columns) && columns.length > 0 && columns.every((c) => Number.isInteger(c) && c > 0) ? columns : null;
  } catch {
    return null;
  }
}

/** "column 17", "columns 15 to 18" or "columns 15, 16 and 18". */
function columnsText(columns: number[]): string {
  if (columns.length === 1) return `column ${columns[0]}`;
  if (columns.every((c, i) => i === 0 || c === columns[i - 1] + 1)) return `columns ${columns[0]} to ${columns[columns.length - 1]}`;
  return `columns ${columns.slice(0, -1).join(', ')} and ${columns[columns.length - 1]}`;
}

/** Says at the grid what came of a step: a refusal (the default) or a done deal. */
export function say(target: HTMLElement, text: string, tone: 'refused' | 'done' = 'refused'): void {
  showReason(target, text);
  target.dataset.tone = tone;
  delete target.dataset.typed;
}

/** A whole number rounded half away from zero, as spreadsheets round. */
const rounded = (value: number) => Math.sign(value) * Math.round(Math.abs(value));

/** The new text of a number cell under a bulk change, or null where the change needs a number the cell lacks. */
export function bulkResult(operation: BulkOperation, old: string, amount: string): string | null {
  if (operation === 'set') return amount;
  const before = Number(old);
  const by = Number(amount);
  if (old.trim() === '' || !Number.isFinite(before) || amount.trim() === '' || !Number.isFinite(by)) return null;
  return String(operation === 'add' ? rounded(before + by) : rounded((before * (100 + by)) / 100));
}

export interface CellRangeOptions {
  session: EditorSession;
  /** Where the outcome of a block is said. */
  reason: HTMLElement;
  /** Says where a cell is, for the outcome's words. */
  label: (row: number, column: number) => string;
  /** Told when the selection changes (its size, for the toolbar). */
  changed?: (size: SelectionSize) => void;
}

const cellCount = (b: { rows: [number, number]; columns: Column[] }) => (b.rows[1] - b.rows[0] + 1) * b.columns.length;
const cellKeys = (b: { rows: [number, number]; columns: Column[] }) =>
  b.columns.flatMap((c) => Array.from({ length: b.rows[1] - b.rows[0] + 1 }, (_, i) => `${b.rows[0] + i}:${c.getColId()}`));

/** One rectangle of the selection: the cell it started from and the one it reaches. */
interface Area {
  anchor: GridPosition;
  focus: GridPosition;
}

/** The rows and grid columns an area covers. */
interface Bounds {
  rows: [number, number];
  columns: Column[];
}

/** The size of the selection, for the toolbar: one rectangle's rows and columns, or several rectangles' cells. */
export interface SelectionSize {
  rows: number;
  columns: number;
  areas: number;
  cells: number;
}

/**
 * The selection of one grid: one rectangle, or several added with Ctrl+click,
 * the last the one that Shift and the arrows extend. Its parts go into the
 * grid's options (`gridOptions`) and into each column (`classRules`, `tooltip`).
 */
export class CellRange {
  private api: GridApi<SheetRow> | null = null;
  private areas: Area[] = [];
  private dragging = false;
  /** Refused values of the last block, by "row:column", with their reasons. */
  private refused = new Map<string, string>();
  /** The cell that had the focus last, to come back to from outside the grid. */
  private lastFocused: GridPosition | null = null;
  /** The grid's focused cell as the range last took it in: a different one means the grid moved on its own. */
  private known: GridPosition | null = null;

  constructor(private readonly options: CellRangeOptions) {
    // Caught on the way down: the grid keeps some mouse events to itself.
    window.addEventListener('mouseup', () => {
      this.dragging = false;
    }, true);
  }

  /**
   * The grid tells of clicks and focus moves a turn later (its events are
   * deferred), while keys come at once: so the range follows the browser's
   * own events, and takes in the grid's focused cell (kept at once) before
   * each input, never from a late event about a state since gone.
   */
  attach(api: GridApi<SheetRow>, box: HTMLElement): void {
    this.api = api;
    box.addEventListener('copy', (event) => this.copy(event));
    box.addEventListener('paste', (event) => this.paste(event));
    // Before the grid's own handling (of the pointer's press), which moves the focus to the cell pressed.
    box.addEventListener('pointerdown', (event) => this.mouseDown(event), true);
    box.addEventListener('mouseover', (event) => this.mouseOver(event));
  }

  /** Forgets the range, as when the grid shows another view; the marks of refused values stay with their cells. */
  reset(): void {
    this.areas = [];
    this.lastFocused = this.known = null;
    this.options.changed?.({ rows: 0, columns: 0, areas: 0, cells: 0 });
  }

  /** The grid options that make the range: the mouse, the keys, one tab stop. */
  gridOptions() {
    return {
      // Late, and only to show a move that no input has taken in yet.
      onCellFocused: () => this.follow(),
      // One tab stop: Tab and Shift+Tab leave the grid, arrows move inside it.
      tabToNextCell: () => false as const,
      tabToNextHeader: () => false as const,
      focusGridInnerElement: () => {
        const api = this.api;
        if (!api || api.getDisplayedRowCount() === 0) return false;
        const at = this.lastFocused ?? { rowIndex: 0, colId: this.firstEditableColumn() };
        const rowIndex = Math.min(at.rowIndex, api.getDisplayedRowCount() - 1);
        api.ensureIndexVisible(rowIndex);
        api.setFocusedCell(rowIndex, at.colId);
        return true;
      },
    };
  }

  /** The area Shift and the arrows extend: the last one made. */
  private get active(): Area | undefined {
    return this.areas[this.areas.length - 1];
  }

  /** A move of the grid's own focus (arrows, a click, an undo) since the range last looked starts a new range there. */
  private follow(): void {
    const focused = this.api?.getFocusedCell();
    if (!focused || focused.rowIndex === null || focused.rowPinned) return;
    const at = { rowIndex: focused.rowIndex, colId: focused.column.getColId() };
    this.lastFocused = at;
    if (this.known && samePosition(this.known, at)) return;
    this.known = at;
    this.select([{ anchor: at, focus: at }]);
  }

  /** The cell of the grid under a mouse event, from the page itself (rows pinned to the edges are left out). */
  private cellUnder(event: MouseEvent): GridPosition | null {
    const target = event.target as Element | null;
    const cell = target?.closest('.ag-cell[col-id]');
    const row = cell?.closest('.ag-row[row-index]');
    if (!cell || !row || row.closest('.ag-floating-top, .ag-floating-bottom')) return null;
    const rowIndex = Number(row.getAttribute('row-index'));
    return Number.isInteger(rowIndex) ? { rowIndex, colId: cell.getAttribute('col-id')! } : null;
  }

  /** A click starts a range, Shift+click stretches the last one to the cell, Ctrl+click adds one. */
  private mouseDown(event: MouseEvent): void {
    const at = this.cellUnder(event);
    // A control in a cell (a pin button, an editor's field) keeps its press: a redraw now would lose its click.
    if (!at || event.button !== 0 || (event.target as Element).closest('button, a, input, select, textarea')) return;
    this.follow();
    const active = this.active;
    if (event.shiftKey && active) this.stretch(at);
    else if ((event.ctrlKey || event.metaKey) && active) this.select([...this.areas, { anchor: at, focus: at }]);
    else this.select([{ anchor: at, focus: at }]);
    // The grid focuses the cell pressed as this event goes on.
    this.known = at;
    this.dragging = true;
  }

  private mouseOver(event: MouseEvent): void {
    const at = this.cellUnder(event);
    const active = this.active;
    if (!this.dragging || !at || !active || (event.buttons & 1) === 0 || samePosition(at, active.focus)) return;
    this.stretch(at);
  }

  /** The default column's key handling: Shift+arrows, Ctrl+A, Ctrl+D, the clipboard keys left to the browser. */
  suppressKeyboardEvent = (params: SuppressKeyboardEventParams<SheetRow>): boolean => {
    const event = params.event;
    if (params.editing || event.type !== 'keydown') return false;
    this.follow();
    const control = event.ctrlKey || event.metaKey;
    if (event.shiftKey && !control && !event.altKey && event.key.startsWith('Arrow')) {
      this.extend(event.key);
      event.preventDefault();
      return true;
    }
    if (control && !event.shiftKey && !event.altKey && ['a', 'd'].includes(event.key.toLowerCase())) {
      event.preventDefault();
      if (event.key.toLowerCase() === 'a') this.selectView();
      else this.fillDown();
      return true;
    }
    // The browser's copy and paste events carry the text.
    return control && ['c', 'v', 'x'].includes(event.key.toLowerCase());
  };

  /** The classes a column's cells take from the range. */
  classRules() {
    return {
      'cell-in-range': (p: CellClassParams<SheetRow>) => this.contains(p.node.rowIndex, p.column.getColId()),
      'cell-refused': (p: CellClassParams<SheetRow>) =>
        p.data !== undefined && this.refused.has(`${p.data.index}:${statsColumn(p.column.getColId())}`),
    };
  }

  /** A cell's tooltip: why its value was refused, or what it held in the opened executable. */
  tooltip(row: SheetRow, column: number): string | undefined {
    const refusal = this.refused.get(`${row.index}:${column}`);
    if (refusal) return `Refused: ${refusal}`;
    if (this.options.session.differs(row.index, column)) return `Was ${this.options.session.original(row.index, column)} in the opened executable`;
    return undefined;
  }

  /** The rows and grid columns an area covers, or none when a column of it is no longer shown. */
  private bounds(area: Area): Bounds | null {
    const api = this.api;
    if (!api) return null;
    const shown = api.getAllDisplayedColumns();
    const a = shown.findIndex((c) => c.getColId() === area.anchor.colId);
    const b = shown.findIndex((c) => c.getColId() === area.focus.colId);
    if (a < 0 || b < 0) return null;
    const rows: [number, number] = [Math.min(area.anchor.rowIndex, area.focus.rowIndex), Math.max(area.anchor.rowIndex, area.focus.rowIndex)];
    return { rows, columns: shown.slice(Math.min(a, b), Math.max(a, b) + 1) };
  }

  private allBounds(): Bounds[] {
    return this.areas.flatMap((area) => this.bounds(area) ?? []);
  }

  /** Whether a cell shows as selected: one cell alone is shown by the focus, not as a range. */
  private contains(rowIndex: number | null, colId: string): boolean {
    const all = this.allBounds();
    if (rowIndex === null || all.length === 0 || (all.length === 1 && cellCount(all[0]) < 2)) return false;
    return all.some((b) => rowIndex >= b.rows[0] && rowIndex <= b.rows[1] && b.columns.some((c) => c.getColId() === colId));
  }

  private firstEditableColumn(): string {
    const shown = this.api!.getAllDisplayedColumns();
    return (shown.find((c) => statsColumn(c.getColId()) !== null && statsColumn(c.getColId())! > 6) ?? shown[0]).getColId();
  }

  private select(areas: Area[]): void {
    const before = this.allBounds();
    this.areas = areas;
    const after = this.allBounds();
    this.redraw([...before, ...after]);
    const cells = new Set(after.flatMap((b) => cellKeys(b))).size;
    const first = after[0];
    this.options.changed?.(after.length === 1
      ? { rows: first.rows[1] - first.rows[0] + 1, columns: first.columns.length, areas: 1, cells }
      : { rows: 0, columns: 0, areas: after.length, cells });
  }

  /** The last area, from its anchor to another cell. */
  private stretch(focus: GridPosition): void {
    const active = this.active;
    if (active) this.select([...this.areas.slice(0, -1), { anchor: active.anchor, focus }]);
  }

  /** Ctrl+A: every row and column the view shows. */
  private selectView(): void {
    const api = this.api;
    const shown = api?.getAllDisplayedColumns() ?? [];
    if (!api || api.getDisplayedRowCount() === 0 || shown.length === 0) return;
    this.select([{ anchor: { rowIndex: 0, colId: shown[0].getColId() }, focus: { rowIndex: api.getDisplayedRowCount() - 1, colId: shown[shown.length - 1].getColId() } }]);
  }

  /** Refreshes the rows whose cells enter or leave the range. */
  private redraw(ranges: Bounds[]): void {
    const api = this.api;
    if (!api) return;
    const nodes = new Set<IRowNode<SheetRow>>();
    for (const range of ranges) {
      const first = Math.max(range.rows[0], api.getFirstDisplayedRowIndex());
      const last = Math.min(range.rows[1], api.getLastDisplayedRowIndex());
      for (let i = first; i <= last; ++i) {
        const node = api.getDisplayedRowAtIndex(i);
        if (node) nodes.add(node);
      }
    }
    if (nodes.size > 0) api.refreshCells({ rowNodes: [...nodes], force: true, suppressFlash: true });
  }

  private extend(key: string): void {
    const api = this.api;
    const active = this.active;
    if (!api || !active) return;
    const shown = api.getAllDisplayedColumns();
    let column = shown.findIndex((c) => c.getColId() === active.focus.colId);
    let rowIndex = active.focus.rowIndex;
    if (column < 0) return;
    if (key === 'ArrowUp') rowIndex = Math.max(0, rowIndex - 1);
    if (key === 'ArrowDown') rowIndex = Math.min(api.getDisplayedRowCount() - 1, rowIndex + 1);
    if (key === 'ArrowLeft') column = Math.max(0, column - 1);
    if (key === 'ArrowRight') column = Math.min(shown.length - 1, column + 1);
    const focus = { rowIndex, colId: shown[column].getColId() };
    this.stretch(focus);
    api.ensureIndexVisible(rowIndex);
    api.ensureColumnVisible(focus.colId);
  }

  /** The areas of the selection, or the focused cell where there is none. */
  private selectedBounds(): Bounds[] {
    this.follow();
    const all = this.allBounds();
    if (all.length > 0) return all;
    const focused = this.api?.getFocusedCell();
    return focused && focused.rowIndex !== null ? [{ rows: [focused.rowIndex, focused.rowIndex], columns: [focused.column] }] : [];
  }

  /** The cells of an area as the stats file holds them, row by row; columns the page adds are left out. */
  private cellsOf(bounds: Bounds): Array<Array<{ row: SheetRow; column: number }>> {
    const api = this.api;
    if (!api) return [];
    const columns = bounds.columns.map((c) => statsColumn(c.getColId())).filter((c): c is number => c !== null);
    const rows: Array<Array<{ row: SheetRow; column: number }>> = [];
    for (let i = bounds.rows[0]; i <= bounds.rows[1]; ++i) {
      const row = api.getDisplayedRowAtIndex(i)?.data;
      if (row) rows.push(columns.map((column) => ({ row, column })));
    }
    return rows;
  }

  /** Every selected cell once, however the areas overlap. */
  private selectedCells(): Array<{ row: SheetRow; column: number }> {
    const cells = new Map<string, { row: SheetRow; column: number }>();
    for (const bounds of this.selectedBounds()) for (const cell of this.cellsOf(bounds).flat()) cells.set(`${cell.row.index}:${cell.column}`, cell);
    return [...cells.values()];
  }

  private shownText(row: SheetRow, column: number): string {
    return column === 1 ? String(row.number) : row.cells[column - 1];
  }

  /** Ctrl+C: the range as tab-delimited text, as spreadsheets take it, and beside it the stats file's columns it holds; several ranges make no one block. */
  private copy(event: ClipboardEvent): void {
    if (this.editing(event)) return;
    const all = this.selectedBounds();
    if (all.length === 0) return;
    event.preventDefault();
    if (all.length > 1) {
      say(this.options.reason, `Copy takes one range; ${all.length} are selected: nothing copied.`);
      return;
    }
    const rows = this.cellsOf(all[0]);
    event.clipboardData?.setData('text/plain', rows.map((cells) => cells.map(({ row, column }) => this.shownText(row, column)).join('\t')).join('\r\n'));
    if (rows.length > 0) event.clipboardData?.setData(kCopiedColumns, JSON.stringify(rows[0].map(({ column }) => column)));
  }

  /** Ctrl+V: a block from the range's first cell on, or one value into every cell of the range. */
  private paste(event: ClipboardEvent): void {
    if (this.editing(event)) return;
    const text = event.clipboardData?.getData('text/plain') ?? '';
    event.preventDefault();
    this.pasteText(text, copiedColumns(event.clipboardData?.getData(kCopiedColumns) ?? ''));
  }

  /**
   * Pastes tab-delimited text at the range, as Ctrl+V does: one value goes
   * into every selected cell. A block copied in
   * the page goes back into the columns it came from (`columns`); one from
   * outside fills the stats file's columns from the first cell's on, as a
   * spreadsheet holds them, whatever this view shows or hides, and says so
   * where those are not the view's next ones. The rows are those shown.
   */
  pasteText(text: string, columns: number[] | null = null): void {
    const api = this.api;
    const all = this.selectedBounds();
    const block = parseBlock(text);
    if (!api || all.length === 0 || block.length === 0) return;
    if (block.length === 1 && block[0].length === 1) {
      this.applyBlock(this.selectedCells().map(({ row, column }) => ({ row: row.index, column, text: block[0][0] })), 'Pasted', 0);
      return;
    }
    if (all.length > 1) {
      say(this.options.reason, `A block pastes into one range; ${all.length} are selected: nothing changed.`);
      return;
    }
    const bounds = all[0];
    const shown = api.getAllDisplayedColumns().filter((c) => statsColumn(c.getColId()) !== null);
    const firstColumn = shown.findIndex((c) => bounds.columns.some((b) => b.getColId() === c.getColId()));
    if (firstColumn < 0) return;
    const wanted: Wanted[] = [];
    let outside = 0;
    const height = block.length;
    const width = block.reduce((widest, r) => Math.max(widest, r.length), 0);
    const viewNext = shown.slice(firstColumn, firstColumn + width).map((c) => statsColumn(c.getColId())!);
    const targets = columns && columns.length === width ? columns : Array.from({ length: width }, (_, c) => viewNext[0] + c);
    const widest = this.widestRow();
    for (let r = 0; r < height; ++r) {
      const row = api.getDisplayedRowAtIndex(bounds.rows[0] + r)?.data;
      for (let c = 0; c < width; ++c) {
        const text = block[r][c];
        if (text === undefined) continue;
        const column = targets[c];
        if (!row || column === undefined || column > row.cells.length) {
          ++outside;
          continue;
        }
        wanted.push({ row: row.index, column, text });
      }
    }
    const shownColumns = new Set(shown.map((c) => statsColumn(c.getColId())));
    const hidden = targets.filter((column) => !shownColumns.has(column) && column <= widest);
    const note = targets.every((column, c) => column > widest || column === viewNext[c]) ? '' :
      `The block went to ${columnsText(targets.filter((column) => column <= widest))} of the stats file, ${columns ? 'the columns it was copied from' : 'in its order, as a spreadsheet holds them'}: ` +
      (hidden.length > 0 ? `${columnsText(hidden)} ${hidden.length === 1 ? 'is' : 'are'} not shown in this view.` : 'not the next ones in this view.');
    this.applyBlock(wanted, 'Pasted', outside, 0, note ? [note] : []);
    // The pasted cells that the view shows, selected.
    let last = firstColumn;
    for (let i = firstColumn; i < shown.length; ++i) if (targets.includes(statsColumn(shown[i].getColId())!)) last = i;
    this.select([{ anchor: { rowIndex: bounds.rows[0], colId: shown[firstColumn].getColId() },
      focus: { rowIndex: Math.min(bounds.rows[0] + height - 1, api.getDisplayedRowCount() - 1), colId: shown[last].getColId() } }]);
  }

  /** The most cells a row of the grid has. */
  private widestRow(): number {
    let widest = 0;
    this.api?.forEachNode((node) => (widest = Math.max(widest, node.data?.cells.length ?? 0)));
    return widest;
  }

  /** Ctrl+D: in each range, its first row into the rows below it, or the row above into a range of one row. */
  fillDown(): void {
    const wanted: Wanted[] = [];
    for (const bounds of this.selectedBounds()) {
      const rows = this.cellsOf(bounds);
      if (rows.length === 0) continue;
      let source = rows[0];
      let targets = rows.slice(1);
      if (rows.length === 1) {
        const above = bounds.rows[0] > 0 ? this.api!.getDisplayedRowAtIndex(bounds.rows[0] - 1)?.data : undefined;
        if (!above) continue;
        source = rows[0].map(({ column }) => ({ row: above, column }));
        targets = rows;
      }
      wanted.push(...targets.flatMap((cells) => cells.map(({ row, column }, i) => ({ row: row.index, column, text: source[i].row.cells[column - 1] }))));
    }
    if (wanted.length > 0) this.applyBlock(wanted, 'Filled', 0);
  }

  /**
   * Sets, adds to or changes by a percentage every number of the selection; the
   * result rounded to a whole number. Kept within range, an addition or a
   * percentage past a field's bound sets the bound instead of being refused.
   */
  bulkEdit(operation: BulkOperation, amount: string, keepWithinRange = false): void {
    const wanted: Wanted[] = [];
    let capped = 0;
    let firstCapped = '';
    let skipped = 0;
    for (const { row, column } of this.selectedCells()) {
      const storage = row.storages[column - 1];
      if (valueless.has(storage) || (operation !== 'set' && !numberStorages.has(storage))) {
        ++skipped;
        continue;
      }
      let text = bulkResult(operation, row.cells[column - 1], amount);
      if (text === null) {
        say(this.options.reason, `${amount.trim() === '' ? 'Type an amount' : `${amount} is not a number`}: nothing changed.`);
        return;
      }
      const bounds = keepWithinRange && operation !== 'set' ? this.rangeOf(storage) : null;
      if (bounds) {
        const bound = Math.min(Math.max(Number(text), bounds.lowest), bounds.highest);
        if (bound !== Number(text)) {
          if (capped++ === 0) firstCapped = `${this.options.label(row.index, column)}: ${text} → ${bound}`;
          text = String(bound);
        }
      }
      wanted.push({ row: row.index, column, text });
    }
    const said = capped === 0 ? [] : [`${capped} value${capped === 1 ? '' : 's'} past the field’s range set to its bound (${firstCapped}).`];
    this.applyBlock(wanted, 'Changed', 0, skipped, said);
  }

  /** The lowest and highest number a storage holds, as the core's layout gives them. */
  private rangeOf(storage: string): { lowest: number; highest: number } | null {
    const { layout } = this.options.session;
    return layout.numberStorages.find((n) => layout.storageNames[n.storage] === storage) ?? null;
  }

  /**
   * Checks every value as if typed, applies the accepted ones as one step
   * and marks the refused ones; says what came of it.
   */
  private applyBlock(wanted: Wanted[], verb: string, outside: number, skipped = 0, also: string[] = []): void {
    const { session, reason } = this.options;
    const before = [...this.refused.keys()];
    this.refused.clear();
    const accepted: CellEdit[] = [];
    for (const cell of wanted) {
      const row = session.rows[cell.row];
      // A block copied from the stats file carries "n/a" and the names as they stand: nothing to change there.
      if (cell.text === row.cells[cell.column - 1]) continue;
      const check = session.check(cell.row, cell.column, cell.text);
      if (check.accepted) {
        if (check.text !== row.cells[cell.column - 1]) accepted.push({ row: cell.row, column: cell.column, text: cell.text });
      } else this.refused.set(`${cell.row}:${cell.column}`, check.reason);
    }
    const failed = accepted.length > 0 ? session.edit(accepted) : null;
    const words: string[] = [];
    if (failed) words.push(`Nothing changed: ${failed}`);
    else words.push(`${verb} ${accepted.length} value${accepted.length === 1 ? '' : 's'}${accepted.length > 0 ? ' as one step (Undo takes it back)' : ''}.`);
    if (this.refused.size > 0) {
      const [key, first] = [...this.refused][0];
      const [row, column] = key.split(':').map(Number);
      words.push(`${this.refused.size} refused, marked in the table: ${this.options.label(row, column)}: ${first}${this.refused.size > 1 ? ' (hover a marked cell for its reason)' : ''}.`);
    }
    if (skipped > 0) words.push(`${skipped} cell${skipped === 1 ? '' : 's'} without a value to change left as they are.`);
    if (outside > 0) words.push(`${outside} value${outside === 1 ? '' : 's'} fell outside the table.`);
    if (!failed) words.push(...also);
    if (!failed && accepted.length > 0 && session.notice) words.push(session.notice);
    if (!failed && accepted.length > 0 && session.alsoChanged) words.push(session.alsoChanged);
    say(reason, words.join(' '), failed || this.refused.size > 0 ? 'refused' : 'done');
    // The marks of the last block go, this block's come.
    const api = this.api;
    if (api) {
      const rows = new Set([...before, ...this.refused.keys()].map((key) => Number(key.split(':')[0])));
      const nodes = [...rows].flatMap((row) => api.getRowNode(String(row)) ?? []);
      if (nodes.length > 0) api.refreshCells({ rowNodes: nodes, force: true, suppressFlash: true });
    }
  }

  private editing(event: Event): boolean {
    const target = event.target as HTMLElement | null;
    return target !== null && ['INPUT', 'TEXTAREA', 'SELECT'].includes(target.tagName);
  }
}
