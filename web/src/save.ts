// Handing files to the user: a download, or writing the executable back over
// the opened file where the browser offers it (the File System Access API)
// and the user allows it.

/** A file the page may write back to, once the user grants write access. */
export interface WriteBack {
  handle: FileSystemFileHandle;
}

export function download(bytes: Uint8Array, name: string): void {
  const url = URL.createObjectURL(new Blob([bytes as Uint8Array<ArrayBuffer>], { type: 'application/octet-stream' }));
  const link = document.createElement('a');
  link.href = url;
  link.download = name;
  link.hidden = true;
  document.body.append(link);
  link.click();
  link.remove();
  // The download has taken its copy by the time the next task runs.
  setTimeout(() => URL.revokeObjectURL(url), 1000);
}

interface PermissionAsking {
  queryPermission?(options: { mode: 'readwrite' }): Promise<PermissionState>;
  requestPermission?(options: { mode: 'readwrite' }): Promise<PermissionState>;
}

/** Whether the user lets the page write the file; asks when not yet decided. */
async function mayWrite(handle: FileSystemFileHandle): Promise<boolean> {
  const asking = handle as unknown as PermissionAsking;
  if ((await asking.queryPermission?.({ mode: 'readwrite' })) === 'granted') return true;
  return (await asking.requestPermission?.({ mode: 'readwrite' })) === 'granted';
}

export type SaveOutcome = 'written back' | 'downloaded';

/**
 * Writes the bytes over the opened file when that is possible and allowed,
 * or else downloads them under `name`. A write that fails part-way is
 * discarded by the browser, which keeps the old file.
 */
export async function saveOver(
  writeBack: WriteBack | null,
  bytes: Uint8Array,
  name: string,
): Promise<SaveOutcome> {
  if (writeBack && (await mayWrite(writeBack.handle))) {
    const writable = await writeBack.handle.createWritable();
    try {
      await writable.write(bytes as Uint8Array<ArrayBuffer>);
      await writable.close();
    } catch (error) {
      await writable.abort().catch(() => undefined);
      throw error;
    }
    return 'written back';
  }
  download(bytes, name);
  return 'downloaded';
}

/** The folder picker that gives write access, where the browser has one. */
export function folderPicker():
  | ((options: { mode: 'readwrite' }) => Promise<FileSystemDirectoryHandle>)
  | null {
  const picker = (window as unknown as { showDirectoryPicker?: (options: { mode: 'readwrite' }) => Promise<FileSystemDirectoryHandle> })
    .showDirectoryPicker;
  return picker ? picker.bind(window) : null;
}
