// The page's one screen as a modder uses it: opening a game by drop, by
// picks that add up, and by keyboard alone; the question before unsaved work
// is replaced; the tab title; work kept across a reload; the import's
// summary. Every state is photographed at three window sizes, light and
// dark, and checked by axe.
import fs from 'node:fs';
import path from 'node:path';
import { expect } from '@playwright/test';
import type { TestInfo } from '@playwright/test';
import { expected, fixture } from './fixtures';
import {
  buildName,
  changeList,
  checkedLines,
  modderCount,
  checklist,
  chooseFolder,
  downloadOf,
  dropEntries,
  dropLooseFiles,
  everyLook,
  gold,
  importEdited,
  manifest,
  openGold,
  openPage,
  test,
} from './shell-support';

/** The rows of the Gold sample's stats file, cell by cell. */
const goldRows = () => fs.readFileSync(expected('gold/stats.txt'), 'latin1').split('\r\n').map((line) => line.split('\t'));

/** Rows written back as a stats file of the test's own. */
function writeRows(testInfo: TestInfo, name: string, rows: string[][]): string {
  const file = testInfo.outputPath(name);
  fs.writeFileSync(file, rows.map((cells) => cells.join('\t')).join('\r\n'), 'latin1');
  return file;
}

// Each state is looked at six times: room for a busy machine.
test.describe.configure({ timeout: 150_000 });

