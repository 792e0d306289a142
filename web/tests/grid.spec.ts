// The grids' spreadsheet powers against the command-line tool: a block
// pasted, a fill down and a bulk change are each written by hand into the
// stats file `make` wrote, and `patch` of that file must write the executable
// the page saves. Then the keyboard alone, the columns a view keeps, and axe
// on every grid view, light and dark.
import fs from 'node:fs';
import { AxeBuilder } from '@axe-core/playwright';
import { expect, test } from './throttle';
import type { Page } from '@playwright/test';
import { StatsFile, changeLines, checkLines, itemTable, openGame, patched, showView, tableCell, tables, typeInto } from './editor-support';
import { expected, fixture, readManifest } from './fixtures';
import { calcBlocks, calcCopy, editedBlock, editedStats } from './calc-copy';

test.describe.configure({ timeout: 120_000 });

const game = readManifest().games.find((g) => g.name === 'gold')!;
const gameFolder = fixture(`games/${game.name}`);
const makeText = () => fs.readFileSync(expected(`${game.name}/stats.txt`), 'latin1');

const itemCellAt = (page: Page, item: number, column: number) => itemTable(page).locator(`[row-id="${item}"] [col-id="c${column}"]`);

async function putOnClipboard(page: Page, text: string): Promise<void> {
  await page.evaluate((t) => navigator.clipboard.writeText(t), text);
}

/** A cell near the top of the unfiltered table, reached from its item number with the arrows. */
async function reachCell(page: Page, item: number, column: number): Promise<void> {
  await itemTable(page).getByLabel('Search names').fill('');
  await itemCellAt(page, item, 1).click();
  const focusedColumn = () => page.evaluate(() => document.activeElement?.getAttribute('col-id'));
  for (let step = 0; step < 80 && (await focusedColumn()) !== `c${column}`; ++step) await page.keyboard.press('ArrowRight');
  await expect(itemCellAt(page, item, column)).toBeFocused();
}

/** Selects from the cell reached with the arrows, extending with Shift+arrows. */
async function selectRange(page: Page, item: number, column: number, down: number, right: number): Promise<void> {
  await reachCell(page, item, column);
  for (let i = 0; i < down; ++i) await page.keyboard.press('Shift+ArrowDown');
  for (let i = 0; i < right; ++i) await page.keyboard.press('Shift+ArrowRight');
}

/** The value a bulk change by a percentage gives, where it fits the column's range. */
const byPercent = (old: string, percent: number) => String(Math.round((Number(old) * (100 + percent)) / 100));

interface BlockCase {
  name: string;
  /** Does it in the page; answers the cells it means to set, each [item, column, text]. */
  run: (page: Page, stats: StatsFile) => Promise<Array<[number, number, string]>>;
  /** The cells the page must refuse, as [item, column]. */
  refused: (stats: StatsFile) => Array<[number, number]>;
}

