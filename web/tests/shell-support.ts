// What the tests of the page's screen share: the page opened with a check
// that it asks for nothing from the network, the game opened, downloads,
// drops as a file manager makes them, and every look of a state.
import fs from 'node:fs';
import path from 'node:path';
import { pathToFileURL } from 'node:url';
import AxeBuilder from '@axe-core/playwright';
import { expect } from '@playwright/test';
import type { Page, TestInfo } from '@playwright/test';
import { changeLines, expected, fixture, inPageOrder, modderLines, readManifest, rebuildLines } from './fixtures';
import { paths } from './paths';
import { test as base } from './throttle';

export const manifest = readManifest();

// Nothing may leave the computer.
export const test = base.extend<{ page: Page }>({
  page: async ({ page }, use) => {
    const requested: string[] = [];
    page.on('request', (request) => requested.push(request.url()));
    await use(page);
    expect(requested.filter((url) => url !== pathToFileURL(paths.page).href && !/^(data|blob):/.test(url))).toEqual([]);
  },
});

export async function openPage(page: Page): Promise<void> {
  await page.goto(pathToFileURL(paths.page).href);
  await expect(page.locator('body[data-ready=true]')).toBeAttached();
}

export const gold = manifest.games.find((game) => game.name === 'gold')!;
export const checklist = (page: Page) => page.getByRole('list', { name: 'Game files' }).getByRole('listitem');
export const changeList = (page: Page) => page.getByRole('list', { name: 'Changes' }).locator('.change-line');
export const buildName = (page: Page) => page.locator('#game-identity .build');

export async function chooseFolder(page: Page, folder: string): Promise<void> {
  await page.getByLabel('Choose game folder').setInputFiles(fixture(folder));
}

export async function openGold(page: Page): Promise<void> {
  await chooseFolder(page, 'games/gold');
  await expect(buildName(page)).toHaveText(gold.label);
}

export async function downloadOf(page: Page, buttonName: string) {
  const [download] = await Promise.all([page.waitForEvent('download'), page.getByRole('button', { name: buttonName }).click()]);
  return { name: download.suggestedFilename(), bytes: fs.readFileSync(await download.path()) };
}

/** The change lines `check` printed for the edited stats file of the build. */
export const checkedLines = (name: string) =>
  inPageOrder(changeLines(fs.readFileSync(expected(`${name}/check-output.txt`), 'latin1')), rebuildLines(name));
/** Of those, the lines the page counts as the modder's: the rebuild's own left out. */
export const modderCount = (name: string) =>
  modderLines(changeLines(fs.readFileSync(expected(`${name}/check-output.txt`), 'latin1')), rebuildLines(name)).length;

export async function importEdited(page: Page, name = 'gold'): Promise<void> {
  await page.getByLabel('Import stats file', { exact: true }).setInputFiles(fixture(`stats/${name}-edited.txt`));
  await expect(page.locator('#import-status')).toHaveAttribute('data-outcome', 'warned');
}

export const sizes = [
  { name: '1366x768', width: 1366, height: 768 },
  { name: '1920x1080', width: 1920, height: 1080 },
  { name: '390', width: 390, height: 844 },
];

/**
 * Waits until no transition or finite animation runs in the page. AG Grid
 * fades a tooltip out over a second as the pointer leaves it (or a window
 * size moves it away), and its columns slide to a new width: axe judges the
 * colours of a half-faded tooltip against what shows through it.
 */
async function motionEnded(page: Page): Promise<void> {
  await page.evaluate(async () => {
    for (;;) {
      const moving = document.getAnimations().filter((a) => a.playState === 'running' && a.effect?.getComputedTiming().iterations !== Infinity);
      if (moving.length === 0) return;
      await Promise.all(moving.map((a) => a.finished.catch(() => undefined)));
    }
  });
}

/**
 * axe over the page standing still: run again when a transition began while
 * it looked (a tooltip's own timer can hide it at any moment).
 */
