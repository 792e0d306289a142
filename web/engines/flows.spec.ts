// The page's main flows, one set of steps run in each engine (Chromium,
// Firefox, WebKit): opened from the disk, a game opened by folder and by
// loose files, a cell edited, a block pasted, a stats file imported, a
// changes file applied, the work kept across a reload and restored, and the
// executable saved byte for byte as `patch` writes it. Nothing may be
// fetched and nothing may fail on the console, in any engine.
import fs from 'node:fs';
import path from 'node:path';
import { pathToFileURL } from 'node:url';
import { expect, test as base } from '@playwright/test';
import { StatsFile, nextNumber, patched } from '../tests/editor-support';
import { fixture, readManifest } from '../tests/fixtures';
import { paths } from '../tests/paths';
import { launch } from './driver';
import type { Driver, Engine } from './driver';

const test = base.extend<{ engine: Engine; lang: string; driver: Driver }>({
  engine: ['chromium', { option: true }],
  lang: ['en_US.UTF-8', { option: true }],
  driver: async ({ engine, lang }, use, testInfo) => {
    const folder = testInfo.outputPath('browser');
    const driver = await launch(engine, { folder, lang });
    try {
      await use(driver);
      expect(await driver.problems(), 'console errors, blocked content and requests').toEqual([]);
    } finally {
      await driver.close();
    }
  },
});

const manifest = readManifest();
const gold = manifest.games.find((game) => game.name === 'gold')!;
const goldFolder = fixture('games/gold');
const pageUrl = pathToFileURL(paths.page).href;

async function openPage(driver: Driver): Promise<void> {
  await driver.open(pageUrl);
  await expect.poll(() => driver.evaluate(() => document.body.dataset.ready ?? document.getElementById('start-failure')?.textContent, null)).toBe('true');
}

const textOf = (driver: Driver, selector: string) =>
  driver.evaluate((selector) => document.querySelector(selector)?.textContent ?? null, selector);
const changeCount = (driver: Driver) => driver.evaluate(() => document.querySelectorAll('[aria-label=Changes] .change-line').length, null);

/**
 * A folder dropped on the page as a file manager drops one: directory
 * entries the page walks. Where the driver cannot hand a folder to the
 * folder input (WebDriver BiDi and WebKitWebDriver take files only), this
 * is how the folder reaches the page.
 */
async function dropFolder(driver: Driver, root: string, name: string): Promise<void> {
  const files: Record<string, string> = {};
  const walk = (relative: string) => {
    const full = path.join(root, relative);
    if (fs.statSync(full).isDirectory()) for (const child of fs.readdirSync(full)) walk(path.posix.join(relative, child));
    else files[relative] = fs.readFileSync(full).toString('base64');
  };
  walk(name);
  await driver.evaluate(({ files, name }) => {
    const bytesOf = (base64: string) => Uint8Array.from(atob(base64), (c) => c.charCodeAt(0));
    const entry = (at: string): object => {
      const base = at.slice(at.lastIndexOf('/') + 1);
      if (files[at] !== undefined)
        return { isFile: true, isDirectory: false, name: base, file: (done: (f: File) => void) => done(new File([bytesOf(files[at])], base)) };
      const children = [...new Set(Object.keys(files).filter((p) => p.startsWith(at + '/')).map((p) => p.slice(at.length + 1).split('/')[0]))];
      return {
        isFile: false,
        isDirectory: true,
        name: base,
        createReader: () => {
          let given = false;
          return { readEntries: (done: (entries: object[]) => void) => { done(given ? [] : children.map((c) => entry(`${at}/${c}`))); given = true; } };
        },
      };
    };
    const data = { types: ['Files'], files: [], items: [{ kind: 'file', webkitGetAsEntry: () => entry(name) }] };
    const drop = new Event('drop', { bubbles: true, cancelable: true });
    Object.defineProperty(drop, 'dataTransfer', { value: data });
    document.body.dispatchEvent(drop);
  }, { files, name });
}

/** Text pasted on the focused cell, as Ctrl+V from a spreadsheet delivers it. */
async function paste(driver: Driver, text: string): Promise<void> {
  await driver.evaluate((text) => {
    const data = new DataTransfer();
    data.setData('text/plain', text);
    // Firefox empties the data given to an event made by a script: it is set on the event itself.
    const event = new ClipboardEvent('paste', { bubbles: true, cancelable: true });
    Object.defineProperty(event, 'clipboardData', { value: data });
    document.activeElement!.dispatchEvent(event);
  }, text);
}

const cell = (item: number, column: number) => `section.item-table [row-id="${item}"] [col-id="c${column}"]`;

/**
 * The cell focused as a person reaches it: its item's short name clicked (the
 * number's cell holds the row's pin button), then the arrow keys (the grid
 * scrolls it into view).
 */
async function focusCell(driver: Driver, item: number, column: number): Promise<void> {
  await driver.clickAt(cell(item, 2));
  const focused = () => driver.evaluate(() => document.activeElement?.getAttribute('col-id') ?? '', null);
  for (let step = 0; step < 80 && (await focused()) !== `c${column}`; ++step) await driver.press('ArrowRight');
  expect(await focused()).toBe(`c${column}`);
}

