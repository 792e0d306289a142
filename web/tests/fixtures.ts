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
  return report.slice(0, report.indexOf('\n\n')).split('\n').filter(Boolean);
}