test.describe('opening', () => {
  test('a dropped game folder, and then loose files dropped, open as if chosen', async ({ page }, testInfo) => {
    await openPage(page);
    await everyLook(page, testInfo, 'landing');
    await dropEntries(page, fixture('games'), ['gold']);
    await expect(page.locator('#game-status')).toContainText(`${gold.label} version of executable detected\nExecutable: gold/JA2.exe`);
    await expect(buildName(page)).toHaveText(gold.label);
    expect((await downloadOf(page, 'Download stats file')).bytes.equals(fs.readFileSync(expected('gold/stats.txt')))).toBe(true);

    // Another game dropped over it, as loose files; nothing was unsaved, so nothing is asked.
    const ub = manifest.games.find((game) => game.name === 'ub')!;
    const ubFolder = fixture('games/ub');
    const ubFiles = [ub.executable, ...fs.readdirSync(path.join(ubFolder, 'data/binarydata')).map((f) => `data/binarydata/${f}`)];
    await dropLooseFiles(page, ubFiles.map((f) => path.join(ubFolder, f)));
    await expect(buildName(page)).toHaveText(ub.label);
    expect((await downloadOf(page, 'Download stats file')).bytes.equals(fs.readFileSync(expected('ub/stats.txt')))).toBe(true);
  });

  test('picks add up: the executable first, then the description files', async ({ page }, testInfo) => {
    test.slow();  // seven states looked at: more than twice any other test's
    await openPage(page);
    await page.getByLabel('Open game files').setInputFiles(fixture('games/gold/JA2.exe'));
    await expect(checklist(page)).toHaveText([
      'JA2.exe ✓',
      'data/binarydata/itemdesc.edt missing: pick the game’s data/binarydata folder or the whole game folder',
      'data/binarydata/braydesc.edt missing: pick the game’s data/binarydata folder or the whole game folder',
    ]);
    // Not a failure: the next step.
    await expect(page.locator('#game-status')).toHaveAttribute('data-outcome', 'next-step');
    await expect(page.locator('#game-status')).toHaveText(`${gold.label} found: JA2.exe. Now add the data/binarydata folder, or pick the whole game folder.`);
    await everyLook(page, testInfo, 'checklist');
    // The data/binarydata folder picked on its own.
    await chooseFolder(page, 'games/gold/data/binarydata');
    await expect(buildName(page)).toHaveText(gold.label);
    await expect(checklist(page)).toHaveCount(0);
    expect((await downloadOf(page, 'Download stats file')).bytes.equals(fs.readFileSync(expected('gold/stats.txt')))).toBe(true);
    await everyLook(page, testInfo, 'opened');
    // A value typed that does not fit: the editor stays open with the reason beside it.
    const damage = page.locator('section.item-table [row-id="3"] [col-id="c15"]');
    await damage.dblclick();
    await damage.locator('input').fill('256');
    await damage.locator('input').press('Enter');
    await expect(page.getByRole('alert').filter({ hasText: 'does not fit' })).toBeVisible();
    await everyLook(page, testInfo, 'refused-edit');
    await damage.locator('input').press('Escape');
    // The side panel hidden gives the views the whole width, and comes back.
    const toggle = page.getByRole('button', { name: 'Changes and messages' });
    await toggle.click();
    await expect(toggle).toHaveAttribute('aria-expanded', 'false');
    await expect(page.getByRole('complementary', { name: 'Changes and messages' })).toBeHidden();
    await everyLook(page, testInfo, 'panel-hidden');
    await toggle.click();
    await expect(page.getByRole('complementary', { name: 'Changes and messages' })).toBeVisible();
    for (const tab of ['Other tables', 'Balance chart']) {
      await page.getByRole('tab', { name: tab }).click();
      await everyLook(page, testInfo, `tab-${tab.replace(/\W+/g, '-').toLowerCase()}`);
    }
  });

  test('keyboard only: open the folder, import, save', async ({ page }) => {
    // Playwright turns on the browser's file chooser interception only when the first
    // listener is added, and does not wait for it: a key press sent at once can beat it,
    // and the chooser then opens uncaught. A listener from the start keeps it on.
    page.on('filechooser', () => {});
    await openPage(page);
    const focusedId = () => page.evaluate(() => document.activeElement?.id ?? '');
    const tabTo = async (id: string, key = 'Tab') => {
      for (let presses = 0; presses < 40 && (await focusedId()) !== id; ++presses) await page.keyboard.press(key);
      expect(await focusedId()).toBe(id);
    };
    const choose = async (key: string, files: string) => {
      const [chooser] = await Promise.all([page.waitForEvent('filechooser'), page.keyboard.press(key)]);
      await chooser.setFiles(files);
    };
    await tabTo('choose-game-folder');
    await choose('Space', fixture('games/gold'));
    await expect(buildName(page)).toHaveText(gold.label);
    // Opened, the focus is on the view's tab; the bar is before it.
    await expect(page.getByRole('tab', { name: 'Item table' })).toBeFocused();
    await tabTo('import-stats-file', 'Shift+Tab');
    await choose('Space', fixture('stats/gold-edited.txt'));
    await expect(page.locator('#import-status')).toHaveAttribute('data-outcome', 'warned');
    const save = page.getByRole('button', { name: 'Save executable' });
    for (let presses = 0; presses < 20 && !(await save.evaluate((b) => b === document.activeElement)); ++presses) await page.keyboard.press('Tab');
    await expect(save).toBeFocused();
    const [download] = await Promise.all([page.waitForEvent('download'), page.keyboard.press('Enter')]);
    expect(fs.readFileSync(await download.path()).equals(fs.readFileSync(expected(`gold/${gold.executable}`)))).toBe(true);
  });
});

