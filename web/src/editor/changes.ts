// Every value the current state changes in the opened executable, word for
// word as `check` reports it, each with its undo (a weapon attachment also
// in plain words), the use of the weapon attachment table, and a way back
// to the opened executable. Undo and Redo of whole steps are in the top bar.
import type { ChangeEntry } from '../../../src/web/item-editor';
import type { EditorSession } from './session';
import { element } from './ui';

/** A weapon attachment added or taken away, as a modder says it ("Revolver: Silencer fits"). */
function attachmentWords(session: EditorSession, change: ChangeEntry): string {
  const kind = session.layout.attachmentKinds.find((k) => k.item === change.attachmentItem);
  if (!kind || change.item < 0) return '';
  const weapon = session.itemName(change.item) || `Item ${change.item}`;
  return `${weapon}: ${kind.name} ${change.attachmentAdded ? 'fits' : 'no longer fits'}`;
}

/**
 * A line of the tool's ("Item 7, column 15 (Damage): 19 -> 21") with the
 * item's name shown after its number ("Item 7 Battle Rifle, column 15 ...").
 * The name comes from the style sheet, so the element's text stays the
 * tool's line, word for word, as a changes file carries it.
 */
export function namedLine(session: EditorSession | null, line: string, className = ''): HTMLSpanElement {
  const named = /^(.*?\bItem (\d+))(,.*)$/s.exec(line);
  const name = named && session ? session.itemName(Number(named[2])) : '';
  if (!named || !name) return element('span', { className, textContent: line });
  const place = element('span', { className: 'item-place', textContent: named[1] });
  place.dataset.name = ` ${name}`;
  return element('span', { className }, place, named[3]);
}

/** The rebuild's lines as one: what it does and why no edit made it, the lines themselves folded inside. */
function rebuildItem(session: EditorSession, lines: ChangeEntry[]): HTMLLIElement {
  const { dropped, reordered } = session.rebuild();
  const parts = [
    ...(dropped > 0 ? [`${dropped} ${dropped === 1 ? 'entry' : 'entries'} no item can use dropped`] : []),
    ...(reordered ? ['same pairs, new order'] : []),
  ];
  const summary = element('summary', { className: 'rebuild-summary' },
    `Weapon attachment table, as every save writes it: ${parts.join('; ') || `${lines.length} lines`}. No edit of yours; the command line does the same.`);
  const list = element('ol', {});
  for (const change of lines) list.append(element('li', {}, element('span', { className: 'change-line', textContent: change.line })));
  list.setAttribute('aria-label', 'Weapon attachment table rebuilt');
  const item = element('li', { className: 'rebuild-line' }, element('details', {}, summary, list));
  return item;
}

