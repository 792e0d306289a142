// What a spreadsheet user reaches for in an editor grid: a range of cells
// selected with the mouse or Shift+arrows, copied as tab-delimited text,
// a block pasted, filled down (Ctrl+D) or changed all at once. Every value
// goes through the core's check of a typed value; the accepted ones are
// applied as one step of the history, the refused ones marked with their
// reason.
import type { CellClassParams, CellFocusedEvent, CellMouseDownEvent, CellMouseOverEvent, Column, GridApi, IRowNode, SuppressKeyboardEventParams } from 'ag-grid-community';
import type { CellEdit } from '../../../src/web/item-editor';
import type { EditorSession, SheetRow } from './session';
import { showReason } from './ui';

/** A cell of the grid as shown: its row among those displayed, and its column. */
interface GridPosition {
  rowIndex: number;
  colId: string;
}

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
  /** Told when the range changes (its size, for the toolbar). */
  changed?: (rows: number, columns: number) => void;
}

/**
 * The range of one grid. Its parts go into the grid's options (`gridOptions`)
 * and into each column (`classRules`, `tooltip`).
 */
export class CellRange {
  private api: GridApi<SheetRow> | null = null;
  private anchor: GridPosition | null = null;
  private focus: GridPosition | null = null;
  private dragging = false;
  /** Refused values of the last block, by "row:column", with their reasons. */
  private refused = new Map<string, string>();
  /** The cell that had the focus last, to come back to from outside the grid. */
  private lastFocused: GridPosition | null = null;

  constructor(private readonly options: CellRangeOptions) {
    // Caught on the way down: the grid keeps some mouse events to itself.
    window.addEventListener('mouseup', () => {
      this.dragging = false;
    }, true);
  }

  attach(api: GridApi<SheetRow>, box: HTMLElement): void {
    this.api = api;
    box.addEventListener('copy', (event) => this.copy(event));
    box.addEventListener('paste', (event) => this.paste(event));
  }

  /** Forgets the range, as when the grid shows another view; the marks of refused values stay with their cells. */
  reset(): void {
    this.anchor = this.focus = this.lastFocused = null;
    this.options.changed?.(0, 0);
  }

