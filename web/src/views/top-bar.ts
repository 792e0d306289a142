// The bar at the top of the open game: which executable it is, how much is
// not saved, Undo and Redo, the stats file out and in, and Save executable.
// Each action's outcome shows just below the bar, under its button.
import { element } from '../dom';
import type { PickedFile } from '../game-files';
import { forgetWork, keepWork } from '../kept-work';
import type { CellPlace, DescriptionFileSpot, Page } from '../page';
import { ask, choose } from '../question';
import { chooseOrder } from '../order';
import { download, saveDescriptionFile, saveOver } from '../save';
import type { SaveOutcome } from '../save';
import { timed } from '../timing';
import { editorOf } from '../editor/session';
import type { EditorSession, ImportOutcome } from '../editor/session';
import { onSession } from '../editor';
import { namedLine } from '../editor/changes';
import { fileButton, sizeText } from './open';
import { kListedWarnings, warningsOf } from './messages';

/** The largest stats or changes file the page reads: far beyond any real one, well within the core's memory. */
export const kLargestTextFile = 128 * 1024 * 1024;
/** From this size on, a file is read with the busy line shown: twenty times a real stats file. */
const kBusyFrom = 4 * 1024 * 1024;

const plural = (count: number, one: string, many = `${one}s`) => `${count} ${count === 1 ? one : many}`;

const baseName = (path: string) => path.slice(path.lastIndexOf('/') + 1);

/** The line of a Save of the executable alone. */
function executableSaved(name: string, outcome: SaveOutcome, changes: string): string {
  return outcome === 'written back'
    ? `${name} was written back with the changes of ${changes}.`
    : `${name} was downloaded with the changes of ${changes}; put it in place of the game's executable.`;
}

/** The one line of a Save of the executable and description files: what went where. */
function filesSaved(files: Array<{ name: string; gamePath: string; outcome: SaveOutcome; kept?: string | null }>, changes: string): string {
  const names = (list: typeof files) => list.map((file) => file.name).join(' and ');
  const verb = (list: typeof files) => (list.length === 1 ? 'was' : 'were');
  const written = files.filter((file) => file.outcome === 'written back');
  const downloaded = files.filter((file) => file.outcome === 'downloaded');
  const parts: string[] = [];
  if (written.length > 0) parts.push(`${names(written)} ${verb(written)} written back`);
  if (downloaded.length > 0) parts.push(`${names(downloaded)} ${verb(downloaded)} downloaded`);
  const places = downloaded.map((file) => (file.gamePath === file.name ? `${file.name} in place of the game's executable` : `${file.name} in place of ${file.gamePath}`));
  const kept = files.flatMap((file) => (file.kept ? [`the original ${file.name} was kept as ${file.kept}`] : []));
  return `${parts.join(' and ')} with the changes of ${changes}${places.length > 0 ? `; put ${places.join(', ')}` : ''}${kept.length > 0 ? `; ${kept.join(', ')}` : ''}.`;
}

/** The name "Download changes" offers: the executable's, without its extension, and the day ("JA2-changes-2027-01-03.txt"). */
export function changesFileName(executableName: string, day: Date): string {
  const dot = executableName.lastIndexOf('.');
  const stem = dot > 0 ? executableName.slice(0, dot) : executableName;
  const two = (n: number) => String(n).padStart(2, '0');
  return `${stem}-changes-${day.getFullYear()}-${two(day.getMonth() + 1)}-${two(day.getDate())}.txt`;
}

/** The outcome of one action, shown under the bar until the next action there, or dismissed. */
function resultBox(id: string) {
  const text = element('div', { id, className: 'console result-text', role: 'status' });
  const dismiss = element('button', { type: 'button', className: 'dismiss', textContent: '×', title: 'Dismiss' });
  dismiss.setAttribute('aria-label', 'Dismiss');
  const box = element('div', { className: 'bar-result', hidden: true }, text, dismiss);
  dismiss.addEventListener('click', () => (box.hidden = true));
  return {
    box,
    text,
    show(outcome: string, ...content: Array<Node | string>) {
      text.replaceChildren(...content);
      text.dataset.outcome = outcome;
      box.hidden = content.length === 0;
      box.dataset.outcome = outcome;
    },
  };
}

