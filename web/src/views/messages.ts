// What the tool printed at each step, verbatim, newest first; the warnings
// of an import also as a list, one per row they name.
import { kKeptReports } from '../page';
import type { Report, View } from '../page';

/** The warnings of a patch's console text, each without its "WARNING:" lead. */
export function warningsOf(messages: string): string[] {
  return messages
    .split('\n')
    .filter((line) => line.startsWith('WARNING:  '))
    .map((line) => line.slice('WARNING:  '.length));
}

/** The warnings a list shows of one step; the step's messages hold them all. */
export const kListedWarnings = 100;

function renderReport(report: Report): HTMLElement {
  const entry = document.createElement('article');
  entry.className = report.ok ? 'report' : 'report failed';
  const heading = document.createElement('h3');
  heading.textContent = `${report.step}${report.ok ? '' : ' (failed)'}`;
  entry.append(heading);
  if (report.note) {
    const note = document.createElement('p');
    note.textContent = report.note;
    entry.append(note);
  }
  const warnings = warningsOf(report.messages);
  if (warnings.length > 0) {
    const title = document.createElement('h4');
    title.textContent = `${warnings.length} warning${warnings.length === 1 ? '' : 's'}`;
    const list = document.createElement('ol');
    list.className = 'warnings';
    list.setAttribute('aria-label', 'Warnings');
    for (const warning of warnings.slice(0, kListedWarnings)) {
      const item = document.createElement('li');
      // "Item 3, column 16 (Prestige): ..." names the row first.
      const colon = warning.indexOf(':');
      const place = document.createElement('strong');
      place.textContent = colon > 0 ? warning.slice(0, colon) : '';
      item.append(place, colon > 0 ? warning.slice(colon) : warning);
      list.append(item);
    }
    if (warnings.length > kListedWarnings) {
      const more = document.createElement('li');
      more.textContent = `… and ${warnings.length - kListedWarnings} more (all of them in the messages below).`;
      list.append(more);
    }
    entry.append(title, list);
  }
  if (report.messages) {
    const text = document.createElement('pre');
    text.className = 'console';
    text.setAttribute('aria-label', `Messages of ${report.step}`);
    text.textContent = report.messages.replace(/^\n+/, '');
    entry.append(text);
  }
  return entry;
}

export const messagesView: View = {
  title: 'Messages',
  mount(section, page) {
    const log = document.createElement('div');
    log.setAttribute('role', 'log');
    log.setAttribute('aria-label', 'Messages');
    const empty = document.createElement('p');
    empty.textContent = 'What the tool reports at each step appears here.';
    log.append(empty);
    section.append(log);
    page.on('report', () => {
      empty.remove();
      log.prepend(renderReport(page.reports[page.reports.length - 1]));
      while (log.children.length > kKeptReports) log.lastElementChild!.remove();
    });
  },
};
