// The filter row as a modder types into it: conditions under number
// columns, contains and starts-with under text columns, the line that says
// which filters are on and how many rows they leave, and one button that
// clears them, in the item table and in the other tables.
import fs from 'node:fs';
import { AxeBuilder } from '@axe-core/playwright';
import { expect, test } from '@playwright/test';
import type { Locator } from '@playwright/test';
import { StatsFile, itemTable, openGame, tables, showTab } from './editor-support';
import { expected, readManifest } from './fixtures';

test.describe.configure({ timeout: 120_000 });

const game = readManifest().games.find((g) => g.name === 'gold')!;
const stats = new StatsFile(fs.readFileSync(expected(`${game.name}/stats.txt`), 'latin1'));
// The Weapons view: items 0 to 69.
const weapons = stats.rows.filter((cells) => /^Item (\d|[1-6]\d)$/.test(cells[0]));
const damage = (cells: string[]) => Number(cells[14]);
const plain = String(damage(weapons[5]));

const numberCases = [
  { typed: '>100', passes: (v: number) => v > 100, said: 'Damage >100' },
  { typed: '<=5', passes: (v: number) => v <= 5, said: 'Damage <=5' },
  { typed: '100-200', passes: (v: number) => v >= 100 && v <= 200, said: 'Damage 100-200' },
  { typed: '200 - 100', passes: (v: number) => v >= 100 && v <= 200, said: 'Damage 200-100' },
  { typed: '!=0', passes: (v: number) => v !== 0, said: 'Damage !=0' },
  { typed: plain, passes: (v: number) => v === Number(plain), said: `Damage ${plain}` },
  { typed: 'much', passes: () => false, said: 'Damage “much” (not a condition: type >100, <=5, 100-200, !=0 or a number)' },
];

const summaryOf = (section: Locator) => section.locator('.filter-summary');

test('number conditions and text filters in the item table, said above it, cleared by one button', async ({ page }) => {
  await openGame(page, game.name, { width: 1920, height: 1080 });
  const summary = summaryOf(itemTable(page));
  // No filter on: what the filter row takes.
  await expect(summary.locator('.filter-hint')).toHaveText('Filter under a heading: >100, <=5, 100-200, !=0 or a number; a text, or abc* for what starts with abc.');
  await expect(summary.getByRole('button', { name: 'Clear filters' })).toBeHidden();
  const damageFilter = itemTable(page).locator('input[aria-label="Damage Filter Input"]');
  for (const c of numberCases) {
    await damageFilter.fill(c.typed);
    const count = weapons.filter((cells) => c.passes(damage(cells))).length;
    await expect(summary.locator('span:not(.filter-hint)')).toHaveText(`Filtered by ${c.said}: ${count} of ${weapons.length} rows shown.`);
  }
  await damageFilter.fill('>100');
  // Text: contains, or starts with before a "*"; with the search, all are said.
  const nameFilter = itemTable(page).locator('input[aria-label="Short Name Filter Input"]');
  const bothOf = (passes: (name: string) => boolean) => weapons.filter((cells) => damage(cells) > 100 && passes(cells[1].toLowerCase())).length;
  await nameFilter.fill('em 1');
  await expect(summary.locator('span:not(.filter-hint)')).toHaveText(`Filtered by Damage >100, Short Name contains “em 1”: ${bothOf((n) => n.includes('em 1'))} of ${weapons.length} rows shown.`);
  await nameFilter.fill('Item 1*');
  await expect(summary.locator('span:not(.filter-hint)')).toHaveText(`Filtered by Damage >100, Short Name starts with “Item 1”: ${bothOf((n) => n.startsWith('item 1'))} of ${weapons.length} rows shown.`);
  await itemTable(page).getByLabel('Search names').fill('Item');
  await expect(summary.locator('span:not(.filter-hint)')).toContainText('Filtered by name or number “Item”, Damage >100, Short Name starts with “Item 1”:');
  expect((await new AxeBuilder({ page }).include('section.item-table').analyze()).violations.map((v) => v.id)).toEqual([]);

  await summary.getByRole('button', { name: 'Clear filters' }).click();
  await expect(summary.getByRole('button', { name: 'Clear filters' })).toBeHidden();
  await expect(summary.locator('.filter-hint')).toBeVisible();
  await expect(damageFilter).toHaveValue('');
  await expect(nameFilter).toHaveValue('');
  await expect(itemTable(page).getByLabel('Search names')).toHaveValue('');
  await expect(itemTable(page).locator('[row-id="0"]').first()).toBeVisible();
});

test('the other tables take the same filters', async ({ page }) => {
  await openGame(page, game.name);
  await showTab(page, 'Other tables');
  await tables(page).getByRole('region').scrollIntoViewIfNeeded();
  const attach = stats.rows.filter((cells) => cells[0].startsWith('Attach '));
  const filter = tables(page).locator('input[aria-label="Value 1 Filter Input"]');
  await filter.fill('>100');
  const summary = summaryOf(tables(page));
  const count = attach.filter((cells) => Number(cells[1]) > 100).length;
  await expect(summary.locator('span:not(.filter-hint)')).toHaveText(`Filtered by Value 1 >100: ${count} of ${attach.length} rows shown.`);
  await summary.getByRole('button', { name: 'Clear filters' }).click();
  await expect(summary.getByRole('button', { name: 'Clear filters' })).toBeHidden();
});
