// The words a modder reads at each pick and import: what happened and what
// to do next, the tool's own lines kept under Messages (a typed value's
// range in plain words is the editor's refusal test); two games told apart
// by build and folder; nothing of an earlier game left on screen.
import fs from 'node:fs';
import path from 'node:path';
import { expect } from '@playwright/test';
import type { Page } from '@playwright/test';
import { fixture } from './fixtures';
import { buildName, gold, importEdited, manifest, openGold, openPage, test } from './shell-support';

const latestMessages = (page: Page) => page.locator('[role=log][aria-label=Messages] .report').first();
const advice = 'Open the executable the game runs (such as JA2.exe), as the game’s installer or patch left it.';

test('an executable of no known build says why: a size of no build, or a build’s size with other bytes', async ({ page }, testInfo) => {
  const goldExecutable = fs.readFileSync(fixture('games/gold/JA2.exe'));
  const poked = Buffer.from(goldExecutable);
  poked[130] ^= 0xff;  // inside the bytes that tell the builds apart
  const cases = [
    { name: 'tiny.exe', bytes: fs.readFileSync(fixture(`${manifest.unknown}/JA2.exe`)), why: 'its size (21 bytes) is that of no build the tool knows' },
    {
      name: 'JA2.exe',
      bytes: poked,
      why: `its size (${goldExecutable.length} bytes) is that of ${gold.label}, but the bytes that tell the build apart differ: it is another version, or a copy that another program changed`,
    },
  ];
  await openPage(page);
  for (const c of cases) {
    const file = testInfo.outputPath(c.name);
    fs.writeFileSync(file, c.bytes);
    await page.getByLabel('Open game files', { exact: true }).setInputFiles(file);
    await expect(page.locator('#game-status')).toHaveText(`${c.name} is not a build of the game the tool knows: ${c.why}. ${advice}`);
    await expect(page.locator('#game-status')).toHaveAttribute('data-outcome', 'refused');
    await expect(latestMessages(page)).toContainText('Unrecognized version of executable.');
  }
});

test('a stats file that cannot be read says what to do, the tool’s words under Messages', async ({ page }) => {
  await openPage(page);
  await openGold(page);
  await page.getByLabel('Import stats file', { exact: true }).setInputFiles(fixture(manifest.badHeading));
  await expect(page.locator('#import-status')).toHaveText(
    'bad-heading.txt was not read, so nothing changed: it is not a stats file of this game, or it was damaged. Download stats file gives one to edit; save it from the spreadsheet as tab-delimited text, then import that. What the tool found is under Messages.',
  );
  await expect(latestMessages(page)).toContainText('MAKE');
});

test('two games of one file name are told apart by build and folder; nothing of the first stays on screen', async ({ page }, testInfo) => {
  // The UB sample's files under the Gold executable's name, in a folder of their own.
  const ubFolder = fixture('games/ub');
  const other = testInfo.outputPath('other-game');
  fs.cpSync(ubFolder, other, { recursive: true });
  fs.renameSync(path.join(other, 'ja2ub.exe'), path.join(other, 'JA2.exe'));
  await openPage(page);
  await openGold(page);
  await importEdited(page);
  await page.getByLabel('Choose game folder').setInputFiles(other);
  const question = page.getByRole('dialog', { name: `Open UB V1.01 other-game/JA2.exe and close ${gold.label} gold/JA2.exe?` });
  await expect(question).toBeVisible();
  await question.getByRole('button', { name: 'Open UB V1.01 other-game/JA2.exe' }).click();
  await expect(buildName(page)).toHaveText('UB V1.01');
  // The first game's import line is gone; the open panel's line is the new game's.
  await expect(page.locator('#import-status')).toBeHidden();
  await page.getByRole('button', { name: 'Open another game' }).click();
  await expect(page.locator('#game-status')).toHaveText('UB V1.01 version of executable detected\nExecutable: other-game/JA2.exe');
});
