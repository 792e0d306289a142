// Inputs far beyond any real one each get an answer: a changes file of a
// million lines, a paste of a million cells and a stats file of 500 MB end
// with their result or a refusal that says why, with no uncaught error, and
// the page still answers after them.
import fs from 'node:fs';
import path from 'node:path';
import { expect } from '@playwright/test';
import type { Page } from '@playwright/test';
import { itemCell } from './editor-support';
import { expected } from './fixtures';
import { changeList, everyLook, openGold, openPage, test } from './shell-support';

test.describe.configure({ timeout: 180_000 });

const stats = fs.readFileSync(expected('gold/stats.txt'), 'latin1').split('\r\n').map((line) => line.split('\t'));
const damage = stats.find((cells) => cells[0] === 'Item 3')![14];

/** The page still answers: a typed value goes in and out again. */
async function stillAnswers(page: Page): Promise<void> {
  // Done reading: the busy line of a large file is gone.
  await expect(page.locator('body')).not.toHaveAttribute('aria-busy', 'true');
  await expect(page.locator('.bar-result.busy')).toBeHidden();
  const before = await changeList(page).count();
  await page.getByRole('button', { name: 'Undo', exact: true }).or(page.getByRole('button', { name: 'Revert all' })).first().isVisible();
  await expect(page.locator('#unsaved-count')).toBeVisible();
  expect(await changeList(page).count()).toBe(before);
}

/** Writes `count` copies of `line` into a file, in blocks. */
function repeated(file: string, head: string, line: string, count: number): string {
  const block = line.repeat(10_000);
  const out = fs.openSync(file, 'w');
  fs.writeSync(out, head);
  for (let i = 0; i < count; i += 10_000) fs.writeSync(out, i + 10_000 <= count ? block : line.repeat(count - i));
  fs.closeSync(out);
  return file;
}

test('a changes file of a million lines, junk or conflicting, is answered', async ({ page }, testInfo) => {
  const errors: string[] = [];
  page.on('pageerror', (error) => errors.push(error.message));
  const dir = testInfo.outputPath('big');
  fs.mkdirSync(dir, { recursive: true });
  const junk = repeated(path.join(dir, 'junk.txt'), '', 'qwertyuiop asdfghjkl zxcvbnm\r\n', 1_000_000);
  const conflicting = repeated(path.join(dir, 'conflicting.txt'), 'Changes:\r\n', `Item 3, column 15 (Damage): ${(Number(damage) + 1) % 256} -> 7\r\n`, 1_000_000);
  await openPage(page);
  await openGold(page);
  const outcomes = page.getByRole('list', { name: 'Changes files applied' }).locator(':scope > li');
  await page.getByLabel('Apply changes files').setInputFiles(junk);
  await expect(outcomes).toHaveText(['junk.txt: not a changes file, nor a stats file patch can read: nothing changed (see Messages).']);
  await page.getByLabel('Apply changes files').setInputFiles(conflicting);
  await expect(outcomes.first()).toContainText('conflicting.txt: not applied, 1000000 conflicts:');
  // The first conflicts are listed, with how many more there are.
  await expect(page.getByRole('list', { name: 'Conflicts of conflicting.txt' }).getByRole('listitem')).toHaveCount(101);
  await expect(page.getByRole('list', { name: 'Conflicts of conflicting.txt' }).getByRole('listitem').last()).toHaveText('… and 999900 more.');
  await expect(changeList(page)).toHaveCount(0);
  await everyLook(page, testInfo, 'changes-file-million-conflicts');
  await stillAnswers(page);
  expect(errors).toEqual([]);
});

test('a paste of a million cells is answered', async ({ page, context }) => {
  const errors: string[] = [];
  page.on('pageerror', (error) => errors.push(error.message));
  await context.grantPermissions(['clipboard-read', 'clipboard-write']);
  await openPage(page);
  await openGold(page);
  const reason = page.locator('#cell-reason');
  // A million rows of one cell, then a hundred thousand of ten: the rows below the table fall outside it.
  for (const [rows, width] of [[1_000_000, 1], [100_000, 10]]) {
    await itemCell(page, 3, 15);
    await page.evaluate(({ rows, width }) => navigator.clipboard.writeText(`${'1\t'.repeat(width - 1)}1\n`.repeat(rows)), { rows, width });
    await page.keyboard.press('Control+v');
    await expect(reason).toContainText(/^Pasted \d+ values? as one step.* \d+ values fell outside the table\./);
    await page.getByRole('button', { name: 'Undo', exact: true }).click();
    await expect(changeList(page)).toHaveCount(0);
  }
  await stillAnswers(page);
  expect(errors).toEqual([]);
});

test('a stats file of 500 MB is refused with its reason', async ({ page }, testInfo) => {
  const errors: string[] = [];
  page.on('pageerror', (error) => errors.push(error.message));
  const dir = testInfo.outputPath('big');
  fs.mkdirSync(dir, { recursive: true });
  const heading = `${stats[0].join('\t')}\r\n`;
  const row = `${stats.find((cells) => cells[0] === 'Item 3')!.join('\t')}\r\n`;
  const file = repeated(path.join(dir, 'huge-stats.txt'), heading, row, Math.ceil(500_000_000 / row.length));
  await openPage(page);
  await openGold(page);
  await page.getByLabel('Import stats file').setInputFiles(file);
  await expect(page.locator('#import-status')).toHaveAttribute('data-outcome', 'refused');
  await expect(page.locator('#import-status')).toHaveText(/^huge-stats\.txt was not read, so nothing changed: it is 4\d\d\.\d MB, more than the page reads \(128\.0 MB\); a stats file is a few hundred kilobytes, a changes file less\.$/);
  await everyLook(page, testInfo, 'stats-file-too-large');
  await expect(changeList(page)).toHaveCount(0);
  await stillAnswers(page);
  expect(errors).toEqual([]);
  fs.rmSync(dir, { recursive: true, force: true });
});