async function stillAxe(page: Page) {
  await page.evaluate(() => {
    const counted = window as unknown as { motions?: number };
    if (counted.motions !== undefined) return;
    counted.motions = 0;
    for (const type of ['transitionrun', 'animationstart']) document.addEventListener(type, () => ++counted.motions!, true);
  });
  const motions = () => page.evaluate(() => (window as unknown as { motions: number }).motions);
  for (let look = 1; ; ++look) {
    await motionEnded(page);
    const before = await motions();
    const results = await new AxeBuilder({ page }).analyze();
    if ((await motions()) === before || look === 5) return results;
  }
}

/**
 * The state at every window size, light and dark: a screenshot of each (the
 * window, as a modder sees it) and no accessibility violation of any impact.
 */
export async function everyLook(page: Page, testInfo: TestInfo, state: string): Promise<void> {
  const violations: string[] = [];
  for (const scheme of ['light', 'dark'] as const) {
    await page.emulateMedia({ colorScheme: scheme });
    for (const size of sizes) {
      await page.setViewportSize({ width: size.width, height: size.height });
      await page.screenshot({ path: path.join(paths.results, 'screens', `${state}-${size.name}-${scheme}.png`) });
      if (size.name === '1920x1080') continue;  // the same layout as at 1366x768, only larger
      const results = await stillAxe(page);
      for (const v of results.violations)
        violations.push(`${scheme} ${size.name}: ${v.id} (${v.impact}): ${v.nodes.map((n) => `${n.target.join(' ')} ${n.failureSummary ?? ''}`).join('; ')}`);
    }
  }
  await page.emulateMedia({ colorScheme: 'light' });
  await page.setViewportSize({ width: 1366, height: 768 });
  testInfo.annotations.push({ type: 'state', description: state });
  expect(violations, `accessibility of ${state}`).toEqual([]);
}

/** Drops files on the page as a file manager does: folders as directory entries, walked by the page. */
export async function dropEntries(page: Page, root: string, names: string[]): Promise<void> {
  const files: Record<string, string> = {};
  const walk = (relative: string) => {
    const full = path.join(root, relative);
    if (fs.statSync(full).isDirectory()) for (const child of fs.readdirSync(full)) walk(path.posix.join(relative, child));
    else files[relative] = fs.readFileSync(full).toString('base64');
  };
  names.forEach(walk);
  await page.evaluate(({ files, names }) => {
    const bytesOf = (base64: string) => Uint8Array.from(atob(base64), (c) => c.charCodeAt(0));
    const entry = (at: string): object => {
      const name = at.slice(at.lastIndexOf('/') + 1);
      if (files[at] !== undefined)
        return { isFile: true, isDirectory: false, name, file: (done: (f: File) => void) => done(new File([bytesOf(files[at])], name)) };
      const children = [...new Set(Object.keys(files).filter((p) => p.startsWith(at + '/')).map((p) => p.slice(at.length + 1).split('/')[0]))];
      return {
        isFile: false,
        isDirectory: true,
        name,
        createReader: () => {
          let given = false;
          // In batches, as browsers give them: the children, then none.
          return { readEntries: (done: (entries: object[]) => void) => { done(given ? [] : children.map((c) => entry(`${at}/${c}`))); given = true; } };
        },
      };
    };
    const data = { types: ['Files'], files: [], items: names.map((name) => ({ kind: 'file', webkitGetAsEntry: () => entry(name) })) };
    const drop = new Event('drop', { bubbles: true, cancelable: true });
    Object.defineProperty(drop, 'dataTransfer', { value: data });
    document.getElementById('workspace')!.dispatchEvent(drop);
  }, { files, names });
}

/** Drops loose files through the browser's own DataTransfer, which gives no directory entries. */
export async function dropLooseFiles(page: Page, files: string[]): Promise<void> {
  const contents = files.map((file) => ({ name: path.basename(file), base64: fs.readFileSync(file).toString('base64') }));
  await page.evaluate((contents) => {
    const data = new DataTransfer();
    for (const { name, base64 } of contents) data.items.add(new File([Uint8Array.from(atob(base64), (c) => c.charCodeAt(0))], name));
    document.body.dispatchEvent(new DragEvent('drop', { bubbles: true, cancelable: true, dataTransfer: data }));
  }, contents);
}

