// A stand-in for the browser's folder picker with write access: it holds a
// game folder in memory, and keeps what the page writes and creates there
// and which files it asked permission for.
import fs from 'node:fs';
import path from 'node:path';
import type { Page } from '@playwright/test';

/** Every file below `folder`, by its path from there, as base64. */
export function folderContents(folder: string, prefix = ''): Record<string, string> {
  const contents: Record<string, string> = {};
  for (const entry of fs.readdirSync(folder, { withFileTypes: true })) {
    const relative = prefix + entry.name;
    const full = path.join(folder, entry.name);
    if (entry.isDirectory()) Object.assign(contents, folderContents(full, relative + '/'));
    else contents[relative] = fs.readFileSync(full).toString('base64');
  }
  return contents;
}

export interface PickerRecord {
  /** What was written, by path, as base64. */
  written: Record<string, string>;
  asked: string[];
}

function installPicker({ contents, name }: { contents: Record<string, string>; name: string }) {
  const written: Record<string, string> = {};
  const asked: string[] = [];
  const bytesOf = (base64: string) => Uint8Array.from(atob(base64), (c) => c.charCodeAt(0));
  const fileHandle = (filePath: string): object => {
    const fileName = filePath.slice(filePath.lastIndexOf('/') + 1);
    return {
      kind: 'file',
      name: fileName,
      getFile: async () => new File([bytesOf(written[filePath] ?? contents[filePath])], fileName),
      queryPermission: async () => (asked.includes(filePath) ? 'granted' : 'prompt'),
      requestPermission: async () => {
        asked.push(filePath);
        return 'granted';
      },
      createWritable: async () => {
        const chunks: Uint8Array[] = [];
        return {
          write: async (data: Uint8Array) => void chunks.push(new Uint8Array(data)),
          close: async () => {
            let binary = '';
            for (const chunk of chunks)
              for (let i = 0; i < chunk.length; i += 0x8000) binary += String.fromCharCode(...chunk.subarray(i, i + 0x8000));
            written[filePath] = btoa(binary);
          },
          abort: async () => undefined,
        };
      },
    };
  };
  const folderHandle = (folderPath: string, folderName: string): object => ({
    kind: 'directory',
    name: folderName,
    async *values() {
      const below = Object.keys(contents).filter((p) => p.startsWith(folderPath));
      const names = new Set(below.map((p) => p.slice(folderPath.length).split('/')[0]));
      for (const entry of names) {
        const entryPath = folderPath + entry;
        yield contents[entryPath] !== undefined ? fileHandle(entryPath) : folderHandle(entryPath + '/', entry);
      }
    },
    getFileHandle: async (fileName: string, options?: { create?: boolean }) => {
      const filePath = folderPath + fileName;
      if (contents[filePath] === undefined && written[filePath] === undefined && !options?.create)
        throw new DOMException(`${fileName} not found`, 'NotFoundError');
      return fileHandle(filePath);
    },
  });
  Object.assign(window, { showDirectoryPicker: async () => folderHandle('', name), folderPickerRecord: { written, asked } });
}

/** Installs the picker over `folder` before the page loads. */
export async function installFolderPicker(page: Page, folder: string): Promise<void> {
  await page.addInitScript(installPicker, { contents: folderContents(folder), name: path.basename(folder) });
}

export async function pickerRecord(page: Page): Promise<PickerRecord> {
  return page.evaluate(() => (window as unknown as { folderPickerRecord: PickerRecord }).folderPickerRecord);
}
