// Writing the patched executable back over the opened one, where the browser
// offers a folder picker with write access. The picker and the handles it
// gives are stand-ins that hold the game folder in memory and keep what is
// written, so the test sees the bytes the page would write and whether it
// asked for permission first.
import fs from 'node:fs';
import { pathToFileURL } from 'node:url';
import { AxeBuilder } from '@axe-core/playwright';
import { expect, test } from '@playwright/test';
import { expected, fixture } from './fixtures';
import { folderContents } from './folder-picker';
import { paths } from './paths';


function installFolderPicker({ contents, grant }: { contents: Record<string, string>; grant: boolean }) {
  const written: Record<string, string> = {};
  const asked: string[] = [];
  const modified: Record<string, number> = {};
  // Another program writing the file on disk: one byte changed, a later time.
  const changeOnDisk = (filePath: string) => {
    const bytes = bytesOf(contents[filePath]);
    bytes[bytes.length - 1] ^= 1;
    let binary = '';
    for (let i = 0; i < bytes.length; i += 0x8000) binary += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
    contents[filePath] = btoa(binary);
    modified[filePath] = 1_800_000_000_000;
  };
  const bytesOf = (base64: string) => Uint8Array.from(atob(base64), (c) => c.charCodeAt(0));
  const fileHandle = (filePath: string) => {
    const name = filePath.slice(filePath.lastIndexOf('/') + 1);
    return {
      kind: 'file',
      name,
      // As a disk gives it: the same time until the file is written again.
      getFile: async () => new File([bytesOf(contents[filePath])], name, { lastModified: modified[filePath] ?? 1_700_000_000_000 }),
      queryPermission: async () => 'prompt',
      requestPermission: async () => {
        asked.push(filePath);
        return grant ? 'granted' : 'denied';
      },
      createWritable: async () => {
        const chunks: Uint8Array[] = [];
        return {
          write: async (data: Uint8Array) => void chunks.push(new Uint8Array(data)),
          close: async () => {
            const whole = new Uint8Array(chunks.reduce((n, c) => n + c.length, 0));
            let at = 0;
            for (const chunk of chunks) whole.set(chunk, (at += chunk.length) - chunk.length);
            let binary = '';
            for (let i = 0; i < whole.length; i += 0x8000)
              binary += String.fromCharCode(...whole.subarray(i, i + 0x8000));
            written[filePath] = contents[filePath] = btoa(binary);
            modified[filePath] = (modified[filePath] ?? 1_700_000_000_000) + 1000;
          },
          abort: async () => undefined,
        };
      },
    };
  };
  const folderHandle = (folderPath: string, name: string): object => ({
    kind: 'directory',
    name,
    async *values() {
      const below = Object.keys(contents).filter((p) => p.startsWith(folderPath));
      const names = new Set(below.map((p) => p.slice(folderPath.length).split('/')[0]));
      for (const entry of names) {
        const entryPath = folderPath + entry;
        yield contents[entryPath] !== undefined ? fileHandle(entryPath) : folderHandle(entryPath + '/', entry);
      }
    },
  });
  Object.assign(window, {
    showDirectoryPicker: async () => folderHandle('', 'gold'),
    folderPickerRecord: { written, asked },
    changeOnDisk,
  });
}

