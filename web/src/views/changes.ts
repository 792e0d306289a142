// Every value the imported stats file changes, one line each, as the
// command line's check prints them.
import type { View } from '../page';

export const changesView: View = {
  title: 'Changes',
  mount(section, page) {
    const summary = document.createElement('p');
    summary.id = 'change-summary';
    const list = document.createElement('ol');
    list.className = 'changes console';
    list.setAttribute('aria-label', 'Changes');
    section.append(summary, list);

    const show = () => {
      const imported = page.imported;
      list.replaceChildren();
      if (!imported) {
        summary.textContent = 'Import a stats file to see the values it changes.';
        return;
      }
      const changes = imported.result.changes;
      summary.textContent =
        changes.length === 0
          ? `${imported.fileName} changes no value.`
          : `${imported.fileName} changes ${changes.length} value${changes.length === 1 ? '' : 's'}:`;
      for (const change of changes) {
        const item = document.createElement('li');
        item.textContent = change;
        list.append(item);
      }
    };
    page.on('import', show);
    show();
  },
};
