// Which columns a view shows, and in what order: chosen in a list (or by
// dragging a heading) and remembered per view in the browser's storage.
import type { Column, ColumnState, GridApi } from 'ag-grid-community';
import { element } from './ui';

const storageKey = (view: string) => `torvane.columns.v2.${view}`;
// Kept before the views showed the stats file's order, with the unknown columns moved last:
// their hidden columns and widths still count, their order no more.
const olderKey = (view: string) => `torvane.columns.${view}`;

function read(key: string): ColumnState[] | null {
  try {
    const saved = JSON.parse(localStorage.getItem(key) ?? 'null') as ColumnState[] | null;
    return Array.isArray(saved) ? saved : null;
  } catch {
    return null;
  }
}

/** The view's remembered columns, and whether their order counts. */
function load(view: string): { state: ColumnState[]; applyOrder: boolean } | null {
  const saved = read(storageKey(view));
  if (saved) return { state: saved, applyOrder: true };
  const older = read(olderKey(view));
  return older ? { state: older, applyOrder: false } : null;
}

export interface ColumnChooser {
  element: HTMLElement;
  /** Applies the view's remembered columns, once its columns are in the grid. */
  restore(view: string): void;
  /** The grid options that remember every change. */
  gridOptions: Record<string, () => void>;
}

export function columnChooser<Row>(apiOf: () => GridApi<Row> | null, nameOf: (column: Column) => string): ColumnChooser {
  const list = element('ul', { className: 'column-list' });
  const details = element('details', { className: 'column-chooser' },
    element('summary', { textContent: 'Columns' }),
    element('p', { className: 'table-note', textContent: 'Untick to hide; move with the arrows or drag a heading. Kept for this view in this browser.' }),
    list);
  let view = '';
  let restoring = false;

  const save = () => {
    const api = apiOf();
    if (!api || !view || restoring) return;
    const state = api.getColumnState().map(({ colId, hide, width }) => ({ colId, hide, width }));
    localStorage.setItem(storageKey(view), JSON.stringify(state));
    if (details.open) fill();
  };

  const move = (column: Column, by: number) => {
    const api = apiOf();
    if (!api) return;
    const movable = api.getAllGridColumns().filter((c) => !c.getPinned());
    const at = movable.indexOf(column);
    const to = at + by;
    if (to < 0 || to >= movable.length) return;
    api.moveColumns([column], api.getAllGridColumns().indexOf(movable[to]));
  };

  function fill() {
    const api = apiOf();
    list.replaceChildren();
    if (!api) return;
    for (const column of api.getAllGridColumns()) {
      if (column.getColId() === 'c1') continue;
      const name = nameOf(column);
      const box = element('input', { type: 'checkbox', checked: column.isVisible() });
      box.addEventListener('change', () => api.setColumnsVisible([column], box.checked));
      const item = element('li', {}, element('label', {}, box, ` ${name}`));
      if (!column.getPinned()) {
        for (const [by, word] of [[-1, 'left'], [1, 'right']] as const) {
          const button = element('button', { type: 'button', className: `move-${word}`, title: `Move ${word}` });
          button.setAttribute('aria-label', `Move ${name} ${word}`);
          button.addEventListener('click', () => {
            move(column, by);
            list.querySelector<HTMLButtonElement>(`li:nth-child(${[...list.children].indexOf(item) + 1 + by}) .move-${word}`)?.focus();
          });
          item.append(button);
        }
      }
      list.append(item);
    }
  }
  details.addEventListener('toggle', () => {
    if (details.open) fill();
  });

  return {
    element: details,
    restore(next: string) {
      view = next;
      const api = apiOf();
      const saved = load(next);
      if (api && saved) {
        restoring = true;
        api.applyColumnState(saved);
        restoring = false;
      }
      if (details.open) fill();
    },
    gridOptions: {
      onColumnMoved: save,
      onColumnVisible: save,
      onColumnResized: save,
    },
  };
}
