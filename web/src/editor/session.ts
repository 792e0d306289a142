// One editing session over the open game: the core's ItemEditor, the cells
// as the views show them, and the history that undo and redo walk. Every
// state is a recipe (the stats files imported, each over the edits made
// before it, then the edits since), so any state can be rebuilt by the core.
import type { CoreResult, StatsFileResult } from '../core';
import type { Page } from '../page';
import type {
  CellCheck,
  CellEdit,
  CellStorageName,
  ChangeEntry,
  ChangesFileReading,
  DescriptionFiles,
  EditorLayout,
  ImportResult,
  ItemEditor,
  StateChange,
} from '../../../src/web/item-editor';

export interface ImportStep {
  name: string;
  bytes: Uint8Array;
  /** The edits the file was read over. */
  editsBefore: CellEdit[];
}

export interface Recipe {
  imports: ImportStep[];
  edits: CellEdit[];
  /** The changes files applied on the way to this state, in order (a name only: their edits are among the others). */
  changesFiles?: string[];
}

/** One row of the stats file as the views show it. */
export interface SheetRow {
  index: number;
  kind: string;
  number: number;
  cells: string[];
  storages: CellStorageName[];
}

export type SessionEvent = 'cells' | 'changes';

/** What an import did, as the page sums it up beside the import button. */
export interface ImportOutcome extends CoreResult {
  /** The change lines the file added or altered. */
  valuesChanged: number;
  /** The page's own edits made before the import whose values the file replaced. */
  replacedEdits: CellEdit[];
  /** Of the items named both in the file and in the game, how many names differ. */
  namesDiffering: number;
  namesCompared: number;
  /** What the file tells of itself, as the core found it (see ImportResult). */
  namesFromAnotherBuild: boolean;
  endsCut: ImportResult['endsCut'];
  rowsMissing: boolean;
  madeOn: string;
  valuesCut: number;
  /** Read, then not taken: the question before it was answered no. */
  heldBack: boolean;
}


const sessions = new WeakMap<Page, EditorSession>();

/** The session of the page's open game, if one is open. */
export function editorOf(page: Page): EditorSession | null {
  return sessions.get(page) ?? null;
}

const sameEdits = (a: CellEdit[], b: CellEdit[]) =>
  a.length === b.length && a.every((e, i) => e.row === b[i].row && e.column === b[i].column && e.text === b[i].text);

export class EditorSession {
  readonly layout: EditorLayout;
  readonly rows: SheetRow[] = [];
  private history: Recipe[] = [{ imports: [], edits: [] }];
  private at = 0;
  private saved: Recipe = this.history[0];
  private changeList: ChangeEntry[] = [];
  /** The imports the core holds now. */
  private importsNow: ImportStep[] = [];
  /** The cells the calls of the step under way changed. */
  private changedCells: Array<[number, number]> = [];
  private listeners = new Map<SessionEvent, Array<(cells: Array<[number, number]>) => void>>();

  constructor(
    private readonly page: Page,
    private readonly editor: ItemEditor,
  ) {
    this.layout = editor.layout();
    const sheet = editor.sheet();
    const texts = sheet.text.split('\0');
    let cell = 0;
    for (let row = 0; row < sheet.cellCounts.length; ++row) {
      const count = sheet.cellCounts[row];
      const storages: CellStorageName[] = [];
      for (let c = 0; c < count; ++c) storages.push(this.layout.storageNames[sheet.storages[cell + c]]);
      this.rows.push({
        index: row,
        kind: this.layout.rowKeywords[sheet.kinds[row]],
        number: sheet.numbers[row],
        cells: texts.slice(cell, cell + count),
        storages,
      });
      cell += count;
    }
    this.opened = this.rows.map((row) => [...row.cells]);
    this.changeList = editor.changes();
  }

  /** The cells of the opened executable's stats file. */
  private readonly opened: string[][];

  /** Whether a cell shows another value than in the opened executable. */
  differs(row: number, column: number): boolean {
    return this.rows[row].cells[column - 1] !== this.opened[row][column - 1];
  }

  /** A cell's text in the opened executable. */
  original(row: number, column: number): string {
    return this.opened[row][column - 1];
  }