export function mountChanges(section: HTMLElement, session: EditorSession | null): () => void {
  const revert = element('button', { type: 'button', textContent: 'Revert all', title: 'Back to the opened executable; Undo brings the changes back' });
  const summary = element('p', { id: 'change-summary', role: 'status' });
  const attachmentUse = element('p', { className: 'attachment-use', id: 'attachment-use' });
  const filesApplied = element('p', { id: 'changes-files-applied', hidden: true });
  const list = element('ol', { className: 'changes console' });
  list.setAttribute('aria-label', 'Changes');
  section.append(element('div', { className: 'editor-toolbar' }, summary, revert), filesApplied, list, attachmentUse);

  // Each line's item stays in the list while its change stands: an edit adds
  // or replaces a few lines, not the whole list.
  let shown = new Map<string, HTMLLIElement>();
  const setText = (target: HTMLElement, text: string) => {
    if (target.textContent !== text) target.textContent = text;
  };

  const lineItem = (change: ChangeEntry, words: string): HTMLLIElement => {
    const item = element('li', {}, namedLine(session, change.line, 'change-line'));
    if (words) item.append(element('span', { className: 'change-words', textContent: words }));
    if (change.undo) {
      const edit = change.undo;
      // Its visible word comes from the style sheet, so that the item's text is the line alone.
      const button = element('button', { type: 'button', className: 'undo-change', title: 'Take this change back' });
      button.setAttribute('aria-label', `Undo ${change.line}`);
      button.addEventListener('click', () => session?.edit([edit]));
      item.append(button);
    } else {
      item.title = 'No single cell takes this back: saving always rebuilds the weapon attachment table from the flags.';
    }
    return item;
  };

  list.tabIndex = -1;  // holds the focus when its last line's Undo goes
  const undoButtons = () => Array.from(list.querySelectorAll<HTMLButtonElement>('button.undo-change'));

  const show = () => {
    // A keyboard user who took a line back goes on from the line that took its place.
    const focused = document.activeElement as HTMLElement | null;
    const hadFocus = list.contains(focused);
    const focusedUndo = hadFocus ? undoButtons().indexOf(focused as HTMLButtonElement) : -1;
    patch();
    if (hadFocus && !list.contains(document.activeElement)) queueMicrotask(() => {
      const buttons = undoButtons();
      // A line moved keeps its focus; one taken away hands it on.
      if (focused && list.contains(focused)) focused.focus();
      else (buttons[Math.min(Math.max(focusedUndo, 0), buttons.length - 1)] ?? list).focus();
    });
  };

  const patch = () => {
    if (!session) {
      list.replaceChildren();
      filesApplied.hidden = true;
      shown = new Map();
      attachmentUse.textContent = '';
      revert.disabled = true;
      setText(summary, 'Open the game to see and edit its values.');
      return;
    }
    const changes = session.changes;
    revert.disabled = changes.length === 0 && !session.canUndo;
    setText(summary,
      changes.length === 0
        ? 'No value differs from the opened executable.'
        : `${changes.length} value${changes.length === 1 ? '' : 's'} differ${changes.length === 1 ? 's' : ''} from the opened executable:`);
    // Where the values came from: the changes files applied (their lines are among the others).
    const applied = session.changesFilesApplied;
    filesApplied.hidden = applied.length === 0;
    setText(filesApplied, applied.length === 0 ? '' : `Changes files applied: ${applied.join(', ')}`);
    const use = session.attachmentUse();
    setText(attachmentUse, `Weapon attachment table: ${use.used} of ${use.capacity} slots in use.`);
    const kept = new Map<string, HTMLLIElement>();
    const items: HTMLLIElement[] = changes.map((change) => {
      const words = attachmentWords(session, change);
      const undo = change.undo;
      const key = [change.line, words, undo ? `${undo.row}\t${undo.column}\t${undo.text}` : ''].join('\n');
      let item = shown.get(key);
      if (item) shown.delete(key);
      else item = lineItem(change, words);
      // Two equal lines keep an item each.
      if (kept.has(key)) item = lineItem(change, words);
      else kept.set(key, item);
      return item;
    });
    // The rebuild's own lines, one explained line after the modder's.
    const rebuild = session.rebuildChanges;
    if (rebuild.length > 0) {
      const key = `rebuild\n${rebuild.map((change) => change.line).join('\n')}`;
      const item = shown.get(key) ?? rebuildItem(session, rebuild);
      shown.delete(key);
      kept.set(key, item);
      items.push(item);
    }
    for (const gone of shown.values()) gone.remove();
    shown = kept;
    items.forEach((item, index) => {
      const at = list.children[index];
      if (at !== item) list.insertBefore(item, at ?? null);
    });
    while (list.children.length > items.length) list.lastElementChild!.remove();
  };

  revert.addEventListener('click', () => session?.revertAll());
  session?.on('changes', show);
  show();
  return () => {};
}

/** Ctrl+Z and Ctrl+Y (and Ctrl+Shift+Z) outside text fields, where the browser undoes typing. */
export function installHistoryKeys(current: () => EditorSession | null): void {
  document.addEventListener('keydown', (event) => {
    const session = current();
    if (!session || !(event.ctrlKey || event.metaKey) || event.altKey) return;
    const target = event.target as HTMLElement | null;
    if (target && (target.isContentEditable || ['INPUT', 'TEXTAREA', 'SELECT'].includes(target.tagName))) return;
    const key = event.key.toLowerCase();
    if (key === 'z' && !event.shiftKey) session.undo();
    else if (key === 'y' || (key === 'z' && event.shiftKey)) session.redo();
    else return;
    event.preventDefault();
  });
}
