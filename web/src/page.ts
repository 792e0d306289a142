// What the page holds between steps, and the small protocol views use to
// follow it: each view reads the state and listens for its changes.
import type { ItemEditor } from '../../src/web/item-editor';
import type { TorvaneCore } from './core';
import type { WriteBack } from './save';

/** The game that is open: the core's editor of it, loaded once when it was opened. */
export interface OpenGame {
  executableName: string;
  editor: ItemEditor;
  /** Where the patched executable can be written back; null when it can only be downloaded. */
  writeBack: WriteBack | null;
}

/** What the save step saves: the executable of the imports and edits named `fileName`. */
export interface ImportedStats {
  fileName: string;
  result: { readonly executable: Uint8Array };
}

/** One step's outcome, as the messages view lists it. */
export interface Report {
  step: string;
  ok: boolean;
  /** The tool's console text of the step, verbatim. */
  messages: string;
  /** What the page itself adds, such as where a file went. */
  note?: string;
}

export type PageEvent = 'game' | 'import' | 'report';

export class Page {
  game: OpenGame | null = null;
  imported: ImportedStats | null = null;
  reports: Report[] = [];
  private listeners = new Map<PageEvent, Array<() => void>>();

  constructor(readonly core: TorvaneCore) {}

  on(event: PageEvent, listener: () => void): void {
    this.listeners.set(event, [...(this.listeners.get(event) ?? []), listener]);
  }

  /** A new game, or none after a refusal; either way the last import is gone. */
  setGame(game: OpenGame | null): void {
    this.game = game;
    this.setImported(null);
    this.emit('game');
  }

  setImported(imported: ImportedStats | null): void {
    this.imported = imported;
    this.emit('import');
  }

  report(report: Report): void {
    this.reports.push(report);
    this.emit('report');
  }

  private emit(event: PageEvent): void {
    for (const listener of this.listeners.get(event) ?? []) listener();
  }
}

/** A part of the page: it builds its content inside `section` and follows `page`. */
export interface View {
  /** The section's heading. */
  title: string;
  mount(section: HTMLElement, page: Page): void;
}
