// The stats file's other rows, one kind at a time: the seven tables of item
// numbers (each number with the item's name beside it), the ammunition names
// and the Sound and Burst strings.
import type { ColDef, GridApi } from 'ag-grid-community';
import { CellRange } from './cell-range';
import { filterSummary, numberFilter, textFilter } from './filters';
import { bulkControls, checkedAsTyped, editEvents } from './item-table';
import { keepFocusThrough, makeGrid, refreshChanged } from './grid';
import type { EditorSession, SheetRow } from './session';
import { element, whenShown } from './ui';

const tableKinds = ['Attach', 'AmmoAttach', 'Exclude', 'Combine2', 'Combine3', 'ConvertWeapon', 'ConvertAmmo'];
const stringKinds: Record<string, string[]> = {
  AmmoName: ['Name A', 'Name B'],
  Sound: ['Sound string'],
  Burst: ['Burst string'],
};

// From the stats file guide.
const kindNotes: Record<string, string> = {
  AmmoName: 'The names of one kind of ammunition in the two ammunition name tables A and B; at most 19 characters each. On the UB builds rows 17 to 19 exist in table B only.',
  Sound: 'One Sound string, at most 254 characters.',
  Burst: 'One Burst string, at most 29 characters.',
};
const tableNote = 'Each value is a whole number from 0 to 65535, most of them item numbers (the item\'s name stands beside it). Rows cannot be added: the game has no room for more.';

export function mountTables(section: HTMLElement, session: EditorSession): () => void {
  const kinds = [...tableKinds, ...Object.keys(stringKinds)];
  const picker = element('select', { id: 'table-kind' }, ...kinds.map((kind) => element('option', { value: kind, textContent: kind })));
  const note = element('p', { className: 'table-note' });
  const reason = element('p', { id: 'table-reason', className: 'cell-reason', role: 'alert' });
  const gridBox = element('div', { className: 'editor-grid table-grid' });
  const region = element('div', { role: 'region', className: 'grid-region' }, gridBox);
  const label = (row: number, column: number) => `${session.rows[row].kind} ${session.rows[row].number}, column ${column}`;
  const range = new CellRange({ session, reason, label, changed: (rows, columns) => bulk.showSize(rows, columns) });
  const bulk = bulkControls(range, 'table-bulk');
  let api: GridApi<SheetRow> | null = null;
  const filters = filterSummary(() => api);
  section.classList.add('grid-view');
  section.append(
    element('div', { className: 'editor-toolbar' }, element('label', { htmlFor: picker.id }, 'Table'), picker, bulk.group),
    note,
    filters.element,
    region,
    reason,
  );

  const valueColumn = (column: number, headerName: string, text: boolean): ColDef<SheetRow> => ({
    colId: `c${column}`,
    headerName,
    width: text ? 260 : 110,
    flex: text ? 1 : undefined,
    valueGetter: (p) => {
      const row = p.data;
      if (!row || row.storages[column - 1] === 'notApplicable') return null;
      return text ? row.cells[column - 1] : Number(row.cells[column - 1]);
    },
    valueFormatter: (p) => (p.value === null ? 'n/a' : String(p.value)),
    editable: (p) => p.data !== undefined && p.data.storages[column - 1] !== 'notApplicable',
    cellEditor: 'agTextCellEditor',
    cellEditorParams: checkedAsTyped(session, reason, column),
    ...(text ? textFilter() : numberFilter((row) => (row.storages[column - 1] === 'notApplicable' ? null : Number(row.cells[column - 1])))),
    tooltipValueGetter: (p) => (p.data ? range.tooltip(p.data, column) : undefined),
    cellClassRules: {
      ...range.classRules(),
      'cell-na': (p) => p.value === null,
      'cell-edited': (p) => p.data !== undefined && session.differs(p.data.index, column),
    },
    type: text ? undefined : 'rightAligned',
  });

  const nameColumn = (column: number): ColDef<SheetRow> => ({
    colId: `n${column}`,
    headerName: `Item ${column - 1}`,
    headerTooltip: 'The name of the item with this number, where it is one (0 to 350).',
    width: 150,
    sortable: false,
    valueGetter: (p) => {
      const value = Number(p.data?.cells[column - 1]);
      return value >= 0 && value <= 350 ? session.itemName(value) : '';
    },
    ...textFilter(),
    cellClass: 'cell-read-only',
    cellClassRules: range.classRules(),
  });

  function columnsFor(kind: string): ColDef<SheetRow>[] {
    const first: ColDef<SheetRow> = { colId: 'c1', headerName: '#', width: 72, valueGetter: (p) => p.data?.number, ...numberFilter((row) => row.number), cellClassRules: range.classRules(), type: 'rightAligned' };
    const strings = stringKinds[kind];
    if (strings) return [first, ...strings.map((heading, i) => ({ ...valueColumn(i + 2, heading, true), headerTooltip: kindNotes[kind] }))];
    const count = session.rows.find((row) => row.kind === kind)?.cells.length ?? 3;
    const columns: ColDef<SheetRow>[] = [first];
    for (let column = 2; column <= count; ++column)
      columns.push({ ...valueColumn(column, `Value ${column - 1}`, false), headerTooltip: `${kind}, column ${column}: ${tableNote}` }, nameColumn(column));
    return columns;
  }

  const edits = editEvents(session, reason, (edited) => ({
    column: Number(edited.column.getColId().slice(1)),
    text: String(edited.newValue ?? ''),
  }));
  const build = () => {
    api = makeGrid<SheetRow>(gridBox, {
      columnDefs: columnsFor(picker.value),
      rowData: [],
      getRowId: (p) => String(p.data.index),
      defaultColDef: { valueSetter: edits.valueSetter, sortable: true, resizable: true, cellDataType: false, suppressHeaderMenuButton: true, floatingFilter: true, suppressFloatingFilterButton: true, suppressHeaderFilterButton: true, suppressKeyboardEvent: range.suppressKeyboardEvent },
      ...range.gridOptions(),
      onFilterChanged: () => filters.update(),
      ...edits.gridOptions,
    });
    range.attach(api, gridBox);
    show(picker.value);
  };

  function show(kind: string) {
    picker.value = kind;
    note.textContent = stringKinds[kind] ? kindNotes[kind] : `${kind}: ${tableNote}`;
    region.setAttribute('aria-label', `Table: ${kind}`);
    range.reset();
    api?.setFilterModel(null);
    api?.setGridOption('columnDefs', columnsFor(kind));
    api?.setGridOption('rowData', session.rows.filter((row) => row.kind === kind));
    filters.update();
  }
  picker.addEventListener('change', () => show(picker.value));
  session.on('cells', (cells) => {
    if (!api) return;
    const grid = api;
    // A number's item name stands beside it.
    keepFocusThrough(grid, gridBox, () => refreshChanged(grid, cells, (column) => [`c${column}`, `n${column}`]));
  });
  show(tableKinds[0]);
  const stopWaiting = whenShown(gridBox, build);
  return () => {
    stopWaiting();
    api?.destroy();
  };
}
