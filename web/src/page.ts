// What the page holds between steps, and the small protocol views use to
// follow it: each view reads the state and listens for its changes.
import type { DescriptionFiles, ItemEditor } from '../../src/web/item-editor';
import type { TorvaneCore } from './core';
import type { WriteBack } from './save';

/** The game that is open: the core's editor of it, loaded once when it was opened. */
export interface OpenGame {
  executableName: string;
  /** Where it was picked: its path inside the picked folder, or its name. */
  executablePath: string;
  /** The build, as the core names it ("V1.12 (JA2 Gold)"). */
  label: string;
  size: number;
  /** Lowercase hex; '' where the browser gives no digest (a page served without https). */
  sha256: string;
  editor: ItemEditor;
  /** Where the patched executable can be written back; null when it can only be downloaded. */
  writeBack: WriteBack | null;
  /** The build's description files: the item file, then the shop file where the build has one. */
  descriptionFiles: DescriptionFileSpot[];
}

/** A description file of the open game, where Save puts its names and descriptions. */
export interface DescriptionFileSpot {
  shop: boolean;
  /** Where the game keeps it ("data/binarydata/itemdesc.edt"). */
  gamePath: string;
  /** Where it was picked, as the checklist shows it. */
  pickedPath: string;
  /** Where it can be written back; null when it can only be downloaded. */
  writeBack: WriteBack | null;
}

/** What the save step saves: the executable of the imports and edits named `fileName`. */
export interface ImportedStats {
  fileName: string;
  result: { readonly executable: Uint8Array; readonly descriptionFiles: DescriptionFiles };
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

/** A cell of the stats file: row from 0 in file order, column from 1. */
export interface CellPlace {
  row: number;
  column: number;
}

export type PageEvent = 'game' | 'import' | 'report' | 'reveal' | 'open-panel' | 'notice';

/** The most entries the messages log keeps. */
export const kKeptReports = 200;

export class Page {
  game: OpenGame | null = null;
  imported: ImportedStats | null = null;
  reports: Report[] = [];
  /** The cell last asked to be shown, for the view that holds it. */
  revealed: CellPlace | null = null;
  /** What the page says of the open game itself, once, as it opens (kept work set aside, say). */
  notices: string[] = [];
  /** Whether the panel that opens a game is shown (always, while no game is open). */
  openPanelShown = true;
  private listeners = new Map<PageEvent, Array<() => void>>();

  constructor(readonly core: TorvaneCore) {}

  on(event: PageEvent, listener: () => void): void {
    this.listeners.set(event, [...(this.listeners.get(event) ?? []), listener]);
  }

  /** A new game; the last import and the notices are gone with the old one. */
  setGame(game: OpenGame | null): void {
    this.game = game;
    this.notices = [];
    this.setImported(null);
    this.emit('game');
  }

  setImported(imported: ImportedStats | null): void {
    this.imported = imported;
    this.emit('import');
  }

  report(report: Report): void {
    this.reports = [...this.reports.slice(-(kKeptReports - 1)), report];
    this.emit('report');
  }

  /** Says something of the open game, under the bar beside the other outcomes. */
  notice(text: string): void {
    this.notices = [...this.notices, text];
    this.emit('notice');
  }

  /** Asks the view that shows the cell to bring it into view and focus it. */
  reveal(place: CellPlace): void {
    this.revealed = place;
    this.emit('reveal');
  }

  showOpenPanel(shown: boolean): void {
    this.openPanelShown = shown || this.game === null;
    this.emit('open-panel');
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
