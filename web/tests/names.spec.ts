// Names and descriptions edited in the page: checked as typed as patch --names
// takes them, listed in the Changes panel as check --names lists them, undone
// and redone, downloaded in a changes file, and saved: the description files
// the page saves are those the command line writes, byte for byte.
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { AxeBuilder } from '@axe-core/playwright';
import { expect } from '@playwright/test';
import type { Download, Page, TestInfo } from '@playwright/test';
import { changeLines as checkReportLines, fixture, readManifest } from './fixtures';
import { changeLines, itemCell, itemTable, showView, typeInto } from './editor-support';
import { downloadOf, openPage, test } from './shell-support';
import { installFolderPicker, pickerRecord } from './folder-picker';
import { paths } from './paths';

test.describe.configure({ timeout: 150_000 });

const manifest = readManifest();
const reason = (page: Page) => page.locator('#cell-reason');

async function openNamesGame(page: Page, folder: string, build: string): Promise<void> {
  await page.setViewportSize({ width: 1280, height: 720 });
  await openPage(page);
  await page.getByLabel('Choose game folder').setInputFiles(fixture(folder));
  await expect(page.locator('#game-status')).toContainText(`${build} version of executable detected`);
  await expect(page.getByRole('region', { name: 'Item table: Weapons' }).getByRole('grid')).toBeVisible();
}

/** A scratch copy of the game folder, for the command line to write into. */
function scratchGame(folder: string, testInfo: TestInfo): string {
  const copy = testInfo.outputPath('game');
  fs.cpSync(fixture(folder), copy, { recursive: true });
  return copy;
}

function tool(cwd: string, args: string[]): string {
  return execFileSync(paths.tool, args, { cwd, encoding: 'latin1' });
}

/** The downloads from now on (the browser tells them in no set order). */
function collectDownloads(page: Page): Download[] {
  const downloads: Download[] = [];
  page.on('download', (download) => downloads.push(download));
  return downloads;
}

/** Each download's bytes by its file name. */
async function bytesByName(downloads: Download[]): Promise<Record<string, Buffer>> {
  const named: Record<string, Buffer> = {};
  for (const download of downloads) named[download.suggestedFilename()] = fs.readFileSync(await download.path());
  return named;
}

/** The text a cell shows (its value, not its editor). */
const cellText = async (page: Page, item: number, column: number) =>
  (await itemTable(page).locator(`[row-id="${item}"] [col-id="c${column}"]`).innerText()).trim();