  /** The grid options that make the range: the mouse, the keys, one tab stop. */
  gridOptions() {
    return {
      onCellMouseDown: (event: CellMouseDownEvent<SheetRow>) => {
        const at = this.positionOf(event.node, event.column);
        if (!at || (event.event as MouseEvent | undefined)?.button !== 0) return;
        if ((event.event as MouseEvent).shiftKey && this.anchor) this.select(this.anchor, at);
        else this.select(at, at);
        this.dragging = true;
      },
      onCellMouseOver: (event: CellMouseOverEvent<SheetRow>) => {
        const at = this.positionOf(event.node, event.column);
        if (!this.dragging || !at || !this.anchor || ((event.event as MouseEvent).buttons & 1) === 0) return;
        if (this.focus && at.rowIndex === this.focus.rowIndex && at.colId === this.focus.colId) return;
        this.select(this.anchor, at);
      },
      onCellFocused: (event: CellFocusedEvent<SheetRow>) => {
        if (event.rowIndex === null || event.rowPinned || !event.column || typeof event.column === 'string') return;
        const at = { rowIndex: event.rowIndex, colId: event.column.getColId() };
        this.lastFocused = at;
        // A move of the grid's own (arrows, a click) starts a new range there.
        if (!this.focus || at.rowIndex !== this.focus.rowIndex || at.colId !== this.focus.colId) this.select(at, at);
      },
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

  /** The default column's key handling: Shift+arrows, Ctrl+D, the clipboard keys left to the browser. */
  suppressKeyboardEvent = (params: SuppressKeyboardEventParams<SheetRow>): boolean => {
    const event = params.event;
    if (params.editing || event.type !== 'keydown') return false;
    const control = event.ctrlKey || event.metaKey;
    if (event.shiftKey && !control && !event.altKey && event.key.startsWith('Arrow')) {
      this.extend(event.key);
      event.preventDefault();
      return true;
    }
    if (control && !event.shiftKey && !event.altKey && event.key.toLowerCase() === 'd') {
      event.preventDefault();
      this.fillDown();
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

  /** The rows and grid columns the range covers, or none. */
  private bounds(): { rows: [number, number]; columns: Column[] } | null {
    const api = this.api;
    if (!api || !this.anchor || !this.focus) return null;
    const shown = api.getAllDisplayedColumns();
    const a = shown.findIndex((c) => c.getColId() === this.anchor!.colId);
    const b = shown.findIndex((c) => c.getColId() === this.focus!.colId);
    if (a < 0 || b < 0) return null;
    const rows: [number, number] = [Math.min(this.anchor.rowIndex, this.focus.rowIndex), Math.max(this.anchor.rowIndex, this.focus.rowIndex)];
    return { rows, columns: shown.slice(Math.min(a, b), Math.max(a, b) + 1) };
  }

  private contains(rowIndex: number | null, colId: string): boolean {
    const bounds = this.bounds();
    if (!bounds || rowIndex === null || bounds.columns.length * (bounds.rows[1] - bounds.rows[0] + 1) < 2) return false;
    return rowIndex >= bounds.rows[0] && rowIndex <= bounds.rows[1] && bounds.columns.some((c) => c.getColId() === colId);
  }

  private positionOf(node: IRowNode<SheetRow>, column: Column): GridPosition | null {
    return node.rowIndex === null || node.rowPinned ? null : { rowIndex: node.rowIndex, colId: column.getColId() };
  }

  private firstEditableColumn(): string {
    const shown = this.api!.getAllDisplayedColumns();
    return (shown.find((c) => statsColumn(c.getColId()) !== null && statsColumn(c.getColId())! > 6) ?? shown[0]).getColId();
  }

  private select(anchor: GridPosition, focus: GridPosition): void {
    const before = this.bounds();
    this.anchor = anchor;
    this.focus = focus;
    const after = this.bounds();
    this.redraw(before, after);
    const size = after ? [after.rows[1] - after.rows[0] + 1, after.columns.length] : [0, 0];
    this.options.changed?.(size[0], size[1]);
  }

  /** Refreshes the rows whose cells enter or leave the range. */
  private redraw(...ranges: Array<ReturnType<CellRange['bounds']>>): void {
    const api = this.api;
    if (!api) return;
    const nodes = new Set<IRowNode<SheetRow>>();
    for (const range of ranges) {
      if (!range) continue;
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
    if (!api) return;
    const focused = api.getFocusedCell();
    if (!this.focus && focused) this.select({ rowIndex: focused.rowIndex, colId: focused.column.getColId() }, { rowIndex: focused.rowIndex, colId: focused.column.getColId() });
    if (!this.anchor || !this.focus) return;
    const shown = api.getAllDisplayedColumns();
    let column = shown.findIndex((c) => c.getColId() === this.focus!.colId);
    let rowIndex = this.focus.rowIndex;
    if (key === 'ArrowUp') rowIndex = Math.max(0, rowIndex - 1);
    if (key === 'ArrowDown') rowIndex = Math.min(api.getDisplayedRowCount() - 1, rowIndex + 1);
    if (key === 'ArrowLeft') column = Math.max(0, column - 1);
    if (key === 'ArrowRight') column = Math.min(shown.length - 1, column + 1);
    const focus = { rowIndex, colId: shown[column].getColId() };
    this.select(this.anchor, focus);
    api.ensureIndexVisible(rowIndex);
    api.ensureColumnVisible(focus.colId);
  }

  /** The cells of the range as the stats file holds them, row by row; columns the page adds are left out. */
  private cellsOfRange(): Array<Array<{ row: SheetRow; column: number }>> {
    const api = this.api;
    const bounds = this.bounds() ?? this.focusedBounds();
    if (!api || !bounds) return [];
    const columns = bounds.columns.map((c) => statsColumn(c.getColId())).filter((c): c is number => c !== null);
    const rows: Array<Array<{ row: SheetRow; column: number }>> = [];
    for (let i = bounds.rows[0]; i <= bounds.rows[1]; ++i) {
      const row = api.getDisplayedRowAtIndex(i)?.data;
      if (row) rows.push(columns.map((column) => ({ row, column })));
    }
    return rows;
  }

  private focusedBounds(): { rows: [number, number]; columns: Column[] } | null {
    const focused = this.api?.getFocusedCell();
    if (!focused || focused.rowIndex === null) return null;
    return { rows: [focused.rowIndex, focused.rowIndex], columns: [focused.column] };
  }

  private shownText(row: SheetRow, column: number): string {
    return column === 1 ? String(row.number) : row.cells[column - 1];
  }

  /** Ctrl+C: the range as tab-delimited text, as spreadsheets take it, and beside it the stats file's columns it holds. */
  private copy(event: ClipboardEvent): void {
    if (this.editing(event)) return;
    const rows = this.cellsOfRange();
    if (rows.length === 0) return;
    event.clipboardData?.setData('text/plain', rows.map((cells) => cells.map(({ row, column }) => this.shownText(row, column)).join('\t')).join('\r\n'));
    event.clipboardData?.setData(kCopiedColumns, JSON.stringify(rows[0].map(({ column }) => column)));
    event.preventDefault();
  }

  /** Ctrl+V: a block from the range's first cell on, or one value into every cell of the range. */
  private paste(event: ClipboardEvent): void {
    if (this.editing(event)) return;
    const text = event.clipboardData?.getData('text/plain') ?? '';
    event.preventDefault();
    this.pasteText(text, copiedColumns(event.clipboardData?.getData(kCopiedColumns) ?? ''));
  }

  /**
   * Pastes tab-delimited text at the range, as Ctrl+V does. A block copied in
   * the page goes back into the columns it came from (`columns`); one from
   * outside fills the stats file's columns from the first cell's on, as a
   * spreadsheet holds them, whatever this view shows or hides, and says so
   * where those are not the view's next ones. The rows are those shown.
   */
  pasteText(text: string, columns: number[] | null = null): void {
    const api = this.api;
    const bounds = this.bounds() ?? this.focusedBounds();
    const block = parseBlock(text);
    if (!api || !bounds || block.length === 0) return;
    const shown = api.getAllDisplayedColumns().filter((c) => statsColumn(c.getColId()) !== null);
    const firstColumn = shown.findIndex((c) => bounds.columns.some((b) => b.getColId() === c.getColId()));
    if (firstColumn < 0) return;
    const wanted: Wanted[] = [];
    let outside = 0;
    const single = block.length === 1 && block[0].length === 1;
    const height = single ? bounds.rows[1] - bounds.rows[0] + 1 : block.length;
    const width = single ? bounds.columns.filter((c) => statsColumn(c.getColId()) !== null).length : block.reduce((widest, r) => Math.max(widest, r.length), 0);
    const viewNext = shown.slice(firstColumn, firstColumn + width).map((c) => statsColumn(c.getColId())!);
    const targets = single ? viewNext
      : columns && columns.length === width ? columns
      : Array.from({ length: width }, (_, c) => viewNext[0] + c);
    const widest = this.widestRow();
    for (let r = 0; r < height; ++r) {
      const row = api.getDisplayedRowAtIndex(bounds.rows[0] + r)?.data;
      for (let c = 0; c < width; ++c) {
        const text = single ? block[0][0] : block[r][c];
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
    this.select({ rowIndex: bounds.rows[0], colId: shown[firstColumn].getColId() },
      { rowIndex: Math.min(bounds.rows[0] + height - 1, api.getDisplayedRowCount() - 1), colId: shown[last].getColId() });
  }

  /** The most cells a row of the grid has. */
  private widestRow(): number {
    let widest = 0;
    this.api?.forEachNode((node) => (widest = Math.max(widest, node.data?.cells.length ?? 0)));
    return widest;
  }

  /** Ctrl+D: the range's first row into the rows below it, or the row above into a range of one row. */
  fillDown(): void {
    const rows = this.cellsOfRange();
    if (rows.length === 0) return;
    let source = rows[0];
    let targets = rows.slice(1);
    if (rows.length === 1) {
      const bounds = this.bounds() ?? this.focusedBounds();
      const above = bounds && bounds.rows[0] > 0 ? this.api!.getDisplayedRowAtIndex(bounds.rows[0] - 1)?.data : undefined;
      if (!above) return;
      source = rows[0].map(({ column }) => ({ row: above, column }));
      targets = rows;
    }
    const wanted = targets.flatMap((cells) => cells.map(({ row, column }, i) => ({ row: row.index, column, text: source[i].row.cells[column - 1] })));
    this.applyBlock(wanted, 'Filled', 0);
  }

  /**
   * Sets, adds to or changes by a percentage every number of the range; the
   * result rounded to a whole number. Kept within range, an addition or a
   * percentage past a field's bound sets the bound instead of being refused.
   */
  bulkEdit(operation: BulkOperation, amount: string, keepWithinRange = false): void {
    const wanted: Wanted[] = [];
    let capped = 0;
    let firstCapped = '';
    let skipped = 0;
    for (const { row, column } of this.cellsOfRange().flat()) {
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
