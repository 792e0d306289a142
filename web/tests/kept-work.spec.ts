// Work kept in the browser is checked before it is offered: a record of
// another shape, of another executable, with a step the core refuses or a
// count that a restore would not give is set aside with a plain note, and
// never throws; a record that fits is offered with the count it restores.
import crypto from 'node:crypto';
import fs from 'node:fs';
import path from 'node:path';
import { expect } from '@playwright/test';
import type { Page } from '@playwright/test';
import { itemCell, typeInto } from './editor-support';
import { expected, fixture } from './fixtures';
import { changeList, chooseFolder, everyLook, gold, openGold, openPage, test } from './shell-support';

test.describe.configure({ timeout: 120_000 });

const goldSha256 = crypto.createHash('sha256').update(fs.readFileSync(fixture(`games/gold/${gold.executable}`))).digest('hex');
const key = `unsaved-work:${goldSha256}`;
/** Noon on 3 January (UTC): the same day in every time zone of the machines the tests run on. */
const thirdOfJanuary = Date.UTC(2027, 0, 3, 12);

/** A stored record as the test writes it: a stats file's bytes given as base64 under `bytes64`. */
type Stored = Record<string, unknown>;

async function store(page: Page, name: string, record: Stored | null): Promise<void> {
  await page.evaluate(({ name, record }) => new Promise<void>((done, failed) => {
    const revive = (value: unknown): unknown => {
      if (Array.isArray(value)) return value.map(revive);
      if (typeof value !== 'object' || value === null) return value;
      const object = value as Record<string, unknown>;
      if (typeof object.bytes64 === 'string') {
        const { bytes64, ...rest } = object;
        return { ...rest, bytes: Uint8Array.from(atob(bytes64 as string), (c) => c.charCodeAt(0)) };
      }
      return Object.fromEntries(Object.entries(object).map(([k, v]) => [k, revive(v)]));
    };
    const opened = indexedDB.open('keyval-store');
    opened.onupgradeneeded = () => opened.result.createObjectStore('keyval');
    opened.onsuccess = () => {
      const transaction = opened.result.transaction('keyval', 'readwrite');
      transaction.objectStore('keyval').put(revive(record), name);
      transaction.oncomplete = () => done();
      transaction.onerror = () => failed(transaction.error);
    };
  }), { name, record });
}

async function clearStore(page: Page): Promise<void> {
  await page.evaluate(() => new Promise<void>((done) => {
    const opened = indexedDB.open('keyval-store');
    opened.onsuccess = () => {
      const transaction = opened.result.transaction('keyval', 'readwrite');
      transaction.objectStore('keyval').clear();
      transaction.oncomplete = () => done();
    };
  }));
}

async function storedKeys(page: Page): Promise<string[]> {
  return page.evaluate(() => new Promise<string[]>((done) => {
    const opened = indexedDB.open('keyval-store');
    opened.onsuccess = () => {
      const keys = opened.result.transaction('keyval').objectStore('keyval').getAllKeys();
      keys.onsuccess = () => done(keys.result.map(String));
    };
  }));
}

async function storedRecord(page: Page): Promise<Stored> {
  return page.evaluate((key) => new Promise<Stored>((done) => {
    const opened = indexedDB.open('keyval-store');
    opened.onsuccess = () => {
      const got = opened.result.transaction('keyval').objectStore('keyval').get(key);
      got.onsuccess = () => done(got.result as Stored);
    };
  }), key);
}

