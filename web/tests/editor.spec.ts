// The item editor against the command-line tool: the edits made in the page
// are written by hand into the stats file `make` wrote, and `check` and
// `patch` of that file must give the page's change lines and executable.
// Each view is photographed into the test's results folder, to be looked at.
import fs from 'node:fs';
import path from 'node:path';
import { expect, test } from './throttle';
import {
  StatsFile, changeLines, checkLines, itemCell, itemTable, made, nextNumber, openGame, patched, runTool, showTab, showView, snapshot, tableCell, tables, typeInto,
} from './editor-support';
import type { Edit } from './editor-support';
import { expected, fixture, readManifest } from './fixtures';

// These tests walk many views and run the tool several times each: room for a busy machine.
test.describe.configure({ timeout: 120_000 });

const manifest = readManifest();
const games = manifest.games.filter((game) => ['gold', 'ub'].includes(game.name));

for (const game of games) {
  test.describe(`${game.label}`, () => {
    const gameFolder = fixture(`games/${game.name}`);
    const makeText = () => fs.readFileSync(expected(`${game.name}/stats.txt`), 'latin1');

    test('edits of each kind give what check and patch give for the same stats file', async ({ page }, testInfo) => {
      await openGame(page, game.name);
      const stats = new StatsFile(makeText());
      const weapons = stats.rows.filter((cells) => /^Item (\d|[1-6]\d)$/.test(cells[0]));
      const flagOn = weapons.find((cells) => cells[62] === '0')!;
      const flagOff = weapons.find((cells) => cells[63] === '1')!;
      const edits: Edit[] = [
        { label: 'Item 3', column: 15, text: nextNumber(stats.cell('Item 3', 15), 0, 255) }, // Damage, unsigned 8-bit
        { label: 'Item 6', column: 19, text: nextNumber(stats.cell('Item 6', 19), 0, 65535) }, // Range, unsigned 16-bit
        { label: 'Item 8', column: 42, text: nextNumber(stats.cell('Item 8', 42), -128, 127) }, // Durability, signed 8-bit
        { label: 'Item 9', column: 62, text: nextNumber(stats.cell('Item 9', 62), -32768, 32767) }, // BR's Fire Rate, signed 16-bit
        { label: flagOn[0], column: 63, text: '1' },
        { label: flagOff[0], column: 64, text: '0' },
        { label: 'Attach 2', column: 3, text: '77' },
        { label: 'AmmoName 4', column: 3, text: 'Caf\u00e9 JHP' },
        { label: 'Sound 5', column: 2, text: 'SOUNDS\\NEW.WAV' },
      ];

      for (const edit of edits.slice(0, 2)) await typeInto(await itemCell(page, Number(edit.label.slice(5)), edit.column), edit.text);
      await showView(page, 'All Items');
      await typeInto(await itemCell(page, 8, 42), edits[2].text);
      await showView(page, "Bobby Ray's");
      await typeInto(await itemCell(page, 9, 62), edits[3].text);
      await showView(page, 'Weapons');
      for (const edit of edits.slice(4, 6)) {
        const box = (await itemCell(page, Number(edit.label.slice(5)), edit.column)).getByRole('checkbox');
        await box.click();
        await expect(box).toBeChecked({ checked: edit.text === '1' });
      }
      await typeInto(await tableCell(page, 'Attach', 2, 3), edits[6].text);
      await typeInto(await tableCell(page, 'AmmoName', 4, 3), edits[7].text);
      await typeInto(await tableCell(page, 'Sound', 5, 2), edits[8].text);

      // The stats file's bytes are the game's code page, windows-1252 here: é is one byte either way.
      const headings = stats.rows[0];
      const editLines = edits.map((edit) => {
        const old = stats.cell(edit.label, edit.column);
        if (edit.column >= 63 && edit.label.startsWith('Item '))
          return `Weapon attachments: ${edit.text === '1' ? '+' : '-'} ${edit.label} with Item ${edit.column === 63 ? 207 : 241}`;
        if (edit.label.startsWith('Item ')) return `${edit.label}, column ${edit.column} (${headings[edit.column - 1]}): ${old} -> ${edit.text}`;
        if (edit.label.startsWith('Sound ')) return `${edit.label}: "${old}" -> "${edit.text}"`;
        return `${edit.label}, column ${edit.column}: ${edit.label.startsWith('AmmoName') ? `"${old}" -> "${edit.text}"` : `${old} -> ${edit.text}`}`;
      });
      for (const edit of edits) stats.set(edit.label, edit.column, edit.text);
      const scratch = testInfo.outputPath('cli');
      fs.mkdirSync(scratch, { recursive: true });
      const lines = checkLines(gameFolder, game.executable, stats.text(), scratch);
      await expect(changeLines(page)).toHaveText(lines);
      // Each edit made here is among them, besides what the rebuild of the weapon attachment table drops.
      for (const line of editLines) expect(lines).toContain(line);

      for (const view of ['Weapons', 'All Items', 'Ammo Clips', 'Armour', 'Explosives', "Bobby Ray's", 'All columns']) {
        await showView(page, view);
        await itemTable(page).getByLabel('Search names').fill('');
        await snapshot(itemTable(page), testInfo, `items-${view.replace(/\W+/g, '-').toLowerCase()}`);
      }
      for (const kind of ['Attach', 'Combine2', 'AmmoName', 'Sound', 'Burst']) {
        await tableCell(page, kind, 0, 2);
        await snapshot(tables(page), testInfo, `table-${kind.toLowerCase()}`);
      }
      await snapshot(page.locator('section.editor-changes'), testInfo, 'changes');
      await showTab(page, 'Balance chart');
      await page.locator('section.balance-chart').getByRole('img').scrollIntoViewIfNeeded();
      await expect(page.locator('section.balance-chart canvas')).toBeVisible();
      await snapshot(page.locator('section.balance-chart'), testInfo, 'chart');
      // The system's dark setting.
      await page.emulateMedia({ colorScheme: 'dark' });
      await showView(page, 'Weapons');
      await snapshot(itemTable(page), testInfo, 'items-weapons-dark');
      await snapshot(page.locator('section.editor-changes'), testInfo, 'changes-dark');
      await page.emulateMedia({ colorScheme: 'light' });

      const [download] = await Promise.all([page.waitForEvent('download'), page.getByRole('button', { name: 'Save executable' }).click()]);
      expect(download.suggestedFilename()).toBe(game.executable);
      const saved = fs.readFileSync(await download.path());
      expect(saved.equals(patched(gameFolder, game.executable, stats.text(), scratch))).toBe(true);
    });

    test('refuses what does not fit, at the cell, and changes nothing', async ({ page }, testInfo) => {
      await openGame(page, game.name);
      const refusals = [
        { cell: () => itemCell(page, 3, 15), text: '256', reason: 'Item 3, column 15 (Damage): 256 does not fit: type a whole number from 0 to 255' },
        { cell: () => itemCell(page, 3, 19), text: 'far', reason: 'Item 3, column 19 (Range): not a whole number: type a whole number from 0 to 65535' },
        { cell: () => tableCell(page, 'AmmoName', 4, 3), text: 'A name much too long', reason: 'AmmoName 4, column 3: longer than 19 characters: it has 20' },
        { cell: () => tableCell(page, 'Burst', 2, 2), text: 'Ж', reason: `Burst 2, column 2: "Ж" is not in the game's character set (windows-1252)` },
      ];
      for (const refusal of refusals) {
        const cell = await refusal.cell();
        const before = await cell.textContent();
        await typeInto(cell, refusal.text);
        // The editor stays open with the value, the reason beside it.
        await expect(cell.locator('input')).toHaveValue(refusal.text);
        await expect(cell.locator('input')).toHaveAttribute('aria-invalid', 'true');
        await expect(cell.locator('input')).toHaveAccessibleDescription(refusal.reason);
        await expect(page.getByRole('alert').filter({ hasText: refusal.reason })).toBeVisible();
        await snapshot(cell.locator('xpath=ancestor::section'), testInfo, `refused-${refusals.indexOf(refusal)}`);
        await cell.locator('input').press('Escape');
        await expect(cell).toHaveText(before ?? '');
      }
      await expect(changeLines(page)).toHaveCount(0);
      await expect(page.locator('#change-summary')).toHaveText('No value differs from the opened executable.');
      await expect(page.getByRole('button', { name: 'Save executable' })).toBeDisabled();
    });

    test('undo, redo and revert all, by button and by key', async ({ page }) => {
      await openGame(page, game.name);
      const stats = new StatsFile(makeText());
      const damage = nextNumber(stats.cell('Item 3', 15), 0, 255);
      const price = nextNumber(stats.cell('Item 4', 40), 0, 65535);
      const undo = page.getByRole('button', { name: 'Undo', exact: true });
      const redo = page.getByRole('button', { name: 'Redo' });
      await typeInto(await itemCell(page, 3, 15), damage);
      // The first step can be undone at once.
      await expect(undo).toBeEnabled();
      await expect(redo).toBeDisabled();
      await showView(page, 'All Items');
      await typeInto(await itemCell(page, 4, 40), price);
      const damageLine = `Item 3, column 15 (Damage): ${stats.cell('Item 3', 15)} -> ${damage}`;
      const priceLine = `Item 4, column 40 (Price): ${stats.cell('Item 4', 40)} -> ${price}`;
      const editLines = changeLines(page).filter({ hasText: /^Item / });
      await expect(editLines).toHaveText([damageLine, priceLine]);

      // Keys act outside the cell editor: the grid's focused cell.
      await page.keyboard.press('Control+z');
      await expect(editLines).toHaveText([damageLine]);
      await page.keyboard.press('Control+y');
      await expect(editLines).toHaveText([damageLine, priceLine]);
      await page.getByRole('button', { name: 'Revert all' }).click();
      await expect(changeLines(page)).toHaveCount(0);
      await expect(page.getByRole('button', { name: 'Save executable' })).toBeDisabled();
      await page.getByRole('button', { name: 'Undo', exact: true }).click();
      await expect(editLines).toHaveText([damageLine, priceLine]);
      // One line taken back alone.
      await expect(redo).toBeEnabled();
      await page.getByRole('button', { name: `Undo ${damageLine}` }).click();
      await expect(editLines).toHaveText([priceLine]);
      // An edit after an undo leaves nothing to redo.
      await expect(redo).toBeDisabled();
      await expect(undo).toBeEnabled();
      await expect(await itemCell(page, 3, 28)).toBeVisible();
    });

    test('an import and edits after it combine; the stats file is make of the saved executable', async ({ page }, testInfo) => {
      await openGame(page, game.name);
      await page.getByLabel('Import stats file').setInputFiles(fixture(`stats/${game.name}-edited.txt`));
      await expect(page.locator('#import-status')).toHaveAttribute('data-outcome', 'warned');
      // The table shows the imported value.
      await expect(await itemCell(page, 3, 15)).toHaveText('30');
      await typeInto(await itemCell(page, 5, 15), '99');
      await expect(changeLines(page).filter({ hasText: 'Item 5, column 15 (Damage)' })).toHaveCount(1);
      await expect(changeLines(page).filter({ hasText: 'Item 3, column 15 (Damage)' })).toHaveText([/-> 30$/]);

      const scratch = testInfo.outputPath('cli');
      fs.mkdirSync(scratch, { recursive: true });
      const [savedDownload] = await Promise.all([page.waitForEvent('download'), page.getByRole('button', { name: 'Save executable' }).click()]);
      const saved = fs.readFileSync(await savedDownload.path());
      const [statsDownload] = await Promise.all([page.waitForEvent('download'), page.getByRole('button', { name: 'Download stats file' }).click()]);
      const downloaded = fs.readFileSync(await statsDownload.path());
      expect(downloaded.equals(made(gameFolder, saved, game.executable, scratch))).toBe(true);
      // The saved executable is the import patched, then its stats file with the edit patched.
      const afterImport = patched(gameFolder, game.executable, fs.readFileSync(fixture(`stats/${game.name}-edited.txt`), 'latin1'), scratch);
      const importedStats = new StatsFile(made(gameFolder, afterImport, game.executable, scratch).toString('latin1'));
      importedStats.set('Item 5', 15, '99');
      const twice = path.join(scratch, 'twice.exe');
      fs.writeFileSync(twice, afterImport);
      fs.writeFileSync(path.join(scratch, 'edit.txt'), importedStats.text(), 'latin1');
      runTool(gameFolder, [twice, path.join(scratch, 'edit.txt'), 'patch']);
      expect(saved.equals(fs.readFileSync(twice))).toBe(true);

      // The history holds the import as one step: revert all, then undo back through it.
      const importLine = changeLines(page).filter({ hasText: 'Item 3, column 15 (Damage)' });
      const editLine = changeLines(page).filter({ hasText: 'Item 5, column 15 (Damage)' });
      await page.getByRole('button', { name: 'Revert all' }).click();
      await expect(changeLines(page)).toHaveCount(0);
      await page.getByRole('button', { name: 'Undo', exact: true }).click();
      await expect(editLine).toHaveCount(1);
      await expect(importLine).toHaveCount(1);
      await page.getByRole('button', { name: 'Undo', exact: true }).click();
      await expect(editLine).toHaveCount(0);
      await expect(importLine).toHaveText([/-> 30$/]);
      await page.getByRole('button', { name: 'Undo', exact: true }).click();
      await expect(changeLines(page)).toHaveCount(0);
      await page.getByRole('button', { name: 'Redo' }).click();
      await page.getByRole('button', { name: 'Redo' }).click();
      await expect(editLine).toHaveCount(1);
      const [again] = await Promise.all([page.waitForEvent('download'), page.getByRole('button', { name: 'Save executable' }).click()]);
      expect(fs.readFileSync(await again.path()).equals(saved)).toBe(true);
    });

    test('keyboard only: arrows, Enter, Escape, Space; headings explain themselves', async ({ page }) => {
      await openGame(page, game.name);
      const stats = new StatsFile(makeText());
      const cell = await itemCell(page, 3, 15);  // reached with the arrow keys
      await page.keyboard.press('Enter');
      await expect(cell.locator('input')).toBeFocused();
      await page.keyboard.press('Control+a');
      await page.keyboard.type('abc');
      await expect(page.locator('#cell-reason')).toContainText('not a whole number');
      await page.keyboard.press('Escape');
      await expect(cell).toHaveText(stats.cell('Item 3', 15));
      const damage = nextNumber(stats.cell('Item 3', 15), 0, 255);
      await page.keyboard.press('Enter');
      await page.keyboard.press('Control+a');
      await page.keyboard.type(damage);
      await page.keyboard.press('Enter');
      await expect(cell).toHaveText(damage);
      const flag = await itemCell(page, 3, 63);
      const was = stats.cell('Item 3', 63) === '1';
      await page.keyboard.press('Space');
      await expect(flag.getByRole('checkbox')).toBeChecked({ checked: !was });
      await expect(changeLines(page).filter({ hasText: `Weapon attachments: ${was ? '-' : '+'} Item 3 with Item 207` })).toHaveCount(1);
      await page.keyboard.press('Control+z');
      await expect(flag.getByRole('checkbox')).toBeChecked({ checked: was });

      await itemCell(page, 3, 15);
      await itemTable(page).getByRole('columnheader', { name: 'Damage' }).hover();
      await expect(page.getByRole('tooltip')).toHaveText('Damage: The harm one hit does. Class "Weapons", column 15 (O) of the stats file; a whole number from 0 to 255.');
    });
  });
}

