// Changes files in the page: the Changes panel downloaded as one (which the
// command line applies to the same executable the page saves), and files
// applied in the order chosen, each as one step of the history, a file with
// a conflict left out.
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { expect } from '@playwright/test';
import type { Locator, Page } from '@playwright/test';
import { expected, fixture } from './fixtures';
import { paths } from './paths';
import { changeList, downloadOf, dropLooseFiles, everyLook, gold, importEdited, openGold, openPage, test } from './shell-support';

test.describe.configure({ timeout: 150_000 });

const goldFolder = fixture('games/gold');
const stats = fs.readFileSync(expected('gold/stats.txt'), 'latin1').split('\r\n').map((line) => line.split('\t'));
const cell = (label: string, column: number) => stats.find((cells) => cells[0] === label)![column - 1];

/** A changes file as a modder writes one by hand: "Changes:" and change lines. */
function changesFile(dir: string, name: string, lines: string[]): string {
  const file = path.join(dir, name);
  fs.writeFileSync(file, ['Changes:', ...lines, ''].join('\r\n'), 'latin1');
  return file;
}

const outcomes = (page: Page) => page.getByRole('list', { name: 'Changes files applied' }).locator(':scope > li');
// The rebuild of the weapon attachment table that any change makes drops pairs of no attachment kind: the item lines are the files' own.
const itemLines = (page: Page) => changeList(page).filter({ hasText: /^Item / });
/** The line shows the item's name after "Item N", from the style sheet. */
async function expectNamed(line: Locator, name: string): Promise<void> {
  const place = line.locator('.item-place');
  await expect(place).toHaveAttribute('data-name', ` ${name}`);
  expect(await place.evaluate((e) => getComputedStyle(e, '::after').content)).toBe(JSON.stringify(` ${name}`));
}
const applyFiles = (page: Page, files: string[]) => page.getByLabel('Apply changes files').setInputFiles(files);

test('download changes: the command line applies the file to the executable the page saves', async ({ page }, testInfo) => {
  await openPage(page);
  await openGold(page);
  await importEdited(page);
  // Named after the executable and the day.
  await page.clock.setFixedTime(new Date(2027, 0, 3, 23, 59));
  const changes = await downloadOf(page, 'Download changes');
  expect(changes.name).toBe('JA2-changes-2027-01-03.txt');
  await expect(page.locator('#changes-status')).toContainText('JA2-changes-2027-01-03.txt downloaded');
  // Whole, as check's report is: it ends with the count of its lines.
  const text = changes.bytes.toString('latin1');
  const lines = text.slice(text.indexOf('\nChanges:\n') + 10).split('\n\n')[0].split('\n');
  expect(text.endsWith(`\n\n${lines.length} values would change; nothing was saved.\n`)).toBe(true);
  const saved = await downloadOf(page, 'Save executable');
  const scratch = testInfo.outputPath('cli');
  fs.mkdirSync(scratch, { recursive: true });
  const copy = path.join(scratch, gold.executable);
  fs.copyFileSync(path.join(goldFolder, gold.executable), copy);
  const file = path.join(scratch, changes.name);
  fs.writeFileSync(file, changes.bytes);
  execFileSync(paths.tool, [copy, file, 'patch'], { cwd: goldFolder });
  expect(fs.readFileSync(copy).equals(saved.bytes)).toBe(true);
});

