// How fast the item editor answers on the largest build, in headless
// Chromium: from picking the game folder to the first row of the item table,
// from the Enter that ends an edit (Class1, the first column in view) to its line in the changes panel, from the
// paste of a block of 20 rows by 10 columns to the last of its change lines,
// and from the click on Save executable to the download. Each time is taken
// inside the page, from the event that starts the step to the change of the
// page that ends it.
import fs from 'node:fs';
import path from 'node:path';
import { pathToFileURL } from 'node:url';
import { expect, test } from '@playwright/test';
import type { Page } from '@playwright/test';
import { fixture, readManifest } from '../tests/fixtures';
import { paths } from '../tests/paths';

const kRuns = Number(process.env.TORVANE_BENCH_RUNS ?? 15);
const kTargets = { open: 100, edit: 16, 'edit again': 16, paste: 50, save: 300 };

// 20 rows by 10 columns of Weapons values that fit every column: Class1 to Damage, Prestige, Clip Size.
const kBlock = Array.from({ length: 20 }, (_, row) => Array.from({ length: 10 }, (_, column) => String((row * 10 + column) % 100 + 1)).join('\t')).join('\r\n');

const median = (values: number[]) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

/**
 * Starts a clock at the first `event` of the page that `starts` accepts, and
 * stops it when `selector` appears (holding `text`, where one is given).
 */
async function armClock(page: Page, name: string, event: string, starts: string, selector: string, text = ''): Promise<void> {
  await page.evaluate(
    ({ name, event, starts, selector, text }) => {
      const clocks = ((window as unknown as { clocks: Record<string, number> }).clocks ??= {});
      delete clocks[name];
      let started = 0;
      const accept = new Function('event', `return ${starts};`) as (e: Event) => boolean;
      const start = (e: Event) => {
        if (started || !accept(e)) return;
        started = performance.now();
        const observer = new MutationObserver(() => {
          if (![...document.querySelectorAll(selector)].some((found) => found.textContent?.includes(text))) return;
          clocks[name] = performance.now() - started;
          observer.disconnect();
        });
        observer.observe(document.body, { subtree: true, childList: true, attributes: true, characterData: true });
        document.removeEventListener(event, start, true);
      };
      document.addEventListener(event, start, true);
    },
    { name, event, starts, selector, text },
  );
}

async function clock(page: Page, name: string): Promise<number> {
  await page.waitForFunction((n) => (window as unknown as { clocks?: Record<string, number> }).clocks?.[n] !== undefined, name);
  return page.evaluate((n) => (window as unknown as { clocks: Record<string, number> }).clocks[n], name);
}

test('the item editor on the largest build', async ({ page }) => {
  const game = readManifest().games.find((g) => g.label === 'V0.95 Beta German')!;
  await page.setViewportSize({ width: 1280, height: 720 });
  await page.context().grantPermissions(['clipboard-read', 'clipboard-write']);
  const times: Record<keyof typeof kTargets, number[]> = { open: [], edit: [], 'edit again': [], paste: [], save: [] };
  for (let run = 0; run < kRuns; ++run) {
    await page.goto(pathToFileURL(paths.page).href);
    await expect(page.locator('body[data-ready=true]')).toBeAttached();

    await armClock(page, 'open', 'change', "event.target.id === 'choose-game-folder'", 'section.item-table [row-id="0"] [col-id="c7"]');
    await page.getByLabel('Choose game folder').setInputFiles(fixture(`games/${game.name}`));
    times.open.push(await clock(page, 'open'));

    const value = String(100 + run);
    const cell = page.locator('section.item-table [row-id="3"] [col-id="c7"]');
    await cell.dblclick();
    await cell.locator('input').fill(value);
    await armClock(page, 'edit', 'keydown', "event.key === 'Enter'", `ol.changes li:first-child .change-line`);
    await cell.locator('input').press('Enter');
    times.edit.push(await clock(page, 'edit'));
    await expect(page.locator('ol.changes .change-line').first()).toContainText(`-> ${value}`);

    // The page's first edit also warms the core's code; the next one is what a modder meets from then on.
    const next = page.locator('section.item-table [row-id="4"] [col-id="c7"]');
    await next.dblclick();
    await next.locator('input').fill(value);
    await armClock(page, 'edit again', 'keydown', "event.key === 'Enter'", 'ol.changes .change-line', `Item 4, column 7 (Class1): `);
    await next.locator('input').press('Enter');
    times['edit again'].push(await clock(page, 'edit again'));
    await expect(page.locator('ol.changes .change-line').filter({ hasText: 'Item 4, column 7 (Class1): ' })).toContainText(`-> ${value}`);

    // The block goes from item 1, column 7 (Class1) on; each run's values differ from the last run's page.
    await page.locator('section.item-table [row-id="1"] [col-id="c7"]').click();
    await page.evaluate((text) => navigator.clipboard.writeText(text), kBlock);
    await armClock(page, 'paste', 'paste', 'true', '#cell-reason[data-tone="done"]');
    await page.keyboard.press('Control+v');
    times.paste.push(await clock(page, 'paste'));
    await expect(page.locator('#cell-reason')).toContainText(/^Pasted \d+ values as one step/);

    await armClock(page, 'save', 'click', "event.target.textContent === 'Save executable'", '#save-status[data-outcome]');
    await Promise.all([page.waitForEvent('download'), page.getByRole('button', { name: 'Save executable' }).click()]);
    times.save.push(await clock(page, 'save'));
  }
  const lines = [
    `${kRuns} runs, headless Chromium at 1280x720, "${game.label}"`,
    ['step', 'median ms', 'max ms', 'target'].join('\t'),
    ...(Object.keys(kTargets) as Array<keyof typeof kTargets>).map((step) =>
      [step, median(times[step]).toFixed(1), Math.max(...times[step]).toFixed(1), `< ${kTargets[step]}: ${median(times[step]) < kTargets[step] ? 'met' : 'MISSED'}`].join('\t'),
    ),
  ];
  console.log(lines.join('\n'));
  fs.writeFileSync(path.join(paths.results, 'editor-bench.txt'), lines.join('\n') + '\n');
});
