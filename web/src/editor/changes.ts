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

export function mountChanges(section: HTMLElement, session: EditorSession | null): () => void {
  const revert = element('button', { type: 'button', textContent: 'Revert all', title: 'Back to the opened executable; Undo brings the changes back' });
  const summary = element('p', { id: 'change-summary', role: 'status' });
  const attachmentUse = element('p', { className: 'attachment-use', id: 'attachment-use' });
  const list = element('ol', { className: 'changes console' });
  list.setAttribute('aria-label', 'Changes');
  section.append(element('div', { className: 'editor-toolbar' }, summary, revert), list, attachmentUse);

  list.tabIndex = -1;  // holds the focus when its last line's Undo goes
  const undoButtons = () => Array.from(list.querySelectorAll<HTMLButtonElement>('button.undo-change'));

  const show = () => {
    // A keyboard user who took a line back goes on from the line that took its place.
    const focusedUndo = list.contains(document.activeElement) ? undoButtons().indexOf(document.activeElement as HTMLButtonElement) : -1;
    const hadFocus = list.contains(document.activeElement);
    list.replaceChildren();
    if (hadFocus) queueMicrotask(() => {
      const buttons = undoButtons();
      (buttons[Math.min(Math.max(focusedUndo, 0), buttons.length - 1)] ?? list).focus();
    });
    attachmentUse.textContent = '';
    if (!session) {
      revert.disabled = true;
      summary.textContent = 'Open the game to see and edit its values.';
      return;
    }
    const changes = session.changes;
    revert.disabled = changes.length === 0 && !session.canUndo;
    summary.textContent =
      changes.length === 0
        ? 'No value differs from the opened executable.'
        : `${changes.length} value${changes.length === 1 ? '' : 's'} differ${changes.length === 1 ? 's' : ''} from the opened executable:`;
    const use = session.attachmentUse();
    attachmentUse.textContent = `Weapon attachment table: ${use.used} of ${use.capacity} slots in use.`;
    for (const change of changes) {
      const item = element('li', {}, element('span', { className: 'change-line', textContent: change.line }));
      const words = attachmentWords(session, change);
      if (words) item.append(element('span', { className: 'change-words', textContent: words }));
      if (change.undo) {
        const edit = change.undo;
        // Its visible word comes from the style sheet, so that the item's text is the line alone.
        const button = element('button', { type: 'button', className: 'undo-change', title: 'Take this change back' });
        button.setAttribute('aria-label', `Undo ${change.line}`);
        button.addEventListener('click', () => session.edit([edit]));
        item.append(button);
      } else {
        item.title = 'No single cell takes this back: saving always rebuilds the weapon attachment table from the flags.';
      }
      list.append(item);
    }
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
