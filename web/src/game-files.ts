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
}

export function pickedFromInput(files: FileList): PickedFile[] {
  return Array.from(files, (file) => ({ file, path: file.webkitRelativePath || file.name }));
}

export type FoundGame =
  | { found: true; executable: PickedFile; build: Identification; files: GameFiles }
  | { found: false; messages: string; note: string };

const lower = (text: string) => text.toLowerCase();
const isDescriptionFile = (picked: PickedFile) => lower(picked.file.name).endsWith('.edt');

/** The file the build keeps at `gamePath` ("data/binarydata/itemdesc.edt"), or null. */
function findByGamePath(picked: PickedFile[], gamePath: string): PickedFile | null {
  const wanted = lower(gamePath);
  const name = wanted.slice(wanted.lastIndexOf('/') + 1);
  // Inside a picked folder the path ends with the game's path; files picked
  // one by one have only their names.
  return (
    picked.find((p) => lower(p.path) === wanted || lower(p.path).endsWith('/' + wanted)) ??
    picked.find((p) => !p.path.includes('/') && lower(p.file.name) === name) ??
    null
  );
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
  for (const candidate of candidates) {
    const head = new Uint8Array(await candidate.file.slice(0, kIdentificationHeadBytes).arrayBuffer());
    const build = core.identify(candidate.file.size, head);
    if (!build.ok) {
      refusal ||= build.messages;
      continue;
    }
    const files: GameFiles = {
      executable: (await bytesOf(candidate))!,
      itemDescriptions: await bytesOf(findByGamePath(picked, build.itemDescriptionPath)),
      shopDescriptions: build.shopDescriptionPath
        ? await bytesOf(findByGamePath(picked, build.shopDescriptionPath))
        : null,
    };
    return { found: true, executable: candidate, build, files };
  }
  const names = candidates.map((c) => c.path).join(', ');
  return {
    found: false,
    messages: refusal,
    note:
      candidates.length === 1
        ? `${names} is not a known build of the game's executable.`
        : `None of the opened files is a known build of the game's executable (tried ${names}).`,
  };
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
      picked.push({ file: await handle.getFile(), path, handle });
    } else if (depth > 0) {
      picked.push(...(await pickedFromFolder(entry as FileSystemDirectoryHandle, depth - 1, path + '/')));
    }
  }
  return picked;
}