for (const grant of [true, false]) {
  test(`opened for writing back, ${grant ? 'allowed: writes the executable in place' : 'refused: downloads it'}`, async ({ page }, testInfo) => {
    await page.addInitScript(installFolderPicker, { contents: folderContents(fixture('games/gold')), grant });
    await page.goto(pathToFileURL(paths.page).href);
    await page.getByRole('button', { name: 'Open game folder for writing back' }).click();
    await expect(page.locator('#game-status')).toContainText('V1.12 (JA2 Gold) version of executable detected');
    await page.getByLabel('Import stats file').setInputFiles(fixture('stats/gold-edited.txt'));
    const patched = fs.readFileSync(expected('gold/JA2.exe'));

    const downloads: Buffer[] = [];
    page.on('download', async (download) => downloads.push(fs.readFileSync(await download.path())));
    await page.getByRole('button', { name: 'Save executable' }).click();
    await expect(page.locator('#save-status')).toContainText(grant ? 'JA2.exe was written back' : 'JA2.exe was downloaded');
    await page.screenshot({ path: testInfo.outputPath('saved.png'), fullPage: true });
    const record = await page.evaluate(() => (window as unknown as { folderPickerRecord: { written: Record<string, string>; asked: string[] } }).folderPickerRecord);
    expect(record.asked).toEqual(['JA2.exe']);
    if (grant) {
      expect(Object.keys(record.written)).toEqual(['JA2.exe']);
      expect(Buffer.from(record.written['JA2.exe'], 'base64').equals(patched)).toBe(true);
      expect(downloads).toEqual([]);
    } else {
      expect(record.written).toEqual({});
      await expect.poll(() => downloads.length).toBe(1);
      expect(downloads[0].equals(patched)).toBe(true);
    }
  });
}

// The file on disk changed after it was opened: the page asks before writing over it.
test('a file changed on disk since it was opened is written over only when asked to', async ({ page }, testInfo) => {
  await page.addInitScript(installFolderPicker, { contents: folderContents(fixture('games/gold')), grant: true });
  await page.goto(pathToFileURL(paths.page).href);
  await page.getByRole('button', { name: 'Open game folder for writing back' }).click();
  await expect(page.locator('#game-status')).toContainText('V1.12 (JA2 Gold) version of executable detected');
  await page.getByLabel('Import stats file').setInputFiles(fixture('stats/gold-edited.txt'));
  await page.evaluate(() => (window as unknown as { changeOnDisk: (path: string) => void }).changeOnDisk('JA2.exe'));
  const patched = fs.readFileSync(expected('gold/JA2.exe'));
  const downloads: Buffer[] = [];
  page.on('download', async (download) => downloads.push(fs.readFileSync(await download.path())));
  const written = () => page.evaluate(() => Object.keys((window as unknown as { folderPickerRecord: { written: Record<string, string> } }).folderPickerRecord.written));
  const question = page.getByRole('dialog', { name: 'JA2.exe changed since you opened it.' });

  await page.getByRole('button', { name: 'Save executable' }).click();
  await expect(question.getByRole('button')).toHaveText(['Cancel', 'Save as a download', 'Save anyway']);
  const results = await new AxeBuilder({ page }).analyze();
  expect(results.violations.map((v) => v.id)).toEqual([]);
  await page.screenshot({ path: testInfo.outputPath('changed-on-disk.png'), fullPage: true });
  await question.getByRole('button', { name: 'Cancel' }).click();
  await expect(page.locator('#save-status')).toHaveText('JA2.exe was not saved: it changed since you opened it, and the file on disk is as it is now. Open it again to edit what it holds now.');
  expect(await written()).toEqual([]);

  await page.getByRole('button', { name: 'Save executable' }).click();
  await question.getByRole('button', { name: 'Save as a download' }).click();
  await expect(page.locator('#save-status')).toContainText('JA2.exe was downloaded');
  await expect.poll(() => downloads.length).toBe(1);
  expect(downloads[0].equals(patched)).toBe(true);
  expect(await written()).toEqual([]);

  await page.getByRole('button', { name: 'Save executable' }).click();
  await question.getByRole('button', { name: 'Save anyway' }).click();
  await expect(page.locator('#save-status')).toContainText('JA2.exe was written back');
  expect(await written()).toEqual(['JA2.exe']);
  // Written by the page itself, it is the file the next save expects.
  await page.locator('#save-status + .dismiss').click();
  await expect(page.locator('#save-status')).toBeHidden();
  await page.getByRole('button', { name: 'Save executable' }).click();
  await expect(page.locator('#save-status')).toBeVisible();
  await expect(page.locator('#save-status')).toContainText('JA2.exe was written back');
  await expect(question).toBeHidden();
});