test('files applied in the order chosen, each one step; a conflict is named and its file left out', async ({ page }, testInfo) => {
  const dir = testInfo.outputPath('mods');
  fs.mkdirSync(dir, { recursive: true });
  const damage = Number(cell('Item 3', 15));
  const [first, second] = [(damage + 1) % 256, (damage + 2) % 256];
  const range = cell('Item 3', 19);
  const wrongRange = range === '1' ? '2' : '1';
  const damageLine = (from: number, to: number) => `Item 3, column 15 (Damage): ${from} -> ${to}`;
  const stronger = changesFile(dir, 'stronger.txt', [damageLine(damage, first)]);
  const strongest = changesFile(dir, 'strongest.txt', [damageLine(first, second)]);
  const conflicting = changesFile(dir, 'conflicting.txt', ['# made for another mod', `Item 3, column 19 (Range): ${wrongRange} -> 5`]);

  await openPage(page);
  await openGold(page);
  // Chosen in the wrong order: strongest.txt needs what stronger.txt sets.
  await applyFiles(page, [strongest, stronger]);
  const order = page.getByRole('dialog', { name: 'Apply the files in this order?' });
  const orderList = order.getByRole('list', { name: 'Order of the files' }).getByRole('listitem');
  await expect(orderList).toHaveText([/^strongest\.txt/, /^stronger\.txt/]);
  await order.getByRole('button', { name: 'Move stronger.txt up' }).click();
  await expect(orderList).toHaveText([/^stronger\.txt/, /^strongest\.txt/]);
  await everyLook(page, testInfo, 'changes-files-order');
  await order.getByRole('button', { name: 'Apply in this order' }).click();
  await expect(outcomes(page)).toHaveText([
    'stronger.txt: applied: 1 line changed values. Undo takes it back.',
    'strongest.txt: applied: 1 line changed values. Undo takes it back.',
  ]);
  await expect(itemLines(page)).toHaveText([damageLine(damage, second)]);
  // The item's name shown after its number; the line's text stays the tool's.
  await expectNamed(itemLines(page).first(), cell('Item 3', 2));
  // The Changes panel names the files its values came from, while their steps stand.
  const applied = page.locator('#changes-files-applied');
  await expect(applied).toHaveText('Changes files applied: stronger.txt, strongest.txt');
  // Each file is one step.
  await page.getByRole('button', { name: 'Undo', exact: true }).click();
  await expect(itemLines(page)).toHaveText([damageLine(damage, first)]);
  await expect(applied).toHaveText('Changes files applied: stronger.txt');
  await page.getByRole('button', { name: 'Undo', exact: true }).click();
  await expect(changeList(page)).toHaveCount(0);
  await expect(applied).toBeHidden();

  // A file with a conflict is not applied; the others are.
  await applyFiles(page, [stronger, conflicting]);
  await order.getByRole('button', { name: 'Apply in this order' }).click();
  await expect(outcomes(page)).toHaveText([
    'stronger.txt: applied: 1 line changed values. Undo takes it back.',
    `conflicting.txt: not applied, 1 conflict:Line 3: Item 3, column 19 (Range) holds ${range}, not ${wrongRange}.`,
  ]);
  await expect(page.getByRole('list', { name: 'Conflicts of conflicting.txt' }).getByRole('listitem')).toHaveText([
    `Line 3: Item 3, column 19 (Range) holds ${range}, not ${wrongRange}.`,
  ]);
  await expectNamed(page.getByRole('list', { name: 'Conflicts of conflicting.txt' }).getByRole('listitem'), cell('Item 3', 2));
  await expect(itemLines(page)).toHaveText([damageLine(damage, first)]);
  await everyLook(page, testInfo, 'changes-files-conflict');
  // Applied again, it has nothing left to do.
  await applyFiles(page, [stronger]);
  await expect(outcomes(page)).toHaveText(['stronger.txt: already applied: nothing to change.']);
  await expect(itemLines(page)).toHaveText([damageLine(damage, first)]);
});

test('a changes file dropped on the open game is applied, a stats file imported', async ({ page }, testInfo) => {
  const dir = testInfo.outputPath('mods');
  fs.mkdirSync(dir, { recursive: true });
  const damage = Number(cell('Item 5', 15));
  const line = `Item 5, column 15 (Damage): ${damage} -> ${(damage + 1) % 256}`;
  await openPage(page);
  await openGold(page);
  await dropLooseFiles(page, [changesFile(dir, 'dropped.txt', [line])]);
  await expect(outcomes(page)).toHaveText(['dropped.txt: applied: 1 line changed values. Undo takes it back.']);
  await expect(itemLines(page)).toHaveText([line]);
  await dropLooseFiles(page, [fixture('stats/gold-edited.txt')]);
  await expect(page.locator('#import-status')).toHaveAttribute('data-outcome', 'warned');
});

