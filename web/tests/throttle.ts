// The tests' `test`, with the page's CPU slowed down when
// TORVANE_CPU_THROTTLE asks for it (4 runs the page four times slower, as on
// a busy machine), through the DevTools protocol. Unset, it is Playwright's own.
import { test as base } from '@playwright/test';

const rate = Number(process.env.TORVANE_CPU_THROTTLE ?? '1');

export const test = base.extend<{ throttled: void }>({
  throttled: [
    async ({ page }, use, testInfo) => {
      if (rate > 1) {
        // A slower page takes longer for the same steps: the time allowed grows with it.
        testInfo.setTimeout(testInfo.timeout * rate);
        const cdp = await page.context().newCDPSession(page);
        await cdp.send('Emulation.setCPUThrottlingRate', { rate });
      }
      await use();
    },
    { auto: true },
  ],
});

export { expect } from '@playwright/test';
