// The item editor's parts of the page. Each follows the editing session of the
// open game and builds its content anew for every game opened.
import type { Page, View } from '../page';
import { installHistoryKeys, mountChanges } from './changes';
import { mountChart } from './chart';
import './editor.css';
import { mountItemTable } from './item-table';
import { editorOf, followPage } from './session';
import type { EditorSession } from './session';
import { mountTables } from './tables';

type Mount = (section: HTMLElement, session: EditorSession) => () => void;

const followers = new WeakMap<Page, Array<(session: EditorSession | null) => void>>();

/** Calls `listener` with every new session of the page (null when no game is open). */
export function onSession(page: Page, listener: (session: EditorSession | null) => void): void {
  let list = followers.get(page);
  if (!list) {
    const created: Array<(session: EditorSession | null) => void> = [];
    followers.set(page, created);
    followPage(page, (session) => created.forEach((follow) => follow(session)));
    installHistoryKeys(() => editorOf(page));
    list = created;
  }
  list.push(listener);
}

function editorView(title: string, className: string, mount: Mount, idle: string): View {
  return {
    title,
    mount(section, page) {
      section.classList.add('editor-section', className);
      const body = document.createElement('div');
      section.append(body);
      let unmount = () => {};
      const start = (session: EditorSession | null) => {
        unmount();
        body.replaceChildren();
        if (session) unmount = mount(body, session);
        else body.append(Object.assign(document.createElement('p'), { className: 'idle', textContent: idle }));
      };
      onSession(page, start);
      start(null);
    },
  };
}

export const itemTableView = editorView('Item table', 'item-table', mountItemTable, 'Open the game to see every item and edit its values.');
export const tablesView = editorView('Other tables', 'other-tables', mountTables, 'Open the game to edit its tables, ammunition names and strings.');
export const chartView = editorView('Balance chart', 'balance-chart', mountChart, 'Open the game to plot two columns of a class.');

export const changesView: View = {
  title: 'Changes',
  mount(section, page) {
    section.classList.add('editor-section', 'editor-changes');
    const body = document.createElement('div');
    section.append(body);
    const start = (session: EditorSession | null) => {
      body.replaceChildren();
      mountChanges(body, session);
    };
    onSession(page, start);
    start(null);
  },
};
