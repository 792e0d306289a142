// How fast the page opens the largest build and makes its stats file, and
// imports an edited stats file and saves the executable, in headless
// Chromium; and how large the page is. Each step is timed inside the page
// (the torvane:* performance measures), from the user's action to the
// download or the message it ends in.
import fs from 'node:fs';
import path from 'node:path';
import { pathToFileURL } from 'node:url';
import { expect, test } from '@playwright/test';
import type { Page } from '@playwright/test';
import { fixture, readManifest } from '../tests/fixtures';
import { paths } from '../tests/paths';

const kRuns = Number(process.env.TORVANE_BENCH_RUNS ?? 15);
const kTargetMs = 300;
const kPageTargetBytes = 1.5 * 1024 * 1024;

async function stepTimes(page: Page): Promise<Record<string, number>> {
  return page.evaluate(() =>
    Object.fromEntries(
      performance
        .getEntriesByType('measure')
        .filter((entry) => entry.name.startsWith('torvane:'))
        .map((entry) => [entry.name.slice('torvane:'.length), entry.duration]),
    ),
  );
}

async function clickForDownload(page: Page, name: string): Promise<void> {
  await Promise.all([page.waitForEvent('download'), page.getByRole('button', { name }).click()]);
}

const median = (values: number[]) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

test('the largest build, made and patched', async ({ page }) => {
  const game = readManifest().games.find((g) => g.label === 'V0.95 Beta German')!;
  const statsFile = fixture(`stats/${game.name}-edited.txt`);
  const runs: Array<Record<string, number>> = [];
  for (let run = 0; run < kRuns; ++run) {
    await page.goto(pathToFileURL(paths.page).href);
    await expect(page.locator('body[data-ready=true]')).toBeAttached();
    await page.getByLabel('Choose game folder').setInputFiles(fixture(`games/${game.name}`));
    await expect(page.locator('#game-status')).toContainText(game.label);
    await clickForDownload(page, 'Download stats file');
    await page.getByLabel('Import stats file', { exact: true }).setInputFiles(statsFile);
    // Read, its warnings (the edited file's) in amber.
    await expect(page.locator('#import-status')).toHaveAttribute('data-outcome', /^(read|warned)$/);
    await clickForDownload(page, 'Save executable');
    await expect(page.locator('#save-status')).toContainText('downloaded');
    runs.push(await stepTimes(page));
  }
  const column = (step: string) => runs.map((r) => r[step]);
  const sums = {
    'open + make': runs.map((r) => r.open + r.make),
    'import + save': runs.map((r) => r.import + r.save),
  };
  const rows: string[][] = [];
  for (const step of ['open', 'make', 'import', 'save']) {
    rows.push([step, median(column(step)).toFixed(1), Math.max(...column(step)).toFixed(1), '']);
  }
  for (const [name, values] of Object.entries(sums)) {
    const met = median(values) < kTargetMs;
    rows.push([name, median(values).toFixed(1), Math.max(...values).toFixed(1), `< ${kTargetMs}: ${met ? 'met' : 'MISSED'}`]);
  }
  const pageBytes = fs.statSync(paths.page).size;
  const statsBytes = fs.statSync(statsFile).size;
  const lines = [
    `${kRuns} runs, headless Chromium, "${game.label}" (${fs.statSync(path.join(fixture(`games/${game.name}`), game.executable)).size} bytes), stats file of ${statsBytes} bytes`,
    ['step', 'median ms', 'max ms', 'target'].join('\t'),
    ...rows.map((row) => row.join('\t')),
    `page: ${pageBytes} bytes (< ${kPageTargetBytes}: ${pageBytes < kPageTargetBytes ? 'met' : 'MISSED'})`,
  ];
  console.log(lines.join('\n'));
  fs.writeFileSync(path.join(paths.results, 'page-bench.txt'), lines.join('\n') + '\n');
});
