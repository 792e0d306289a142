// Items side by side: the search takes several numbers or names, and the
// rows chosen are pinned on top of the table, where they stay through every
// search, filter and sort; edits in them are the table's own. Then the page
// on a phone's screen: the bars fold behind buttons and the grid starts on
// the first screen; at 1366 px nothing is folded.
import fs from 'node:fs';
import { AxeBuilder } from '@axe-core/playwright';
import { expect, test } from '@playwright/test';
import type { Page, TestInfo } from '@playwright/test';
import { StatsFile, changeLines, itemTable, openGame, showView } from './editor-support';
import { expected, readManifest } from './fixtures';

test.describe.configure({ timeout: 120_000 });

const game = readManifest().games.find((g) => g.name === 'gold')!;
const stats = new StatsFile(fs.readFileSync(expected(`${game.name}/stats.txt`), 'latin1'));
// The Weapons view's rows, as grid.spec.ts takes them.
const weapons = stats.rows.filter((cells) => /^Item (\d|[1-6]\d)$/.test(cells[0]));
const numberOf = (cells: string[]) => Number(cells[0].slice(5));

/** The ids of the rows shown, in order: pinned on top or in the table below. */
const rowIds = async (page: Page, part: 'top' | 'table') => {
  const ids = await itemTable(page).locator('[row-id]').evaluateAll((rows) => [...new Set(rows
    // Pinned rows are numbered "t-0", "t-1" and on.
    .sort((a, b) => Number(a.getAttribute('row-index')!.replace('t-', '')) - Number(b.getAttribute('row-index')!.replace('t-', '')))
    .map((r) => r.getAttribute('row-id')!))]);
  return ids.filter((id) => id.startsWith('pinned-') === (part === 'top'));
};

async function checkAxe(page: Page, testInfo: TestInfo, state: string, include = 'section.item-table'): Promise<void> {
  await page.screenshot({ path: testInfo.outputPath(`${state}.png`) });
  const results = await new AxeBuilder({ page }).include(include).analyze();
  expect(results.violations.map((v) => `${state}: ${v.id}: ${v.nodes.map((n) => n.target.join(' ')).join(', ')}`)).toEqual([]);
}

