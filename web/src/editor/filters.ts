// The filter row as a modder types into it: under a number column a
// condition (">100", "<=5", "100-200", "!=0" or a plain number), under a
// text column what the cell contains, or with a trailing "*" what it starts
// with. Above the grid one line says which filters are on, with a button
// that clears them all.
import type { ColDef, GridApi, TextMatcherParams } from 'ag-grid-community';
import type { SheetRow } from './session';
import { element } from './ui';

export type NumberCondition = (value: number) => boolean;

const numberPattern = '[-+]?\\d+(?:\\.\\d+)?';
const compared = new RegExp(`^(>=|<=|!=|<>|>|<|=)?(${numberPattern})$`);
const between = new RegExp(`^(${numberPattern})-(${numberPattern})$`);

/** The condition typed under a number column, or null where the text is none. */
export function numberCondition(typed: string): NumberCondition | null {
  const text = typed.replace(/\s+/g, '');
  const single = compared.exec(text);
  if (single) {
    const bound = Number(single[2]);
    switch (single[1]) {
      case '>': return (v) => v > bound;
      case '>=': return (v) => v >= bound;
      case '<': return (v) => v < bound;
      case '<=': return (v) => v <= bound;
      case '!=':
      case '<>': return (v) => v !== bound;
      default: return (v) => v === bound;
    }
  }
  const range = between.exec(text);
  if (range) {
    const [low, high] = [Number(range[1]), Number(range[2])].sort((a, b) => a - b);
    return (v) => v >= low && v <= high;
  }
  return null;
}

/** Whether a cell's text passes the text typed under its column: contains, or starts with before a "*". */
export function textPasses(value: string, typed: string): boolean {
  const text = typed.toLowerCase();
  const cell = value.toLowerCase();
  return text.endsWith('*') ? cell.startsWith(text.slice(0, -1)) : cell.includes(text);
}

const matchNumber = ({ value, filterText }: TextMatcherParams) => {
  const condition = numberCondition(filterText ?? '');
  return condition !== null && value !== '' && condition(Number(value));
};

/** A number column's filter: the cell's number (none where the cell does not apply) against the condition. */
export function numberFilter(valueOf: (row: SheetRow) => number | null): Partial<ColDef<SheetRow>> {
  return {
    filter: 'agTextColumnFilter',
    filterValueGetter: (p) => {
      const value = p.data ? valueOf(p.data) : null;
      return value === null ? '' : String(value);
    },
    filterParams: { trimInput: true, textMatcher: matchNumber },
  };
}

/** A text column's filter. */
export function textFilter(): Partial<ColDef<SheetRow>> {
  return {
    filter: 'agTextColumnFilter',
    filterParams: {
      trimInput: true,
      textMatcher: ({ value, filterText }: TextMatcherParams) => textPasses(String(value ?? ''), filterText ?? ''),
    },
  };
}

interface FilterModelEntry {
  filter?: string;
}

/**
 * The line above a grid that says which filters are on and how many rows
 * they leave, with "Clear filters". `search` gives a search box's words
 * (shown first) and clears it.
 */
export function filterSummary(api: () => GridApi<SheetRow> | null, search?: { words(): string; clear(): void }) {
  const text = element('span', {});
  const clear = element('button', { type: 'button', textContent: 'Clear filters' });
  // With no filter on, the line says what the filter row takes (and keeps the grid where it is).
  const hint = element('span', { className: 'filter-hint' }, 'Filter under a heading: >100, <=5, 100-200, !=0 or a number; a text, or abc* for what starts with abc.');
  const line = element('p', { className: 'filter-summary' }, hint, text, ' ', clear);
  line.setAttribute('role', 'status');

  const update = () => {
    const grid = api();
    if (!grid) return;
    const model = grid.getFilterModel() as Record<string, FilterModelEntry>;
    const parts: string[] = [];
    const words = search?.words() ?? '';
    if (words) parts.push(`name or number “${words}”`);
    for (const [colId, entry] of Object.entries(model)) {
      const typed = entry.filter ?? '';
      const column = grid.getColumn(colId);
      const heading = column ? grid.getDisplayNameForColumn(column, null) : colId;
      const isNumber = (column?.getColDef().filterParams as { textMatcher?: unknown } | undefined)?.textMatcher === matchNumber;
      if (isNumber) parts.push(numberCondition(typed) ? `${heading} ${typed.replace(/\s+/g, '')}` : `${heading} “${typed}” (not a condition: type >100, <=5, 100-200, !=0 or a number)`);
      else parts.push(typed.endsWith('*') ? `${heading} starts with “${typed.slice(0, -1)}”` : `${heading} contains “${typed}”`);
    }
    hint.hidden = parts.length > 0;
    text.hidden = clear.hidden = parts.length === 0;
    let total = 0;
    grid.forEachNode(() => ++total);
    text.textContent = parts.length === 0 ? '' : `Filtered by ${parts.join(', ')}: ${grid.getDisplayedRowCount()} of ${total} rows shown.`;
  };

  clear.addEventListener('click', () => {
    search?.clear();
    api()?.setFilterModel(null);
    api()?.onFilterChanged();
    update();
  });
  text.hidden = clear.hidden = true;
  return { element: line, update };
}