const blockCases: BlockCase[] = [
  {
    name: 'a block pasted from tab-delimited text',
    run: async (page) => {
      // Damage, Prestige and the Unknown column after them, as the stats file holds them.
      await selectRange(page, 3, 15, 0, 0);
      await putOnClipboard(page, '11\t12\t13\r\n14\t300\t15\r\n16\t17\tabc\r\n');
      await page.keyboard.press('Control+v');
      return [[3, 15, '11'], [3, 16, '12'], [3, 17, '13'], [4, 15, '14'], [4, 16, '300'], [4, 17, '15'], [5, 15, '16'], [5, 16, '17'], [5, 17, 'abc']];
    },
    refused: () => [[4, 16], [5, 17]],
  },
  {
    name: 'fill down of a range dragged with the mouse',
    run: async (page, stats) => {
      await reachCell(page, 3, 15);
      await itemCellAt(page, 3, 15).hover();
      await page.mouse.down();
      await itemCellAt(page, 6, 16).hover();
      await page.mouse.up();
      await expect(itemTable(page).locator('.cell-in-range')).toHaveCount(8);
      await page.keyboard.press('Control+d');
      return [4, 5, 6].flatMap((item) => [15, 16].map((column): [number, number, string] => [item, column, stats.cell('Item 3', column)]));
    },
    refused: () => [],
  },
  {
    name: 'a bulk change by +10 %, rounded, of Weight, Size, an Unknown and Price',
    run: async (page, stats) => {
      await showView(page, 'All Items');
      await selectRange(page, 3, 37, 5, 3);
      await itemTable(page).getByLabel('Selected cells', { exact: true }).selectOption('Change by %');
      await itemTable(page).getByLabel('Amount').fill('10');
      await itemTable(page).getByRole('button', { name: 'Apply to selection' }).click();
      return [3, 4, 5, 6, 7, 8].flatMap((item) => [37, 38, 39, 40].map((column): [number, number, string] => [item, column, byPercent(stats.cell(`Item ${item}`, column), 10)]));
    },
    refused: (stats) => [3, 4, 5, 6, 7, 8].flatMap((item) =>
      [37, 38, 39, 40].filter((column) => Number(byPercent(stats.cell(`Item ${item}`, column), 10)) > (column === 40 ? 65535 : 255)).map((column): [number, number] => [item, column])),
  },
  {
    name: 'a bulk change by +300 % kept within the field’s range',
    run: async (page, stats) => {
      await showView(page, 'All Items');
      await selectRange(page, 3, 37, 5, 3);
      await itemTable(page).getByLabel('Selected cells', { exact: true }).selectOption('Change by %');
      await itemTable(page).getByLabel('Amount').fill('300');
      await itemTable(page).getByLabel('keep within the field’s range').check();
      await itemTable(page).getByRole('button', { name: 'Apply to selection' }).click();
      // Past a bound, the bound: said, not refused.
      const highest = (column: number) => (column === 40 ? 65535 : 255);
      // Weight, Size, an Unknown and Price, as the stats file holds them side by side.
      const cells = [3, 4, 5, 6, 7, 8].flatMap((item) => [37, 38, 39, 40].map((column) => ({ item, column, value: Math.round(Number(stats.cell(`Item ${item}`, column)) * 4) })));
      const past = cells.filter((c) => c.value > highest(c.column));
      expect(past.length).toBeGreaterThan(0);
      await expect(page.locator('#cell-reason')).toContainText(
        `${past.length} value${past.length === 1 ? '' : 's'} past the field’s range set to its bound (Item ${past[0].item}, column ${past[0].column} `);
      return cells.map((c): [number, number, string] => [c.item, c.column, String(Math.min(c.value, highest(c.column)))]);
    },
    refused: () => [],
  },
];