// The command line's own cases of changes files, each given to `patch` and to
// the page both ways in (Apply changes files, and a drop): the page takes the
// files patch takes, saving the same executable, and refuses those it refuses.
test('the page takes and refuses the changes files patch takes and refuses', async ({ page }, testInfo) => {
  const dir = testInfo.outputPath('mods');
  fs.mkdirSync(dir, { recursive: true });
  const damage = Number(cell('Item 3', 15));
  const to = (damage + 1) % 256;
  const line = `Item 3, column 15 (Damage): ${damage} -> ${to}`;
  const edited = stats.map((cells) => (cells[0] === 'Item 3' ? cells.map((c, i) => (i === 14 ? String(to) : c)) : cells));
  const editedFile = path.join(dir, 'edited-stats.txt');
  fs.writeFileSync(editedFile, edited.map((cells) => cells.join('\t')).join('\r\n'), 'latin1');
  const report = execFileSync(paths.tool, [path.join(goldFolder, gold.executable), editedFile, 'check'], { cwd: goldFolder, encoding: 'latin1' });
  const utf16 = Buffer.concat([Buffer.from([0xff, 0xfe]), Buffer.from(`Changes:\r\n${line}\r\n`, 'utf16le')]);
  const cases: Array<[string, string | Buffer]> = [
    ['by hand', `Changes:\r\n${line}\r\n`],
    ["check's report as it printed it", report],
    ['in UTF-16 with its byte order mark', utf16],
    ['a comment before the list', `# a stronger rifle\r\nChanges:\r\n${line}\r\n`],
    ['no change line', 'Changes:\r\n'],
    ['a NUL line first', `\0\r\nChanges:\r\n${line}\r\n`],
    ['a NUL line', `Changes:\r\n\0\r\n${line}\r\n`],
    ['a NUL at the end', `Changes:\r\n${line}\r\n\0`],
    ['the heading line before "Changes:"', `${stats[0].join('\t')}\r\nChanges:\r\n${line}\r\n`],
    ['comments alone', '# only a comment\r\n'],
    ['a conflict', `Changes:\r\nItem 3, column 15 (Damage): ${(damage + 2) % 256} -> ${to}\r\n`],
    ['a value that does not fit', `Changes:\r\nItem 3, column 15 (Damage): ${damage} -> 300\r\n`],
  ];
  const verdicts = { tool: [] as string[], apply: [] as string[], drop: [] as string[] };
  await openPage(page);
  await openGold(page);
  const shownResult = page.locator('.bar-result:not([hidden]) [role=status]');
  for (const [index, [name, text]] of cases.entries()) {
    const file = path.join(dir, `case-${index}.txt`);
    fs.writeFileSync(file, typeof text === 'string' ? Buffer.from(text, 'latin1') : text);
    const copy = path.join(dir, `case-${index}-${gold.executable}`);
    fs.copyFileSync(path.join(goldFolder, gold.executable), copy);
    let status = 0;
    try {
      execFileSync(paths.tool, [copy, file, 'patch'], { cwd: goldFolder });
    } catch (error) {
      status = (error as { status: number }).status;
    }
    const changed = !fs.readFileSync(copy).equals(fs.readFileSync(path.join(goldFolder, gold.executable)));
    verdicts.tool.push(`${name}: ${status === 0 ? 'taken' : 'refused'}${changed ? ', changed' : ''}`);
    for (const route of ['apply', 'drop'] as const) {
      for (const box of await page.locator('.bar-result:not([hidden]) .dismiss').all()) await box.click();
      if (route === 'apply') await applyFiles(page, [file]);
      else await dropLooseFiles(page, [file]);
      await expect(shownResult).toHaveCount(1);
      const outcome = (await shownResult.getAttribute('data-outcome')) ?? '';
      const taken = ['applied', 'read', 'warned'].includes(outcome) || (await shownResult.locator('li[data-outcome="already applied"]').count()) > 0;
      const edits = await changeList(page).count();
      verdicts[route].push(`${name}: ${taken ? 'taken' : 'refused'}${edits > 0 ? ', changed' : ''}`);
      // A file patch reads as a stats file, refused as one: a state of its own.
      if (name.startsWith('the heading line') && route === 'apply') await everyLook(page, testInfo, 'changes-file-read-as-stats-file');
      if (taken && edits > 0) {
        const saved = await downloadOf(page, 'Save executable');
        expect.soft(saved.bytes.equals(fs.readFileSync(copy)), `${name}, ${route}: the executable patch wrote`).toBe(true);
        await page.getByRole('button', { name: 'Undo', exact: true }).click();
        await expect(changeList(page)).toHaveCount(0);
      }
    }
  }
  expect(verdicts.apply).toEqual(verdicts.tool);
  expect(verdicts.drop).toEqual(verdicts.tool);
});
