// The page against the command-line tool: for the same files it must write
// the same bytes and print the same messages. Each state is photographed
// into the test's results folder, to be looked at.
import fs from 'node:fs';
import http from 'node:http';
import type { AddressInfo } from 'node:net';
import { pathToFileURL } from 'node:url';
import { expect, test as base } from '@playwright/test';
import type { Page, TestInfo } from '@playwright/test';
import { afterBanner, changeLines, expected, fixture, inPageOrder, readManifest } from './fixtures';
import { paths } from './paths';

const manifest = readManifest();
// Where the static server of the test below serves the page, once it runs.
let servedPage = '';

// Nothing may leave the computer: every test checks that the page asked for
// nothing beyond itself, its data and its downloads.
const test = base.extend<{ page: Page }>({
  page: async ({ page }, use) => {
    const requested: string[] = [];
    page.on('request', (request) => requested.push(request.url()));
    await use(page);
    const pageUrls = [pathToFileURL(paths.page).href, servedPage];
    expect(requested.filter((url) => !pageUrls.includes(url) && !/^(data|blob):/.test(url))).toEqual([]);
  },
});

async function openPage(page: Page): Promise<void> {
  await page.goto(pathToFileURL(paths.page).href);
  await expect(page.locator('body[data-ready=true]')).toBeAttached();
}

async function snapshot(page: Page, testInfo: TestInfo, state: string): Promise<void> {
  await page.screenshot({ path: testInfo.outputPath(`${state}.png`), fullPage: true });
}

async function downloadOf(page: Page, buttonName: string) {
  const [download] = await Promise.all([
    page.waitForEvent('download'),
    page.getByRole('button', { name: buttonName }).click(),
  ]);
  return { name: download.suggestedFilename(), bytes: fs.readFileSync(await download.path()) };
}

const messagesOf = (page: Page, step: string) => page.getByLabel(`Messages of ${step}`, { exact: true });

test.describe('a game folder of each build', () => {
  for (const game of manifest.games) {
    test(`${game.label}: makes and patches as the tool does`, async ({ page }, testInfo) => {
      await openPage(page);
      // Before a game is open there is nothing to save, nor a button for it.
      await expect(page.getByRole('button', { name: 'Save executable' })).toBeHidden();
      await page.getByLabel('Choose game folder').setInputFiles(fixture(`games/${game.name}`));
      await expect(page.locator('#game-status')).toContainText(`${game.label} version of executable detected`);
      await snapshot(page, testInfo, 'opened');

      const stats = await downloadOf(page, 'Download stats file');
      expect(stats.name).toBe('stats.txt');
      expect(stats.bytes.equals(fs.readFileSync(expected(`${game.name}/stats.txt`)))).toBe(true);

      await page.getByLabel('Import stats file').setInputFiles(fixture(`stats/${game.name}-edited.txt`));
      const step = `Import stats file: ${game.name}-edited.txt`;
      const patchOutput = afterBanner(fs.readFileSync(expected(`${game.name}/patch-output.txt`), 'latin1'));
      const beforeSave = patchOutput.slice(0, patchOutput.lastIndexOf('\nSaving binary data...'));
      await expect(messagesOf(page, step)).toHaveText(beforeSave.replace(/^\n+/, ''), { useInnerText: false });
      const warnings = page.getByRole('list', { name: 'Warnings', exact: true });
      await expect(warnings.getByRole('listitem')).toHaveText([
        'Item 3, column 16 (Prestige): not a whole number; the value was left unchanged.',
        'Item 4, column 21 (Unknown): empty; the value was left unchanged.',
        'Attach 9999: no such row in its table; the row was ignored.',
      ]);
      const decode = (file: string) => changeLines(new TextDecoder(game.label.endsWith('Russian') ? 'windows-1251' : 'windows-1252').decode(fs.readFileSync(expected(`${game.name}/${file}`))));
      const changes = inPageOrder(decode('check-output.txt'), decode('check-unedited.txt'));
      expect(changes.length).toBeGreaterThan(3);
      await expect(page.getByRole('list', { name: 'Changes' }).locator('.change-line')).toHaveText(changes);
      await snapshot(page, testInfo, 'imported');

      const saved = await downloadOf(page, 'Save executable');
      expect(saved.name).toBe(game.executable);
      expect(saved.bytes.equals(fs.readFileSync(expected(`${game.name}/${game.executable}`)))).toBe(true);
      await expect(page.locator('#save-status')).toContainText(`${game.executable} was downloaded`);
      await snapshot(page, testInfo, 'saved');
    });
  }

  test('files picked one by one, and a folder in other letter case, open alike', async ({ page }, testInfo) => {
    await openPage(page);
    await page
      .getByLabel('Open game files')
      .setInputFiles(['JA2.exe', 'data/binarydata/itemdesc.edt', 'data/binarydata/braydesc.edt'].map((f) => fixture(`games/gold/${f}`)));
    await expect(page.locator('#game-status')).toContainText('V1.12 (JA2 Gold) version of executable detected');
    const loose = await downloadOf(page, 'Download stats file');

    await page.getByLabel('Choose game folder').setInputFiles(fixture(manifest.mixedCase));
    await expect(page.locator('#game-status')).toContainText('Executable: gold-mixed-case/JA2.EXE');
    await snapshot(page, testInfo, 'mixed-case');
    const mixed = await downloadOf(page, 'Download stats file');
    const made = fs.readFileSync(expected('gold/stats.txt'));
    expect(loose.bytes.equals(made)).toBe(true);
    expect(mixed.bytes.equals(made)).toBe(true);
  });
});