test('a typed name: checked as typed, a change line as check --names prints it, undone, downloaded, saved as patch --names saves it', async ({ page }, testInfo) => {
  const folder = manifest.namesGold;
  await openNamesGame(page, folder, 'V1.12 (JA2 Gold)');
  const oldName = await cellText(page, 3, 2);

  await typeInto(await itemCell(page, 3, 2), 'Scoped Rifle');
  await expect(changeLines(page)).toHaveText([`Item 3, column 2 (Short Name): "${oldName}" -> "Scoped Rifle"`]);
  await expect(itemTable(page).locator('[row-id="3"] [col-id="c2"]')).toHaveText('Scoped Rifle');
  await expect(itemTable(page).locator('[row-id="3"] [col-id="c2"]')).toHaveClass(/cell-edited/);

  // Undo takes it back, Redo brings it again.
  await page.getByRole('button', { name: 'Undo', exact: true }).click();
  await expect(changeLines(page)).toHaveCount(0);
  await expect(itemTable(page).locator('[row-id="3"] [col-id="c2"]')).toHaveText(oldName);
  await page.getByRole('button', { name: 'Redo', exact: true }).click();
  await expect(changeLines(page)).toHaveCount(1);

  // A character the code page lacks is refused with its reason, and Escape takes it back.
  const cell = await itemCell(page, 4, 2);
  await cell.dblclick();
  await cell.locator('input').fill('Ружьё');
  await expect(reason(page)).toHaveText('Item 4, column 2 (Short Name): "Р" is not in the game\'s character set (windows-1252)');
  const axeRefused = await new AxeBuilder({ page }).include('section.item-table').analyze();
  expect(axeRefused.violations).toEqual([]);
  await cell.locator('input').press('Escape');
  await expect(reason(page)).toHaveText('');

  // A string the file stores with wide characters takes no new text.
  const wide = manifest.wideCharacterItem;
  const wideCell = await itemCell(page, wide, 3);
  await wideCell.dblclick();
  await wideCell.locator('input').fill('Another name');
  await expect(reason(page)).toHaveText(
    `Item ${wide}, column 3 (Long Name): the stored text holds wide characters, which the stats file cannot carry: it would be left as it is`,
  );
  await wideCell.locator('input').press('Escape');

  // A description longer than its room is cut, as patch cuts it, with patch's words.
  await showView(page, 'All columns');
  const long = 'A fine rifle. '.repeat(20);
  await typeInto(await itemCell(page, 5, 4), long);
  await expect(reason(page)).toHaveText('Item 5, column 4 (Description): longer than 239 characters; the rest was dropped');
  await expect(itemTable(page).locator('[row-id="5"] [col-id="c4"]')).toHaveText(long.slice(0, 239).trimEnd());
  await typeInto(await itemCell(page, 6, 5), 'Rifle, Bobby Ray\'s');
  await expect(changeLines(page)).toHaveCount(3);

  // The page's lines are check --names' lines for its stats file.
  const game = scratchGame(folder, testInfo);
  const stats = await downloadOf(page, 'Download stats file');
  const statsPath = testInfo.outputPath('stats.txt');
  fs.writeFileSync(statsPath, stats.bytes);
  const exe = path.join(game, 'JA2.exe');
  const checked = checkReportLines(tool(game, [exe, statsPath, 'check', '--names']));
  await expect(changeLines(page)).toHaveText(checked);

  // Download changes holds the name lines, as check --names writes them.
  const changes = await downloadOf(page, 'Download changes');
  const changesText = changes.bytes.toString('latin1');
  for (const line of checked) expect(changesText).toContain(`\n${line}\n`);

  // Save says which files it writes before it does, then writes them.
  const downloads = collectDownloads(page);
  await page.getByRole('button', { name: 'Save executable' }).click();
  const question = page.getByRole('dialog', { name: 'Save names and descriptions too?' });
  await expect(question).toContainText('This Save writes JA2.exe (downloaded) and itemdesc.edt (downloaded) and braydesc.edt (downloaded)');
  const axeQuestion = await new AxeBuilder({ page }).analyze();
  expect(axeQuestion.violations).toEqual([]);
  await question.getByRole('button', { name: 'Save' }).click();
  await expect(page.locator('#save-status')).toHaveText(
    'JA2.exe and itemdesc.edt and braydesc.edt were downloaded with the changes of the edits in the page; put JA2.exe in place of the game\'s executable, itemdesc.edt in place of data/binarydata/itemdesc.edt, braydesc.edt in place of data/binarydata/braydesc.edt.',
  );
  await expect.poll(() => downloads.length).toBe(3);
  const saved = await bytesByName(downloads);
  expect(Object.keys(saved).sort()).toEqual(['JA2.exe', 'braydesc.edt', 'itemdesc.edt']);

  // patch --names of the page's stats file, on a copy of the game: the same bytes.
  tool(game, [exe, statsPath, 'patch', '--names']);
  expect(saved['JA2.exe'].equals(fs.readFileSync(exe))).toBe(true);
  expect(saved['itemdesc.edt'].equals(fs.readFileSync(path.join(game, 'data/binarydata/itemdesc.edt')))).toBe(true);
  expect(saved['braydesc.edt'].equals(fs.readFileSync(path.join(game, 'data/binarydata/braydesc.edt')))).toBe(true);
  expect(saved['itemdesc.edt'].equals(fs.readFileSync(fixture(`${folder}/data/binarydata/itemdesc.edt`)))).toBe(false);
  const axeSaved = await new AxeBuilder({ page }).analyze();
  expect(axeSaved.violations).toEqual([]);
});