test('leaving with unsaved changes asks first', async ({ page }) => {
  // Listened to from the start: the browser hands dialogs over only once the listener's
  // subscription has gone through, which a close sent at once can beat.
  const asked = new Promise<string>((resolve) => page.once('dialog', (dialog) => {
    resolve(dialog.type());
    void dialog.accept();  // leave after all, so that the page closes
  }));
  await openGame(page, 'gold');
  const stats = new StatsFile(fs.readFileSync(expected('gold/stats.txt'), 'latin1'));
  await typeInto(await itemCell(page, 3, 15), nextNumber(stats.cell('Item 3', 15), 0, 255));
  await expect(changeLines(page).first()).toBeVisible();
  await page.close({ runBeforeUnload: true });
  expect(await asked).toBe('beforeunload');
});

test('saved changes let the page go without asking', async ({ page }) => {
  // Listened to from the start, so that a question asked could not go unseen.
  let asked = false;
  page.on('dialog', (dialog) => {
    asked = true;
    void dialog.dismiss();
  });
  await openGame(page, 'gold');
  await typeInto(await itemCell(page, 3, 15), '1');
  await Promise.all([page.waitForEvent('download'), page.getByRole('button', { name: 'Save executable' }).click()]);
  await expect(page.locator('#save-status')).toContainText('downloaded');
  await page.goto('about:blank');
  expect(asked).toBe(false);
});

