// The page's main flows in three engines, each the system's own: Chromium,
// Firefox ESR and WebKitGTK's MiniBrowser (run under xvfb-run, see
// scripts/test), WebKit a second time under a POSIX locale. The runner is
// Playwright's; the browsers are driven by Puppeteer and WebKitWebDriver.
import { defineConfig } from '@playwright/test';
import path from 'node:path';
import { paths } from './tests/paths';

export default defineConfig({
  testDir: 'engines',
  testMatch: '*.spec.ts',
  globalSetup: './tests/global-setup.ts',
  outputDir: path.join(paths.results, '..', 'engines'),
  reporter: [['list']],
  fullyParallel: true,
  workers: 4,
  timeout: 120_000,
  expect: { timeout: 20_000 },
  projects: [
    { name: 'chromium', use: { engine: 'chromium' } },
    { name: 'firefox', use: { engine: 'firefox' } },
    { name: 'webkit', use: { engine: 'webkit', lang: 'en_US.UTF-8' } },
    { name: 'webkit-posix-locale', use: { engine: 'webkit', lang: 'C.UTF-8' } },
  ],
});
