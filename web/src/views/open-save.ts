// Opening the game, the stats file out and in, and saving the executable:
// the command-line tool's steps as the page's controls.
import { button, element, fileInput } from '../dom';
import { findGame, pickedFromFolder, pickedFromInput } from '../game-files';
import type { PickedFile } from '../game-files';
import type { Page, View } from '../page';
import { download, folderPicker, saveOver } from '../save';
import { timed } from '../timing';
import { editorOf } from '../editor/session';

/** A status line that says how the last step of its part went. */
function statusLine(id: string, initial = ''): HTMLParagraphElement {
  return element('p', { id, className: 'console', role: 'status' }, initial);
}

function setStatus(line: HTMLElement, outcome: string, text: string): void {
  line.textContent = text;
  line.dataset.outcome = outcome;
}

/**
 * Runs a step as a timed action; an unexpected failure (a file the browser
 * could not read, say) is shown in the page like any other outcome.
 */
function action(page: Page, step: string, status: HTMLElement, work: () => Promise<void> | void) {
  return () =>
    void timed(step, work).catch((error: unknown) => {
      const text = `The page could not finish: ${String(error)}`;
      setStatus(status, 'refused', text);
      page.report({ step, ok: false, messages: '', note: text });
    });
}

export const openSaveView: View = {
  title: 'Game and stats file',
  mount(section, page) {
    const openFiles = fileInput('Open game files', 'open-game-files', { multiple: true });
    const openFolder = fileInput('Open game folder', 'open-game-folder', { webkitdirectory: true });
    const writableFolder = button('Open game folder for writing back');
    const gameStatus = statusLine('game-status', 'No game open yet.');
    const makeStats = button('Download stats file', { disabled: true });
    const importStats = fileInput('Import stats file', 'import-stats-file', { disabled: true });
    const importStatus = statusLine('import-status');
    const saveExecutable = button('Save executable', { disabled: true });
    const saveStatus = statusLine('save-status');

    const picker = folderPicker();
    const step = (heading: string, ...content: HTMLElement[]) =>
      element('div', { className: 'step' }, element('h3', {}, heading), ...content);
    section.append(
      step('1. Open the game', openFiles.row, openFolder.row, ...(picker ? [writableFolder.row] : []), gameStatus),
      step('2. Stats file', makeStats.row, importStats.row, importStatus),
      step('3. Save', saveExecutable.row, saveStatus),
    );

    async function openPicked(picked: PickedFile[]): Promise<void> {
      if (picked.length === 0) return;
      const found = await findGame(page.core, picked);
      if (!found.found) {
        page.setGame(null);
        setStatus(gameStatus, 'refused', [found.messages.trim(), found.note].filter(Boolean).join('\n'));
        page.report({ step: 'Open game files', ok: false, messages: found.messages, note: found.note });
        return;
      }
      const editor = new page.core.ItemEditor(found.files);
      const ok = editor.ok();
      const messages = editor.messages();
      if (!ok) editor.delete();
      const executable = found.executable;
      page.setGame(
        ok
          ? {
              executableName: executable.file.name,
              editor,
              writeBack: executable.handle ? { handle: executable.handle } : null,
            }
          : null,
      );
      // The tool's own detection line, or its refusal in full.
      if (ok) setStatus(gameStatus, 'opened', `${messages.split('\n')[0]}\nExecutable: ${executable.path}`);
      else setStatus(gameStatus, 'refused', messages.trim());
      page.report({ step: `Open game files: ${executable.path}`, ok, messages });
    }

    for (const { input } of [openFiles, openFolder])
      input.addEventListener('change', action(page, 'open', gameStatus, () => openPicked(pickedFromInput(input.files!))));
    writableFolder.button.addEventListener(
      'click',
      action(page, 'open', gameStatus, async () => {
        let folder: FileSystemDirectoryHandle;
        try {
          folder = await picker!({ mode: 'readwrite' });
        } catch (error) {
          if ((error as DOMException).name === 'AbortError') return;  // the user closed the picker
          throw error;
        }
        await openPicked(await pickedFromFolder(folder));
      }),
    );

    makeStats.button.addEventListener(
      'click',
      action(page, 'make', gameStatus, () => {
        const session = editorOf(page)!;
        const made = session.makeStats();
        if (made.ok) {
          download(made.statsFile, 'stats.txt');
          session.markSaved();
        }
        page.report({
          step: 'Download stats file',
          ok: made.ok,
          messages: made.messages,
          note: made.ok ? 'Saved as stats.txt.' : undefined,
        });
      }),
    );

    importStats.input.addEventListener(
      'change',
      action(page, 'import', importStatus, async () => {
        const file = importStats.input.files?.[0];
        const session = editorOf(page);
        if (!file || !session) return;
        const text = new Uint8Array(await file.arrayBuffer());
        importStats.input.value = '';  // the same file may be imported again after an edit
        // The session hands its state to the save step itself.
        const result = session.importStats(file.name, text);
        if (result.ok) setStatus(importStatus, 'read', `${file.name} read: the patched executable is ready to save.`);
        else setStatus(importStatus, 'refused', `${file.name} was not read: there is nothing to save.`);
        page.report({ step: `Import stats file: ${file.name}`, ok: result.ok, messages: result.messages });
      }),
    );

    saveExecutable.button.addEventListener(
      'click',
      action(page, 'save', saveStatus, async () => {
        const game = page.game!;
        const imported = page.imported!;
        const name = game.executableName;
        try {
          const outcome = await saveOver(game.writeBack, imported.result.executable, name);
          editorOf(page)?.markSaved();
          setStatus(
            saveStatus,
            outcome,
            outcome === 'written back'
              ? `${name} was written back with the changes of ${imported.fileName}.`
              : `${name} was downloaded with the changes of ${imported.fileName}; put it in place of the game's executable.`,
          );
          page.report({ step: 'Save executable', ok: true, messages: '', note: saveStatus.textContent! });
        } catch (error) {
          setStatus(saveStatus, 'refused', `${name} could not be written (${String(error)}); the file on disk is unchanged.`);
          page.report({ step: 'Save executable', ok: false, messages: '', note: saveStatus.textContent! });
        }
      }),
    );

    page.on('game', () => {
      makeStats.button.disabled = page.game === null;
      importStats.input.disabled = page.game === null;
      setStatus(importStatus, '', '');
      setStatus(saveStatus, '', '');
    });
    page.on('import', () => {
      saveExecutable.button.disabled = page.imported === null;
    });
  },
};