test('takes every text patch reads as the value, control characters in strings, and names a lone surrogate', async ({ page }, testInfo) => {
  const game = manifest.games.find((g) => g.name === 'gold')!;
  const gameFolder = fixture(`games/${game.name}`);
  await openGame(page, game.name);
  const stats = new StatsFile(fs.readFileSync(expected(`${game.name}/stats.txt`), 'latin1'));
  const damage = nextNumber(stats.cell('Item 3', 15), 0, 255);
  // "12.0" is 12 to patch: taken, and shown as make writes it.
  const cell = await itemCell(page, 3, 15);
  await typeInto(cell, `${damage}.0`);
  await expect(page.locator('#cell-reason')).toBeHidden();
  await expect(cell).toHaveText(damage);
  stats.set('Item 3', 15, damage);
  // Control characters that a string of the executable may hold are saved as typed.
  await typeInto(await tableCell(page, 'Sound', 5, 2), 'a\u0001b\u001bc\u000bd');
  await expect(page.locator('#table-reason')).toBeHidden();
  stats.set('Sound 5', 2, 'a\u0001b\u001bc\u000bd');
  const scratch = testInfo.outputPath('cli');
  fs.mkdirSync(scratch, { recursive: true });
  const [download] = await Promise.all([page.waitForEvent('download'), page.getByRole('button', { name: 'Save executable' }).click()]);
  expect(fs.readFileSync(await download.path()).equals(patched(gameFolder, game.executable, stats.text(), scratch))).toBe(true);
  // Half of a surrogate pair is named as what it is. Made in the page: the way
  // to the browser would change it into U+FFFD.
  const burst = await tableCell(page, 'Burst', 2, 2);
  await burst.dblclick();
  await burst.locator('input').evaluate((input: HTMLInputElement) => {
    input.value = `x${String.fromCharCode(0xd800)}`;
    input.dispatchEvent(new Event('input', { bubbles: true }));
  });
  await burst.locator('input').press('Enter');
  await expect(page.locator('#table-reason')).toHaveText('Burst 2, column 2: holds U+D800, a lone surrogate: half of a character, without its other half');
});