  on(event: SessionEvent, listener: (cells: Array<[number, number]>) => void): void {
    this.listeners.set(event, [...(this.listeners.get(event) ?? []), listener]);
  }

  /** The changes of the modder's edits and imports, as `check` lists them. */
  get changes(): ChangeEntry[] {
    return this.changeList.filter((change) => !change.rebuild);
  }

  /** The lines the rebuild of the opened attachment table adds to them by itself, as every save does. */
  get rebuildChanges(): ChangeEntry[] {
    return this.changeList.filter((change) => change.rebuild);
  }

  /** What any save does by itself to the opened attachment table. */
  rebuild(): { dropped: number; reordered: boolean } {
    return this.editor.rebuild();
  }

  get canUndo(): boolean {
    return this.at > 0;
  }

  get canRedo(): boolean {
    return this.at < this.history.length - 1;
  }

  /** Whether the state differs from the last one saved or downloaded. */
  get unsaved(): boolean {
    return !sameRecipe(this.history[this.at], this.saved);
  }

  markSaved(): void {
    this.saved = this.history[this.at];
  }

  /** The pairs the weapon attachment table holds now, and its entries. */
  attachmentUse(): { used: number; capacity: number } {
    return this.editor.attachmentUse();
  }

  check(row: number, column: number, typed: string): CellCheck {
    return this.editor.check(row, column, typed);
  }

  /** The item's short name, or its long name where it has no short one. */
  itemName(item: number): string {
    const row = this.rows[item];
    if (!row || row.kind !== 'Item') return '';
    return row.cells[1] || row.cells[2];
  }

  /**
   * Sets cells to typed values, as one step of the history. The reason of the
   * first refused value, or null once applied.
   */
  edit(cells: CellEdit[], changesFile = ''): string | null {
    const wanted: string[] = [];
    const cut: string[] = [];  // taken other than typed, as patch takes a name too long
    for (const cell of cells) {
      const checked = this.editor.check(cell.row, cell.column, cell.text);
      if (!checked.accepted) return checked.reason;
      wanted.push(checked.text);
      if (checked.warning) cut.push(checked.warning);
    }
    const current = this.history[this.at];
    const set = new Set(cells.map((c) => `${c.row}:${c.column}`));
    const edits = current.edits.filter((e) => !set.has(`${e.row}:${e.column}`));
    const result = this.run(() => this.editor.setEdits([...edits, ...cells]));
    if (result.outcome === 'failed') return `patch cannot read the stats file with this value: ${result.messages.trim()}`;
    if (result.outcome !== 'applied') return result.messages;
    const applied = changesFile ? [...(current.changesFiles ?? []), changesFile] : current.changesFiles;
    const next = { imports: current.imports, edits: this.editor.edits(), changesFiles: applied };
    if (!sameRecipe(next, current)) this.push(next);  // a value typed back as it was is no step
    this.finish();
    // The patch may not keep a value: a full attachment table, or two values typed on the same bytes
    // (the later one counts). A cell on the bytes of one typed is set too: the outcome line names it.
    const lost = cells.filter((cell, i) => this.rows[cell.row].cells[cell.column - 1] !== wanted[i]);
    const shared: string[] = [];
    for (let i = 0; i < result.shared.length; i += 2) {
      const [row, column] = [result.shared[i], result.shared[i + 1]];
      if (!cells.some((cell) => cell.row === row && cell.column === column)) shared.push(this.cellLabel(row, column));
    }
    const listed = shared.length > 1 ? `${shared.slice(0, -1).join(', ')} and ${shared[shared.length - 1]}` : shared[0];
    this.alsoChanged = shared.length === 0 ? '' : `Also changes ${listed}, which ${shared.length === 1 ? 'lies' : 'lie'} on the same bytes.`;
    const warnings = result.messages.split('\n').filter((line) => line.startsWith('WARNING:') || line.startsWith('The maximum'));
    this.notice = lost.length === 0 ? '' :
      `${wanted[cells.indexOf(lost[0])]} did not stay: ${warnings.length > 0 ? warnings.join(' ') : 'a cell that the stats file holds later writes the same bytes (see "Shared bytes" in the stats file guide)'}`;
    if (!this.notice && cut.length > 0) this.notice = cut[0];
    return null;
  }