test.describe('a block of values is one step, each value checked', () => {
  for (const blockCase of blockCases) {
    test(`${blockCase.name} saves what patch writes for the same stats file`, async ({ page, context }, testInfo) => {
      await context.grantPermissions(['clipboard-read', 'clipboard-write']);
      await openGame(page, game.name);
      const stats = new StatsFile(makeText());
      const wanted = await blockCase.run(page, stats);
      const refused = blockCase.refused(stats);
      const isRefused = (item: number, column: number) => refused.some(([i, c]) => i === item && c === column);
      const applied = wanted.filter(([item, column]) => !isRefused(item, column));
      expect(applied.length).toBeGreaterThan(0);

      // The refused cells are marked, each with its reason; the outcome is said at the grid.
      // Only the columns in view are in the page: the count is the outcome's, the marks those in view.
      if (refused.length === 0) await expect(itemTable(page).locator('.cell-refused')).toHaveCount(0);
      else await expect(itemTable(page).locator('.cell-refused').first()).toBeVisible();
      const outcome = page.locator('#cell-reason');
      if (refused.length > 0) await expect(outcome).toContainText(`${refused.length} refused, marked in the table`);
      else await expect(outcome).toContainText('as one step (Undo takes it back).');
      if (refused.length > 0) {
        const [item, column] = refused[0];
        await itemCellAt(page, item, column).hover();
        await expect(page.getByRole('tooltip')).toHaveText(/^Refused: /);
      }
      for (const [item, column, text] of applied) stats.set(`Item ${item}`, column, text);
      for (const [item, column] of refused) await expect(itemCellAt(page, item, column)).toHaveText(stats.cell(`Item ${item}`, column));

      const scratch = testInfo.outputPath('cli');
      fs.mkdirSync(scratch, { recursive: true });
      await expect(changeLines(page)).toHaveText(checkLines(gameFolder, game.executable, stats.text(), scratch));
      await itemTable(page).screenshot({ path: testInfo.outputPath('block.png') });
      const [download] = await Promise.all([page.waitForEvent('download'), page.getByRole('button', { name: 'Save executable' }).click()]);
      expect(fs.readFileSync(await download.path()).equals(patched(gameFolder, game.executable, stats.text(), scratch))).toBe(true);

      // One step: a single undo takes the whole block back.
      await page.getByRole('button', { name: 'Undo', exact: true }).click();
      await expect(changeLines(page)).toHaveCount(0);
    });
  }

  test('copy gives the range as tab-delimited text; one value pasted fills the range; the other tables paste too', async ({ page, context }) => {
    await context.grantPermissions(['clipboard-read', 'clipboard-write']);
    await openGame(page, game.name);
    const stats = new StatsFile(makeText());
    await selectRange(page, 3, 15, 1, 1);
    await page.keyboard.press('Control+c');
    const copied = await page.evaluate(() => navigator.clipboard.readText());
    expect(copied).toBe([3, 4].map((item) => [15, 16].map((column) => stats.cell(`Item ${item}`, column)).join('\t')).join('\r\n'));

    await putOnClipboard(page, '7');
    await page.keyboard.press('Control+v');
    for (const item of [3, 4]) for (const column of [15, 16]) await expect(itemCellAt(page, item, column)).toHaveText('7');
    // The original value on hover of an edited cell.
    await itemCellAt(page, 4, 16).hover();
    await expect(page.getByRole('tooltip')).toHaveText(`Was ${stats.cell('Item 4', 16)} in the opened executable`);

    // In a table the name beside each number is passed over: the block is the stats file's cells.
    const first = await tableCell(page, 'Attach', 2, 2);
    await first.click();
    await putOnClipboard(page, '77\t78\r\n79\t80');
    await page.keyboard.press('Control+v');
    await expect(page.locator('#table-reason')).toHaveText('Pasted 4 values as one step (Undo takes it back).');
    await expect(changeLines(page).filter({ hasText: /^Attach [23], column [23]:/ })).toHaveText([
      `Attach 2, column 2: ${stats.cell('Attach 2', 2)} -> 77`,
      `Attach 2, column 3: ${stats.cell('Attach 2', 3)} -> 78`,
      `Attach 3, column 2: ${stats.cell('Attach 3', 2)} -> 79`,
      `Attach 3, column 3: ${stats.cell('Attach 3', 3)} -> 80`,
    ]);
    await expect(tables(page).locator('[row-index="2"] [col-id="n3"]')).toHaveText(/.*/);
  });
});

