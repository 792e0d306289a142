// AG Grid as the editor's views use it: only the modules they need (the page
// must stay small), one theme that follows the system's light or dark setting.
import {
  CellStyleModule,
  CheckboxEditorModule,
  ClientSideRowModelApiModule,
  ClientSideRowModelModule,
  ColumnApiModule,
  ExternalFilterModule,
  ModuleRegistry,
  NumberFilterModule,
  PinnedRowModule,
  RenderApiModule,
  RowApiModule,
  ScrollApiModule,
  TextEditorModule,
  TextFilterModule,
  TooltipModule,
  colorSchemeVariable,
  createGrid,
  themeQuartz,
} from 'ag-grid-community';
import type { GridApi, GridOptions } from 'ag-grid-community';

ModuleRegistry.registerModules([
  ClientSideRowModelModule,
  ClientSideRowModelApiModule,
  TextEditorModule,
  CheckboxEditorModule,
  TooltipModule,
  ExternalFilterModule,
  CellStyleModule,
  RenderApiModule,
  RowApiModule,
  ScrollApiModule,
  ColumnApiModule,
  TextFilterModule,
  NumberFilterModule,
  PinnedRowModule,
]);

const theme = themeQuartz.withPart(colorSchemeVariable).withParams({ spacing: 5, fontSize: 13 });

// The grid's colours follow the page's, which follow the system.
const dark = window.matchMedia('(prefers-color-scheme: dark)');
const followScheme = () => {
  document.body.dataset.agThemeMode = dark.matches ? 'dark' : 'light';
};
followScheme();
dark.addEventListener('change', followScheme);

// Each grid by the element it was made in, for the cells other parts of the page ask for.
const grids = new WeakMap<Element, GridApi<unknown>>();

/**
 * Scrolls the grid around `inside` to one cell and focuses it; false when the row
 * is not among those shown or the column is hidden. Columns out of view are not in
 * the page, so the cell is found through the grid rather than the document.
 */
export function focusGridCell(inside: Element, rowId: string, colId: string): boolean {
  let container: Element | null = inside;
  while (container && !grids.has(container)) container = container.parentElement;
  const api = container && grids.get(container);
  const rowIndex = api?.getRowNode(rowId)?.rowIndex;
  if (!api || rowIndex == null || !api.getColumn(colId)?.isVisible()) return false;
  api.ensureIndexVisible(rowIndex);
  api.ensureColumnVisible(colId);
  api.setFocusedCell(rowIndex, colId);
  return true;
}

export function makeGrid<Row>(container: HTMLElement, options: GridOptions<Row>): GridApi<Row> {
  const api = createGrid(container, {
    theme,
    // Edits go through the core, which answers with every cell that changed;
    // a grid that takes them (in its columns' value setter) says so.
    readOnlyEdit: true,
    invalidEditValueMode: 'block',
    stopEditingWhenCellsLoseFocus: true,
    tooltipShowDelay: 300,
    animateRows: false,
    // Every column of the rows in view is in the page, for the keyboard and for tests.
    suppressColumnVirtualisation: false,
    ...options,
  });
  grids.set(container, api as GridApi<unknown>);
  return api;
}

/**
 * Runs a refresh of the grid's cells and gives the focus back to the cell
 * that had it: an undo redraws the cells it changes, the focused one among them.
 */
export function keepFocusThrough<Row>(api: GridApi<Row>, box: HTMLElement, refresh: () => void): void {
  const focused = api.getFocusedCell();
  const inside = box.contains(document.activeElement);
  refresh();
  if (focused && inside && !box.contains(document.activeElement)) api.setFocusedCell(focused.rowIndex, focused.column, focused.rowPinned);
}

/**
 * Redraws the cells of the stats file that changed (row index, column), and
 * only those: the rows and columns they lie in, not the whole rows.
 * `shownFrom` names the grid columns that show a column's value.
 */
export function refreshChanged<Row>(
  api: GridApi<Row>,
  cells: Array<[number, number]>,
  shownFrom: (column: number) => string[] = (column) => [`c${column}`],
): void {
  const rows = new Set<number>();
  const columns = new Set<string>();
  for (const [row, column] of cells) {
    rows.add(row);
    for (const id of shownFrom(column)) columns.add(id);
  }
  const rowNodes = [...rows].flatMap((row) => api.getRowNode(String(row)) ?? []);
  if (rowNodes.length > 0) api.refreshCells({ rowNodes, columns: [...columns], force: true });
}