test('the page starts from the disk; it offers the folder picker with write access only where the browser has one', async ({ driver, engine }) => {
  await openPage(driver);
  expect(await textOf(driver, '#tool-version')).toMatch(/^V\d/);
  // English formatting whatever the browser's language (a POSIX locale reports "C").
  expect(await driver.evaluate(() => [navigator.language, (12345.5).toLocaleString(navigator.language)], null)).toEqual(['en-US', '12,345.5']);
  const offers = await driver.evaluate(() => ({
    folderPicker: 'showDirectoryPicker' in window,
    writingButton: [...document.querySelectorAll('button')].some((b) => b.textContent === 'Open game folder for writing back'),
    folderDrop: typeof DataTransferItem !== 'undefined' && 'webkitGetAsEntry' in DataTransferItem.prototype,
  }), null);
  // Only Chromium has a folder picker with write access; elsewhere saving downloads.
  const picker = engine === 'chromium';
  expect(offers).toEqual({ folderPicker: picker, writingButton: picker, folderDrop: true });
});

test('a game opened, edited, pasted into, imported into, given a changes file, kept across a reload and saved as patch writes it', async ({ driver }, testInfo) => {
  const scratch = testInfo.outputPath('scratch');
  fs.mkdirSync(scratch, { recursive: true });
  const edited = fs.readFileSync(fixture('stats/gold-edited.txt'), 'latin1');
  const stats = new StatsFile(edited);
  const damage = (item: number) => Number(stats.cell(`Item ${item}`, 15));
  const next = (item: number, step = 1) => String((damage(item) + step) % 256);

  await openPage(driver);
  // By folder: picked where the driver can give one, else dropped.
  if (driver.canPickFolder) await driver.setFiles('Choose game folder', [goldFolder]);
  else await dropFolder(driver, fixture('games'), 'gold');
  await expect.poll(() => textOf(driver, '#game-identity .build')).toBe(gold.label);

  // An import, then an edit, a paste and a changes file over it.
  await driver.setFiles('Import stats file', [fixture('stats/gold-edited.txt')]);
  // The edited file carries a few warnings of its own: read, in amber.
  await expect.poll(() => driver.evaluate(() => document.getElementById('import-status')?.dataset.outcome, null)).toBe('warned');
  await focusCell(driver, 3, 15);
  await driver.press('Enter');
  await driver.press('SelectAll');
  await driver.type(nextNumber(stats.cell('Item 3', 15), 0, 255));
  await driver.press('Enter');
  stats.set('Item 3', 15, nextNumber(stats.cell('Item 3', 15), 0, 255));
  await expect.poll(() => textOf(driver, cell(3, 15))).toBe(stats.cell('Item 3', 15));

  await focusCell(driver, 4, 15);
  await paste(driver, `${next(4)}\r\n${next(5)}`);
  stats.set('Item 4', 15, next(4));
  stats.set('Item 5', 15, next(5));
  await expect.poll(() => textOf(driver, cell(5, 15))).toBe(stats.cell('Item 5', 15));

  const changes = path.join(scratch, 'stronger.txt');
  fs.writeFileSync(changes, ['Changes:', `Item 6, column 15 (Damage): ${damage(6)} -> ${next(6)}`, ''].join('\r\n'), 'latin1');
  await driver.setFiles('Apply changes files', [changes]);
  stats.set('Item 6', 15, next(6));
  await expect.poll(() => textOf(driver, '[aria-label="Changes files applied"] > li')).toBe('stronger.txt: applied: 1 line changed values. Undo takes it back.');
  const unsaved = await changeCount(driver);
  expect(unsaved).toBeGreaterThan(4);

  // Reloaded, the same game opened again, by loose files that add up: the work is offered back.
  expect(await driver.problems()).toEqual([]);
  await openPage(driver);
  await driver.setFiles('Open game files', [path.join(goldFolder, gold.executable)]);
  await expect.poll(() => textOf(driver, '#game-status')).toBe(`${gold.label} found: ${gold.executable}. Now add the data/binarydata folder, or pick the whole game folder.`);
  const descriptions = fs.readdirSync(path.join(goldFolder, 'data/binarydata')).map((f) => path.join(goldFolder, 'data/binarydata', f));
  await driver.setFiles('Open game files', descriptions);
  await expect.poll(() => textOf(driver, '#question-heading')).toBe('Restore your unsaved work?');
  await driver.click('Restore');
  await expect.poll(() => changeCount(driver)).toBe(unsaved);
  expect(await textOf(driver, '#changes-files-applied')).toBe('Changes files applied: stronger.txt');

  // Saved: a download (no engine here writes back over a file it was given by a file input).
  await driver.click('Save executable');
  const expected = patched(goldFolder, gold.executable, stats.text(), scratch);
  const saved = path.join(driver.downloads, gold.executable);
  await expect.poll(() => fs.existsSync(saved) && fs.readFileSync(saved).equals(expected), { timeout: 30_000 }).toBe(true);
});
