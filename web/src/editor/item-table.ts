// The item table: every item row of the stats file, one view per class with
// that class's columns, or all columns as the file lays them out. Values are
// checked by the core as they are typed; a refused value stays in its cell
// with the reason until it is mended or Escape takes it back.
import type { ColDef, Column, GridApi, ICellRendererParams, ValueGetterParams, ValueSetterParams } from 'ag-grid-community';
import { CellRange, numberStorages, say } from './cell-range';
import type { BulkOperation } from './cell-range';
import { columnChooser } from './column-chooser';
import { filterSummary, numberFilter, textFilter } from './filters';
import { columnStorage, headingTooltip, isUnknown, readOnlyNote } from './columns';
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
      say(reason, check.accepted ? '' : `${columnLabel(session, row, column)}: ${check.reason}`);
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
  const search = element('input', { type: 'search', id: 'item-search', placeholder: 'Name or number' });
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
      query = '';
    },
  });
  const chooser = columnChooser<SheetRow>(() => api, (column) => {
    const number = Number(column.getColId().slice(1));
    return `${session.layout.itemColumns[number - 1]?.heading ?? column.getColId()} (column ${number})`;
  });
  section.classList.add('grid-view');
  section.append(
    // Two rows of controls and a one-line note, so that the rows of the grid get the height.
    element('div', { className: 'editor-toolbar' },
      element('div', { role: 'group', ariaLabel: 'Item table view', className: 'view-buttons' }, ...viewButtons), chooser.element),
    element('div', { className: 'editor-toolbar' },
      element('span', { className: 'search-box' }, element('label', { htmlFor: search.id }, 'Search names'), search), bulk.group),
    element('p', { className: 'table-note' },
      'Enter edits; drag or Shift+arrows selects; Ctrl+C, Ctrl+V, Ctrl+D (fill down). Names and descriptions are never saved.'),
    filters.element,
    region,
    reason,
  );

  let query = '';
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
        ...range.classRules(),
        'cell-na': (p) => p.value === null,
        'cell-edited': (p) => p.data !== undefined && session.differs(p.data.index, column),
      },
      type: number ? 'rightAligned' : undefined,
    };
  };

  const textColumn = (column: number, width: number, pinned: boolean): ColDef<SheetRow> => ({
    colId: `c${column}`,
    headerName: session.layout.itemColumns[column - 1].heading,
    headerTooltip: headingTooltip(session, column),
    pinned: pinned ? 'left' : undefined,
    hide: false,
    width,
    valueGetter: (p) => p.data?.cells[column - 1] ?? '',
    comparator: byValue,
    ...textFilter(),
    tooltipValueGetter: (p) => (p.value ? `${p.value}\n(${readOnlyNote})` : readOnlyNote),
    cellClass: 'cell-read-only',
    cellClassRules: range.classRules(),
  });

  function columnsFor(view: string): ColDef<SheetRow>[] {
    const fixed: ColDef<SheetRow>[] = [
      {
        colId: 'c1',
        headerName: '#',
        headerTooltip: headingTooltip(session, 1),
        pinned: 'left',
        width: 72,
        valueGetter: (p) => p.data?.number,
        comparator: byValue,
        ...numberFilter((row) => row.number),
        cellClassRules: range.classRules(),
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
    getRowId: (p) => String(p.data.index),
    defaultColDef: { valueSetter: edits.valueSetter, sortable: true, resizable: true, cellDataType: false, suppressHeaderMenuButton: true, floatingFilter: true, suppressFloatingFilterButton: true, suppressHeaderFilterButton: true, suppressKeyboardEvent: range.suppressKeyboardEvent },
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
    isExternalFilterPresent: () => query !== '',
    doesExternalFilterPass: (node) => {
      const row = node.data;
      if (!row) return false;
      return String(row.number) === query || `${row.cells[1]}\n${row.cells[2]}`.toLowerCase().includes(query.toLowerCase());
    },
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
    filters.update();
  }
  viewButtons.forEach((button) => button.addEventListener('click', () => show(button.textContent!)));
  search.addEventListener('input', () => {
    query = search.value.trim();
    grid.onFilterChanged();
    filters.update();
  });
  session.on('cells', (cells) => keepFocusThrough(grid, gridBox, () => refreshChanged(grid, cells)));
  show(current);
  return () => grid.destroy();
}
