// Work kept in the browser's storage (IndexedDB) between visits: for each
// executable, by its SHA-256, the recipe of the imports and edits not yet
// saved. Storage that fails (a private window, a full disk) keeps nothing
// and stops nothing. What is read back is checked before it is offered: a
// record of another shape, another executable or steps the core no longer
// takes is set aside, never restored in part.
import { del, get, set } from 'idb-keyval';
import type { GameFiles, TorvaneCore } from './core';
import type { CellEdit } from '../../src/web/item-editor';
import type { ImportStep, Recipe } from './editor/session';

export interface KeptWork {
  /** When it was kept, in milliseconds since 1970. */
  keptAt: number;
  /** How many values differed from the executable then. */
  changeCount: number;
  /** The executable's SHA-256 (lowercase hex); absent in records kept before it was written. */
  sha256?: string;
  recipe: Recipe;
}

const keyOf = (sha256: string) => `unsaved-work:${sha256}`;
const setAsideKeyOf = (sha256: string) => `unsaved-work-set-aside:${sha256}`;

/** What was kept for the executable, as stored: not yet checked. */
export async function keptWork(sha256: string): Promise<unknown> {
  try {
    return await get<unknown>(keyOf(sha256));
  } catch {
    return undefined;
  }
}

export async function keepWork(sha256: string, work: KeptWork): Promise<void> {
  try {
    await set(keyOf(sha256), work);
  } catch {
    // Nothing is kept; the work in the page is untouched.
  }
}

export async function forgetWork(sha256: string): Promise<void> {
  try {
    await del(keyOf(sha256));
  } catch {
    // Nothing was kept.
  }
}

/** Moves a record that cannot be restored out of the way: it is offered no more, and not destroyed. */
export async function setWorkAside(sha256: string, stored: unknown): Promise<void> {
  try {
    await set(setAsideKeyOf(sha256), stored);
    await del(keyOf(sha256));
  } catch {
    // Storage refused: the record stays where it was and is checked again next time.
  }
}

const isObject = (value: unknown): value is Record<string, unknown> => typeof value === 'object' && value !== null;

const isEdit = (value: unknown): value is CellEdit =>
  isObject(value) && Number.isInteger(value.row) && Number.isInteger(value.column) && typeof value.text === 'string';

const isEdits = (value: unknown): value is CellEdit[] => Array.isArray(value) && value.every(isEdit);

const isImport = (value: unknown): value is ImportStep =>
  isObject(value) && typeof value.name === 'string' && value.bytes instanceof Uint8Array && isEdits(value.editsBefore);

/** The latest time a Date can hold, in milliseconds. */
const kLastDate = 8.64e15;

function hasShape(value: unknown): value is KeptWork {
  if (!isObject(value) || !isObject(value.recipe)) return false;
  const { keptAt, changeCount, sha256, recipe } = value;
  return typeof keptAt === 'number' && Number.isFinite(keptAt) && Math.abs(keptAt) <= kLastDate &&
    Number.isInteger(changeCount) && (changeCount as number) > 0 &&
    (sha256 === undefined || typeof sha256 === 'string') &&
    Array.isArray(recipe.imports) && recipe.imports.every(isImport) && isEdits(recipe.edits) &&
    (recipe.changesFiles === undefined || (Array.isArray(recipe.changesFiles) && recipe.changesFiles.every((name) => typeof name === 'string')));
}

/** The day a record was kept, as the page names it ("3 January"), or null for no date at all. */
export function keptDay(stored: unknown): string | null {
  const at = isObject(stored) ? stored.keptAt : undefined;
  if (typeof at !== 'number' || !Number.isFinite(at) || Math.abs(at) > kLastDate) return null;
  return new Date(at).toLocaleDateString('en-GB', { day: 'numeric', month: 'long' });
}

export type CheckedWork = { fits: true; work: KeptWork } | { fits: false };

/**
 * Checks a stored record against the opened executable: its shape, its
 * SHA-256, and every step of its recipe replayed in a core of its own as the
 * page makes it (each edit checked as if typed, each stats file read as
 * `patch` reads it), ending with as many changes as were kept.
 */
export function checkKeptWork(core: TorvaneCore, files: GameFiles, sha256: string, stored: unknown): CheckedWork {
  if (!hasShape(stored) || (stored.sha256 !== undefined && stored.sha256 !== sha256)) return { fits: false };
  let editor: ReturnType<typeof makeEditor> | null = null;
  try {
    editor = makeEditor(core, files);
    if (!editor.ok()) return { fits: false };
    for (const step of stored.recipe.imports) {
      if (editor.setEdits(step.editsBefore).outcome !== 'applied') return { fits: false };
      if (editor.importStats(step.bytes).outcome !== 'applied') return { fits: false };
    }
    if (editor.setEdits(stored.recipe.edits).outcome !== 'applied') return { fits: false };
    if (editor.changes().filter((change) => !change.rebuild).length !== stored.changeCount) return { fits: false };
    return { fits: true, work: stored };
  } catch {
    return { fits: false };
  } finally {
    editor?.delete();
  }
}

const makeEditor = (core: TorvaneCore, files: GameFiles) => new core.ItemEditor(files);
