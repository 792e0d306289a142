// Opening the game, the stats file out and in, and saving the executable:
// the steps of the command-line tool as four controls.
import { findGame, pickedFromFolder, pickedFromInput } from '../game-files';
import type { PickedFile } from '../game-files';
import type { View } from '../page';
import { download, folderPicker, saveOver } from '../save';
import { timed } from '../timing';

function element<K extends keyof HTMLElementTagNameMap>(
  tag: K,
  properties: Partial<HTMLElementTagNameMap[K]> = {},
  ...children: Array<Node | string>
): HTMLElementTagNameMap[K] {
  const created = Object.assign(document.createElement(tag), properties);
  created.append(...children);
  return created;
}

function fileInput(label: string, id: string, options: Partial<HTMLInputElement> = {}) {
  const input = element('input', { type: 'file', id, ...options });
  return { input, row: element('div', { className: 'control' }, element('label', { htmlFor: id }, label), input) };
}

export const openSaveView: View = {
  title: 'Game and stats file',
  mount(section, page) {
    const open = fileInput('Open game files', 'open-game-files', { multiple: true });
    const openFolder = fileInput('Open game folder', 'open-game-folder');
    openFolder.input.webkitdirectory = true;
    const writableFolder = element('button', { type: 'button', textContent: 'Open game folder for writing back' });
    const build = element('p', { id: 'game-status', className: 'console', role: 'status' }, 'No game open yet.');
    const makeButton = element('button', { type: 'button', textContent: 'Download stats file', disabled: true });
    const importStats = fileInput('Import stats file', 'import-stats-file', { disabled: true, accept: '.txt,text/plain,text/tab-separated-values' });
    const importStatus = element('p', { id: 'import-status', className: 'console', role: 'status' });
    const saveButton = element('button', { type: 'button', textContent: 'Save executable', disabled: true });
    const saveStatus = element('p', { id: 'save-status', role: 'status' });

    section.append(
      element('div', { className: 'step' }, element('h3', {}, '1. Open the game'), open.row, openFolder.row,
        ...(folderPicker() ? [element('div', { className: 'control' }, writableFolder)] : []), build),
      element('div', { className: 'step' }, element('h3', {}, '2. Stats file'), element('div', { className: 'control' }, makeButton),
        importStats.row, importStatus),
      element('div', { className: 'step' }, element('h3', {}, '3. Save'), element('div', { className: 'control' }, saveButton), saveStatus),
    );

    async function openPicked(picked: PickedFile[]) {
      if (picked.length === 0) return;
      const found = await findGame(page.core, picked);
      if (!found.found) {
        page.setGame(null);
        build.textContent = [found.messages.trim(), found.note].filter(Boolean).join('\n');
        build.dataset.outcome = 'refused';
        page.report({ step: 'Open game files', ok: false, messages: found.messages, note: found.note });
        return;
      }
      const opened = page.core.openGame(found.files);
      const executableName = found.executable.file.name;
      page.setGame(
        opened.ok
          ? {
              label: opened.label,
              executableName,
              files: found.files,
              writeBack: found.executable.handle ? { handle: found.executable.handle } : null,
            }
          : null,
      );
      // The tool's detection line; a refusal in full.
      build.textContent = opened.ok
        ? `${opened.messages.split('\n')[0]}\nExecutable: ${found.executable.path}`
        : opened.messages.trim();
      build.dataset.outcome = opened.ok ? 'opened' : 'refused';
      page.report({ step: `Open game files: ${found.executable.path}`, ok: opened.ok, messages: opened.messages });
    }

    open.input.addEventListener('change', () => void timed('open', () => openPicked(pickedFromInput(open.input.files!))));
    openFolder.input.addEventListener('change', () =>
      void timed('open', () => openPicked(pickedFromInput(openFolder.input.files!))),
    );
    writableFolder.addEventListener('click', async () => {
      try {
        const folder = await folderPicker()!({ mode: 'readwrite' });
        await openPicked(await pickedFromFolder(folder));
      } catch (error) {
        if ((error as DOMException).name !== 'AbortError') page.report({ step: 'Open game folder', ok: false, messages: '', note: String(error) });
      }
    });

    makeButton.addEventListener('click', () => void timed('make', () => {
      const game = page.game!;
      const made = page.core.makeStats(game.files);
      if (made.ok) download(made.statsFile, 'stats.txt');
      page.report({ step: 'Download stats file', ok: made.ok, messages: made.messages, note: made.ok ? 'Saved as stats.txt.' : undefined });
    }));

    importStats.input.addEventListener('change', () => void timed('import', async () => {
      const file = importStats.input.files?.[0];
      const game = page.game;
      if (!file || !game) return;
      const result = page.core.patchExecutable(game.files, new Uint8Array(await file.arrayBuffer()));
      importStats.input.value = '';
      page.setImported(result.ok ? { fileName: file.name, result } : null);
      importStatus.textContent = result.ok ? `${file.name} read: the patched executable is ready to save.` : `${file.name} was not read: nothing can be saved.`;
      importStatus.dataset.outcome = result.ok ? 'read' : 'refused';
      page.report({ step: `Import stats file: ${file.name}`, ok: result.ok, messages: result.messages });
    }));

    saveButton.addEventListener('click', () => void timed('save', async () => {
      const game = page.game!;
      const imported = page.imported!;
      try {
        const outcome = await saveOver(game.writeBack, imported.result.executable, game.executableName);
        saveStatus.textContent = outcome === 'written back'
          ? `${game.executableName} was written back with the changes of ${imported.fileName}.`
          : `${game.executableName} was downloaded with the changes of ${imported.fileName}; put it in place of the game's executable.`;
        page.report({ step: 'Save executable', ok: true, messages: '', note: saveStatus.textContent });
      } catch (error) {
        saveStatus.textContent = `${game.executableName} could not be written: ${String(error)}. The file on disk is unchanged.`;
        page.report({ step: 'Save executable', ok: false, messages: '', note: saveStatus.textContent });
      }
    }));

    page.on('game', () => {
      makeButton.disabled = page.game === null;
      importStats.input.disabled = page.game === null;
      importStatus.textContent = '';
      saveStatus.textContent = '';
    });
    page.on('import', () => {
      saveButton.disabled = page.imported === null;
    });
  },
};
