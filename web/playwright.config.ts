// The page's tests, in the system's Chromium (no browser is downloaded),
// with the page opened straight from the disk.
import { execFileSync } from 'node:child_process';
import { defineConfig } from '@playwright/test';
import { paths } from './tests/paths';

const chromium =
  process.env.TORVANE_CHROMIUM ?? execFileSync('which', ['chromium'], { encoding: 'utf8' }).trim();

export default defineConfig({
  testDir: 'tests',
  testMatch: '*.spec.ts',
  globalSetup: './tests/global-setup.ts',
  // Screenshots of every state the tests reach are kept here.
  outputDir: paths.results,
  reporter: [['list']],
  fullyParallel: true,
  // A test that fails once in a while is a fault: it shows, it is not tried again.
  retries: 0,
  // The states a test waits for come late on a loaded machine (opening a game
  // reads, hashes and parses megabytes): a generous bound, never a sleep.
  expect: { timeout: 15_000 * Number(process.env.TORVANE_CPU_THROTTLE ?? '1') },
  use: {
    browserName: 'chromium',
    headless: true,
    acceptDownloads: true,
    launchOptions: { executablePath: chromium },
  },
});