  /** What the last edit's patch did not keep, or ''. */
  notice = '';

  /** The other cells the last edit set, since they lie on the bytes of an edited one, or ''. */
  alsoChanged = '';

  /** A cell as the page names it: "Item 12, column 15 (Damage)", "Attach 3, column 2". */
  cellLabel(row: number, column: number): string {
    const heading = this.layout.itemColumns[column - 1]?.heading;
    const r = this.rows[row];
    return r.kind === 'Item' ? `Item ${r.number}, column ${column} (${heading})` : `${r.kind} ${r.number}, column ${column}`;
  }

  /**
   * Reads a stats file over the current state, as one step of the history:
   * the page's import step. The messages are those of `patch`. Once read,
   * `mayImport` may still hold it back.
   */
  async importStats(name: string, bytes: Uint8Array, mayImport: (read: ImportResult) => Promise<boolean> = async () => true): Promise<ImportOutcome> {
    const current = this.history[this.at];
    const result = this.run(() => this.editor.importStats(bytes));
    const counts = {
      namesDiffering: result.namesDiffering,
      namesCompared: result.namesCompared,
      namesFromAnotherBuild: result.namesFromAnotherBuild,
      endsCut: result.endsCut,
      rowsMissing: result.rowsMissing,
      madeOn: result.madeOn,
      valuesCut: result.valuesCut,
    };
    // Told as the page tells an import: the game's loading first, as a run of `patch` prints it.
    const messages = this.editor.messages() + result.messages;
    const refused = { ok: false, messages, valuesChanged: 0, replacedEdits: [], heldBack: false, ...counts };
    if (result.outcome !== 'applied') return refused;
    if (!(await mayImport(result))) {
      // As if the file had never been read: no step of the history, the views as they were.
      this.run(() => this.editor.dropLastImport(current.edits));
      this.finish();
      return { ...refused, heldBack: true };
    }
    const step = { name, bytes, editsBefore: current.edits };
    this.importsNow = [...this.importsNow, step];
    this.push({ imports: [...current.imports, step], edits: [], changesFiles: current.changesFiles });
    const linesBefore = new Set(this.changes.map((change) => change.line));
    this.finish();
    const valuesChanged = this.changes.filter((change) => !linesBefore.has(change.line)).length;
    const replacedEdits = current.edits.filter((edit) => this.rows[edit.row].cells[edit.column - 1] !== edit.text);
    return { ok: true, messages, valuesChanged, replacedEdits, heldBack: false, ...counts };
  }

  /** The names of the changes files whose values the current state holds, in the order applied. */
  get changesFilesApplied(): string[] {
    return this.history[this.at].changesFiles ?? [];
  }

  /** The current state's recipe: what is kept between visits to rebuild it. */
  get recipe(): Recipe {
    return this.history[this.at];
  }

  /** Rebuilds a kept recipe over the opened executable, as one step of the history. */
  restore(recipe: Recipe): void {
    this.apply(recipe);
    this.push({ imports: [...this.importsNow], edits: this.editor.edits(), changesFiles: recipe.changesFiles });
    this.finish();
  }

  /** Back to the opened executable, as one step of the history. */
  revertAll(): void {
    const target: Recipe = { imports: [], edits: [] };
    this.apply(target);
    this.push(target);
    this.finish();
  }

  undo(): void {
    if (!this.canUndo) return;
    this.at -= 1;
    this.apply(this.history[this.at]);
    this.finish();
  }

  redo(): void {
    if (!this.canRedo) return;
    this.at += 1;
    this.apply(this.history[this.at]);
    this.finish();
  }

  /** What "Download stats file" gives: `make` of the current state. */
  makeStats(): StatsFileResult {
    return { ok: true, messages: '', statsFile: this.editor.statsFile() };
  }

  /** The description files Save writes: those in which a name or description changed. */
  descriptionFiles(): DescriptionFiles {
    return this.editor.descriptionFiles();
  }

  /** The change list as a changes file, as `check` writes it. */
  changesFile(): Uint8Array {
    return this.editor.changesFile();
  }

