// Opening the game: one drop zone and one button, picks that add up with a
// checklist of what the build still needs, files dropped anywhere on the
// page, the question before an open game with unsaved changes is replaced,
// and the offer to restore work kept from an earlier visit.
import { element } from '../dom';
import { addPicks, findGame, isTextFile, pickedFromDrop, pickedFromFolder, pickedFromInput } from '../game-files';
import type { FoundGame, PickedFile } from '../game-files';
import { checkKeptWork, forgetWork, keptDay, keptWork, setWorkAside } from '../kept-work';
import type { GameFiles } from '../core';
import type { Page } from '../page';
import { ask } from '../question';
import { folderPicker, sha256Of } from '../save';
import { timed } from '../timing';
import { editorOf } from '../editor/session';

/** A file input shown as a button: the input keeps the focus and the label, the label the looks. */
export function fileButton(label: string, id: string, properties: Partial<HTMLInputElement> = {}, className = '') {
  const input = element('input', { type: 'file', id, className: 'file-button-input', ...properties });
  const face = element('label', { htmlFor: id, className: `file-button ${className}`.trim() }, label);
  return { input, row: element('span', { className: 'file-button-box' }, input, face) };
}

export const sizeText = (bytes: number) =>
  bytes >= 1024 * 1024 ? `${(bytes / (1024 * 1024)).toFixed(1)} MB` : `${Math.ceil(bytes / 1024)} KB`;

const plural = (count: number, one: string, many = `${one}s`) => `${count} ${count === 1 ? one : many}`;

/** A game as the questions name it: its build and the executable's path ("UB V1.01 ub/ja2ub.exe"). */
export const gameName = (label: string, executablePath: string) => `${label} ${executablePath}`;

/** Handles text files dropped onto the page while a game is open (stats and changes files). */
export type TextDropHandler = (files: PickedFile[]) => Promise<void> | void;

