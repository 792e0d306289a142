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