test('keys and clicks sent before the grid has settled: the range follows every one, in order', async ({ page, context }) => {
  await context.grantPermissions(['clipboard-read', 'clipboard-write']);
  // The page's clock, held below: the grid's deferred work (its events, redraws) waits until every input is in.
  await page.clock.install();
  await openGame(page, game.name);
  const stats = new StatsFile(makeText());
  const cells = (items: number[], columns: number[]) => items.map((item) => columns.map((column) => stats.cell(`Item ${item}`, column)).join('\t')).join('\r\n');
  const copied = async () => {
    await page.keyboard.press('Control+c');
    return page.evaluate(() => navigator.clipboard.readText());
  };
  const size = itemTable(page).locator('.range-size');
  await reachCell(page, 3, 15);
  const target = await itemCellAt(page, 5, 14).boundingBox();
  const sequences: Array<{ name: string; send: () => Promise<void>; copy: string; size: string; inRange: number }> = [
    {
      name: 'a click, then Shift+arrows at once',
      send: async () => {
        await page.mouse.click(target!.x + target!.width / 2, target!.y + target!.height / 2);
        for (const key of ['Shift+ArrowDown', 'Shift+ArrowDown', 'Shift+ArrowRight']) await page.keyboard.press(key);
      },
      copy: cells([5, 6, 7], [14, 15]),
      size: '3 × 2 selected',
      inRange: 6,
    },
    {
      name: 'an arrow, then a Shift+arrow at once',
      send: async () => {
        for (const key of ['ArrowRight', 'Shift+ArrowDown']) await page.keyboard.press(key);
      },
      copy: cells([5, 6], [15]),
      size: '2 × 1 selected',
      inRange: 2,
    },
  ];
  for (const sequence of sequences) {
    await page.clock.pauseAt(await page.evaluate(() => Date.now() + 1000));
    await sequence.send();
    expect(await copied(), sequence.name).toBe(sequence.copy);
    // Then the grid catches up: its late events change nothing.
    await page.clock.resume();
    await expect(size, sequence.name).toHaveText(sequence.size);
    await expect(itemTable(page).locator('.cell-in-range'), sequence.name).toHaveCount(sequence.inRange);
    expect(await copied(), sequence.name).toBe(sequence.copy);
  }
  // An edit begun and typed into before the grid tells of its start: what is said of the typing stays.
  const reason = page.locator('#cell-reason');
  await page.clock.pauseAt(await page.evaluate(() => Date.now() + 1000));
  for (const key of ['Enter', 'Control+a']) await page.keyboard.press(key);
  await page.keyboard.type('abc');
  await page.clock.resume();
  await expect(reason).toHaveText(/^Item 5, column 15 \(Damage\): .*not a whole number/);
  await page.keyboard.press('Escape');
  await expect(reason).toBeHidden();
  await expect(itemCellAt(page, 5, 15)).toHaveText(stats.cell('Item 5', 15));
});

test('ranges as in a spreadsheet: Shift+click stretches, Ctrl+click adds, Ctrl+A takes the view', async ({ page, context }, testInfo) => {
  await context.grantPermissions(['clipboard-read', 'clipboard-write']);
  await openGame(page, game.name);
  const stats = new StatsFile(makeText());
  const size = itemTable(page).locator('.range-size');
  const inRange = itemTable(page).locator('.cell-in-range');
  const copied = async () => {
    await page.keyboard.press('Control+c');
    return page.evaluate(() => navigator.clipboard.readText());
  };
  // Velocity and Damage stand side by side, both in view.
  await reachCell(page, 3, 14);
  await itemCellAt(page, 5, 15).click({ modifiers: ['Shift'] });
  await expect(size).toHaveText('3 × 2 selected');
  await expect(inRange).toHaveCount(6);
  expect(await copied()).toBe([3, 4, 5].map((item) => [14, 15].map((column) => stats.cell(`Item ${item}`, column)).join('\t')).join('\r\n'));

  // A cell added, then a range added and stretched from its first cell.
  await itemCellAt(page, 7, 14).click({ modifiers: ['ControlOrMeta'] });
  await expect(size).toHaveText('7 cells in 2 ranges selected');
  await itemCellAt(page, 8, 15).click({ modifiers: ['ControlOrMeta'] });
  await page.keyboard.press('Shift+ArrowDown');
  await expect(size).toHaveText('9 cells in 3 ranges selected');
  await expect(inRange).toHaveCount(9);
  await itemTable(page).screenshot({ path: testInfo.outputPath('ranges.png') });
  const axe = await new AxeBuilder({ page }).include('section.item-table').analyze();
  expect(axe.violations.map((v) => `${v.id}: ${v.nodes.map((n) => n.target.join(' ')).join(', ')}`)).toEqual([]);
  // Several ranges make no one block to copy: said, and the clipboard left as it was.
  await putOnClipboard(page, 'kept');
  expect(await copied()).toBe('kept');
  await expect(page.locator('#cell-reason')).toHaveText('Copy takes one range; 3 are selected: nothing copied.');

  // A bulk change takes every range.
  await itemTable(page).getByLabel('Selected cells', { exact: true }).selectOption('Set to');
  await itemTable(page).getByLabel('Amount').fill('7');
  await itemTable(page).getByRole('button', { name: 'Apply to selection' }).click();
  const chosen: Array<[number, number]> = [[3, 14], [3, 15], [4, 14], [4, 15], [5, 14], [5, 15], [7, 14], [8, 15], [9, 15]];
  for (const [item, column] of chosen) stats.set(`Item ${item}`, column, '7');
  const scratch = testInfo.outputPath('cli');
  fs.mkdirSync(scratch, { recursive: true });
  await expect(changeLines(page)).toHaveText(checkLines(gameFolder, game.executable, stats.text(), scratch));

  // Ctrl+A: every row and column of the view, as the view shows them.
  await itemCellAt(page, 4, 14).click();
  await page.keyboard.press('Control+a');
  const weapons = stats.rows.filter((cells) => /^Item (\d|[1-6]\d)$/.test(cells[0]));
  await expect(size).toHaveText(new RegExp(`^${weapons.length} × \\d+ selected$`));
  const columns = Number((await size.textContent())!.split(' × ')[1].split(' ')[0]);
  const lines = (await copied()).split('\r\n').map((line) => line.split('\t'));
  expect(lines.map((cells) => cells[0])).toEqual(weapons.map((cells) => cells[0].slice(5)));
  expect(new Set(lines.map((cells) => cells.length))).toEqual(new Set([columns]));
});

