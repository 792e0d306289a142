// What every save does by itself to the opened weapon attachment table, as
// `patch` does (entries no item can use dropped, the same pairs written in
// the rebuild's order), is said once on opening and shown as one line after
// the modder's changes: it is no edit of theirs, not counted as unsaved and
// not in the changes file they download.
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { expect } from '@playwright/test';
import { itemCell, typeInto } from './editor-support';
import { changeLines, fixture, inPageOrder, readManifest } from './fixtures';
import { paths } from './paths';
import { changeList, chooseFolder, downloadOf, everyLook, gold, openPage, test } from './shell-support';

test.describe.configure({ timeout: 150_000 });

const manifest = readManifest();
const variants = [
  {
    folder: manifest.strayAttachments,
    notice: 'The weapon attachment table holds 27 entries no item can use; saving drops them, as the command line does.',
    summary: 'Weapon attachment table, as every save writes it: 27 entries no item can use dropped. No edit of yours; the command line does the same.',
  },
  {
    folder: manifest.reorderedAttachments,
    notice: 'The weapon attachment table holds its pairs in another order than a save writes them; saving writes the same pairs in that new order, as the command line does.',
    summary: 'Weapon attachment table, as every save writes it: same pairs, new order. No edit of yours; the command line does the same.',
  },
  { folder: manifest.coherentAttachments, notice: '', summary: '' },
];

for (const variant of variants) {
  test(`${path.basename(variant.folder)}: the rebuild said once, one line, not the modder's`, async ({ page }, testInfo) => {
    const folder = fixture(variant.folder);
    const scratch = testInfo.outputPath('cli');
    fs.mkdirSync(scratch, { recursive: true });
    const tool = (cwd: string, args: string[]) => execFileSync(paths.tool, args, { cwd, encoding: 'latin1' });
    const stats = path.join(scratch, 'stats.txt');
    tool(folder, [gold.executable, stats, 'make']);
    const rebuild = changeLines(tool(folder, [gold.executable, stats, 'check']));
    expect(rebuild.length > 0).toBe(variant.summary !== '');

    await openPage(page);
    await chooseFolder(page, variant.folder);
    const notice = page.locator('#game-notice p');
    if (variant.notice) await expect(notice).toHaveText([variant.notice]);
    else await expect(page.locator('#game-notice')).toBeHidden();

    // Two typed values: two unsaved changes, and the rebuild's one line after them.
    const rows = fs.readFileSync(stats, 'latin1').split('\r\n').map((line) => line.split('\t'));
    const edited = rows.map((cells) => [...cells]);
    for (const item of [3, 4]) {
      const old = Number(rows[item + 1][14]);
      const text = String(old === 0 ? 1 : old - 1);
      edited[item + 1][14] = text;
      await typeInto(await itemCell(page, item, 15), text);
    }
    await expect(page.locator('#unsaved-count')).toHaveText('2 unsaved');
    await expect(page).toHaveTitle('• 2 unsaved — Torvane');
    await expect(page.locator('#change-summary')).toHaveText('2 values differ from the opened executable:');
    const editedFile = path.join(scratch, 'edited.txt');
    fs.writeFileSync(editedFile, edited.map((cells) => cells.join('\t')).join('\r\n'), 'latin1');
    const checked = changeLines(tool(folder, [gold.executable, editedFile, 'check']));
    await expect(changeList(page)).toHaveText(inPageOrder(checked, rebuild));
    const rebuildLine = page.getByRole('list', { name: 'Changes' }).locator('li.rebuild-line');
    if (variant.summary) {
      await expect(rebuildLine).toHaveCount(1);
      await expect(rebuildLine.locator('summary')).toHaveText(variant.summary);
      await rebuildLine.locator('summary').click();
      await expect(rebuildLine.getByRole('list', { name: 'Weapon attachment table rebuilt' }).locator('.change-line')).toHaveText(rebuild);
    } else {
      await expect(rebuildLine).toHaveCount(0);
    }
    // Said once: no second notice after the edits.
    if (variant.notice) await expect(notice).toHaveCount(1);
    await everyLook(page, testInfo, `attachments-${path.basename(variant.folder)}`);

    // The changes file holds the modder's lines alone; patch of it writes what the page saves.
    const changes = await downloadOf(page, 'Download changes');
    const changesText = changes.bytes.toString('latin1');
    expect(changesText.split('\n').filter((line) => line.startsWith('Item ') || line.startsWith('Weapon '))).toEqual(checked.filter((line) => !rebuild.includes(line)));
    await expect(page.locator('#changes-status')).toContainText('the 2 changes of the Changes panel');
    const saved = await downloadOf(page, 'Save executable');
    const copy = path.join(scratch, gold.executable);
    fs.copyFileSync(path.join(folder, gold.executable), copy);
    const changesFile = path.join(scratch, changes.name);
    fs.writeFileSync(changesFile, changes.bytes);
    tool(folder, [copy, changesFile, 'patch']);
    expect(fs.readFileSync(copy).equals(saved.bytes)).toBe(true);
  });
}
