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
  RenderApiModule,
  RowApiModule,
  TextEditorModule,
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
  ColumnApiModule,
]);

const theme = themeQuartz.withPart(colorSchemeVariable).withParams({ spacing: 5, fontSize: 13 });

// The grid's colours follow the page's, which follow the system.
const dark = window.matchMedia('(prefers-color-scheme: dark)');
const followScheme = () => {
  document.body.dataset.agThemeMode = dark.matches ? 'dark' : 'light';
};
followScheme();
dark.addEventListener('change', followScheme);

export function makeGrid<Row>(container: HTMLElement, options: GridOptions<Row>): GridApi<Row> {
  return createGrid(container, {
    theme,
    // Edits go through the core, which answers with every cell that changed.
    readOnlyEdit: true,
    invalidEditValueMode: 'block',
    stopEditingWhenCellsLoseFocus: true,
    tooltipShowDelay: 300,
    animateRows: false,
    // Every column of the rows in view is in the page, for the keyboard and for tests.
    suppressColumnVirtualisation: false,
    ...options,
  });
}