test('the search takes several numbers or names, and rows pinned on top stay there through search, filter and sort', async ({ page, context }, testInfo) => {
  await context.grantPermissions(['clipboard-read', 'clipboard-write']);
  await openGame(page, game.name, { width: 1366, height: 768 });
  const search = itemTable(page).getByLabel('Search names');
  // A word of letters in one weapon's long name, found by its letters whatever their case.
  const named = weapons.find((cells) => numberOf(cells) > 20 && /[A-Za-z]{4}/.test(cells[2].replace(/^Long Item \d+ /, '')))!;
  const word = /[A-Za-z]{4}/.exec(named[2].replace(/^Long Item \d+ /, ''))![0];
  const cases: Array<[string, (cells: string[]) => boolean]> = [
    ['7 57', (cells) => [7, 57].includes(numberOf(cells))],
    ['7,57', (cells) => [7, 57].includes(numberOf(cells))],
    [`7, 57, ${word.toUpperCase()}`, (cells) => [7, 57].includes(numberOf(cells)) || `${cells[1]}\n${cells[2]}`.toLowerCase().includes(word.toLowerCase())],
    ['"item 1"', (cells) => `${cells[1]}\n${cells[2]}`.toLowerCase().includes('item 1')],
  ];
  for (const [typed, wanted] of cases) {
    await search.fill(typed);
    await expect.poll(() => rowIds(page, 'table'), typed).toEqual(weapons.filter(wanted).map((cells) => String(numberOf(cells))));
  }

  // Found rows pinned with the keyboard: the search, Tab, Enter.
  await search.fill('57 7');
  await search.press('Tab');
  await expect(itemTable(page).getByRole('button', { name: 'Pin rows found' })).toBeFocused();
  await page.keyboard.press('Enter');
  await expect(itemTable(page).locator('.pin-count')).toHaveText('2 rows pinned');
  await search.fill('');
  await expect.poll(() => rowIds(page, 'top')).toEqual(['pinned-7', 'pinned-57']);
  await expect(itemTable(page).locator('[row-id="7"] [col-id="c1"]').getByRole('button', { name: 'Pin item 7' })).toHaveAttribute('aria-pressed', 'true');
  await expect(itemTable(page).locator('[row-id="8"] [col-id="c1"]').getByRole('button', { name: 'Pin item 8' })).toHaveAttribute('aria-pressed', 'false');

  // Space on a row's number pins it; the rows on top keep the table's order.
  await search.fill('12');
  await itemTable(page).locator('[row-id="12"] [col-id="c1"]').click({ position: { x: 70, y: 10 } });
  await page.keyboard.press('Space');
  await expect.poll(() => rowIds(page, 'top')).toEqual(['pinned-7', 'pinned-12', 'pinned-57']);
  // Up from the table's first row into the rows on top; Space there unpins, and the focus goes to the row below.
  await page.keyboard.press('ArrowUp');
  await page.keyboard.press('ArrowUp');
  await expect(itemTable(page).locator('[row-id="pinned-12"] [col-id="c1"]')).toBeFocused();
  await page.keyboard.press('Space');
  await expect.poll(() => rowIds(page, 'top')).toEqual(['pinned-7', 'pinned-57']);
  await expect(itemTable(page).locator('[row-id="12"] [col-id="c1"]')).toBeFocused();
  // A pin button, clicked.
  await itemTable(page).getByRole('button', { name: 'Pin item 12' }).click();
  await expect.poll(() => rowIds(page, 'top')).toEqual(['pinned-7', 'pinned-12', 'pinned-57']);

  // Whatever the search, the filter row and the sort, the pinned rows stay on top as they were.
  const pinnedOnTop = ['pinned-7', 'pinned-12', 'pinned-57'];
  await search.fill('3');
  await expect.poll(() => rowIds(page, 'table')).toEqual(['3']);
  await expect.poll(() => rowIds(page, 'top')).toEqual(pinnedOnTop);
  await search.fill('');
  const shortName = itemTable(page).locator('input[aria-label="Short Name Filter Input"]');
  await shortName.fill('Item 2');
  await expect.poll(() => rowIds(page, 'table')).toEqual(weapons.filter((cells) => cells[1].includes('Item 2')).map((cells) => String(numberOf(cells))));
  await expect.poll(() => rowIds(page, 'top')).toEqual(pinnedOnTop);
  await shortName.fill('');
  // Sorted by number, highest first.
  const numberHeading = itemTable(page).getByRole('columnheader', { name: '#' }).locator('.ag-header-cell-label');
  await numberHeading.click();
  await numberHeading.click();
  await expect.poll(async () => (await rowIds(page, 'table')).slice(0, 3)).toEqual(
    weapons.map((cells) => String(numberOf(cells))).reverse().slice(0, 3));
  await expect.poll(() => rowIds(page, 'top')).toEqual(pinnedOnTop);
  await checkAxe(page, testInfo, 'pinned-rows-light');
  await page.emulateMedia({ colorScheme: 'dark' });
  await checkAxe(page, testInfo, 'pinned-rows-dark');
  await page.emulateMedia({ colorScheme: 'light' });

  // A value typed in a pinned row is the item's own: its row in the table shows it, and the change list names it.
  const damage = (cells: string[]) => Number(cells[14]);
  const pinnedDamage = itemTable(page).locator('[row-id="pinned-57"] [col-id="c15"]');
  const wanted = String((damage(stats.row('Item 57')) + 1) % 256);
  await itemTable(page).locator('[row-id="pinned-57"] [col-id="c2"]').click();
  const focusedColumn = () => page.evaluate(() => document.activeElement?.getAttribute('col-id'));
  for (let step = 0; step < 80 && (await focusedColumn()) !== 'c15'; ++step) await page.keyboard.press('ArrowRight');
  await expect(pinnedDamage).toBeFocused();
  await page.keyboard.press('Enter');
  await pinnedDamage.locator('input').fill(wanted);
  await pinnedDamage.locator('input').press('Enter');
  await expect(pinnedDamage).toHaveText(wanted);
  await search.fill('57');
  await expect(itemTable(page).locator('[row-id="57"] [col-id="c15"]')).toHaveText(wanted);
  // (The lines of the attachment table's rebuild follow the edits in this game.)
  const damageLines = changeLines(page).filter({ hasText: 'column 15 (Damage)' });
  await expect(damageLines).toHaveCount(1);
  await expect(damageLines).toContainText(new RegExp(`^Item 57\\b.*: ${damage(stats.row('Item 57'))} -> ${wanted}`));
  // The range belongs to the table's rows: a paste in a pinned row changes nothing there or below, and says so.
  await pinnedDamage.click();
  await expect(pinnedDamage).toBeFocused();
  await page.evaluate(() => navigator.clipboard.writeText('99'));
  await page.keyboard.press('Control+v');
  await expect(itemTable(page).locator('#cell-reason')).toHaveText('Rows pinned on top are for comparing and typing values: select, copy and paste in the item’s own row below.');
  await expect(pinnedDamage).toHaveText(wanted);
  await expect(itemTable(page).locator('[row-id="57"] [col-id="c15"]')).toHaveText(wanted);
  await expect(damageLines).toHaveCount(1);
  // A paste from the browser's menu, not the keys, is held back the same way.
  await itemTable(page).locator('#cell-reason').evaluate((reason) => (reason.textContent = ''));
  await pinnedDamage.evaluate((cell) => {
    const data = new DataTransfer();
    data.setData('text/plain', '99');
    cell.dispatchEvent(new ClipboardEvent('paste', { clipboardData: data, bubbles: true }));
  });
  await expect(itemTable(page).locator('#cell-reason')).toHaveText('Rows pinned on top are for comparing and typing values: select, copy and paste in the item’s own row below.');
  await expect(itemTable(page).locator('[row-id="57"] [col-id="c15"]')).toHaveText(wanted);
  await expect(damageLines).toHaveCount(1);
  // Its one cell copies.
  await page.keyboard.press('Control+c');
  expect(await page.evaluate(() => navigator.clipboard.readText())).toBe(wanted);

  // Another view shows the pinned rows it holds; Unpin all empties the top.
  await showView(page, 'Armour');
  await expect.poll(() => rowIds(page, 'top')).toEqual([]);
  await expect(itemTable(page).locator('.pin-count')).toHaveText('0 of 3 pinned rows in this view');
  await showView(page, 'Weapons');
  await expect.poll(() => rowIds(page, 'top')).toEqual(pinnedOnTop);
  await itemTable(page).getByRole('button', { name: 'Unpin all' }).click();
  await expect.poll(() => rowIds(page, 'top')).toEqual([]);
  await expect(itemTable(page).getByRole('button', { name: 'Unpin all' })).toBeDisabled();
  await expect(itemTable(page).locator('.pin-count')).toHaveText('Space on a row’s number pins it');
  await expect(search).toBeFocused();
  // More rows found than the top can hold: none is pinned, and the page says why.
  await search.fill('item');
  await itemTable(page).getByRole('button', { name: 'Pin rows found' }).click();
  await expect(itemTable(page).locator('#cell-reason')).toHaveText(
    `${weapons.filter((cells) => `${cells[1]}\n${cells[2]}`.toLowerCase().includes('item')).length} rows would be pinned: pin at most 20, so that the table keeps its room (narrow the search, or unpin some).`);
  await expect.poll(() => rowIds(page, 'top')).toEqual([]);
  // Nothing searched, nothing is pinned: every row would be.
  await search.fill('');
  await itemTable(page).getByRole('button', { name: 'Pin rows found' }).click();
  await expect(itemTable(page).locator('#cell-reason')).toHaveText('Search first: type the numbers or names of the rows to pin (7, 57, rifle).');
  await expect.poll(() => rowIds(page, 'top')).toEqual([]);
});