test.describe('work is never lost', () => {
  test('another game over unsaved changes is asked first; a refused one keeps the game', async ({ page }, testInfo) => {
    await openPage(page);
    await openGold(page);
    await importEdited(page);
    const lines = checkedLines('gold');
    await expect(changeList(page)).toHaveText(lines);

    await chooseFolder(page, 'games/ub');
    // Each game named by its build and path.
    const question = page.getByRole('dialog', { name: `Open UB V1.01 ub/ja2ub.exe and close ${gold.label} gold/JA2.exe?` });
    await expect(question).toBeVisible();
    await expect(question).toContainText(`${gold.label} gold/JA2.exe has ${modderCount('gold')} changes not saved.`);
    await everyLook(page, testInfo, 'question');
    await question.getByRole('button', { name: `Keep editing ${gold.label} gold/JA2.exe` }).click();
    await expect(question).toBeHidden();
    await expect(buildName(page)).toHaveText(gold.label);
    await expect(changeList(page)).toHaveText(lines);

    // An executable of no known build: refused, and the open game stays as it was.
    await page.getByRole('button', { name: 'Open another game' }).click();
    await chooseFolder(page, manifest.unknown);
    await expect(page.locator('#game-status')).toHaveAttribute('data-outcome', 'refused');
    await expect(page.locator('#game-status')).toContainText('JA2.exe is not a build of the game the tool knows: its size');
    await expect(page.locator('#game-status')).toContainText(`${gold.label} gold/JA2.exe is still open, as it was.`);
    await expect(page.locator('[role=log][aria-label=Messages] .report').first()).toContainText('Unrecognized version of executable.');
    await everyLook(page, testInfo, 'refused-over-open-game');
    await page.getByRole('button', { name: 'Back to JA2.exe' }).click();
    await expect(buildName(page)).toHaveText(gold.label);
    await expect(changeList(page)).toHaveText(lines);
    // A stats file that cannot be read changes nothing either.
    await page.getByLabel('Import stats file', { exact: true }).setInputFiles(fixture(manifest.badHeading));
    await expect(page.locator('#import-status')).toHaveAttribute('data-outcome', 'refused');
    await expect(page.locator('#import-status')).toContainText('bad-heading.txt was not read, so nothing changed');
    await expect(changeList(page)).toHaveText(lines);

    await chooseFolder(page, 'games/ub');
    await question.getByRole('button', { name: 'Open UB V1.01 ub/ja2ub.exe' }).click();
    await expect(buildName(page)).toHaveText('UB V1.01');
    await expect(changeList(page)).toHaveCount(0);
  });

  test('the tab title counts what is unsaved; only saving the executable clears it', async ({ page }, testInfo) => {
    await openPage(page);
    await expect(page).toHaveTitle('Torvane');
    await openGold(page);
    await expect(page).toHaveTitle('JA2.exe — Torvane');
    await importEdited(page);
    const count = modderCount('gold');
    await expect(page).toHaveTitle(`• ${count} unsaved — Torvane`);
    await expect(page.locator('#unsaved-count')).toHaveText(`${count} unsaved`);
    await downloadOf(page, 'Download stats file');
    await expect(page).toHaveTitle(`• ${count} unsaved — Torvane`);
    await downloadOf(page, 'Save executable');
    await expect(page).toHaveTitle('JA2.exe — Torvane');
    await expect(page.locator('#unsaved-count')).toHaveText('All saved');
    await everyLook(page, testInfo, 'saved');
    // Undo makes it unsaved again.
    await page.getByRole('button', { name: 'Undo', exact: true }).click();
    await expect(page).toHaveTitle('• 0 unsaved — Torvane');
  });

  test('the Messages log keeps the last 200 steps, the newest first', async ({ page }) => {
    await openPage(page);
    await openGold(page);
    const log = page.getByRole('log', { name: 'Messages' }).locator(':scope > article');
    const input = page.getByLabel('Import stats file', { exact: true });
    // The opening, then 200 refused imports: the opening drops out.
    for (let i = 0; i < 200; ++i) await input.setInputFiles(fixture(manifest.badHeading));
    await expect(log).toHaveCount(200);
    await expect(log.first().locator('h3')).toHaveText('Import stats file: bad-heading.txt (failed)');
    await expect(log.filter({ hasText: 'Open game files' })).toHaveCount(0);
  });

  test('unsaved work is offered again when the same executable is opened after a reload', async ({ page }, testInfo) => {
    page.on('dialog', (dialog) => void dialog.accept());  // leaving despite unsaved work
    await openPage(page);
    await openGold(page);
    await importEdited(page);
    // One line taken back after the import: the kept recipe holds an import and an edit.
    const lines = checkedLines('gold');
    await page.getByRole('button', { name: `Undo ${lines[0]}` }).click();
    await expect(changeList(page)).toHaveText(lines.slice(1));
    const kept = () => page.evaluate(() => new Promise<number>((resolve) => {
      const opened = indexedDB.open('keyval-store');
      opened.onsuccess = () => {
        const count = opened.result.transaction('keyval').objectStore('keyval').count();
        count.onsuccess = () => resolve(count.result);
      };
    }));
    await expect.poll(kept).toBe(1);
    const [edited] = [await downloadOfWithoutSaving(page)];

    await page.reload();
    await expect(page.locator('body[data-ready=true]')).toBeAttached();
    await chooseFolder(page, 'games/gold');
    const offer = page.getByRole('dialog', { name: 'Restore your unsaved work?' });
    await expect(offer).toContainText(`${modderCount('gold') - 1} values changed and not saved`);
    await everyLook(page, testInfo, 'restore-offer');
    await offer.getByRole('button', { name: 'Restore' }).click();
    await expect(changeList(page)).toHaveText(lines.slice(1));
    // Restored, the stats file is the one made before the reload; undo goes back to the opened executable.
    expect((await downloadOf(page, 'Download stats file')).bytes.equals(edited)).toBe(true);
    await page.getByRole('button', { name: 'Undo', exact: true }).click();
    await expect(changeList(page)).toHaveCount(0);
    // Saved, nothing is kept any more.
    await page.getByRole('button', { name: 'Redo' }).click();
    await downloadOf(page, 'Save executable');
    await expect.poll(kept).toBe(0);
  });
});

