// The item table: every item row of the stats file, one view per class with
// that class's columns, or all columns as the file lays them out. Values are
// checked by the core as they are typed; a refused value stays in its cell
// with the reason until it is mended or Escape takes it back.
import type { CellClassParams, ColDef, Column, GridApi, ICellRendererParams, IRowNode, SuppressKeyboardEventParams, ValueGetterParams, ValueSetterParams } from 'ag-grid-community';
import { CellRange, numberStorages, say } from './cell-range';
import type { BulkOperation } from './cell-range';
import { columnChooser } from './column-chooser';
import { filterSummary, numberFilter, textFilter } from './filters';
import { columnStorage, headingTooltip, isUnknown } from './columns';
import { keepFocusThrough, makeGrid, refreshChanged } from './grid';
import type { EditorSession, SheetRow } from './session';
import { element, markInput } from './ui';

interface ClassView {
  /** The classes whose columns it shows; the rows are the items of the first, the view is named after it. */
  classes: number[];
  flags?: boolean;
  /** Whether the fields of the record every item shares follow the class's own. */
  shared?: boolean;
}

// The class of the record every item shares (Weight, Price and the like): its
// fields stand in the views of the classes whose items have them, after their own.
const sharedClass = 1;
const classViews: ClassView[] = [
  { classes: [0], flags: true, shared: true },
  { classes: [sharedClass] },
  { classes: [2], shared: true },
  { classes: [3], shared: true },
  { classes: [4], shared: true },
  { classes: [5, 6] },
];
const allColumns = 'All columns';
/** The width of a column whose purpose nobody knows: folded, in its place; widened by dragging its edge. */
const kFoldedWidth = 60;

/**
 * The search's terms: numbers or words apart by spaces or commas ("7 57",
 * "7, 57, rifle"); words in double quotes stay one term ("battle rifle").
 */
function searchTerms(text: string): string[] {
  return [...text.matchAll(/"([^"]*)"|[^\s,"]+/g)].map((m) => (m[1] ?? m[0]).trim().toLowerCase()).filter(Boolean);
}

/** Whether a row is one the search asks for: a term of digits is its number, any other a part of its names. */
function foundBy(row: SheetRow, terms: string[]): boolean {
  const names = `${row.cells[1]}\n${row.cells[2]}`.toLowerCase();
  return terms.some((term) => (/^\d+$/.test(term) ? row.number === Number(term) : names.includes(term)));
}

// Rows pinned to the top stay there through every filter and sort; more than
// this many would leave no room below them for the table.
const mostPinned = 20;

/** A pin drawn in the page itself (nothing is fetched). */
function pinIcon(): SVGElement {
  const svg = document.createElementNS('http://www.w3.org/2000/svg', 'svg');
  svg.setAttribute('viewBox', '0 0 16 16');
  svg.setAttribute('aria-hidden', 'true');
  const path = document.createElementNS('http://www.w3.org/2000/svg', 'path');
  path.setAttribute('d', 'M5 1h6v2l-1 1v4l2 2v1H8.6L8 15l-.6-4H4v-1l2-2V4L5 3z');
  svg.append(path);
  return svg;
}

/** A cell's value for sorting and showing: a number, a flag, a text, or null for "n/a". */
function cellValue(row: SheetRow, column: number): number | boolean | string | null {
  const storage = row.storages[column - 1];
  const text = row.cells[column - 1];
  if (storage === 'notApplicable') return null;
  if (numberStorages.has(storage)) return Number(text);
  if (storage === 'flag') return text === '1';
  return text;
}

/** A number or flag cell's number, for its filter; none where the cell does not apply. */
function numberAt(row: SheetRow, column: number): number | null {
  return row.storages[column - 1] === 'notApplicable' ? null : Number(row.cells[column - 1]);
}

const byValue = (a: unknown, b: unknown) => {
  if (a === b) return 0;
  if (a === null || a === undefined) return 1;
  if (b === null || b === undefined) return -1;
  return a < b ? -1 : 1;
};

export function columnLabel(session: EditorSession, row: number, column: number): string {
  return session.cellLabel(row, column);
}

/**
 * The text editor's parameters that check each value against its cell as it
 * is typed: a refused one is marked, its reason shown, and it cannot be ended.
 */