test('a stats file saved as UTF-8 or UTF-16 imports as the same file in the code page', async ({ page }, testInfo) => {
  const game = manifest.games.find((g) => g.name === 'russian')!;
  const gameFolder = fixture(`games/${game.name}`);
  const codePage = fs.readFileSync(fixture(`stats/${game.name}-edited.txt`));
  const text = new TextDecoder('windows-1251').decode(codePage);
  const utf16 = Buffer.concat([Buffer.from([0xff, 0xfe]), Buffer.from(text, 'utf16le')]);
  const scratch = testInfo.outputPath('cli');
  fs.mkdirSync(scratch, { recursive: true });
  const expectedExecutable = patched(gameFolder, game.executable, codePage.toString('latin1'), scratch);
  for (const [name, buffer] of [['UTF-8', Buffer.from(text, 'utf8')], ['UTF-16 LE', utf16]] as const) {
    await openGame(page, game.name);
    await page.getByLabel('Import stats file').setInputFiles({ name: 'stats.txt', mimeType: 'text/plain', buffer });
    await expect(page.locator('#import-status')).toHaveAttribute('data-outcome', 'warned');
    const [download] = await Promise.all([page.waitForEvent('download'), page.getByRole('button', { name: 'Save executable' }).click()]);
    expect(fs.readFileSync(await download.path()).equals(expectedExecutable), name).toBe(true);
  }
});