test('on a 390 px screen the bars fold behind buttons and the grid starts on the first screen; at 1366 px nothing folds', async ({ page }, testInfo) => {
  const firstRow = () => itemTable(page).locator('[row-index="0"]').first();
  const top = page.locator('#top-bar');
  await openGame(page, game.name, { width: 390, height: 844 });
  const box = await firstRow().boundingBox();
  expect(box).not.toBeNull();
  expect(box!.y + box!.height).toBeLessThanOrEqual(844);
  // Several rows of it, not a sliver.
  expect(box!.y).toBeLessThan(844 - 6 * box!.height);
  const menu = top.getByRole('button', { name: 'Menu' });
  const more = itemTable(page).getByRole('button', { name: 'More tools' });
  await expect(top.getByRole('button', { name: 'Save executable' })).toBeHidden();
  await expect(itemTable(page).getByRole('group', { name: 'Change the selected cells' })).toBeHidden();
  await expect(itemTable(page).getByLabel('Search names')).toBeInViewport();
  await checkAxe(page, testInfo, 'narrow-folded', 'body');
  // Both open with the keyboard, and say so.
  await menu.focus();
  await page.keyboard.press('Enter');
  await expect(menu).toHaveAttribute('aria-expanded', 'true');
  await expect(top.getByRole('button', { name: 'Save executable' })).toBeVisible();
  await expect(top.getByRole('button', { name: 'Undo' })).toBeVisible();
  await more.focus();
  await page.keyboard.press('Enter');
  await expect(more).toHaveAttribute('aria-expanded', 'true');
  await expect(itemTable(page).getByRole('group', { name: 'Change the selected cells' })).toBeVisible();
  await checkAxe(page, testInfo, 'narrow-open', 'body');
  await page.emulateMedia({ colorScheme: 'dark' });
  await checkAxe(page, testInfo, 'narrow-open-dark', 'body');
  await page.emulateMedia({ colorScheme: 'light' });
  await menu.click();
  await more.click();
  await expect(top.getByRole('button', { name: 'Save executable' })).toBeHidden();
  await page.screenshot({ path: testInfo.outputPath('narrow-folded-again.png') });

  // A wide window folds nothing and shows no button to unfold.
  await page.setViewportSize({ width: 1366, height: 768 });
  await expect(menu).toBeHidden();
  await expect(more).toBeHidden();
  await expect(top.getByRole('button', { name: 'Save executable' })).toBeVisible();
  await expect(itemTable(page).getByRole('group', { name: 'Change the selected cells' })).toBeVisible();
  await expect(firstRow()).toBeInViewport();
  await page.screenshot({ path: testInfo.outputPath('wide.png') });
});