export function checkedAsTyped(session: EditorSession, reason: HTMLElement, column: number) {
  return {
    getValidationErrors: ({ value, cellEditorParams }: { value: unknown; cellEditorParams: { data: SheetRow; eGridCell: HTMLElement } }) => {
      const row = cellEditorParams.data.index;
      const check = session.check(row, column, String(value ?? ''));
      const said = check.accepted ? check.warning : check.reason;
      say(reason, said ? `${columnLabel(session, row, column)}: ${said}` : '');
      markInput(cellEditorParams.eGridCell, reason, check.accepted);
      return check.accepted ? null : [check.reason];
    },
  };
}

/** What an edit of a cell gives: the grid's column, the cell's row and the value typed or ticked. */
interface EditedValue {
  column: Column;
  data: SheetRow;
  newValue: unknown;
}

/**
 * A grid's edit events: an edit goes to the session as the cell's text, and
 * what the session says of it (a refusal, or a value the patch does not keep)
 * stays at the cell until the next edit begins. A value taken back with
 * Escape leaves no reason behind. The edit is taken in the columns' value
 * setter, in the key press that ends it, rather than in the grid's edit
 * request, which comes a task (often a frame) later. The setter changes no
 * row itself: the session does, and its changed cells are redrawn.
 */
export function editEvents(
  session: EditorSession,
  reason: HTMLElement,
  cellOf: (edited: EditedValue) => { column: number; text: string },
) {
  let told = false;  // whether the last edit left something to say at the cell
  return {
    valueSetter: (edited: ValueSetterParams<SheetRow>): boolean => {
      if (!edited.data) return false;
      const { column, text } = cellOf({ column: edited.column, data: edited.data, newValue: edited.newValue });
      const refused = session.edit([{ row: edited.data.index, column, text }]);
      const said = refused ?? (session.notice || session.alsoChanged || null);
      const tone = refused === null && !session.notice ? 'done' : 'refused';
      say(reason, said ? `${columnLabel(session, edited.data.index, column)}: ${said}` : '', tone);
      told = said !== null;
      // Taken, the edited cell is redrawn by the grid as it leaves the editor.
      return refused === null;
    },
    gridOptions: {
      readOnlyEdit: false,
      onCellEditingStarted: () => {
        told = false;
        say(reason, '');
      },
      onCellEditingStopped: () => {
        if (!told) say(reason, '');
      },
    },
  };
}

/** The toolbar's bulk change of the selected cells: set to, add, or change by a percentage. */
export function bulkControls(range: CellRange, id: string) {
  const operation = element('select', { id: `${id}-operation` },
    element('option', { value: 'set', textContent: 'Set to' }),
    element('option', { value: 'add', textContent: 'Add' }),
    element('option', { value: 'percent', textContent: 'Change by %' }));
  const amount = element('input', { type: 'text', id: `${id}-amount`, size: 6, inputMode: 'numeric' });
  const apply = element('button', { type: 'button', textContent: 'Apply to selection' });
  const size = element('span', { className: 'range-size', role: 'status', textContent: 'No cells selected' });
  // Add and Change by % may keep each result within its field's range: past a bound, the bound.
  const keep = element('input', { type: 'checkbox', id: `${id}-keep` });
  const keepBox = element('span', { className: 'keep-within' }, keep, element('label', { htmlFor: keep.id, textContent: 'keep within the field’s range' }));
  const showKeep = () => (keepBox.hidden = operation.value === 'set');
  operation.addEventListener('change', showKeep);
  showKeep();
  const run = () => range.bulkEdit(operation.value as BulkOperation, amount.value, keep.checked);
  apply.addEventListener('click', run);
  amount.addEventListener('keydown', (event) => {
    if (event.key === 'Enter') run();
  });
  const group = element('div', { role: 'group', className: 'bulk-edit', ariaLabel: 'Change the selected cells' },
    element('label', { htmlFor: operation.id, textContent: 'Selected cells' }), operation,
    element('label', { htmlFor: amount.id, className: 'visually-hidden', textContent: 'Amount' }), amount, keepBox, apply, size);
  const showSize = (rows: number, columns: number) => {
    size.textContent = rows === 0 ? 'No cells selected' : `${rows} × ${columns} selected`;
  };
  return { group, showSize };
}

