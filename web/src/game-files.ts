// Finding the game among the files the user opened: the executable by what
// the core says of each file, the description files by the paths the build
// names, in any letter case.
import { kIdentificationHeadBytes } from './core';
import type { GameFiles, Identification, TorvaneCore } from './core';

/** An opened file with its path inside the picked folder (just its name when picked alone). */
export interface PickedFile {
  file: File;
  path: string;
  /** Present when the file came from a folder opened with write access. */
  handle?: FileSystemFileHandle;
  /** The folder that holds it, then. */
  folder?: FileSystemDirectoryHandle;
}

export function pickedFromInput(files: FileList): PickedFile[] {
  return Array.from(files, (file) => ({ file, path: file.webkitRelativePath || file.name }));
}

/** A file the build needs, by the path the game keeps it at, and the pick that gives it. */
export interface NeededFile {
  gamePath: string;
  picked: PickedFile | null;
}

export type FoundGame =
  | { found: true; executable: PickedFile; build: Identification; files: GameFiles; needed: NeededFile[] }
  | { found: false; messages: string; note: string };

const lower = (text: string) => text.toLowerCase();
const isDescriptionFile = (picked: PickedFile) => lower(picked.file.name).endsWith('.edt');

/** How many of the path's last parts are the game path's last parts (0: not even the name). */
function matchingTail(path: string, gamePath: string): number {
  const parts = lower(path).split('/');
  const wanted = lower(gamePath).split('/');
  let matched = 0;
  while (matched < parts.length && matched < wanted.length && parts[parts.length - 1 - matched] === wanted[wanted.length - 1 - matched]) ++matched;
  return matched;
}

/**
 * The file the build keeps at `gamePath` ("data/binarydata/itemdesc.edt"),
 * or null: the pick whose path ends with the most of the game's path, so
 * that a pick of the whole game folder, of its data/binarydata folder and
 * of the loose file all find it, and the game's own copy wins over others.
 */
function findByGamePath(picked: PickedFile[], gamePath: string): PickedFile | null {
  let best: PickedFile | null = null;
  let bestMatch = 0;
  for (const p of picked) {
    const match = matchingTail(p.path, gamePath);
    if (match > bestMatch) [best, bestMatch] = [p, match];
  }
  return best;
}

async function bytesOf(picked: PickedFile | null): Promise<Uint8Array | null> {
  return picked ? new Uint8Array(await picked.file.arrayBuffer()) : null;
}

export async function findGame(core: TorvaneCore, picked: PickedFile[]): Promise<FoundGame> {
  // Executables first: in a game folder they are the likely ones.
  const candidates = picked
    .filter((p) => !isDescriptionFile(p))
    .sort((a, b) => Number(!lower(a.path).endsWith('.exe')) - Number(!lower(b.path).endsWith('.exe')));
  if (candidates.length === 0) {
    return {
      found: false,
      messages: '',
      note: 'No executable among the opened files: open the game executable together with its description files.',
    };
  }
  let refusal = '';
  const reasons: string[] = [];
  for (const candidate of candidates) {
    const head = new Uint8Array(await candidate.file.slice(0, kIdentificationHeadBytes).arrayBuffer());
    const build = core.identify(candidate.file.size, head);
    if (!build.ok) {
      refusal ||= build.messages;
      reasons.push(`${candidate.path}: ${build.reason}`);
      continue;
    }
    const itemDescriptions = findByGamePath(picked, build.itemDescriptionPath);
    const shopDescriptions = build.shopDescriptionPath ? findByGamePath(picked, build.shopDescriptionPath) : null;
    const files: GameFiles = {
      executable: (await bytesOf(candidate))!,
      itemDescriptions: await bytesOf(itemDescriptions),
      shopDescriptions: await bytesOf(shopDescriptions),
    };
    const needed: NeededFile[] = [{ gamePath: build.itemDescriptionPath, picked: itemDescriptions }];
    if (build.shopDescriptionPath) needed.push({ gamePath: build.shopDescriptionPath, picked: shopDescriptions });
    return { found: true, executable: candidate, build, files, needed };
  }
  const advice = 'Open the executable the game runs (such as JA2.exe), as the game’s installer or patch left it.';
  return {
    found: false,
    messages: refusal,
    note:
      candidates.length === 1
        ? `${candidates[0].path} is not a build of the game the tool knows: ${reasons[0].slice(candidates[0].path.length + 2)}. ${advice}`
        : `None of the opened files is a build of the game the tool knows. ${reasons.join('; ')}. ${advice}`,
  };
}

/**
 * The picks so far with new ones added: a new pick of the same path (or of
 * the same name, for loose files) takes the old one's place.
 */
export function addPicks(before: PickedFile[], added: PickedFile[]): PickedFile[] {
  const key = (p: PickedFile) => lower(p.path);
  const replaced = new Set(added.map(key));
  return [...before.filter((p) => !replaced.has(key(p))), ...added];
}

/** Whether a pick can only be a text file (a stats or changes file), never a game file. */
export const isTextFile = (picked: PickedFile) => lower(picked.file.name).endsWith('.txt');

interface DroppedEntry {
  isFile: boolean;
  isDirectory: boolean;
  name: string;
  file?(done: (file: File) => void, failed: (error: unknown) => void): void;
  createReader?(): { readEntries(done: (entries: DroppedEntry[]) => void, failed: (error: unknown) => void): void };
}

async function walkEntry(entry: DroppedEntry, prefix: string, depth: number): Promise<PickedFile[]> {
  const path = prefix + entry.name;
  if (entry.isFile) {
    const file = await new Promise<File>((done, failed) => entry.file!(done, failed));
    return [{ file, path }];
  }
  if (!entry.isDirectory || depth < 0) return [];
  const reader = entry.createReader!();
  const children: DroppedEntry[] = [];
  // readEntries gives a folder's entries in batches, until an empty one.
  for (;;) {
    const batch = await new Promise<DroppedEntry[]>((done, failed) => reader.readEntries(done, failed));
    if (batch.length === 0) break;
    children.push(...batch);
  }
  const below = await Promise.all(children.map((child) => walkEntry(child, path + '/', depth - 1)));
  return below.flat();
}

/**
 * Every file that was dropped, folders walked (as deep as a game folder's
 * description files lie), with paths as a folder pick gives them.
 */
export async function pickedFromDrop(data: DataTransfer, depth = 3): Promise<PickedFile[]> {
  const items = Array.from(data.items ?? []).filter((item) => item.kind === 'file');
  const entries = items.map((item) => item.webkitGetAsEntry?.() as DroppedEntry | null);
  if (entries.length > 0 && entries.every(Boolean)) {
    const walked = await Promise.all(entries.map((entry) => walkEntry(entry!, '', depth)));
    return walked.flat();
  }
  return Array.from(data.files, (file) => ({ file, path: file.name }));
}

/** Every file below a folder opened with write access, with its path from the folder on. */
export async function pickedFromFolder(
  folder: FileSystemDirectoryHandle,
  depth = 3,
  prefix = folder.name + '/',
): Promise<PickedFile[]> {
  const picked: PickedFile[] = [];
  for await (const entry of folder.values()) {
    const path = prefix + entry.name;
    if (entry.kind === 'file') {
      const handle = entry as FileSystemFileHandle;
      picked.push({ file: await handle.getFile(), path, handle, folder });
    } else if (depth > 0) {
      picked.push(...(await pickedFromFolder(entry as FileSystemDirectoryHandle, depth - 1, path + '/')));
    }
  }
  return picked;
}