test.describe('refusals give the tool\'s messages under Messages, plain words at the pick and nothing to save', () => {
  const refusedFolders = [
    {
      what: 'an unknown executable',
      folder: manifest.unknown,
      output: 'unknown',
      outcome: 'refused',
      status: /^unknown\/JA2\.exe is not a build of the game the tool knows: its size \(\d+ bytes\) is that of no build the tool knows\. Open the executable the game runs/,
      checklist: [],
    },
    {
      what: 'a missing description file',
      folder: manifest.noItemDescriptions,
      output: 'no-item-descriptions',
      outcome: 'next-step',
      status: /^V1\.12 \(JA2 Gold\) found: no-item-descriptions\/JA2\.exe\. Now add the data\/binarydata folder, or pick the whole game folder\.$/,
      checklist: [
        'no-item-descriptions/JA2.exe ✓',
        'data/binarydata/itemdesc.edt missing: pick the game’s data/binarydata folder or the whole game folder',
        'data/binarydata/braydesc.edt ✓',
      ],
    },
  ];
  for (const refused of refusedFolders) {
    test(refused.what, async ({ page }, testInfo) => {
      await openPage(page);
      await page.getByLabel('Choose game folder').setInputFiles(fixture(refused.folder));
      const message = afterBanner(fs.readFileSync(expected(`${refused.output}/output.txt`), 'latin1'));
      await expect(page.locator('[role=log][aria-label=Messages] .report').first()).toContainText(message.trim());
      await expect(page.locator('#game-status')).toHaveText(refused.status);
      await expect(page.locator('#game-status')).toHaveAttribute('data-outcome', refused.outcome);
      await expect(page.getByRole('list', { name: 'Game files' }).getByRole('listitem')).toHaveText(refused.checklist);
      for (const name of ['Download stats file', 'Save executable']) await expect(page.getByRole('button', { name })).toBeHidden();
      await expect(page.getByLabel('Import stats file')).toBeDisabled();
      await snapshot(page, testInfo, 'refused');
    });
  }

  test('a stats file with a bad heading line', async ({ page }, testInfo) => {
    await openPage(page);
    await page.getByLabel('Choose game folder').setInputFiles(fixture('games/gold'));
    await expect(page.locator('#game-status')).toContainText('V1.12 (JA2 Gold) version of executable detected');
    await page.getByLabel('Import stats file').setInputFiles(fixture(manifest.badHeading));
    const output = afterBanner(fs.readFileSync(expected('bad-heading/output.txt'), 'latin1'));
    await expect(messagesOf(page, 'Import stats file: bad-heading.txt')).toHaveText(output.replace(/^\n+/, ''), { useInnerText: false });
    await expect(page.locator('#import-status')).toHaveAttribute('data-outcome', 'refused');
    await expect(page.getByRole('button', { name: 'Save executable' })).toBeDisabled();
    await snapshot(page, testInfo, 'bad-heading');
  });
});

test('the page starts with nothing on the console: no error, no warning, no refusal of its own policy', async ({ page }) => {
  const said: string[] = [];
  page.on('console', (message) => {
    if (message.type() === 'error' || message.type() === 'warning') said.push(`${message.type()}: ${message.text()}`);
  });
  page.on('pageerror', (error) => said.push(`uncaught: ${error.message}`));
  await openPage(page);
  await page.getByLabel('Choose game folder').setInputFiles(fixture('games/gold'));
  await expect(page.locator('#game-status')).toContainText('V1.12 (JA2 Gold) version of executable detected');
  expect(said).toEqual([]);
});

test('the page served by a static web server works as from the disk', async ({ page }, testInfo) => {
  const server = http.createServer((request, response) => {
    if (request.url !== '/index.html') {
      response.writeHead(404).end();
      return;
    }
    response.writeHead(200, { 'Content-Type': 'text/html' }).end(fs.readFileSync(paths.page));
  });
  await new Promise<void>((listening) => server.listen(0, '127.0.0.1', listening));
  try {
    servedPage = `http://127.0.0.1:${(server.address() as AddressInfo).port}/index.html`;
    await page.goto(servedPage);
    await expect(page.locator('body[data-ready=true]')).toBeAttached();
    await page.getByLabel('Choose game folder').setInputFiles(fixture('games/ub'));
    await expect(page.locator('#game-status')).toContainText('UB V1.01 version of executable detected');
    const stats = await downloadOf(page, 'Download stats file');
    expect(stats.bytes.equals(fs.readFileSync(expected('ub/stats.txt')))).toBe(true);
    await snapshot(page, testInfo, 'served');
  } finally {
    server.close();
  }
});