test('a Russian build takes Cyrillic text in its own code page', async ({ page }, testInfo) => {
  const game = manifest.games.find((g) => g.name === 'russian')!;
  const gameFolder = fixture(`games/${game.name}`);
  await openGame(page, game.name);
  const cp1251 = new TextDecoder('windows-1251');
  const stats = new StatsFile(cp1251.decode(fs.readFileSync(expected(`${game.name}/stats.txt`))));
  await typeInto(await tableCell(page, 'Burst', 2, 2), 'Очередь');
  await expect(page.locator('#table-reason')).toBeHidden();
  const old = stats.cell('Burst 2', 2);
  await expect(changeLines(page).filter({ hasText: /^Burst 2:/ })).toHaveText([`Burst 2: "${old}" -> "Очередь"`]);
  // The same edit written into make's file in windows-1251: patch writes the same executable.
  const bytes = Buffer.from(fs.readFileSync(expected(`${game.name}/stats.txt`)));
  const edited = new StatsFile(bytes.toString('latin1'));
  edited.set('Burst 2', 2, Buffer.from([0xce, 0xf7, 0xe5, 0xf0, 0xe5, 0xe4, 0xfc]).toString('latin1'));
  const scratch = testInfo.outputPath('cli');
  fs.mkdirSync(scratch, { recursive: true });
  const [download] = await Promise.all([page.waitForEvent('download'), page.getByRole('button', { name: 'Save executable' }).click()]);
  expect(fs.readFileSync(await download.path()).equals(patched(gameFolder, game.executable, edited.text(), scratch))).toBe(true);
  await typeInto(await tableCell(page, 'Burst', 3, 2), 'Caf\u00e9');
  await expect(page.locator('#table-reason')).toHaveText(`Burst 3, column 2: "\u00e9" is not in the game's character set (windows-1251)`);
});