/** The stats file of the state, downloaded (which leaves the work unsaved). */
async function downloadOfWithoutSaving(page: Page): Promise<Buffer> {
  return (await downloadOf(page, 'Download stats file')).bytes;
}

test.describe('imports', () => {
  test('the summary beside the button counts the changes and replaced edits, each warning a link to its cell', async ({ page }, testInfo) => {
    await openPage(page);
    await openGold(page);
    await importEdited(page);
    const lines = checkedLines('gold');
    const status = page.locator('#import-status');
    await expect(status).toContainText(`gold-edited.txt read: ${modderCount('gold')} values change, 3 warnings.`);
    const warnings = page.getByRole('list', { name: 'Warnings of gold-edited.txt' });
    await expect(warnings.getByRole('listitem')).toHaveText([
      'Item 3, column 16 (Prestige): not a whole number; the value was left unchanged.',
      'Item 4, column 21 (Unknown): empty; the value was left unchanged.',
      'Attach 9999: no such row in its table; the row was ignored.',
    ]);
    // A row that does not exist has no cell to go to.
    await expect(warnings.getByRole('button')).toHaveText(['Item 3, column 16 (Prestige)', 'Item 4, column 21 (Unknown)']);
    await everyLook(page, testInfo, 'imported');
    await page.getByRole('tab', { name: 'Other tables' }).click();
    await warnings.getByRole('button', { name: 'Item 4, column 21 (Unknown)' }).click();
    await expect(page.getByRole('tab', { name: 'Item table' })).toHaveAttribute('aria-selected', 'true');
    await expect(page.getByRole('region', { name: /^Item table/ }).getByRole('row').filter({ hasText: /Long Item 4\b/ })).toBeVisible();
    // The named cell itself, though its column lies beyond those in view when the table opens.
    const focusedCell = page.locator('#tab-panels [role=tabpanel]:not([hidden]) [row-id] [col-id]:focus');
    await expect(focusedCell).toHaveAttribute('col-id', 'c21');
    await expect(focusedCell.locator('xpath=ancestor::*[@row-id][1]')).toHaveAttribute('row-id', '4');
    await expect(focusedCell).toBeInViewport();

    // An edit made after the import, then the file read again: the file replaces it.
    await page.getByRole('button', { name: `Undo ${lines[0]}` }).click();
    await expect(changeList(page)).toHaveText(lines.slice(1));
    // The list drawn again keeps the focus on the line that took the undone one's place.
    await expect(page.getByRole('list', { name: 'Changes' }).locator('button.undo-change').first()).toBeFocused();
    await importEdited(page);
    await expect(status).toContainText(`gold-edited.txt read: 1 value change, 3 warnings, 1 of your edits replaced by the file.`);
    await expect(changeList(page)).toHaveText(lines);
  });

  test('a stats file whose item names mostly differ is held back with a question', async ({ page }, testInfo) => {
    await openPage(page);
    await openGold(page);
    // The game's own stats file with the short name of every item changed: a file of another build, as far as names go.
    const rows = goldRows();
    const named = rows.filter((cells) => /^Item \d+$/.test(cells[0]) && cells[1] !== '');
    for (const cells of named) cells[1] = `Other ${cells[0].slice(5)}`;
    const other = writeRows(testInfo, 'other-build.txt', rows);

    const question = page.getByRole('dialog', { name: 'Import this file?' });
    const importOther = async () => page.getByLabel('Import stats file', { exact: true }).setInputFiles(other);
    const concern = `its names differ from your game's for ${named.length} of ${named.length} items`;
    await importOther();
    await expect(question.locator('#question-text')).toHaveText(`Before other-build.txt changes anything: ${concern}. Import anyway?`);
    await expect(question.getByRole('list', { name: 'Found in other-build.txt' }).getByRole('listitem')).toHaveText([
      `The names of ${named.length} of ${named.length} items differ from this game's: the file may come from another build.`,
    ]);
    await everyLook(page, testInfo, 'other-build-question');
    await question.getByRole('button', { name: 'Cancel' }).click();
    await expect(page.locator('#import-status')).toHaveAttribute('data-outcome', 'held back');
    await expect(page.locator('#import-status')).toHaveText(`other-build.txt was not imported: ${concern}. Nothing changed.`);
    await expect(changeList(page)).toHaveCount(0);
    await expect(page.getByRole('button', { name: 'Redo' })).toBeDisabled();
    await expect(page).toHaveTitle('JA2.exe — Torvane');
    await everyLook(page, testInfo, 'held-back');

    await importOther();
    await question.getByRole('button', { name: 'Import anyway' }).click();
    await expect(page.locator('#import-status')).toHaveAttribute('data-outcome', 'warned');
  });

  test('values that would be stored cut are asked about first, each a link to its cell; Cancel changes nothing', async ({ page }, testInfo) => {
    await openPage(page);
    await openGold(page);
    const rows = goldRows();
    rows.find((cells) => cells[0] === 'Item 3')![14] = '300';
    rows.find((cells) => cells[0] === 'Item 5')![18] = '999999';
    const file = writeRows(testInfo, 'too-big.txt', rows);
    const cut = [
      'Item 3, column 15 (Damage): 300 does not fit an unsigned 8-bit field; stored as 44.',
      'Item 5, column 19 (Range): 999999 does not fit an unsigned 16-bit field; stored as 16959.',
    ];
    const question = page.getByRole('dialog', { name: 'Import this file?' });
    await page.getByLabel('Import stats file', { exact: true }).setInputFiles(file);
    await expect(question.locator('#question-text')).toHaveText('Before too-big.txt changes anything: 2 values would be stored cut to their fields. Import anyway?');
    const found = question.getByRole('list', { name: 'Found in too-big.txt' });
    await expect(found.getByRole('listitem')).toHaveText(cut);
    await expect(found.getByRole('button', { name: 'Item 5, column 19 (Range)' })).toBeVisible();
    await everyLook(page, testInfo, 'values-cut-question');
    await question.getByRole('button', { name: 'Cancel' }).click();
    await expect(page.locator('#import-status')).toHaveText('too-big.txt was not imported: 2 values would be stored cut to their fields. Nothing changed.');
    await expect(changeList(page)).toHaveCount(0);
    await expect(page.getByRole('button', { name: 'Undo' })).toBeDisabled();

    await page.getByLabel('Import stats file', { exact: true }).setInputFiles(file);
    await question.getByRole('button', { name: 'Import anyway' }).click();
    // Read with warnings: amber, never green.
    await expect(page.locator('#import-status')).toHaveAttribute('data-outcome', 'warned');
    const warnings = page.getByRole('list', { name: 'Warnings of too-big.txt' });
    await expect(warnings.getByRole('listitem')).toHaveText(cut);
    await expect(changeList(page).filter({ hasText: /^Item 3, column 15/ })).toHaveText(['Item 3, column 15 (Damage): 255 -> 44']);
    await everyLook(page, testInfo, 'imported-with-warnings');
  });

  test('a cut stats file is asked about first: cut inside a row, and cut at a line end', async ({ page }, testInfo) => {
    await openPage(page);
    await openGold(page);
    const whole = fs.readFileSync(expected('gold/stats.txt'), 'latin1');
    const item40 = whole.indexOf('\r\nItem 40\t') + 2;
    let range = item40;
    for (let column = 1; column < 19; ++column) range = whole.indexOf('\t', range) + 1;
    const insideRow = testInfo.outputPath('cut-inside.txt');
    fs.writeFileSync(insideRow, whole.slice(0, range + 3), 'latin1');
    const atLineEnd = testInfo.outputPath('cut-at-line-end.txt');
    fs.writeFileSync(atLineEnd, whole.slice(0, whole.indexOf('\r\n', item40) + 2), 'latin1');
    const rowsHeld = "The file holds 41 of the game's 351 item rows and 0 of its 471 table rows: it may be cut.";
    const question = page.getByRole('dialog', { name: 'Import this file?' });

    await page.getByLabel('Import stats file', { exact: true }).setInputFiles(insideRow);
    await expect(question.locator('#question-text')).toHaveText('Before cut-inside.txt changes anything: it may be cut. Import anyway?');
    const found = question.getByRole('list', { name: 'Found in cut-inside.txt' });
    await expect(found.getByRole('listitem')).toHaveText(['The file ends inside row Item 40 (column 19) with no line end: it may be cut.', rowsHeld]);
    await expect(found.getByRole('button', { name: 'The file ends inside row Item 40 (column 19) with no line end' })).toBeVisible();
    await everyLook(page, testInfo, 'cut-file-question');
    await question.getByRole('button', { name: 'Cancel' }).click();
    await expect(page.locator('#import-status')).toHaveText('cut-inside.txt was not imported: it may be cut. Nothing changed.');
    await expect(changeList(page)).toHaveCount(0);

    await page.getByLabel('Import stats file', { exact: true }).setInputFiles(atLineEnd);
    await expect(question.getByRole('list', { name: 'Found in cut-at-line-end.txt' }).getByRole('listitem')).toHaveText([rowsHeld]);
    await question.getByRole('button', { name: 'Import anyway' }).click();
    await expect(page.locator('#import-status')).toHaveAttribute('data-outcome', 'warned');
  });

  test("another build's stats file is asked about by its shape", async ({ page }) => {
    await openPage(page);
    await openGold(page);
    const question = page.getByRole('dialog', { name: 'Import this file?' });
    await page.getByLabel('Import stats file', { exact: true }).setInputFiles(expected('ub/stats.txt'));
    await expect(question.locator('#question-text')).toContainText('it looks made on a UB build. Import anyway?');
    await expect(question.getByRole('list', { name: 'Found in stats.txt' }).getByRole('listitem').last()).toContainText(
      "This file looks made on a UB build: Bobby Ray's columns read n/a in 351 item rows, though this game has the shop file; 20 AmmoName rows where this build has 17;",
    );
    await question.getByRole('button', { name: 'Cancel' }).click();
    await expect(page.locator('#import-status')).toHaveAttribute('data-outcome', 'held back');
    await expect(changeList(page)).toHaveCount(0);
  });
});