  /** A changes file read against the current state: the edits that apply it, or its conflicts. */
  readChangesFile(bytes: Uint8Array): ChangesFileReading {
    return this.editor.readChangesFile(bytes);
  }

  /** Whether a file is a changes file (else `patch` reads it as a stats file). */
  isChangesFile(bytes: Uint8Array): boolean {
    return this.editor.isChangesFile(bytes);
  }

  /** What the imports and edits are called where the page names them. */
  describe(): string {
    const recipe = this.history[this.at];
    const names = recipe.imports.map((step) => step.name);
    if (recipe.edits.length > 0 || names.length === 0) names.push('the edits in the page');
    return names.join(' and ');
  }

  dispose(): void {
    this.editor.delete();
  }

  private push(recipe: Recipe): void {
    this.history = [...this.history.slice(0, this.at + 1), recipe];
    this.at = this.history.length - 1;
  }

  /** Rebuilds `target` from the current state: imports dropped and read again as needed. */
  private apply(target: Recipe): void {
    const now = this.importsNow;
    let common = 0;
    while (common < now.length && common < target.imports.length && now[common] === target.imports[common]) ++common;
    for (let i = now.length - 1; i >= common; --i) {
      this.run(() => this.editor.dropLastImport(now[i].editsBefore));
      this.importsNow = now.slice(0, i);
    }
    for (let i = common; i < target.imports.length; ++i) {
      const step = target.imports[i];
      this.run(() => this.editor.setEdits(step.editsBefore));
      if (this.run(() => this.editor.importStats(step.bytes)).outcome === 'applied')
        this.importsNow = [...this.importsNow, step];
    }
    if (!sameEdits(this.editor.edits(), target.edits)) this.run(() => this.editor.setEdits(target.edits));
  }

  /** Hands the state to the page's save step; with no change and no import there is nothing to save. */
  private publish(): void {
    const editor = this.editor;
    const somethingToSave = this.changeList.length > 0 || this.importsNow.length > 0;
    // The executable is made only when the save step asks for it.
    const result = {
      get executable() {
        return editor.executable();
      },
      get descriptionFiles() {
        return editor.descriptionFiles();
      },
    };
    this.page.setImported(somethingToSave ? { fileName: this.describe(), result } : null);
  }

  /** Runs one call that changes the state: the rows follow it, and its changed cells wait for finish(). */
  private run<T extends StateChange>(call: () => T): T {
    const result = call();
    if (result.outcome === 'applied') {
      const texts = result.texts.split('\0');
      for (let i = 0; i < result.changed.length; i += 2) {
        const row = result.changed[i];
        const column = result.changed[i + 1];
        this.rows[row].cells[column - 1] = texts[i / 2];
        this.changedCells.push([row, column]);
      }
    }
    return result;
  }

  /** Ends a step once the history holds it: the change list fetched, the views told, the save step fed. */
  private finish(): void {
    const changed = this.changedCells;
    this.changedCells = [];
    this.changeList = this.editor.changes();
    if (changed.length > 0) this.emit('cells', changed);
    this.emit('changes', changed);
    this.publish();
  }

  private emit(event: SessionEvent, cells: Array<[number, number]>): void {
    for (const listener of this.listeners.get(event) ?? []) listener(cells);
  }
}

function sameRecipe(a: Recipe, b: Recipe): boolean {
  return a.imports.length === b.imports.length && a.imports.every((step, i) => step === b.imports[i]) && sameEdits(a.edits, b.edits);
}

/**
 * Follows the page: a session for every game opened, the page's save step
 * fed with the session's state, and a question before leaving with changes
 * not saved.
 */
export function followPage(page: Page, started: (session: EditorSession | null) => void): void {
  page.on('game', () => {
    sessions.get(page)?.dispose();
    sessions.delete(page);
    const game = page.game;
    let session: EditorSession | null = null;
    if (game) {
      session = new EditorSession(page, game.editor);
      sessions.set(page, session);
    }
    started(session);
  });
  window.addEventListener('beforeunload', (event) => {
    if (sessions.get(page)?.unsaved) {
      event.preventDefault();
      event.returnValue = '';
    }
  });
}