test('the balance chart names the item under the pointer and marks the edited ones', async ({ page }, testInfo) => {
  await openGame(page, 'gold');
  await typeInto(await itemCell(page, 3, 15), '1');
  const chart = page.locator('section.balance-chart');
  await showTab(page, 'Balance chart');
  await chart.getByRole('img').scrollIntoViewIfNeeded();
  await expect(chart.getByRole('img')).toHaveAttribute('aria-label', /^Scatter plot of 70 items of class Weapons: Damage \(column 15\) against Range \(column 19\); 1 edited\.$/);
  // Sweep the plot until a point is under the pointer.
  const plot = await chart.locator('.u-over').boundingBox();
  const hover = page.locator('#chart-hover');
  for (let y = 4; y < plot!.height && !(await hover.textContent()); y += 6)
    for (let x = 4; x < plot!.width && !(await hover.textContent()); x += 12) await page.mouse.move(plot!.x + x, plot!.y + y);
  await expect(hover).toHaveText(/^Item \d+ .*: Range \(column 19\) \d+, Damage \(column 15\) \d+/);
  await chart.getByLabel('Class', { exact: true }).selectOption('Armour');
  await expect(chart.getByRole('img')).toHaveAttribute('aria-label', /of 38 items of class Armour: Armour Durabilty \(column 52\) against Armour Strength \(column 51\)/);
  await snapshot(chart, testInfo, 'chart-armour');
});

test('an edit of a cell on shared bytes sets the other cell too, and undo takes both back', async ({ page }, testInfo) => {
  // In this build the Clip Size of item 118 is the Armour Durabilty of item 161, whose row comes later.
  const game = manifest.games.find((g) => g.name === 'gold')!;
  const gameFolder = fixture(`games/${game.name}`);
  await openGame(page, 'gold');
  const stats = new StatsFile(fs.readFileSync(expected('gold/stats.txt'), 'latin1'));
  const old = stats.cell('Item 118', 48);
  expect(stats.cell('Item 161', 52)).toBe(old);
  const value = nextNumber(old, 0, 255);
  await showView(page, 'Ammo Clips');
  const clipSize = await itemCell(page, 118, 48);
  await typeInto(clipSize, value);
  await expect(page.locator('#cell-reason')).toHaveText(
    'Item 118, column 48 (Clip Size): Also changes Item 161, column 52 (Armour Durabilty), which lies on the same bytes.',
  );
  await expect(clipSize).toHaveText(value);
  const lines = [`Item 118, column 48 (Clip Size): ${old} -> ${value}`, `Item 161, column 52 (Armour Durabilty): ${old} -> ${value}`];
  await expect(changeLines(page).filter({ hasText: /^Item / })).toHaveText(lines);
  // The saved executable holds what was typed: what patch writes for make's file with both cells edited.
  const edited = new StatsFile(stats.text());
  edited.set('Item 118', 48, value);
  edited.set('Item 161', 52, value);
  const scratch = testInfo.outputPath('cli');
  fs.mkdirSync(scratch, { recursive: true });
  expect(checkLines(gameFolder, game.executable, edited.text(), scratch).filter((line) => line.startsWith('Item '))).toEqual(lines);
  const [download] = await Promise.all([page.waitForEvent('download'), page.getByRole('button', { name: 'Save executable' }).click()]);
  const saved = fs.readFileSync(await download.path());
  expect(saved.equals(patched(gameFolder, game.executable, edited.text(), scratch))).toBe(true);
  expect(new StatsFile(made(gameFolder, saved, game.executable, scratch).toString('latin1')).cell('Item 118', 48)).toBe(value);
  await showView(page, 'Armour');
  const durability = await itemCell(page, 161, 52);
  await expect(durability).toHaveText(value);
  await expect(durability).toHaveClass(/cell-edited/);
  // One step: undo takes both back.
  await page.getByRole('button', { name: 'Undo', exact: true }).click();
  await expect(changeLines(page)).toHaveCount(0);
  await expect(durability).toHaveText(old);
  await expect(durability).not.toHaveClass(/cell-edited/);
});