test('a UB build: the one description file saved under its own name, as patch --names saves it; Cancel saves nothing', async ({ page }, testInfo) => {
  const folder = manifest.namesUb;
  await openNamesGame(page, folder, 'UB V1.01');
  await typeInto(await itemCell(page, 3, 3), 'A longer name');
  await expect(changeLines(page)).toHaveCount(1);

  await page.getByRole('button', { name: 'Save executable' }).click();
  const question = page.getByRole('dialog', { name: 'Save names and descriptions too?' });
  await expect(question).toContainText('This Save writes ja2ub.exe (downloaded) and itmdsc25.edt (downloaded)');
  await question.getByRole('button', { name: 'Cancel' }).click();
  await expect(page.locator('#save-status')).toHaveText('Nothing was saved.');

  const downloads = collectDownloads(page);
  await page.getByRole('button', { name: 'Save executable' }).click();
  await question.getByRole('button', { name: 'Save' }).click();
  await expect.poll(() => downloads.length).toBe(2);
  const saved = await bytesByName(downloads);
  expect(Object.keys(saved).sort()).toEqual(['itmdsc25.edt', 'ja2ub.exe']);

  const game = scratchGame(folder, testInfo);
  const stats = await downloadOf(page, 'Download stats file');
  const statsPath = testInfo.outputPath('stats.txt');
  fs.writeFileSync(statsPath, stats.bytes);
  tool(game, [path.join(game, 'ja2ub.exe'), statsPath, 'patch', '--names']);
  expect(saved['itmdsc25.edt'].equals(fs.readFileSync(path.join(game, 'data/binarydata/itmdsc25.edt')))).toBe(true);
});

test('opened for writing back: the description file written beside the executable, its original kept once as .orig', async ({ page }, testInfo) => {
  const folder = manifest.namesGold;
  await page.setViewportSize({ width: 1280, height: 720 });
  await installFolderPicker(page, fixture(folder));
  await openPage(page);
  await page.getByRole('button', { name: 'Open game folder for writing back' }).click();
  await expect(page.locator('#game-status')).toContainText('V1.12 (JA2 Gold) version of executable detected');
  await typeInto(await itemCell(page, 3, 2), 'Scoped Rifle');
  await expect(changeLines(page)).toHaveCount(1);

  await page.getByRole('button', { name: 'Save executable' }).click();
  const question = page.getByRole('dialog', { name: 'Save names and descriptions too?' });
  await expect(question).toContainText('This Save writes JA2.exe (written back) and gold/data/binarydata/itemdesc.edt (written back)');
  await question.getByRole('button', { name: 'Save' }).click();
  await expect(page.locator('#save-status')).toHaveText(
    'JA2.exe and itemdesc.edt were written back with the changes of the edits in the page; the original itemdesc.edt was kept as itemdesc.edt.orig.',
  );
  const original = fs.readFileSync(fixture(`${folder}/data/binarydata/itemdesc.edt`));
  let record = await pickerRecord(page);
  expect(Object.keys(record.written).sort()).toEqual(['JA2.exe', 'data/binarydata/itemdesc.edt', 'data/binarydata/itemdesc.edt.orig']);
  expect(Buffer.from(record.written['data/binarydata/itemdesc.edt.orig'], 'base64').equals(original)).toBe(true);

  const game = scratchGame(folder, testInfo);
  const stats = await downloadOf(page, 'Download stats file');
  const statsPath = testInfo.outputPath('stats.txt');
  fs.writeFileSync(statsPath, stats.bytes);
  tool(game, [path.join(game, 'JA2.exe'), statsPath, 'patch', '--names']);
  expect(Buffer.from(record.written['data/binarydata/itemdesc.edt'], 'base64').equals(fs.readFileSync(path.join(game, 'data/binarydata/itemdesc.edt')))).toBe(true);

  // The second Save keeps the first copy: it is never overwritten.
  await typeInto(await itemCell(page, 4, 2), 'Carbine');
  await page.getByRole('button', { name: 'Save executable' }).click();
  await question.getByRole('button', { name: 'Save' }).click();
  await expect(page.locator('#save-status')).toHaveText('JA2.exe and itemdesc.edt were written back with the changes of the edits in the page.');
  record = await pickerRecord(page);
  expect(Buffer.from(record.written['data/binarydata/itemdesc.edt.orig'], 'base64').equals(original)).toBe(true);
});