test('keyboard only: into the grid and out in one press each, edit, paste, undo keeps the focus', async ({ page, context }) => {
  await context.grantPermissions(['clipboard-read', 'clipboard-write']);
  await openGame(page, game.name);
  const stats = new StatsFile(makeText());
  const grid = itemTable(page).getByRole('grid');
  await itemTable(page).getByRole('button', { name: 'Apply to selection' }).focus();
  await page.keyboard.press('Tab');
  await expect(grid.getByRole('gridcell').and(page.locator(':focus'))).toHaveCount(1);
  // Arrows inside: three rows down to item 3, then right to Damage.
  for (let i = 0; i < 3; ++i) await page.keyboard.press('ArrowDown');
  const focusedColumn = () => page.evaluate(() => document.activeElement?.getAttribute('col-id'));
  for (let step = 0; step < 40 && (await focusedColumn()) !== 'c15'; ++step) await page.keyboard.press('ArrowRight');
  const damage = itemCellAt(page, 3, 15);
  await expect(damage).toBeFocused();
  await page.keyboard.press('Enter');
  await page.keyboard.press('Control+a');
  await page.keyboard.type('42');
  await page.keyboard.press('Enter');
  await expect(damage).toHaveText('42');
  await page.keyboard.press('ArrowUp');
  await page.keyboard.press('Shift+ArrowDown');
  await putOnClipboard(page, '5\r\n6');
  await page.keyboard.press('Control+v');
  await expect(changeLines(page).filter({ hasText: /^Item [23], column 15/ })).toHaveText([
    `Item 2, column 15 (Damage): ${stats.cell('Item 2', 15)} -> 5`,
    `Item 3, column 15 (Damage): ${stats.cell('Item 3', 15)} -> 6`,
  ]);
  // An undo redraws the cells it changes, the focused one among them: the focus stays.
  const above = itemCellAt(page, 2, 15);
  await expect(above).toBeFocused();
  await page.keyboard.press('Control+z');
  await expect(damage).toHaveText('42');
  await expect(above).toBeFocused();
  // Tab leaves the grid in one press, Shift+Tab comes back to the same cell.
  await page.keyboard.press('Tab');
  expect(await page.evaluate(() => document.activeElement?.closest('[role=grid]') === null && document.activeElement !== document.body)).toBe(true);
  await page.keyboard.press('Shift+Tab');
  await expect(above).toBeFocused();
});