test('kept work is checked before it is offered; what does not fit is set aside with a note', async ({ page }, testInfo) => {
  const errors: string[] = [];
  page.on('pageerror', (error) => errors.push(error.message));
  page.on('dialog', (dialog) => void dialog.accept());  // leaving despite unsaved work
  await openPage(page);
  await openGold(page);
  // A record as the page keeps it: one typed value.
  const damage = await itemCell(page, 3, 15);
  const old = Number(await damage.textContent());
  await typeInto(damage, String(old === 0 ? 1 : old - 1));
  await expect.poll(() => storedKeys(page)).toEqual([key]);
  const good = await storedRecord(page);
  const changeCount = good.changeCount as number;
  expect(changeCount).toBeGreaterThan(0);
  const recipe = good.recipe as { imports: unknown[]; edits: Array<{ row: number; column: number; text: string }> };
  expect(recipe.imports).toEqual([]);
  const ubStats = fs.readFileSync(expected('ub/stats.txt')).toString('base64');

  const unfit: Array<[string, Stored | null, string]> = [
    ['no recipe', { ...good, keptAt: thirdOfJanuary, recipe: null }, 'Unsaved work from 3 January'],
    ['no record at all, only null', null, ''],
    ['a date that is no date', { ...good, keptAt: 'soon' }, 'Unsaved work kept in this browser'],
    ['another executable\'s SHA-256', { ...good, keptAt: thirdOfJanuary, sha256: '0'.repeat(64) }, 'Unsaved work from 3 January'],
    ['an edit the core refuses', { ...good, keptAt: thirdOfJanuary, recipe: { imports: [], edits: [{ ...recipe.edits[0], text: '300' }] } }, 'Unsaved work from 3 January'],
    ['an edit of a row the game lacks', { ...good, keptAt: thirdOfJanuary, recipe: { imports: [], edits: [{ row: 99999, column: 15, text: '1' }] } }, 'Unsaved work from 3 January'],
    ['another build\'s stats file under this executable, with the count of the other', {
      keptAt: thirdOfJanuary, changeCount: 31, recipe: { imports: [{ name: 'stats.txt', bytes64: ubStats, editsBefore: [] }], edits: [] },
    }, 'Unsaved work from 3 January'],
    ['a count a restore would not give', { ...good, keptAt: thirdOfJanuary, changeCount: changeCount + 5 }, 'Unsaved work from 3 January'],
  ];
  const offer = page.getByRole('dialog', { name: 'Restore your unsaved work?' });
  for (const [what, record, lead] of unfit) {
    await store(page, key, record);
    await page.reload();
    await expect(page.locator('body[data-ready=true]')).toBeAttached();
    await chooseFolder(page, 'games/gold');
    const status = page.locator('#game-status');
    await expect(status, what).toContainText('V1.12 (JA2 Gold) version of executable detected');
    if (record !== null) {
      await expect(status, what).toContainText(`${lead} could not be restored: it does not fit this executable.`);
      await expect(page.locator('#game-notice p').filter({ hasText: 'could not be restored' }), what).toHaveText(`${lead} could not be restored: it does not fit this executable.`);
      await expect.poll(() => storedKeys(page), what).toEqual([`unsaved-work-set-aside:${goldSha256}`]);
      if (what === 'no recipe') await everyLook(page, testInfo, 'kept-work-set-aside');
    }
    await expect(offer, what).toBeHidden();
    await expect(changeList(page), what).toHaveCount(0);
    await clearStore(page);
  }

  // The record that fits: offered with the count it restores, dates as dates.
  await store(page, key, { ...good, keptAt: thirdOfJanuary });
  await page.reload();
  await expect(page.locator('body[data-ready=true]')).toBeAttached();
  await chooseFolder(page, 'games/gold');
  await expect(offer).toContainText(`${changeCount} value${changeCount === 1 ? '' : 's'} changed and not saved`);
  await expect(offer).not.toContainText('Invalid');
  await offer.getByRole('button', { name: 'Restore' }).click();
  await expect(page.locator('#unsaved-count')).toHaveText(`${changeCount} unsaved`);
  const when = new Date(thirdOfJanuary).toLocaleString();
  await page.getByRole('button', { name: 'Changes and messages' }).isVisible();
  expect(await page.locator('#side-panel').textContent()).toContain(`${changeCount} change${changeCount === 1 ? '' : 's'} restored from ${when}.`);
  expect(errors).toEqual([]);
});
