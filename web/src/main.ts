// The page: starts the core, then builds the one screen: the top bar, the
// panel that opens a game, and once one is open the views as tabs beside
// the side panel of changes and messages.
// First: the language every later module formats with.
import './locale';
import { loadCore } from './core';
import type { TorvaneCore } from './core';
import { Page } from './page';
import type { View } from './page';
import './style.css';
import { changesView, chartView, itemTableView, tablesView } from './editor';
import { messagesView } from './views/messages';
import { mountOpenPanel } from './views/open';
import type { TextDropHandler } from './views/open';
import { mountTopBar } from './views/top-bar';
import { mountTabs } from './tabs';
import { editorOf } from './editor/session';
import { focusGridCell } from './editor/grid';

// The views shown as tabs, in tab order, and those of the side panel. A new
// view is a module exporting a View, listed here.
const tabViews: View[] = [itemTableView, tablesView, chartView];
const panelViews: View[] = [changesView, messagesView];

/** A view in a section of its own, headed by its title. */
function mountView(view: View, id: string, container: HTMLElement, page: Page): HTMLElement {
  const section = document.createElement('section');
  const heading = document.createElement('h2');
  heading.id = id;
  heading.textContent = view.title;
  section.setAttribute('aria-labelledby', heading.id);
  section.append(heading);
  container.append(section);
  view.mount(section, page);
  return section;
}

/** Says why the page could not start, through the start guard of index.html (which also catches what fails before this module runs). */
function startFailed(what: string): void {
  dispatchEvent(new CustomEvent('torvane-start-failed', { detail: what }));
}

async function start(): Promise<void> {
  const version = document.getElementById('tool-version')!;
  let core: TorvaneCore;
  try {
    core = await loadCore();
  } catch (error) {
    startFailed(`its core (the tool in WebAssembly) did not load: ${error instanceof Error ? error.message : String(error)}`);
    return;
  }
  version.textContent = core.toolVersion();
  const page = new Page(core);
  const workspace = document.getElementById('workspace')!;
  const sidePanel = document.getElementById('side-panel')!;
  const tabs = mountTabs(
    document.getElementById('view-tabs')!,
    document.getElementById('tab-panels')!,
    tabViews.map((view, index) => ({ title: view.title, mount: (panel) => mountView(view, `view-${index}`, panel, page) })),
  );
  panelViews.forEach((view, index) => mountView(view, `panel-view-${index}`, sidePanel, page));
  let textDrop: TextDropHandler | null = null;
  mountTopBar(document.getElementById('top-bar')!, document.getElementById('tab-row')!, page, sidePanel, (handler) => (textDrop = handler));
  mountOpenPanel(document.getElementById('open-panel')!, page, () => textDrop);
  page.on('open-panel', () => {
    workspace.hidden = page.openPanelShown;
    document.body.dataset.state = page.game ? 'open' : 'landing';
  });
  // A cell asked for: its tab first (item rows are in the item table, the others in the
  // other tables), then the row found as a person would find it, and the cell focused.
  page.on('reveal', () => {
    const place = page.revealed;
    const row = place && editorOf(page)?.rows[place.row];
    if (!place || !row) return;
    page.showOpenPanel(false);
    const isItem = row.kind === 'Item';
    tabs.select(isItem ? 0 : 1);
    const finder = document.getElementById(isItem ? 'item-search' : 'table-kind') as HTMLInputElement | null;
    if (finder) {
      finder.value = isItem ? String(row.number) : row.kind;
      finder.dispatchEvent(new Event(isItem ? 'input' : 'change'));
    }
    requestAnimationFrame(() => {
      const panel = '#tab-panels [role=tabpanel]:not([hidden])';
      const grid = document.querySelector(`${panel} .ag-root-wrapper`);
      if (grid && focusGridCell(grid, String(place.row), `c${place.column}`)) return;
      // A hidden column: the row's first cell.
      document.querySelector<HTMLElement>(`${panel} [row-id="${place.row}"] [col-id]`)?.focus();
    });
  });
  page.showOpenPanel(true);
  document.body.dataset.ready = 'true';
}

void start();
