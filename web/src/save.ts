// Handing files to the user: a download, or writing the executable back over
// the opened file where the browser offers it (the File System Access API)
// and the user allows it.

/** A file the page may write back to, once the user grants write access, as it was when opened. */
export interface WriteBack {
  handle: FileSystemFileHandle;
  size: number;
  lastModified: number;
  /** Its SHA-256 when opened, lowercase hex; '' where the browser gives no digest. */
  sha256: string;
  /** The folder that holds it, where it came from a folder opened with write access. */
  folder?: FileSystemDirectoryHandle;
}

export async function sha256Of(bytes: Uint8Array): Promise<string> {
  if (!crypto.subtle) return '';
  const digest = new Uint8Array(await crypto.subtle.digest('SHA-256', bytes as Uint8Array<ArrayBuffer>));
  return Array.from(digest, (byte) => byte.toString(16).padStart(2, '0')).join('');
}

/**
 * Whether the file on disk is still the one opened: its size and its bytes'
 * SHA-256 (or, without a digest, its modification time). A file another
 * program wrote since (patch, the game's updater) is not.
 */
export async function unchangedOnDisk(writeBack: WriteBack): Promise<boolean> {
  const file = await writeBack.handle.getFile();
  if (file.size !== writeBack.size) return false;
  if (!writeBack.sha256) return file.lastModified === writeBack.lastModified;
  // A few megabytes: the whole file is hashed, as it was when opened.
  return (await sha256Of(new Uint8Array(await file.arrayBuffer()))) === writeBack.sha256;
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

export type SaveOutcome = 'written back' | 'downloaded' | 'cancelled';

/**
 * Writes the bytes over the opened file when that is possible and allowed,
 * or else downloads them under `name`. A file changed on disk since it was
 * opened is written over only if `changedOnDisk` answers so. `beforeWrite`
 * runs once the file is to be written, before it is. A write that fails
 * part-way is discarded by the browser, which keeps the old file.
 */
export async function saveOver(
  writeBack: WriteBack | null,
  bytes: Uint8Array,
  name: string,
  changedOnDisk: () => Promise<'write' | 'download' | 'cancel'>,
  beforeWrite: () => Promise<void> = async () => undefined,
): Promise<SaveOutcome> {
  if (writeBack && (await mayWrite(writeBack.handle))) {
    const answer = (await unchangedOnDisk(writeBack)) ? 'write' : await changedOnDisk();
    if (answer === 'cancel') return 'cancelled';
    if (answer === 'download') {
      download(bytes, name);
      return 'downloaded';
    }
    await beforeWrite();
    await writeWhole(writeBack.handle, bytes);
    // What is on disk now is the page's own: the next save compares with it.
    const file = await writeBack.handle.getFile();
    Object.assign(writeBack, { size: file.size, lastModified: file.lastModified, sha256: writeBack.sha256 && (await sha256Of(bytes)) });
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
  changedOnDisk: () => Promise<'write' | 'download' | 'cancel'>,
): Promise<{ outcome: SaveOutcome; kept: string | null }> {
  let kept: string | null = null;
  const keepOriginal = async () => {
    const folder = writeBack?.folder;
    if (!writeBack || !folder) return;
    const copyName = `${writeBack.handle.name}.orig`;
    if (await folder.getFileHandle(copyName).then(() => true, () => false)) return;
    const original = new Uint8Array(await (await writeBack.handle.getFile()).arrayBuffer());
    await writeWhole(await folder.getFileHandle(copyName, { create: true }), original);
    kept = copyName;
  };
  const outcome = await saveOver(writeBack, bytes, name, changedOnDisk, keepOriginal);
  return { outcome, kept };
}

/** The folder picker that gives write access, where the browser has one. */
export function folderPicker():
  | ((options: { mode: 'readwrite' }) => Promise<FileSystemDirectoryHandle>)
  | null {
  const picker = (window as unknown as { showDirectoryPicker?: (options: { mode: 'readwrite' }) => Promise<FileSystemDirectoryHandle> })
    .showDirectoryPicker;
  return picker ? picker.bind(window) : null;
}
