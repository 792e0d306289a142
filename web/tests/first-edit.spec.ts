// A newcomer's first minute on a sample game: the game's attachment table is
// as the tool writes it back, so one typed value is one change, one unsaved
// step, one line of check.
import fs from 'node:fs';
import { expect, test } from '@playwright/test';
import { StatsFile, changeLines, checkLines, itemCell, openGame, typeInto } from './editor-support';
import { expected, fixture, readManifest } from './fixtures';

const manifest = readManifest();

for (const game of manifest.games) {
  test(`${game.label}: the first typed value counts one change`, async ({ page }, testInfo) => {
    await openGame(page, game.name);
    await expect(page.locator('#unsaved-count')).not.toContainText('unsaved');
    const stats = new StatsFile(fs.readFileSync(expected(`${game.name}/stats.txt`), 'latin1'));
    const damage = stats.cell('Item 3', 15);
    const typed = damage === '30' ? '31' : '30';
    await typeInto(await itemCell(page, 3, 15), typed);
    await expect(changeLines(page)).toHaveText([`Item 3, column 15 (Damage): ${damage} -> ${typed}`]);
    await expect(page.locator('#unsaved-count')).toHaveText('1 unsaved');
    // The tool agrees: check of the same edit lists the one line.
    stats.set('Item 3', 15, typed);
    const scratch = testInfo.outputPath('cli');
    fs.mkdirSync(scratch, { recursive: true });
    expect(checkLines(fixture(`games/${game.name}`), game.executable, stats.text(), scratch)).toEqual([
      `Item 3, column 15 (Damage): ${damage} -> ${typed}`,
    ]);
  });
}
