// How fast the item editor answers on the largest build, in headless
// Chromium: from picking the game folder to the first row of the item table,
// from the Enter that ends an edit to its line in the changes panel, and from
// the click on Save executable to the download. Each time is taken inside the
// page, from the event that starts the step to the change of the page that
// ends it.
import fs from 'node:fs';
import path from 'node:path';
import { pathToFileURL } from 'node:url';
import { expect, test } from '@playwright/test';
import type { Page } from '@playwright/test';
import { fixture, readManifest } from '../tests/fixtures';
import { paths } from '../tests/paths';

const kRuns = Number(process.env.TORVANE_BENCH_RUNS ?? 10);
const kTargets = { open: 500, edit: 50, save: 300 };

const median = (values: number[]) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

/** Starts a clock at the first `event` of the page that `starts` accepts, and stops it when `selector` appears. */
async function armClock(page: Page, name: string, event: string, starts: string, selector: string): Promise<void> {
  await page.evaluate(
    ({ name, event, starts, selector }) => {
      const clocks = ((window as unknown as { clocks: Record<string, number> }).clocks ??= {});
      delete clocks[name];
      let started = 0;
      const accept = new Function('event', `return ${starts};`) as (e: Event) => boolean;
      const start = (e: Event) => {
        if (started || !accept(e)) return;
        started = performance.now();
        const observer = new MutationObserver(() => {
          if (!document.querySelector(selector)) return;
          clocks[name] = performance.now() - started;
          observer.disconnect();
        });
        observer.observe(document.body, { subtree: true, childList: true, attributes: true, characterData: true });
        document.removeEventListener(event, start, true);
      };
      document.addEventListener(event, start, true);
    },
    { name, event, starts, selector },
  );
}

async function clock(page: Page, name: string): Promise<number> {
  await page.waitForFunction((n) => (window as unknown as { clocks?: Record<string, number> }).clocks?.[n] !== undefined, name);
  return page.evaluate((n) => (window as unknown as { clocks: Record<string, number> }).clocks[n], name);
}

test('the item editor on the largest build', async ({ page }) => {
  const game = readManifest().games.find((g) => g.label === 'V0.95 Beta German')!;
  // Wide enough that the item table shows the Damage column beside the side panel.
  await page.setViewportSize({ width: 1920, height: 1080 });
  const times: Record<keyof typeof kTargets, number[]> = { open: [], edit: [], save: [] };
  for (let run = 0; run < kRuns; ++run) {
    await page.goto(pathToFileURL(paths.page).href);
    await expect(page.locator('body[data-ready=true]')).toBeAttached();

    await armClock(page, 'open', 'change', "event.target.id === 'choose-game-folder'", 'section.item-table [row-id="0"] [col-id="c15"]');
    await page.getByLabel('Choose game folder').setInputFiles(fixture(`games/${game.name}`));
    times.open.push(await clock(page, 'open'));

    const value = String(100 + run);
    const cell = page.locator('section.item-table [row-id="3"] [col-id="c15"]');
    await cell.dblclick();
    await cell.locator('input').fill(value);
    await armClock(page, 'edit', 'keydown', "event.key === 'Enter'", `ol.changes li:first-child .change-line`);
    await cell.locator('input').press('Enter');
    times.edit.push(await clock(page, 'edit'));
    await expect(page.locator('ol.changes .change-line').first()).toContainText(`-> ${value}`);

    await armClock(page, 'save', 'click', "event.target.textContent === 'Save executable'", '#save-status[data-outcome]');
    await Promise.all([page.waitForEvent('download'), page.getByRole('button', { name: 'Save executable' }).click()]);
    times.save.push(await clock(page, 'save'));
  }
  const lines = [
    `${kRuns} runs, headless Chromium at 1920x1080, "${game.label}"`,
    ['step', 'median ms', 'max ms', 'target'].join('\t'),
    ...(Object.keys(kTargets) as Array<keyof typeof kTargets>).map((step) =>
      [step, median(times[step]).toFixed(1), Math.max(...times[step]).toFixed(1), `< ${kTargets[step]}: ${median(times[step]) < kTargets[step] ? 'met' : 'MISSED'}`].join('\t'),
    ),
  ];
  console.log(lines.join('\n'));
  fs.writeFileSync(path.join(paths.results, 'editor-bench.txt'), lines.join('\n') + '\n');
});
