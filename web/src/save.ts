// Handing files to the user: a download, or writing the executable back over
// the opened file where the browser offers it (the File System Access API)
// and the user allows it.

/** A file the page may write back to, once the user grants write access. */
export interface WriteBack {
  handle: FileSystemFileHandle;
  /** The folder that holds it, where it came from a folder opened with write access. */
  folder?: FileSystemDirectoryHandle;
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
    await writeWhole(writeBack.handle, bytes);
    return 'written back';
  }
  download(bytes, name);
  return 'downloaded';
}

async function writeWhole(handle: FileSystemFileHandle, bytes: Uint8Array): Promise<void> {
  const writable = await handle.createWritable();
  try {
    await writable.write(bytes as Uint8Array<ArrayBuffer>);
    await writable.close();
  } catch (error) {
    await writable.abort().catch(() => undefined);
    throw error;
  }
}

/**
 * As saveOver, for a description file: the first time it is written back the
 * file as it is on disk is kept beside it as "<name>.orig" (never over one that
 * exists), as the command line keeps it, since a stats file cannot give back its
 * exact bytes. Gives the copy's name when one was made.
 */
export async function saveDescriptionFile(
  writeBack: WriteBack | null,
  bytes: Uint8Array,
  name: string,
): Promise<{ outcome: SaveOutcome; kept: string | null }> {
  if (!writeBack || !(await mayWrite(writeBack.handle))) return { outcome: await saveOver(null, bytes, name), kept: null };
  let kept: string | null = null;
  const folder = writeBack.folder;
  if (folder) {
    const copyName = `${writeBack.handle.name}.orig`;
    const exists = await folder.getFileHandle(copyName).then(() => true, () => false);
    if (!exists) {
      const original = new Uint8Array(await (await writeBack.handle.getFile()).arrayBuffer());
      await writeWhole(await folder.getFileHandle(copyName, { create: true }), original);
      kept = copyName;
    }
  }
  await writeWhole(writeBack.handle, bytes);
  return { outcome: 'written back', kept };
}

/** The folder picker that gives write access, where the browser has one. */
export function folderPicker():
  | ((options: { mode: 'readwrite' }) => Promise<FileSystemDirectoryHandle>)
  | null {
  const picker = (window as unknown as { showDirectoryPicker?: (options: { mode: 'readwrite' }) => Promise<FileSystemDirectoryHandle> })
    .showDirectoryPicker;
  return picker ? picker.bind(window) : null;
}