test('columns hidden and moved are kept per view; a filter by value on a column', async ({ page }) => {
  await openGame(page, game.name);
  const chooser = itemTable(page).locator('details.column-chooser');
  const listed = async () => (await chooser.locator('li label').allTextContents()).map((t) => t.trim());
  await chooser.locator('summary').click();
  await chooser.getByLabel('Prestige (column 16)', { exact: true }).uncheck();
  await chooser.getByRole('button', { name: 'Move Damage (column 15) left' }).click();
  const expectOrder = async () => {
    await expect(itemTable(page).getByRole('columnheader', { name: 'Prestige' })).toHaveCount(0);
    await expect(chooser.getByLabel('Prestige (column 16)', { exact: true })).not.toBeChecked();
    const order = await listed();
    expect(order.indexOf('Damage (column 15)')).toBe(order.indexOf('Velocity (column 14)') - 1);
  };
  await expectOrder();
  // The shared record's fields follow the class's own, in the stats file's order, the Unknown ones among them.
  const weaponColumns = await listed();
  for (const shared of ['Weight (column 37)', 'Price (column 40)']) {
    expect(weaponColumns.indexOf(shared)).toBeGreaterThan(weaponColumns.indexOf('Velocity (column 14)'));
    expect(weaponColumns.indexOf(shared)).toBeGreaterThan(weaponColumns.indexOf('Unknown (column 34)'));
  }
  expect(weaponColumns.indexOf('Unknown (column 39)')).toBe(weaponColumns.indexOf('Size (column 38)') + 1);
  // Another view keeps its own columns.
  await showView(page, 'All Items');
  // Weight stands behind the columns before it in the file: the arrows bring it into view.
  await itemTable(page).locator('[row-index="0"] [col-id="c1"]').click();
  const focused = () => page.evaluate(() => document.activeElement?.getAttribute('col-id'));
  for (let step = 0; step < 40 && (await focused()) !== 'c37'; ++step) await page.keyboard.press('ArrowRight');
  await expect(itemTable(page).getByRole('columnheader', { name: 'Weight' })).toBeVisible();
  // The Unknown columns say so, and stand in their places in the stats file, folded.
  await itemTable(page).getByRole('columnheader', { name: 'Weight' }).hover();
  await expect(page.getByRole('tooltip')).toHaveText('Weight: How heavy the item is: the higher, the heavier. Class "All Items", column 37 (AK) of the stats file; a whole number from 0 to 255.');
  const allItems = await listed();
  const columnsListed = allItems.map((name) => Number(/\(column (\d+)\)$/.exec(name)![1]));
  expect(columnsListed).toEqual([...columnsListed].sort((a, b) => a - b));
  expect(allItems.slice(allItems.indexOf('Size (column 38)'), allItems.indexOf('Price (column 40)') + 1)).toEqual(['Size (column 38)', 'Unknown (column 39)', 'Price (column 40)']);
  // A window too narrow for the pinned names lets them scroll, in their order, and pins them again when it widens.
  const namesInOrder = async () => {
    const x = (id: string) => itemTable(page).locator(`.ag-header-row-column [col-id="${id}"]`).evaluate((c) => c.getBoundingClientRect().x);
    expect(await x('c1')).toBeLessThan(await x('c2'));
    expect(await x('c2')).toBeLessThan(await x('c3'));
  };
  for (const width of [390, 1280]) {
    await page.setViewportSize({ width, height: 720 });
    await expect.poll(() => itemTable(page).locator('.ag-header-row-column .ag-grid-pinned-left-cells [col-id="c2"]').count()).toBe(width === 390 ? 0 : 1);
    await namesInOrder();
  }
  await chooser.locator('summary').click();
  // Wide enough for every column of the view: the Unknown ones come last.
  await page.setViewportSize({ width: 3200, height: 720 });
  await showView(page, 'Explosives');
  await itemTable(page).getByRole('columnheader', { name: 'Unknown (Sound?)' }).hover();
  await expect(page.getByRole('tooltip').last()).toHaveText('Unknown (Sound?): purpose unknown; change with care. Class "Explosives", column 57 (BE) of the stats file; a whole number from 0 to 255.');
  await page.reload();
  await openGame(page, game.name);
  await chooser.locator('summary').click();
  await expectOrder();

  const stats = new StatsFile(makeText());
  const weapons = stats.rows.filter((cells) => /^Item (\d|[1-6]\d)$/.test(cells[0]));
  const value = weapons[5][14];
  const filter = itemTable(page).locator('input[aria-label="Damage Filter Input"]');
  await filter.fill(value);
  const expectedItems = weapons.filter((cells) => cells[14] === value).map((cells) => cells[0].slice(5));
  await expect.poll(() => itemTable(page).locator('[row-id]').evaluateAll((rows) => [...new Set(rows.map((r) => r.getAttribute('row-id')))])).toEqual(expectedItems);
});

