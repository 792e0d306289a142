// The folders the fixture writer made, and what the tool made of them.
import fs from 'node:fs';
import path from 'node:path';
import { paths } from './paths';

export interface GameFixture {
  name: string;
  label: string;
  executable: string;
}

export interface Manifest {
  games: GameFixture[];
  mixedCase: string;
  /** Games whose description files store text narrow (high bytes 0), but wideCharacterItem's. */
  namesGold: string;
  namesUb: string;
  wideCharacterItem: number;
  /** The gold game with its weapon attachment table as a save writes it, */
  coherentAttachments: string;
  /** ... with 27 more entries no item can use, */
  strayAttachments: string;
  /** ... and with the same pairs in another order. */
  reorderedAttachments: string;
  unknown: string;
  noItemDescriptions: string;
  badHeading: string;
}

export function readManifest(): Manifest {
  return JSON.parse(fs.readFileSync(path.join(paths.fixtures, 'manifest.json'), 'utf8')) as Manifest;
}

export const fixture = (relative: string) => path.join(paths.fixtures, relative);
export const expected = (relative: string) => path.join(paths.expected, relative);

/** The tool's console output after its banner: what the page shows of a step. */
export function afterBanner(output: string): string {
  const banner = /^\nTorvane [^\n]*\n\n/;
  if (!banner.test(output)) throw new Error(`no banner in ${JSON.stringify(output.slice(0, 80))}`);
  return output.replace(banner, '');
}

/** The change lines of the tool's check report. */
export function changeLines(checkOutput: string): string[] {
  const start = checkOutput.indexOf('\nChanges:\n');
  if (start < 0) throw new Error('no change report in the check output');
  const report = checkOutput.slice(start + '\nChanges:\n'.length);
  // An empty list: the count line follows the empty line at once.
  if (report.startsWith('\n')) return [];
  return report.slice(0, report.indexOf('\n\n')).split('\n').filter(Boolean);
}

/**
 * The change lines that a patch of the game's own stats file makes by itself
 * (its weapon attachment table rebuilt), as `check` of the unedited file
 * lists them: the page shows them as one line after the modder's, never as
 * the modder's edits. `folder` is the game's folder below games/.
 */
export function rebuildLines(folder: string): string[] {
  return changeLines(fs.readFileSync(expected(`${folder}/check-unedited.txt`), 'latin1'));
}

/** Check's change lines in the page's order: the modder's, then those of the rebuild. */
export function inPageOrder(lines: string[], rebuild: string[]): string[] {
  const own = new Set(rebuild);
  return [...lines.filter((line) => !own.has(line)), ...lines.filter((line) => own.has(line))];
}

/** Check's change lines without those of the rebuild: what the page counts as the modder's. */
export function modderLines(lines: string[], rebuild: string[]): string[] {
  const own = new Set(rebuild);
  return lines.filter((line) => !own.has(line));
}
