// The page's start: a browser language that Intl refuses falls back to
// English formatting, and a start that fails says what failed and what to
// try in place of "Loading…", never a page that waits.
import AxeBuilder from '@axe-core/playwright';
import { expect } from '@playwright/test';
import { pathToFileURL } from 'node:url';
import { paths } from './paths';
import { buildName, openGold, test } from './shell-support';

test('a POSIX browser language ("C") starts the page in English formatting', async ({ page }) => {
  const errors: string[] = [];
  page.on('pageerror', (error) => errors.push(error.message));
  await page.addInitScript(() => {
    Object.defineProperty(Navigator.prototype, 'language', { get: () => 'C' });
    Object.defineProperty(Navigator.prototype, 'languages', { get: () => ['C'] });
  });
  await page.goto(pathToFileURL(paths.page).href);
  await expect(page.locator('body[data-ready=true]')).toBeAttached();
  expect(await page.evaluate(() => [navigator.language, (12345.5).toLocaleString(navigator.language)])).toEqual(['en-US', '12,345.5']);
  await openGold(page);
  await page.getByRole('tab', { name: 'Balance chart' }).click();
  await expect(page.locator('.uplot').first()).toBeVisible();
  await expect(buildName(page)).toBeVisible();
  expect(errors).toEqual([]);
});

const failures = [
  {
    name: 'a browser without WebAssembly',
    breakIt: () => {
      delete (globalThis as { WebAssembly?: unknown }).WebAssembly;
    },
    what: 'What failed: this browser does not run WebAssembly, which the page’s core is built in',
  },
  {
    name: 'a core that does not load',
    breakIt: () => {
      // A function, so that `new WebAssembly.Module(...)` reaches the throw too.
      const refuse = function () {
        throw new Error('compiling refused');
      };
      Object.assign(WebAssembly, { Module: refuse, instantiate: refuse, instantiateStreaming: refuse, compile: refuse });
    },
    what: /^What failed: its core \(the tool in WebAssembly\) did not load: .*compiling refused/,
  },
];

for (const failure of failures) {
  test(`${failure.name}: the page says what failed and what to try`, async ({ page }) => {
    await page.addInitScript(failure.breakIt);
    await page.goto(pathToFileURL(paths.page).href);
    const alert = page.getByRole('alert').filter({ hasText: 'The page could not start in this browser' });
    await expect(alert.locator('p')).toHaveText([
      failure.what,
      'What to try: open this file in another browser (a current Firefox, Chrome, Edge or Safari), or use the command line tool, torvane, which makes, checks and patches the same files.',
    ]);
    await expect(page.locator('#tool-version')).toHaveText('Could not start');
    await expect(page.locator('body[data-ready=true]')).toHaveCount(0);
    expect((await new AxeBuilder({ page }).analyze()).violations.map((v) => `${v.id}: ${v.nodes.map((n) => n.target).join(' ')}`)).toEqual([]);
  });
}