export function mountItemTable(section: HTMLElement, session: EditorSession): () => void {
  const items = session.rows.filter((row) => row.kind === 'Item');
  const nameOf = (view: ClassView) => session.layout.classes[view.classes[0]].name;
  const classViewOf = (name: string) => classViews.find((view) => nameOf(view) === name);
  const views = [...classViews.map(nameOf), allColumns];
  const viewButtons = views.map((name) => element('button', { type: 'button', textContent: name }));
  const search = element('input', { type: 'search', id: 'item-search', placeholder: 'e.g. 7, 57, rifle', title: 'Numbers or names, apart by spaces or commas: 7, 57, rifle' });
  const pinFound = element('button', { type: 'button', textContent: 'Pin rows found', title: 'Keep the rows the search and filters show on top of the table, to compare them' });
  const unpinAll = element('button', { type: 'button', textContent: 'Unpin all', disabled: true });
  const pinCount = element('span', { className: 'pin-count', role: 'status' });
  const pinGroup = element('div', { role: 'group', className: 'pin-controls', ariaLabel: 'Rows pinned on top' }, pinFound, unpinAll, pinCount);
  // On a narrow screen the bulk change, the note and the filters' hint fold behind one button.
  const moreTools = element('button', { type: 'button', className: 'more-tools', textContent: 'More tools' });
  const reason = element('p', { id: 'cell-reason', className: 'cell-reason', role: 'alert' });
  const gridBox = element('div', { className: 'editor-grid item-grid' });
  const region = element('div', { role: 'region', className: 'grid-region' }, gridBox);
  const range = new CellRange({ session, reason, label: (row, column) => columnLabel(session, row, column), changed: (rows, columns) => bulk.showSize(rows, columns) });
  const bulk = bulkControls(range, 'item-bulk');
  let api: GridApi<SheetRow> | null = null;
  const filters = filterSummary(() => api, {
    words: () => search.value.trim(),
    clear: () => {
      search.value = '';
      terms = [];
    },
  });
  const chooser = columnChooser<SheetRow>(() => api, (column) => {
    const number = Number(column.getColId().slice(1));
    return `${session.layout.itemColumns[number - 1]?.heading ?? column.getColId()} (column ${number})`;
  });
  section.classList.add('grid-view');
  bulk.group.id = 'item-bulk-group';
  moreTools.setAttribute('aria-controls', `${bulk.group.id} item-table-note`);
  const foldTools = (folded: boolean) => {
    section.dataset.tools = folded ? 'folded' : 'shown';
    moreTools.setAttribute('aria-expanded', String(!folded));
  };
  foldTools(true);
  moreTools.addEventListener('click', () => foldTools(section.dataset.tools !== 'folded'));
  section.append(
    // Two rows of controls and a one-line note, so that the rows of the grid get the height.
    element('div', { className: 'editor-toolbar' },
      element('div', { role: 'group', ariaLabel: 'Item table view', className: 'view-buttons' }, ...viewButtons), chooser.element),
    element('div', { className: 'editor-toolbar' },
      element('span', { className: 'search-box' }, element('label', { htmlFor: search.id }, 'Search names'), search), pinGroup, moreTools, bulk.group),
    element('p', { className: 'table-note', id: 'item-table-note' },
      'Enter edits; drag or Shift+arrows selects; Ctrl+C, Ctrl+V, Ctrl+D (fill down). Names and descriptions are saved into the description files; one too long is cut, as patch cuts it.'),
    filters.element,
    region,
    reason,
  );

  let terms: string[] = [];
  /** The rows pinned on top, by their index in the stats file. */
  const pinned = new Set<number>();
  const pinnedHint = 'Rows pinned on top are for comparing and typing values: select, copy and paste in the item’s own row below.';
  // The range lives among the table's rows: a row pinned on top is a second view of one of them, never part of it.
  const ranged = range.classRules();
  const rangeRules = {
    ...ranged,
    'cell-in-range': (p: CellClassParams<SheetRow>) => !p.node.rowPinned && ranged['cell-in-range'](p),
  };
  const keys = (params: SuppressKeyboardEventParams<SheetRow>): boolean => {
    const event = params.event;
    if (!params.node.rowPinned || params.editing || event.type !== 'keydown') return range.suppressKeyboardEvent(params);
    const control = event.ctrlKey || event.metaKey;
    const rangeKey = (event.shiftKey && !control && event.key.startsWith('Arrow')) || (control && ['c', 'v', 'x', 'd'].includes(event.key.toLowerCase()));
    if (rangeKey && !(control && event.key.toLowerCase() === 'c')) {
      event.preventDefault();
      say(reason, pinnedHint);
    }
    // Copy and paste come as the browser's events, taken below.
    return rangeKey;
  };
  /** The number, after the button that pins its row on top or unpins it. */
  const numberCell = (p: ICellRendererParams<SheetRow>) => {
    const row = p.data;
    if (!row) return '';
    const on = pinned.has(row.index);
    const button = element('button', { type: 'button', className: 'pin-row', tabIndex: -1, title: on ? 'Unpin this row (Space)' : 'Pin this row on top (Space)' }, pinIcon());
    button.setAttribute('aria-label', `Pin item ${row.number}`);
    button.setAttribute('aria-pressed', String(on));
    button.addEventListener('click', () => togglePin(row));
    return element('span', { className: 'row-number' }, button, String(row.number));
  };
  const columnOf = (colId: string | undefined) => Number(colId?.slice(1));

  const classColumn = (column: number): ColDef<SheetRow> => {
    const info = session.layout.itemColumns[column - 1];
    const flag = info.attachmentKind >= 0;
    const number = numberStorages.has(columnStorage(session, column) ?? 'notApplicable');
    return {
      colId: `c${column}`,
      headerName: flag ? `${info.heading}?` : info.heading,
      headerTooltip: headingTooltip(session, column),
      headerClass: isUnknown(session, column) ? 'column-unknown' : undefined,
      hide: false,
      width: isUnknown(session, column) ? kFoldedWidth : flag ? 96 : Math.max(80, Math.min(150, 24 + 7.5 * info.heading.length)),
      ...(number || flag ? numberFilter((row) => numberAt(row, column)) : { ...textFilter(), filterValueGetter: (p: ValueGetterParams<SheetRow>) => p.data?.cells[column - 1] ?? '' }),
      tooltipValueGetter: (p) => (p.data ? range.tooltip(p.data, column) : undefined),
      valueGetter: (p: ValueGetterParams<SheetRow>) => (p.data ? cellValue(p.data, column) : null),
      valueFormatter: (p) => (p.value === null ? 'n/a' : String(p.value)),
      comparator: byValue,
      editable: (p) => p.data !== undefined && p.data.storages[column - 1] !== 'notApplicable',
      cellEditor: flag ? 'agCheckboxCellEditor' : 'agTextCellEditor',
      cellEditorParams: flag
        ? {}
        : checkedAsTyped(session, reason, column),
      cellRendererSelector: (p: ICellRendererParams<SheetRow>) =>
        flag && p.value !== null ? { component: 'agCheckboxCellRenderer' } : undefined,
      cellClassRules: {
        ...rangeRules,
        'cell-na': (p) => p.value === null,
        'cell-edited': (p) => p.data !== undefined && session.differs(p.data.index, column),
      },
      type: number ? 'rightAligned' : undefined,
    };
  };

  // The names and descriptions, checked as typed as patch --names takes them.
  const textColumn = (column: number, width: number, pinned: boolean): ColDef<SheetRow> => ({
    colId: `c${column}`,
    headerName: session.layout.itemColumns[column - 1].heading,
    headerTooltip: headingTooltip(session, column),
    pinned: pinned ? 'left' : undefined,
    hide: false,
    width,
    valueGetter: (p) => (p.data ? cellValue(p.data, column) : null),
    valueFormatter: (p) => (p.value === null ? 'n/a' : String(p.value)),
    filterValueGetter: (p: ValueGetterParams<SheetRow>) => p.data?.cells[column - 1] ?? '',
    comparator: byValue,
    ...textFilter(),
    tooltipValueGetter: (p) => (p.data ? (range.tooltip(p.data, column) ?? (p.value ? String(p.value) : undefined)) : undefined),
    editable: (p) => p.data !== undefined && p.data.storages[column - 1] !== 'notApplicable',
    cellEditor: 'agTextCellEditor',
    cellEditorParams: checkedAsTyped(session, reason, column),
    cellClassRules: {
      ...rangeRules,
      'cell-na': (p) => p.value === null,
      'cell-edited': (p) => p.data !== undefined && session.differs(p.data.index, column),
    },
  });

  function columnsFor(view: string): ColDef<SheetRow>[] {
    const fixed: ColDef<SheetRow>[] = [
      {
        colId: 'c1',
        headerName: '#',
        headerTooltip: headingTooltip(session, 1),
        pinned: 'left',
        width: 72,
        cellClass: 'cell-number',
        valueGetter: (p) => p.data?.number,
        comparator: byValue,
        ...numberFilter((row) => row.number),
        cellClassRules: rangeRules,
        cellRenderer: numberCell,
        // Space on the number pins the row or unpins it.
        suppressKeyboardEvent: (params) => {
          const event = params.event;
          if (!params.editing && event.type === 'keydown' && event.key === ' ' && !event.ctrlKey && !event.metaKey && !event.altKey && !event.shiftKey) {
            event.preventDefault();
            if (params.data) togglePin(params.data);
            return true;
          }
          return keys(params);
        },
        type: 'rightAligned',
      },
      textColumn(2, 150, pinNames()),
      textColumn(3, 190, pinNames()),
    ];
    const classView = classViewOf(view);
    const own = session.layout.itemColumns.filter((c) =>
      classView
        ? classView.classes.includes(c.itemClass) || (classView.flags === true && c.attachmentKind >= 0)
        : c.column > 3,
    );
    const shared = classView?.shared ? session.layout.itemColumns.filter((c) => c.itemClass === sharedClass && c.column > 6) : [];
    // In the stats file's order, as a spreadsheet shows it, so that a block
    // copied there lands here as it stood; the columns whose purpose nobody
    // knows are folded narrow in their places rather than moved away.
    const columns = [...own, ...shared].sort((a, b) => a.column - b.column);
    return [...fixed, ...columns.map((c) => (c.column <= 6 ? textColumn(c.column, 220, false) : classColumn(c.column)))];
  }

  function rowsFor(view: string): SheetRow[] {
    const classView = classViewOf(view);
    if (!classView) return items;
    const range = session.layout.classes[classView.classes[0]];
    return items.filter((row) => row.number >= range.firstItem && row.number <= range.lastItem);
  }

  // The names stay in view on a grid this wide; on a narrower one they scroll, leaving room for the values.
  const pinnedNamesFrom = 640;
  function pinNames(): boolean {
    return (gridBox.clientWidth || window.innerWidth) >= pinnedNamesFrom;
  }

  let current = nameOf(classViews[0]);
  const edits = editEvents(session, reason, (edited) => ({
    column: columnOf(edited.column.getColId()),
    text: typeof edited.newValue === 'boolean' ? (edited.newValue ? '1' : '0') : String(edited.newValue ?? ''),
  }));
  const grid: GridApi<SheetRow> = makeGrid<SheetRow>(gridBox, {
    columnDefs: columnsFor(current),
    rowData: rowsFor(current),
    // A row pinned on top has an id of its own: the table's row keeps its id.
    getRowId: (p) => (p.rowPinned ? `pinned-${p.data.index}` : String(p.data.index)),
    defaultColDef: { valueSetter: edits.valueSetter, sortable: true, resizable: true, cellDataType: false, suppressHeaderMenuButton: true, floatingFilter: true, suppressFloatingFilterButton: true, suppressHeaderFilterButton: true, suppressKeyboardEvent: keys },
    ...range.gridOptions(),
    ...chooser.gridOptions,
    // A narrow grid lets the names scroll with the values, in their order; the number stays.
    processUnpinnedColumns: () => [],
    onGridSizeChanged: ({ api: sized, clientWidth }) => {
      const pin = clientWidth >= pinnedNamesFrom;
      const names = ['c2', 'c3'].flatMap((id) => sized.getColumn(id) ?? []);
      if (names.length === 0 || names.every((column) => column.isPinnedLeft() === pin)) return;
      sized.setColumnsPinned(names, pin ? 'left' : null);
      sized.moveColumns(names, 1);
    },
    isExternalFilterPresent: () => terms.length > 0,
    doesExternalFilterPass: (node) => node.data !== undefined && foundBy(node.data, terms),
    onFilterChanged: () => filters.update(),
    ...edits.gridOptions,
  });

  api = grid;
  range.attach(grid, gridBox);

  function show(view: string) {
    viewButtons.forEach((button) => button.setAttribute('aria-pressed', String(button.textContent === view)));
    region.setAttribute('aria-label', `Item table: ${view}`);
    if (view === current) {
      chooser.restore(view);
      return;
    }
    current = view;
    range.reset();
    grid.setFilterModel(null);
    grid.setGridOption('columnDefs', columnsFor(view));
    grid.setGridOption('rowData', rowsFor(view));
    chooser.restore(view);
    showPinned();
    filters.update();
  }

  /** The pinned rows of the view on top of the table, in the table's order, and their count said. */
  function showPinned(): void {
    const rows = rowsFor(current).filter((row) => pinned.has(row.index));
    grid.setGridOption('pinnedTopRowData', rows);
    pinCount.textContent = pinned.size === 0 ? 'Space on a row’s number pins it' : rows.length === pinned.size
      ? `${rows.length} row${rows.length === 1 ? '' : 's'} pinned`
      : `${rows.length} of ${pinned.size} pinned rows in this view`;
    unpinAll.disabled = pinned.size === 0;
  }

  function setPinned(rows: SheetRow[], pin: boolean): void {
    const adding = rows.filter((row) => !pinned.has(row.index)).length;
    if (pin && pinned.size + adding > mostPinned) {
      say(reason, `${pinned.size + adding} rows would be pinned: pin at most ${mostPinned}, so that the table keeps its room (narrow the search, or unpin some).`);
      return;
    }
    for (const row of rows) {
      if (pin) pinned.add(row.index);
      else pinned.delete(row.index);
    }
    showPinned();
    // The pin buttons of the table's rows show the change.
    const nodes = rows.flatMap((row) => grid.getRowNode(String(row.index)) ?? []);
    if (nodes.length > 0) grid.refreshCells({ rowNodes: nodes, columns: ['c1'], force: true });
  }

  function togglePin(row: SheetRow): void {
    const focused = grid.getFocusedCell();
    setPinned([row], !pinned.has(row.index));
    // A row unpinned from the top leaves the focus on its own row in the table, where it is shown.
    if (focused?.rowPinned && !pinned.has(row.index)) {
      const index = grid.getRowNode(String(row.index))?.rowIndex;
      if (index != null) grid.setFocusedCell(index, focused.column);
    }
  }

  pinFound.addEventListener('click', () => {
    const found: SheetRow[] = [];
    grid.forEachNodeAfterFilterAndSort((node) => node.data && found.push(node.data));
    if (found.length === rowsFor(current).length && !grid.isAnyFilterPresent()) {
      say(reason, 'Search first: type the numbers or names of the rows to pin (7, 57, rifle).');
      return;
    }
    setPinned(found, true);
  });
  unpinAll.addEventListener('click', () => {
    setPinned(session.rows.filter((row) => pinned.has(row.index)), false);
    search.focus();
  });
  // Copy and paste in a row pinned on top: its one cell is copied; the range pastes into the table's rows only.
  const pinnedFocus = (event: Event) => {
    const target = event.target as HTMLElement | null;
    if (target && ['INPUT', 'TEXTAREA', 'SELECT'].includes(target.tagName)) return null;
    const focused = grid.getFocusedCell();
    return focused?.rowPinned === 'top' ? focused : null;
  };
  gridBox.addEventListener('copy', (event) => {
    const focused = pinnedFocus(event);
    if (!focused) return;
    event.stopPropagation();
    event.preventDefault();
    const row = grid.getPinnedTopRow(focused.rowIndex)?.data;
    const column = Number(focused.column.getColId().slice(1));
    if (row) event.clipboardData?.setData('text/plain', column === 1 ? String(row.number) : row.cells[column - 1]);
  }, true);
  gridBox.addEventListener('paste', (event) => {
    if (!pinnedFocus(event)) return;
    event.stopPropagation();
    event.preventDefault();
    say(reason, pinnedHint);
  }, true);
  viewButtons.forEach((button) => button.addEventListener('click', () => show(button.textContent!)));
  search.addEventListener('input', () => {
    terms = searchTerms(search.value);
    grid.onFilterChanged();
    filters.update();
  });
  showPinned();
  session.on('cells', (cells) => keepFocusThrough(grid, gridBox, () => {
    refreshChanged(grid, cells);
    // The rows pinned on top show the same rows' values.
    const changed = new Set(cells.map(([row]) => row));
    const nodes: IRowNode<SheetRow>[] = [];
    grid.forEachPinnedRow('top', (node) => node.data && changed.has(node.data.index) && nodes.push(node));
    if (nodes.length > 0) grid.refreshCells({ rowNodes: nodes, force: true });
  }));
  show(current);
  return () => grid.destroy();
}