for (const [width, height] of [[1366, 768], [390, 844]]) {
  test(`no axe violation in the grid views, light and dark, ${width} px wide`, async ({ page, context }, testInfo) => {
    await context.grantPermissions(['clipboard-read', 'clipboard-write']);
    await openGame(page, game.name, { width, height });
    // A range, a refused value and an edited one on show.
    await selectRange(page, 3, 15, 1, 0);
    await putOnClipboard(page, '300\r\n9');
    await page.keyboard.press('Control+v');
    await expect(itemTable(page).locator('.cell-refused')).toHaveCount(1);
    // The bulk change by a percentage, with its choice to keep within the field's range (on a narrow screen behind More tools).
    if (width < 600) await itemTable(page).getByRole('button', { name: 'More tools' }).click();
    await itemTable(page).getByLabel('Selected cells', { exact: true }).selectOption('Change by %');
    await expect(itemTable(page).getByLabel('keep within the field’s range')).toBeVisible();
    for (const scheme of ['light', 'dark'] as const) {
      await page.emulateMedia({ colorScheme: scheme });
      for (const view of ['Weapons', 'All Items', 'All columns']) {
        await showView(page, view);
        await itemTable(page).screenshot({ path: testInfo.outputPath(`items-${view.replace(/\W+/g, '-').toLowerCase()}-${width}-${scheme}.png`) });
        // The screenshot scrolls the table under the resting mouse: a heading's tooltip fading in is no state of the view.
        await page.mouse.move(0, 0);
        await expect(page.getByRole('tooltip')).toHaveCount(0);
        const results = await new AxeBuilder({ page }).include('section.item-table').analyze();
        expect(results.violations.map((v) => `${view}, ${scheme}: ${v.id}: ${v.nodes.map((n) => n.target.join(' ')).join(', ')}`)).toEqual([]);
      }
      // The column list, open.
      await itemTable(page).locator('details.column-chooser summary').click();
      const listed = await new AxeBuilder({ page }).include('section.item-table details.column-chooser').analyze();
      expect(listed.violations.map((v) => `column list, ${scheme}: ${v.id}`)).toEqual([]);
      await itemTable(page).locator('details.column-chooser summary').click();
      await tableCell(page, 'Attach', 0, 2);
      await tables(page).screenshot({ path: testInfo.outputPath(`tables-${width}-${scheme}.png`) });
      const results = await new AxeBuilder({ page }).include('section.other-tables').analyze();
      expect(results.violations.map((v) => `tables, ${scheme}: ${v.id}: ${v.nodes.map((n) => n.target.join(' ')).join(', ')}`)).toEqual([]);
      await showView(page, 'Weapons');
    }
  });
}