export function mountOpenPanel(section: HTMLElement, page: Page, onTextDrop: () => TextDropHandler | null): void {
  const chooseFolder = fileButton('Choose game folder', 'choose-game-folder', { webkitdirectory: true }, 'primary large');
  const openFiles = fileButton('Open game files', 'open-game-files', { multiple: true });
  const writableFolder = element('button', { type: 'button', textContent: 'Open game folder for writing back' });
  const picker = folderPicker();
  const busy = element('p', { className: 'busy', role: 'status', hidden: true }, element('span', { className: 'spinner', ariaHidden: 'true' }), 'Reading the files…');
  const checklist = element('ul', { className: 'checklist' });
  checklist.setAttribute('aria-label', 'Game files');
  const startOver = element('button', { type: 'button', textContent: 'Start over', hidden: true });
  const gameStatus = element('p', { id: 'game-status', className: 'console', role: 'status' });
  const backToGame = element('button', { type: 'button', hidden: true });
  const heading = element('h2', { id: 'open-heading' }, 'Open your game');

  section.append(
    heading,
    element('div', { className: 'drop-zone', id: 'drop-zone' },
      element('p', { className: 'drop-title' }, 'Drop your game folder here'),
      element('p', { className: 'drop-or' }, 'or'),
      chooseFolder.row,
      element('p', { className: 'drop-more' },
        'The folder that holds the game’s executable (such as JA2.exe) and its data folder. ',
        'Or pick the files themselves: ', openFiles.row),
      ...(picker
        ? [element('p', { className: 'drop-more' }, writableFolder,
            ' lets Save executable write over the game’s own file, where the browser asks you first.')]
        : []),
    ),
    busy,
    element('div', { className: 'pick-state' }, checklist, startOver),
    gameStatus,
    element('div', {}, backToGame),
    element('div', { className: 'how-to' },
      element('h3', {}, 'How it works'),
      element('ol', {},
        element('li', {}, element('strong', {}, 'Open'), ' the game folder: the page names the build it found. Nothing leaves this computer; the page works offline.'),
        element('li', {}, element('strong', {}, 'Edit'), ' the values in the tables: each one is checked against what the game can hold as you type, and ',
          element('strong', {}, 'Changes'), ' lists every value that differs from your executable, each with its undo. Or ',
          element('strong', {}, 'Download stats file'), ', edit it in a spreadsheet, save it as tab-delimited text and ',
          element('strong', {}, 'Import stats file'), '. Imports and edits add up; your work is kept in this browser until you save.'),
        element('li', {}, element('strong', {}, 'Save executable'), ': the edited executable is downloaded under its own name (or written back over the opened file). Keep a copy of the original.'),
      ),
    ),
  );

  let picks: PickedFile[] = [];

  /** The line that says the open game stays, or none. */
  const stillOpen = () => (page.game ? `${gameName(page.game.label, page.game.executablePath)} is still open, as it was.` : '');

  /** The busy line while files are read; hidden while a question waits for the user. */
  function setBusy(working: boolean): void {
    busy.hidden = !working;
    if (working) document.body.setAttribute('aria-busy', 'true');
    else document.body.removeAttribute('aria-busy');
  }

  function setStatus(outcome: string, text: string): void {
    gameStatus.textContent = text;
    gameStatus.dataset.outcome = outcome;
  }

  function showChecklist(found: FoundGame | null): void {
    checklist.replaceChildren();
    startOver.hidden = picks.length === 0;
    if (!found) return;
    const line = (name: string, ok: boolean, hint = '') => {
      const item = element('li', { className: ok ? 'have' : 'missing' },
        element('code', {}, name), ok ? ' ✓' : ' missing');
      if (hint) item.append(': ', hint);
      checklist.append(item);
    };
    if (found.found) {
      line(found.executable.path, true);
      for (const needed of found.needed) {
        if (needed.picked) line(needed.gamePath, true);
        else line(needed.gamePath, false, `pick the game’s ${needed.gamePath.slice(0, needed.gamePath.lastIndexOf('/'))} folder or the whole game folder`);
      }
    } else if (picks.length > 0 && picks.every((p) => p.file.name.toLowerCase().endsWith('.edt'))) {
      line('the game’s executable', false, 'pick it, or the whole game folder');
    }
  }

  function showBackToGame(): void {
    const game = page.game;
    backToGame.hidden = game === null;
    if (game) backToGame.textContent = `Back to ${game.executableName}`;
  }

  /** Opens what the picks so far make up, or says what is still needed. */
  async function openPicks(added: PickedFile[]): Promise<void> {
    if (added.length === 0) return;
    picks = addPicks(picks, added);
    const found = await findGame(page.core, picks);
    showChecklist(found);
    if (!found.found) {
      // A refused executable is forgotten; the description files picked stay for the next pick.
      picks = picks.filter((p) => p.file.name.toLowerCase().endsWith('.edt'));
      startOver.hidden = picks.length === 0;
      // The tool's own words are under Messages; here, what happened and what to do.
      setStatus('refused', [found.note, stillOpen()].filter(Boolean).join('\n'));
      page.report({ step: 'Open game files', ok: false, messages: found.messages, note: found.note });
      return;
    }
    const missing = found.needed.filter((needed) => !needed.picked);
    const editor = new page.core.ItemEditor(found.files);
    const messages = editor.messages();
    if (!editor.ok()) {
      editor.delete();
      const still = stillOpen();
      if (missing.length > 0) {
        // Not a failure: the checklist's next step.
        const folders = [...new Set(missing.map((needed) => needed.gamePath.slice(0, needed.gamePath.lastIndexOf('/'))))];
        setStatus('next-step', [`${found.build.label} found: ${found.executable.path}. Now add the ${folders.join(' and ')} folder, or pick the whole game folder.`, still].filter(Boolean).join('\n'));
      } else {
        setStatus('refused', [messages.trim(), still].filter(Boolean).join('\n'));
      }
      page.report({ step: `Open game files: ${found.executable.path}`, ok: false, messages });
      return;
    }
    const session = editorOf(page);
    if (session?.unsaved) {
      setBusy(false);
      // Two games may share a file name: each is named by its build and its path.
      const opened = gameName(page.game!.label, page.game!.executablePath);
      const coming = gameName(editor.label(), found.executable.path);
      const open = await ask({
        title: `Open ${coming} and close ${opened}?`,
        text: `${opened} has ${plural(session.changes.length, 'change')} not saved. They stay kept in this browser and are offered again when you open that executable, but opening ${coming} now closes it.`,
        yes: `Open ${coming}`,
        no: `Keep editing ${opened}`,
      });
      if (!open) {
        editor.delete();
        picks = [];
        showChecklist(null);
        setStatus('kept', stillOpen());
        page.showOpenPanel(false);
        return;
      }
    }
    const executable = found.executable;
    const sha256 = await sha256Of(found.files.executable);
    // The description files as opened, for the check before they are written back.
    const descriptionDigests = await Promise.all(
      [found.files.itemDescriptions, found.files.shopDescriptions].map((bytes) => (bytes ? sha256Of(bytes) : Promise.resolve(''))),
    );
    picks = [];
    showChecklist(null);
    page.setGame({
      executableName: executable.file.name,
      executablePath: executable.path,
      label: editor.label(),
      size: executable.file.size,
      sha256,
      editor,
      writeBack: executable.handle
        ? { handle: executable.handle, size: executable.file.size, lastModified: executable.file.lastModified, sha256 }
        : null,
      descriptionFiles: found.needed.map((needed, index) => ({
        shop: index > 0,
        gamePath: needed.gamePath,
        pickedPath: needed.picked?.path ?? needed.gamePath,
        writeBack: needed.picked?.handle ? { handle: needed.picked.handle, folder: needed.picked.folder, size: needed.picked.file.size, lastModified: needed.picked.file.lastModified, sha256: descriptionDigests[index] } : null,
      })),
    });
    // The tool's own detection line.
    setStatus('opened', `${messages.split('\n').find(Boolean) ?? ''}\nExecutable: ${executable.path}`);
    page.report({ step: `Open game files: ${executable.path}`, ok: true, messages });
    page.showOpenPanel(false);
    // Said once, when the game is on screen (it takes a patch of the whole stats file):
    // what every save does by itself to the attachment table, as patch does.
    requestAnimationFrame(() => setTimeout(() => {
      if (page.game?.editor !== editor) return;
      const rebuild = editor.rebuild();
      if (rebuild.dropped > 0)
        page.notice(`The weapon attachment table holds ${plural(rebuild.dropped, 'entry', 'entries')} no item can use; saving drops ${rebuild.dropped === 1 ? 'it' : 'them'}, as the command line does.`);
      if (rebuild.reordered)
        page.notice('The weapon attachment table holds its pairs in another order than a save writes them; saving writes the same pairs in that new order, as the command line does.');
    }));
    // The focus goes to the game's first view: the hidden panel held it. Moved
    // in the next frame, whose layout it needs anyway, so that the grid's rows
    // are not held back by a layout of their own; a question asked meanwhile keeps it.
    requestAnimationFrame(() => {
      const holder = document.activeElement as HTMLElement | null;
      if (holder && holder !== document.body && holder.checkVisibility()) return;
      document.querySelector<HTMLElement>('[role=tab][aria-selected=true]')?.focus();
    });
    await offerKeptWork(sha256, found.files);
  }

  /**
   * Work kept from an earlier visit on this very executable: checked first,
   * then restored if the user wants it. A record that does not fit is set
   * aside with a note; the count offered is the count a restore gives.
   */
  async function offerKeptWork(sha256: string, files: GameFiles): Promise<void> {
    const stored = sha256 ? await keptWork(sha256) : undefined;
    const session = editorOf(page);
    if (stored === undefined || stored === null || !session) return;
    const checked = checkKeptWork(page.core, files, sha256, stored);
    if (!checked.fits) {
      await setWorkAside(sha256, stored);
      const day = keptDay(stored);
      const note = `${day ? `Unsaved work from ${day}` : 'Unsaved work kept in this browser'} could not be restored: it does not fit this executable.`;
      setStatus('opened', `${gameStatus.textContent}\n${note}`);
      page.notice(note);
      page.report({ step: 'Restore unsaved work', ok: false, messages: '', note });
      return;
    }
    const kept = checked.work;
    const when = new Date(kept.keptAt).toLocaleString();
    setBusy(false);
    const restore = await ask({
      title: 'Restore your unsaved work?',
      text: `This executable was being edited in this browser (${when}): ${plural(kept.changeCount, 'value')} changed and not saved. Restore them?`,
      yes: 'Restore',
      no: 'Start fresh',
    });
    if (restore) {
      session.restore(kept.recipe);
      page.report({ step: 'Restore unsaved work', ok: true, messages: '', note: `${plural(session.changes.length, 'change')} restored from ${when}.` });
    } else {
      await forgetWork(sha256);
    }
  }

  /** Runs an opening step with the busy line shown; an unexpected failure is shown like any refusal. */
  const opening = (work: () => Promise<void>) =>
    void timed('open', async () => {
      setBusy(true);
      try {
        await work();
      } catch (error) {
        const text = `The page could not finish: ${String(error)}`;
        setStatus('refused', text);
        page.report({ step: 'Open game files', ok: false, messages: '', note: text });
      } finally {
        setBusy(false);
      }
    });

  for (const { input } of [chooseFolder, openFiles])
    input.addEventListener('change', () => {
      const picked = pickedFromInput(input.files!);
      input.value = '';  // the same folder may be picked again
      opening(() => openPicks(picked));
    });
  writableFolder.addEventListener('click', () =>
    opening(async () => {
      let folder: FileSystemDirectoryHandle;
      try {
        folder = await picker!({ mode: 'readwrite' });
      } catch (error) {
        if ((error as DOMException).name === 'AbortError') return;  // the user closed the picker
        throw error;
      }
      await openPicks(await pickedFromFolder(folder));
    }),
  );
  startOver.addEventListener('click', () => {
    picks = [];
    showChecklist(null);
    setStatus('', '');
  });
  backToGame.addEventListener('click', () => page.showOpenPanel(false));

  // Files dropped anywhere: game files open as if chosen; text files go to the open game.
  document.addEventListener('dragover', (event) => {
    if (!event.dataTransfer?.types.includes('Files')) return;
    event.preventDefault();
    document.body.dataset.dragging = 'true';
  });
  document.addEventListener('dragleave', (event) => {
    if (event.relatedTarget === null) delete document.body.dataset.dragging;
  });
  document.addEventListener('drop', (event) => {
    const data = event.dataTransfer;
    if (!data) return;
    event.preventDefault();
    delete document.body.dataset.dragging;
    opening(async () => {
      const dropped = await pickedFromDrop(data);
      const textDrop = onTextDrop();
      if (page.game && textDrop && dropped.length > 0 && dropped.every(isTextFile)) {
        await textDrop(dropped);
        return;
      }
      page.showOpenPanel(true);
      const gameFiles = dropped.filter((p) => !isTextFile(p));
      if (gameFiles.length === 0 && dropped.length > 0) {
        setStatus('refused', `${dropped.map((p) => p.file.name).join(', ')}: not game files. Open the game first, then drop stats or changes files on it.`);
        return;
      }
      await openPicks(gameFiles);
    });
  });

  page.on('open-panel', () => {
    section.hidden = !page.openPanelShown;
    showBackToGame();
    if (page.openPanelShown && page.game) heading.textContent = `Open another game (${page.game.executableName} is open)`;
    else heading.textContent = 'Open your game';
  });
}