test('a name is kept work: offered again after a reload; its changes file applies it again', async ({ page }, testInfo) => {
  page.on('dialog', (dialog) => void dialog.accept());  // leaving despite unsaved work
  const folder = manifest.namesGold;
  await openNamesGame(page, folder, 'V1.12 (JA2 Gold)');
  await typeInto(await itemCell(page, 3, 2), 'Scoped Rifle');
  await expect(changeLines(page)).toHaveCount(1);
  const line = (await changeLines(page).allInnerTexts())[0];
  expect(line).toMatch(/^Item 3, column 2 \(Short Name\): ".*" -> "Scoped Rifle"$/);
  const changes = await downloadOf(page, 'Download changes');
  const changesPath = testInfo.outputPath(changes.name);
  fs.writeFileSync(changesPath, changes.bytes);
  // Kept once the page has stored it.
  await expect.poll(() => page.evaluate(() => new Promise<number>((resolve) => {
    const opened = indexedDB.open('keyval-store');
    opened.onsuccess = () => {
      const count = opened.result.transaction('keyval').objectStore('keyval').count();
      count.onsuccess = () => resolve(count.result);
    };
  }))).toBe(1);

  await page.reload();
  await expect(page.locator('body[data-ready=true]')).toBeAttached();
  await page.getByLabel('Choose game folder').setInputFiles(fixture(folder));
  const offer = page.getByRole('dialog', { name: 'Restore your unsaved work?' });
  await offer.getByRole('button', { name: 'Restore' }).click();
  await expect(changeLines(page)).toHaveText([line]);
  await expect(itemTable(page).locator('[row-id="3"] [col-id="c2"]')).toHaveText('Scoped Rifle');

  // Taken back by its own Undo, then applied again from the changes file.
  await page.getByRole('button', { name: `Undo ${line}` }).click();
  await expect(changeLines(page)).toHaveCount(0);
  await page.getByLabel('Apply changes files').setInputFiles(changesPath);
  await expect(page.getByRole('list', { name: 'Changes files applied' })).toContainText('applied: 1 line changed values');
  await expect(changeLines(page)).toHaveText([line]);
});

test('a description file another program wrote since it was opened is written over only when asked to', async ({ page }) => {
  const folder = manifest.namesGold;
  await page.setViewportSize({ width: 1280, height: 720 });
  await installFolderPicker(page, fixture(folder));
  await openPage(page);
  await page.getByRole('button', { name: 'Open game folder for writing back' }).click();
  await expect(page.locator('#game-status')).toContainText('V1.12 (JA2 Gold) version of executable detected');
  await typeInto(await itemCell(page, 3, 2), 'Scoped Rifle');
  await expect(changeLines(page)).toHaveCount(1);
  // Another program writes the item description file.
  await page.evaluate(() => {
    const record = (window as unknown as { folderPickerRecord: { written: Record<string, string> } }).folderPickerRecord;
    record.written['data/binarydata/itemdesc.edt'] = btoa('written by another program');
  });

  await page.getByRole('button', { name: 'Save executable' }).click();
  await page.getByRole('dialog', { name: 'Save names and descriptions too?' }).getByRole('button', { name: 'Save' }).click();
  const changed = page.getByRole('dialog', { name: 'itemdesc.edt changed since you opened it.' });
  await expect(changed).toBeVisible();
  await changed.getByRole('button', { name: 'Cancel' }).click();
  await expect(page.locator('#save-status')).toHaveText(
    'itemdesc.edt was not saved: it changed since you opened it, and the file on disk is as it is now. Open it again to edit what it holds now. Saved before it: JA2.exe.',
  );
  const record = await pickerRecord(page);
  expect(Buffer.from(record.written['data/binarydata/itemdesc.edt'], 'base64').toString()).toBe('written by another program');
  expect(record.written['data/binarydata/itemdesc.edt.orig']).toBeUndefined();
  // Still unsaved: the names were not saved.
  await expect(page.locator('#unsaved-count')).toHaveText('1 unsaved');
});