test.describe('a block copied in LibreOffice Calc lands in the cells it came from, in every view', () => {
  for (const block of calcBlocks) {
    test(block.name, async ({ page, context }, testInfo) => {
      await context.grantPermissions(['clipboard-read', 'clipboard-write']);
      await openGame(page, game.name);
      const stats = new StatsFile(makeText());
      const values = editedBlock(stats, block);
      const edited = editedStats(makeText(), block);
      // The bytes a real Calc put on the clipboard when the block was copied from the edited file.
      const copied = calcCopy(game.name, block);
      const scratch = testInfo.outputPath('cli');
      fs.mkdirSync(scratch, { recursive: true });
      const lines = checkLines(gameFolder, game.executable, edited.text(), scratch);
      const wanted = patched(gameFolder, game.executable, edited.text(), scratch);
      const changed = values.flat().filter((v, i) => v !== stats.cell(`Item ${block.items[Math.floor(i / block.columns.length)]}`, block.columns[i % block.columns.length])).length;
      const chooser = itemTable(page).locator('details.column-chooser');
      const views: Array<[string, string]> = [['Weapons', ''], ['All columns', ''], ['Weapons', 'Prestige (column 16)']];
      for (const [view, hidden] of views) {
        const what = `${view}${hidden ? `, ${hidden} hidden` : ''}`;
        await showView(page, view);
        if (hidden) {
          await chooser.locator('summary').click();
          await chooser.getByLabel(hidden, { exact: true }).uncheck();
          await chooser.locator('summary').click();
        }
        await selectRange(page, block.items[0], block.columns[0], 0, 0);
        await putOnClipboard(page, copied);
        await page.keyboard.press('Control+v');
        const said = `Pasted ${changed} values as one step (Undo takes it back).`;
        await expect(page.locator('#cell-reason'), what).toHaveText(hidden
          ? `${said} The block went to columns ${block.columns[0]} to ${block.columns[block.columns.length - 1]} of the stats file, in its order, as a spreadsheet holds them: column 16 is not shown in this view.`
          : said);
        // The pasted cells in view are selected.
        await expect(itemTable(page).locator('.range-size'), what).toHaveText(`${block.items.length} × ${block.columns.length - (hidden ? 1 : 0)} selected`);
        await expect(changeLines(page), what).toHaveText(lines);
        await itemTable(page).screenshot({ path: testInfo.outputPath(`calc-${what.replace(/\W+/g, '-').toLowerCase()}.png`) });
        const [download] = await Promise.all([page.waitForEvent('download'), page.getByRole('button', { name: 'Save executable' }).click()]);
        expect(fs.readFileSync(await download.path()).equals(wanted), what).toBe(true);
        await page.getByRole('button', { name: 'Undo', exact: true }).click();
        await expect(changeLines(page)).toHaveCount(0);
      }
      const results = await new AxeBuilder({ page }).include('section.item-table').analyze();
      expect(results.violations.map((v) => `${v.id}: ${v.nodes.map((n) => n.target.join(' ')).join(', ')}`)).toEqual([]);
    });
  }

  test('a block copied in the page goes back into the columns it was copied from', async ({ page, context }) => {
    await context.grantPermissions(['clipboard-read', 'clipboard-write']);
    await openGame(page, game.name);
    const stats = new StatsFile(makeText());
    const chooser = itemTable(page).locator('details.column-chooser');
    await chooser.locator('summary').click();
    await chooser.getByLabel('Prestige (column 16)', { exact: true }).uncheck();
    await chooser.locator('summary').click();
    // Damage, Unknown and Clip Size side by side with Prestige hidden: columns 15, 17 and 18.
    await selectRange(page, 3, 15, 0, 2);
    await page.keyboard.press('Control+c');
    await showView(page, 'All columns');
    await selectRange(page, 6, 15, 0, 0);
    await page.keyboard.press('Control+v');
    await expect(page.locator('#cell-reason')).toContainText('The block went to columns 15, 17 and 18 of the stats file, the columns it was copied from: not the next ones in this view.');
    for (const column of [15, 17, 18]) await expect(itemCellAt(page, 6, column)).toHaveText(stats.cell('Item 3', column));
    await expect(itemCellAt(page, 6, 16)).toHaveText(stats.cell('Item 6', 16));
  });
});
