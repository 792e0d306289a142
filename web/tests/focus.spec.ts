// Keyboard and focus beyond the grid's own keys: a dialog takes the focus
// to its first control and gives it back to the control that opened it on
// Escape; the focused cell wears a ring that stands out from its cell and
// from the selection's look, light and dark.
import fs from 'node:fs';
import { expect } from '@playwright/test';
import type { Locator, Page } from '@playwright/test';
import { expected } from './fixtures';
import { test, openGold, openPage } from './shell-support';

/** Opens a file chooser from the focused control with the keyboard and picks the files. */
async function chooseWithKeyboard(page: Page, control: Locator, files: string[]): Promise<void> {
  await control.focus();
  const [chooser] = await Promise.all([page.waitForEvent('filechooser'), page.keyboard.press('Space')]);
  await chooser.setFiles(files);
}

test('a dialog takes the focus to its first control and gives it back on Escape', async ({ page }, testInfo) => {
  page.on('filechooser', () => {});
  await openPage(page);
  await openGold(page);
  // A stats file whose item names all differ: held back with a question.
  const rows = fs.readFileSync(expected('gold/stats.txt'), 'latin1').split('\r\n').map((line) => line.split('\t'));
  for (const cells of rows) if (/^Item \d+$/.test(cells[0]) && cells[1] !== '') cells[1] = `Other ${cells[0].slice(5)}`;
  const other = testInfo.outputPath('other-build.txt');
  fs.writeFileSync(other, rows.map((cells) => cells.join('\t')).join('\r\n'), 'latin1');
  const importer = page.getByLabel('Import stats file', { exact: true });
  await chooseWithKeyboard(page, importer, [other]);
  const question = page.getByRole('dialog', { name: 'Import this file?' });
  await expect(question).toBeVisible();
  await expect(question.getByRole('button').first()).toBeFocused();
  await page.keyboard.press('Escape');
  await expect(question).toBeHidden();
  await expect(importer).toBeFocused();

  // The order of several changes files.
  const files = ['first.txt', 'second.txt'].map((name) => {
    const file = testInfo.outputPath(name);
    fs.writeFileSync(file, '# nothing to change\r\n', 'latin1');
    return file;
  });
  const applier = page.getByLabel('Apply changes files', { exact: true });
  await chooseWithKeyboard(page, applier, files);
  const order = page.getByRole('dialog', { name: 'Apply the files in this order?' });
  await expect(order).toBeVisible();
  await expect(order.getByRole('button', { name: 'Move first.txt down' })).toBeFocused();
  await page.keyboard.press('Escape');
  await expect(order).toBeHidden();
  await expect(applier).toBeFocused();
  await expect(page.locator('#changes-status')).not.toContainText('applied');
});

/** WCAG's contrast ratio of two opaque colours given as [r, g, b] in 0..255. */
function contrast(a: number[], b: number[]): number {
  const luminance = (rgb: number[]) => {
    const [r, g, bl] = rgb.map((v) => {
      const c = v / 255;
      return c <= 0.03928 ? c / 12.92 : ((c + 0.055) / 1.055) ** 2.4;
    });
    return 0.2126 * r + 0.7152 * g + 0.0722 * bl;
  };
  const [hi, lo] = [luminance(a), luminance(b)].sort((x, y) => y - x);
  return (hi + 0.05) / (lo + 0.05);
}

/** A cell's ring (outline) and the colour behind it: its own and its parents' backgrounds laid over each other. */
async function ringOf(cell: Locator) {
  return cell.evaluate((element) => {
    const rgba = (text: string) => (text.match(/[\d.]+/g) ?? []).map(Number).concat([1]).slice(0, 4);
    const layers: number[][] = [];
    for (let at: Element | null = element; at; at = at.parentElement) {
      const colour = rgba(getComputedStyle(at).backgroundColor);
      if (colour.length === 4 && colour[3] > 0) layers.push(colour);
      if (colour[3] === 1) break;
    }
    let behind = [255, 255, 255];
    for (const [r, g, b, a] of layers.reverse()) behind = [r, g, b].map((v, i) => v * a + behind[i] * (1 - a));
    const style = getComputedStyle(element);
    return { width: parseFloat(style.outlineWidth), style: style.outlineStyle, colour: rgba(style.outlineColor).slice(0, 3), behind };
  });
}

test('the focused cell has a ring of at least 2 px, contrast 3:1, unlike the selection', async ({ page }) => {
  await openPage(page);
  await openGold(page);
  const grid = page.getByRole('region', { name: 'Item table: Weapons' }).getByRole('grid');
  await page.getByRole('button', { name: 'Apply to selection' }).first().focus();
  await page.keyboard.press('Tab');
  const focused = grid.getByRole('gridcell').and(page.locator(':focus'));
  await expect(focused).toHaveCount(1);
  for (const scheme of ['light', 'dark'] as const) {
    await page.emulateMedia({ colorScheme: scheme });
    await page.keyboard.press('ArrowDown');
    // Alone, then as the first cell of a range of two.
    for (const step of ['alone', 'in a range']) {
      const ring = await ringOf(focused);
      expect(ring.style, `${scheme}, ${step}`).toBe('solid');
      expect(ring.width, `${scheme}, ${step}`).toBeGreaterThanOrEqual(2);
      expect(contrast(ring.colour, ring.behind), `${scheme}, ${step}: ${ring.colour} on ${ring.behind}`).toBeGreaterThanOrEqual(3);
      if (step === 'alone') await page.keyboard.press('Shift+ArrowDown');
    }
    await expect(grid.locator('.cell-in-range')).toHaveCount(2);
    // The other cell of the range is selected, not focused: no ring.
    const other = grid.locator('.cell-in-range:not(.ag-cell-focus)');
    await expect(other).toHaveCount(1);
    expect((await ringOf(other)).style).toBe('none');
  }
});