/** The place a warning of the tool names first ("Item 3, column 16"), as a cell of the sheet. */
function placeOf(session: EditorSession, warning: string): CellPlace | null {
  const named = /^(\w+) (\d+)(?:, column (\d+))?/.exec(warning);
  if (!named) return null;
  const row = session.rows.findIndex((r) => r.kind === named[1] && r.number === Number(named[2]));
  if (row < 0) return null;
  return { row, column: named[3] ? Number(named[3]) : 2 };
}

export function mountTopBar(bar: HTMLElement, tabRow: HTMLElement, page: Page, sidePanel: HTMLElement, onTextDrop: (handler: (files: PickedFile[]) => Promise<void>) => void): void {
  const identity = element('div', { className: 'identity', id: 'game-identity' });
  const unsavedCount = element('p', { className: 'unsaved', id: 'unsaved-count', role: 'status' });
  const undo = element('button', { type: 'button', textContent: 'Undo', title: 'Undo the last step (Ctrl+Z)' });
  const redo = element('button', { type: 'button', textContent: 'Redo', title: 'Redo the step undone (Ctrl+Y)' });
  const makeStats = element('button', { type: 'button', textContent: 'Download stats file', disabled: true, title: 'The stats file of the values as they are now, for a spreadsheet' });
  const importStats = fileButton('Import stats file', 'import-stats-file', { disabled: true, accept: '.txt,text/plain' });
  const importResult = resultBox('import-status');
  const downloadChanges = element('button', { type: 'button', textContent: 'Download changes', disabled: true, title: 'Only what you changed, as a file others can apply to their own game' });
  const applyChanges = fileButton('Apply changes files', 'apply-changes-files', { disabled: true, multiple: true, accept: '.txt,text/plain' });
  const changesResult = resultBox('changes-status');
  const saveExecutable = element('button', { type: 'button', textContent: 'Save executable', className: 'primary', disabled: true });
  const saveResult = resultBox('save-status');
  const noticeBox = resultBox('game-notice');
  const openAnother = element('button', { type: 'button', textContent: 'Open another game', className: 'link open-another' });
  const panelToggle = element('button', { type: 'button', textContent: 'Changes and messages', className: 'toggle', title: 'Show or hide the side panel' });
  panelToggle.setAttribute('aria-controls', sidePanel.id);
  panelToggle.setAttribute('aria-expanded', 'true');
  const group = (label: string, ...content: HTMLElement[]) => {
    const g = element('div', { className: 'bar-group', role: 'group' }, ...content);
    g.setAttribute('aria-label', label);
    return g;
  };
  // On a narrow screen the bar's buttons fold behind one, so that the grid starts on the first screen.
  const menu = element('button', { type: 'button', className: 'bar-menu', textContent: 'Menu', title: 'Undo, Redo, the stats file, changes files and Save executable' });
  const tools = [
    group('History', undo, redo),
    // The file actions take two rows of their own where the window is too narrow for one.
    element('div', { className: 'bar-files' },
      group('Stats file', makeStats, importStats.row),
      group('Changes files', downloadChanges, applyChanges.row)),
    group('Save', saveExecutable),
  ];
  tools.forEach((part, i) => (part.id = `bar-tools-${i}`));
  menu.setAttribute('aria-controls', tools.map((part) => part.id).join(' '));
  const foldMenu = (folded: boolean) => {
    bar.dataset.menu = folded ? 'folded' : 'open';
    menu.setAttribute('aria-expanded', String(!folded));
  };
  foldMenu(true);
  menu.addEventListener('click', () => foldMenu(bar.dataset.menu !== 'folded'));
  const actions = element('div', { className: 'game-actions' }, identity, unsavedCount, menu, ...tools);
  // The outcomes take a row of their own under the buttons: they push the views down, never cover them.
  const busyText = element('span', {});
  const busy = element('p', { className: 'bar-result busy', role: 'status', hidden: true }, element('span', { className: 'spinner', ariaHidden: 'true' }), busyText);
  const resultRow = element('div', { className: 'bar-results' }, busy, noticeBox.box, importResult.box, changesResult.box, saveResult.box);
  bar.append(actions, resultRow);
  tabRow.append(panelToggle);
  const results = [importResult, changesResult, saveResult];
  const only = (shown: ReturnType<typeof resultBox>) => results.forEach((r) => r !== shown && (r.box.hidden = true));

  /** Runs an action; an unexpected failure (a file the browser could not read, say) is shown at it. */
  const action = (step: string, result: ReturnType<typeof resultBox>, work: () => Promise<void> | void) => () =>
    void timed(step, work).catch((error: unknown) => {
      const text = `The page could not finish: ${String(error)}`;
      only(result);
      result.show('refused', text);
      page.report({ step, ok: false, messages: '', note: text });
    });

  function showState(): void {
    const game = page.game;
    const session = editorOf(page);
    document.body.dataset.state = game ? 'open' : 'landing';
    makeStats.disabled = importStats.input.disabled = applyChanges.input.disabled = !game;
    downloadChanges.disabled = !session || session.changes.length === 0;
    undo.disabled = !session?.canUndo;
    redo.disabled = !session?.canRedo;
    const unsaved = session?.unsaved ?? false;
    const count = session?.changes.length ?? 0;
    unsavedCount.textContent = !game ? '' : unsaved ? `${count} unsaved` : count > 0 ? 'All saved' : 'No changes';
    unsavedCount.dataset.unsaved = String(unsaved);
    document.title = unsaved ? `• ${count} unsaved — Torvane` : game ? `${game.executableName} — Torvane` : 'Torvane';
  }

  function showIdentity(): void {
    const game = page.game;
    identity.replaceChildren();
    if (!game) return;
    const hash = game.sha256
      ? [' · ', element('span', { className: 'hash', title: `SHA-256 ${game.sha256}` }, `SHA-256 ${game.sha256.slice(0, 8)}…`)]
      : [];
    identity.append(
      element('strong', { className: 'build' }, game.label),
      element('span', { className: 'file' }, element('span', { title: game.executablePath }, game.executableName), ` · ${sizeText(game.size)}`, ...hash, ' ', openAnother),
    );
  }

  /** Keeps the work in the browser while it is not saved, and forgets it once it is. */
  function keep(session: EditorSession): void {
    const game = page.game;
    if (!game?.sha256) return;
    if (session.unsaved && session.changes.length > 0)
      void keepWork(game.sha256, { keptAt: Date.now(), changeCount: session.changes.length, sha256: game.sha256, recipe: session.recipe });
    else void forgetWork(game.sha256);
  }

  onSession(page, (session) => {
    showIdentity();
    showState();
    [noticeBox, ...results].forEach((result) => result.show(''));
    session?.on('changes', () => {
      showState();
      keep(session);
    });
  });
  page.on('notice', () => noticeBox.show('notice', ...page.notices.map((text) => element('p', {}, text))));
  page.on('import', () => {
    saveExecutable.disabled = page.imported === null;
  });
  page.on('open-panel', () => {
    openAnother.setAttribute('aria-expanded', String(page.openPanelShown));
    openAnother.textContent = page.openPanelShown ? 'Back to the game' : 'Open another game';
  });

  undo.addEventListener('click', () => editorOf(page)?.undo());
  redo.addEventListener('click', () => editorOf(page)?.redo());
  openAnother.addEventListener('click', () => page.showOpenPanel(!page.openPanelShown));
  panelToggle.addEventListener('click', () => {
    const shown = sidePanel.hidden;
    sidePanel.hidden = !shown;
    panelToggle.setAttribute('aria-expanded', String(shown));
    document.body.dataset.sidePanel = shown ? 'shown' : 'hidden';
  });

  makeStats.addEventListener(
    'click',
    action('make', importResult, () => {
      const made = editorOf(page)!.makeStats();
      if (made.ok) download(made.statsFile, 'stats.txt');
      page.report({ step: 'Download stats file', ok: made.ok, messages: made.messages, note: made.ok ? 'Saved as stats.txt.' : undefined });
      only(importResult);
      importResult.show(made.ok ? 'made' : 'refused', made.ok
        ? 'stats.txt downloaded. Edit it in a spreadsheet, save it as tab-delimited text, then Import stats file. (Only Save executable saves your changes.)'
        : 'The stats file could not be made; see Messages.');
    }),
  );

  /** A warning of the tool as an item of a list, the place it names first a link to its cell. */
  function warningItem(session: EditorSession, warning: string, place = placeOf(session, warning)): HTMLElement {
    const colon = warning.indexOf(':');
    const where = colon > 0 ? warning.slice(0, colon) : warning;
    const item = element('li', {});
    if (place) {
      const link = element('button', { type: 'button', className: 'link', textContent: where, title: 'Show this cell' });
      link.addEventListener('click', () => page.reveal(place));
      item.append(link, colon > 0 ? warning.slice(colon) : '');
    } else {
      item.append(warning);
    }
    return item;
  }

  function importSummary(session: EditorSession, name: string, result: ImportOutcome): Array<Node | string> {
    const warnings = warningsOf(result.messages);
    const parts = [`${plural(result.valuesChanged, 'value')} change`];
    if (warnings.length > 0) parts.push(plural(warnings.length, 'warning'));
    if (result.replacedEdits.length > 0) parts.push(`${result.replacedEdits.length} of your edits replaced by the file`);
    const content: Array<Node | string> = [`${name} read: ${parts.join(', ')}.`];
    if (warnings.length > 0) {
      const list = element('ol', { className: 'warnings' });
      list.setAttribute('aria-label', `Warnings of ${name}`);
      for (const warning of warnings.slice(0, kListedWarnings)) list.append(warningItem(session, warning, findingPlace(session, warning, result)));
      if (warnings.length > kListedWarnings)
        list.append(element('li', {}, `… and ${warnings.length - kListedWarnings} more (see Messages).`));
      content.push(list);
    }
    return content;
  }

  /** The cell a warning names: the one a cut file ends in has no "Item 3, column 16" lead. */
  function findingPlace(session: EditorSession, warning: string, read: Pick<ImportOutcome, 'endsCut'>): CellPlace | null {
    const cut = read.endsCut;
    if (cut && cut.column > 0 && warning.startsWith('The file ends inside row')) {
      const row = session.rows.findIndex((r) => r.kind === cut.keyword && r.number === cut.row);
      return row < 0 ? null : { row, column: cut.column };
    }
    return placeOf(session, warning);
  }

  /**
   * What makes an import ask before it counts, as the core found it: values that would be stored
   * cut, a file that looks cut, or one that looks made on another build. Empty when nothing does.
   */
  function importConcerns(read: Pick<ImportOutcome, 'valuesCut' | 'endsCut' | 'rowsMissing' | 'namesFromAnotherBuild' | 'namesDiffering' | 'namesCompared' | 'madeOn'>): string[] {
    const concerns: string[] = [];
    if (read.valuesCut > 0) concerns.push(`${plural(read.valuesCut, 'value')} would be stored cut to ${read.valuesCut === 1 ? 'its field' : 'their fields'}`);
    if (read.endsCut || read.rowsMissing) concerns.push('it may be cut');
    if (read.namesFromAnotherBuild) concerns.push(`its names differ from your game's for ${read.namesDiffering} of ${read.namesCompared} items`);
    if (read.madeOn) concerns.push(`it looks made on ${read.madeOn}`);
    return concerns;
  }

  /** The warnings behind those concerns, as the tool printed them. */
  const concernWarning = (warning: string) =>
    / does not fit .*; stored as /.test(warning) || /^(The file ends |The file holds |The names of |This file looks made on )/.test(warning);

  importStats.input.addEventListener(
    'change',
    action('import', importResult, async () => {
      const file = importStats.input.files?.[0];
      importStats.input.value = '';  // the same file may be imported again after an edit
      if (file) await importFile(file);
    }),
  );

  /**
   * Reads a large file with the busy line shown, once the browser has drawn
   * it: the core reads it in one go, a second or so for the largest.
   */
  async function whileBusy<T>(file: File, work: () => Promise<T>): Promise<T> {
    if (file.size < kBusyFrom) return work();
    busyText.textContent = `Reading ${file.name} (${sizeText(file.size)})…`;
    busy.hidden = false;
    document.body.setAttribute('aria-busy', 'true');
    await new Promise((drawn) => requestAnimationFrame(() => setTimeout(drawn)));
    try {
      return await work();
    } finally {
      notBusy();
    }
  }

  /** The busy line gone: the work is done, or waits for the user's answer. */
  function notBusy(): void {
    busy.hidden = true;
    document.body.removeAttribute('aria-busy');
  }

  const tooLarge = (file: File) => file.size > kLargestTextFile;
  const tooLargeReason = (file: File) =>
    `it is ${sizeText(file.size)}, more than the page reads (${sizeText(kLargestTextFile)}); a stats file is a few hundred kilobytes, a changes file less.`;
  function refuseTooLarge(file: File, step: string): void {
    only(importResult);
    importResult.show('refused', `${file.name} was not read, so nothing changed: ${tooLargeReason(file)}`);
    page.report({ step: step === 'import' ? `Import stats file: ${file.name}` : step, ok: false, messages: '', note: tooLargeReason(file) });
  }

  /** Imports a stats file; whether it was read and taken. */
  async function importFile(file: File): Promise<boolean> {
    const session = editorOf(page);
    if (!session) return false;
    if (tooLarge(file)) {
      refuseTooLarge(file, 'import');
      return false;
    }
    // A file that would store values cut, looks cut or looks made on another build is
    // asked about before it counts, with what was found and links to the cells.
    let concerns: string[] = [];
    const result = await whileBusy(file, async () => session.importStats(file.name, new Uint8Array(await file.arrayBuffer()), async (read) => {
      concerns = importConcerns(read);
      if (concerns.length === 0) return true;
      notBusy();
      const found = element('ol', { className: 'warnings' });
      found.setAttribute('aria-label', `Found in ${file.name}`);
      for (const warning of warningsOf(read.messages).filter(concernWarning))
        found.append(warningItem(session, warning, findingPlace(session, warning, read)));
      return ask({
        title: 'Import this file?',
        text: `Before ${file.name} changes anything: ${concerns.join('; ')}. Import anyway?`,
        yes: 'Import anyway',
        no: 'Cancel',
        details: found,
      });
    }));
    only(importResult);
    const step = `Import stats file: ${file.name}`;
    if (result.heldBack) {
      importResult.show('held back', `${file.name} was not imported: ${concerns.join('; ')}. Nothing changed.`);
      page.report({ step, ok: false, messages: result.messages, note: `Not imported: ${concerns.join('; ')}.` });
      return false;
    }
    if (!result.ok) {
      // The tool's own words are under Messages; here, what to do instead.
      importResult.show('refused', `${file.name} was not read, so nothing changed: it is not a stats file of this game, or it was damaged. Download stats file gives one to edit; save it from the spreadsheet as tab-delimited text, then import that. What the tool found is under Messages.`);
      page.report({ step, ok: false, messages: result.messages });
      return false;
    }
    // Read with warnings is amber, never green.
    importResult.show(warningsOf(result.messages).length > 0 ? 'warned' : 'read', ...importSummary(session, file.name, result));
    page.report({ step, ok: true, messages: result.messages });
    return true;
  }
  downloadChanges.addEventListener(
    'click',
    action('changes', changesResult, () => {
      const name = changesFileName(page.game!.executableName, new Date());
      download(editorOf(page)!.changesFile(), name);
      only(changesResult);
      changesResult.show('made', `${name} downloaded: the ${plural(editorOf(page)!.changes.length, 'change')} of the Changes panel, for others to apply with Apply changes files (or torvane patch).`);
      page.report({ step: 'Download changes', ok: true, messages: '', note: `Saved as ${name}.` });
    }),
  );
  applyChanges.input.addEventListener(
    'change',
    action('apply', changesResult, async () => {
      const files = Array.from(applyChanges.input.files ?? []);
      applyChanges.input.value = '';
      await applyChangesFiles(files);
    }),
  );

  /** One file's outcome, as its line in the list under the bar. */
  function changesOutcome(file: File, outcome: string, text: string, conflicts: string[] = [], conflictCount = conflicts.length): HTMLElement {
    const item = element('li', { className: 'file-outcome' }, element('strong', {}, file.name), `: ${text}`);
    item.dataset.outcome = outcome;
    if (conflicts.length > 0) {
      const list = element('ol', {});
      for (const conflict of conflicts) list.append(element('li', {}, namedLine(editorOf(page), conflict)));
      if (conflictCount > conflicts.length) list.append(element('li', { className: 'more' }, `… and ${conflictCount - conflicts.length} more.`));
      list.setAttribute('aria-label', `Conflicts of ${file.name}`);
      item.append(list);
    }
    return item;
  }

  /** Applies changes files in the order the user chooses, each as one step; one with a conflict is not applied. */
  async function applyChangesFiles(files: File[]): Promise<void> {
    const session = editorOf(page);
    if (!session || files.length === 0) return;
    let ordered = files;
    if (files.length > 1) {
      const order = await chooseOrder(files.map((file) => file.name));
      if (!order) return;
      ordered = order.map((index) => files[index]);
    }
    const outcomes: HTMLElement[] = [];
    for (const file of ordered) {
      if (tooLarge(file)) {
        outcomes.push(changesOutcome(file, 'conflicts', `not read, so nothing changed: ${tooLargeReason(file)}`));
        page.report({ step: `Apply changes file: ${file.name}`, ok: false, messages: '', note: tooLargeReason(file) });
        continue;
      }
      const reading = await whileBusy(file, async () => session.readChangesFile(new Uint8Array(await file.arrayBuffer())));
      const step = `Apply changes file: ${file.name}`;
      // What patch would read as a stats file is imported as one, or refused as patch refuses it.
      if (!reading.isChangesFile) {
        const read = await importFile(file);
        outcomes.push(read
          ? changesOutcome(file, 'applied', 'not a changes file: imported as a stats file, as patch reads it. Undo takes it back.')
          : changesOutcome(file, 'conflicts', 'not a changes file, nor a stats file patch can read: nothing changed (see Messages).'));
        continue;
      }
      const made = reading.madeOn && reading.madeOn !== page.game!.label ? ` (made on ${reading.madeOn})` : '';
      const already = reading.alreadyApplied > 0 ? `; ${reading.alreadyApplied} already applied` : '';
      if (reading.conflictCount > 0) {
        outcomes.push(changesOutcome(file, 'conflicts', `not applied, ${plural(reading.conflictCount, 'conflict')}${made}:`, reading.conflicts, reading.conflictCount));
        page.report({ step, ok: false, messages: reading.messages, note: 'Not applied: it conflicts with the values as they are.' });
        continue;
      }
      if (reading.edits.length === 0) {
        outcomes.push(changesOutcome(file, 'already applied', `already applied: nothing to change${made}.`));
        page.report({ step, ok: true, messages: reading.messages, note: 'Already applied.' });
        continue;
      }
      const refused = session.edit(reading.edits, file.name);
      if (refused !== null) {
        outcomes.push(changesOutcome(file, 'conflicts', `not applied: ${refused}`));
        page.report({ step, ok: false, messages: reading.messages, note: refused });
        continue;
      }
      outcomes.push(changesOutcome(file, 'applied', `applied: ${plural(reading.changing, 'line')} changed values${already}${made}. Undo takes it back.`));
      page.report({ step, ok: true, messages: reading.messages, note: 'Applied as one step.' });
    }
    const list = element('ol', { className: 'file-outcomes' }, ...outcomes);
    list.setAttribute('aria-label', 'Changes files applied');
    only(changesResult);
    const conflicting = outcomes.filter((o) => o.dataset.outcome === 'conflicts').length;
    changesResult.show(conflicting === 0 ? 'applied' : conflicting === outcomes.length ? 'refused' : 'partly', list);
  }

  // Text files dropped on the open game: changes files are applied, stats files imported.
  onTextDrop(async (files) => {
    const session = editorOf(page);
    if (!session) return;
    const changesFiles: File[] = [];
    for (const picked of files) {
      if (tooLarge(picked.file)) {
        refuseTooLarge(picked.file, 'import');
        continue;
      }
      if (session.isChangesFile(new Uint8Array(await picked.file.slice(0, 64 * 1024).arrayBuffer()))) changesFiles.push(picked.file);
      else await importFile(picked.file);
    }
    await applyChangesFiles(changesFiles);
  });

  type ChangedOnDisk = () => Promise<'write' | 'download' | 'cancel'>;
  /** The question before writing over a file another program wrote since it was opened. */
  const changedOnDisk = (name: string): ChangedOnDisk => async () => {
    const answer = await choose({
      title: `${name} changed since you opened it.`,
      text: `Another program wrote it after it was opened here (patch, or the game's updater, say). Saving over it loses what that program changed; a download leaves it as it is.`,
      yes: 'Save anyway',
      other: 'Save as a download',
      no: 'Cancel',
    });
    return answer === 'yes' ? 'write' : answer === 'other' ? 'download' : 'cancel';
  };

  saveExecutable.addEventListener(
    'click',
    action('save', saveResult, async () => {
      const game = page.game!;
      const imported = page.imported!;
      const session = editorOf(page);
      const name = game.executableName;
      only(saveResult);
      // The description files in which a name or description changed, saved as patch --names saves them.
      const changed = imported.result.descriptionFiles;
      const names = game.descriptionFiles
        .map((spot) => ({ spot, bytes: spot.shop ? changed.shop : changed.items, name: baseName(spot.gamePath) }))
        .filter((file): file is { spot: DescriptionFileSpot; bytes: Uint8Array; name: string } => file.bytes !== null);
      if (names.length > 0) {
        const where = (file: (typeof names)[number]) => (file.spot.writeBack ? `${file.spot.pickedPath} (written back)` : `${file.name} (downloaded)`);
        const go = await ask({
          title: 'Save names and descriptions too?',
          text: `This Save writes ${game.writeBack ? `${name} (written back)` : `${name} (downloaded)`} and ${names.map(where).join(' and ')}, with the names and descriptions changed, as torvane patch --names saves them. Save?`,
          yes: 'Save',
          no: 'Cancel',
        });
        if (!go) {
          saveResult.show('held back', 'Nothing was saved.');
          return;
        }
      }
      const saved: Array<{ name: string; gamePath: string; outcome: SaveOutcome; kept?: string | null }> = [];
      try {
        const files = [
          { name, gamePath: name, save: (ask: ChangedOnDisk) => saveOver(game.writeBack, imported.result.executable, name, ask).then((outcome) => ({ outcome, kept: null })) },
          ...names.map((file) => ({ name: file.name, gamePath: file.spot.gamePath, save: (ask: ChangedOnDisk) => saveDescriptionFile(file.spot.writeBack, file.bytes, file.name, ask) })),
        ];
        for (const file of files) {
          const { outcome, kept } = await file.save(changedOnDisk(file.name));
          if (outcome === 'cancelled') {
            const before = saved.length > 0 ? ` Saved before it: ${saved.map((done) => done.name).join(' and ')}.` : '';
            saveResult.show('refused', `${file.name} was not saved: it changed since you opened it, and the file on disk is as it is now. Open it again to edit what it holds now.${before}`);
            page.report({ step: 'Save executable', ok: false, messages: '', note: saveResult.text.textContent! });
            return;
          }
          saved.push({ name: file.name, gamePath: file.gamePath, outcome, kept });
        }
        session?.markSaved();
        if (game.sha256) void forgetWork(game.sha256);
        showState();
        const outcome = saved.every((file) => file.outcome === 'written back') ? 'written back' : 'downloaded';
        saveResult.show(outcome, names.length === 0 ? executableSaved(name, saved[0].outcome, imported.fileName) : filesSaved(saved, imported.fileName));
        page.report({ step: 'Save executable', ok: true, messages: '', note: saveResult.text.textContent! });
      } catch (error) {
        const failed = [name, ...names.map((file) => file.name)][saved.length];
        const before = saved.length > 0 ? ` ${saved.map((file) => file.name).join(' and ')} ${saved.length === 1 ? 'was' : 'were'} saved before it.` : '';
        saveResult.show('refused', `${failed} could not be written (${String(error)}); the file on disk is unchanged.${before}`);
        page.report({ step: 'Save executable', ok: false, messages: '', note: saveResult.text.textContent! });
      }
    }),
  );
  showState();
}
