// The JavaScript side of torvane_web.cpp: what the WebAssembly core offers
// the page before a game is open, and the types the editor's binding shares.

/** The files of one game, as the page found them; null where a file is missing. */
export interface GameFiles {
  executable: Uint8Array;
  itemDescriptions: Uint8Array | null;
  shopDescriptions: Uint8Array | null;
}

/** What every call reports: whether it succeeded, and what the tool printed on the way. */
export interface CoreResult {
  ok: boolean;
  /** The console text of the steps, exactly as the command-line tool prints it (LF line ends). */
  messages: string;
}

export interface Identification extends CoreResult {
  /** The build's label ("V1.12 (JA2 Gold)"); empty when no build matches. */
  label: string;
  /** Where the build keeps its description files, relative to the game folder. */
  itemDescriptionPath: string;
  /** Empty for the builds without a shop description file. */
  shopDescriptionPath: string;
  /** Why the file is no build, in the page's words ("its size (...) is that of no build the tool knows"); empty for a build. */
  reason: string;
}

export interface StatsFileResult extends CoreResult {
  /** The bytes `make` writes (CR LF line ends); empty on failure. */
  statsFile: Uint8Array;
}

export interface TorvaneCore {
  /** The tool's version text, "V2.4 (Halvor's RMX ;-)". */
  toolVersion(): string;
  /**
   * Which build a file of `length` bytes is, from its first bytes (at least
   * the first 144): cheap enough to ask of every file of a folder.
   */
  identify(length: number, head: Uint8Array): Identification;
}

/** Instantiates the embedded WebAssembly. */
export default function createTorvaneCore(options?: object): Promise<TorvaneCore>;
