// Writes the synthetic game folders and has the built command-line tool make
// and patch them: what the tool writes and prints is what the page must.
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { paths } from './paths';
import { readManifest } from './fixtures';
import { writeCalcCopies } from './calc-copy';

function runTool(cwd: string, args: string[]): string {
  // The tool ends with status 1 after a refusal; its output is what counts.
  try {
    return execFileSync(paths.tool, args, { cwd, encoding: 'latin1' });
  } catch (error) {
    const failed = error as { stdout?: string; status?: number };
    if (failed.status !== 1 || failed.stdout === undefined) throw error;
    return failed.stdout;
  }
}

export default function globalSetup(): void {
  for (const file of [paths.page, paths.tool, paths.fixtureWriter])
    if (!fs.existsSync(file)) throw new Error(`${file} is missing: build the tool and the page first`);
  fs.rmSync(paths.fixtures, { recursive: true, force: true });
  fs.rmSync(paths.expected, { recursive: true, force: true });
  execFileSync(paths.fixtureWriter, [paths.fixtures]);
  const manifest = readManifest();
  const fixture = (relative: string) => path.join(paths.fixtures, relative);

  for (const game of manifest.games) {
    const folder = fixture(`games/${game.name}`);
    const expected = path.join(paths.expected, game.name);
    fs.mkdirSync(expected, { recursive: true });
    runTool(folder, [game.executable, path.join(expected, 'stats.txt'), 'make']);
    const patched = path.join(expected, game.executable);
    fs.copyFileSync(path.join(folder, game.executable), patched);
    const edited = fixture(`stats/${game.name}-edited.txt`);
    fs.writeFileSync(path.join(expected, 'check-output.txt'), runTool(folder, [game.executable, edited, 'check']), 'latin1');
    fs.writeFileSync(path.join(expected, 'patch-output.txt'), runTool(folder, [patched, edited, 'patch']), 'latin1');
  }
  // Blocks of the gold game's stats file, edited, as a copy in Calc puts them on the clipboard.
  writeCalcCopies('gold', fs.readFileSync(path.join(paths.expected, 'gold', 'stats.txt'), 'latin1'));
  // What a patch of each game's own stats file changes by itself: the rebuild of its attachment table.
  for (const folder of fs.readdirSync(fixture('games'))) {
    const game = manifest.games.find((g) => folder.startsWith(g.name)) ?? manifest.games[0];
    const executable = fs.readdirSync(fixture(`games/${folder}`)).find((name) => name.toLowerCase() === game.executable.toLowerCase())!;
    const out = path.join(paths.expected, folder);
    fs.mkdirSync(out, { recursive: true });
    const stats = path.join(out, 'unedited-stats.txt');
    runTool(fixture(`games/${folder}`), [executable, stats, 'make']);
    fs.writeFileSync(path.join(out, 'check-unedited.txt'), runTool(fixture(`games/${folder}`), [executable, stats, 'check']), 'latin1');
  }
  const refusals: Array<[string, string, string[]]> = [
    ['unknown', manifest.unknown, ['JA2.exe', 'stats.txt', 'make']],
    ['no-item-descriptions', manifest.noItemDescriptions, ['JA2.exe', 'stats.txt', 'make']],
    ['bad-heading', 'games/gold', ['JA2.exe', fixture(manifest.badHeading), 'patch']],
  ];
  for (const [name, folder, args] of refusals) {
    fs.mkdirSync(path.join(paths.expected, name), { recursive: true });
    fs.writeFileSync(path.join(paths.expected, name, 'output.txt'), runTool(fixture(folder), args), 'latin1');
  }
}
