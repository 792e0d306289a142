// Work kept in the browser's storage (IndexedDB) between visits: for each
// executable, by its SHA-256, the recipe of the imports and edits not yet
// saved. Storage that fails (a private window, a full disk) keeps nothing
// and stops nothing.
import { del, get, set } from 'idb-keyval';
import type { Recipe } from './editor/session';

export interface KeptWork {
  /** When it was kept, in milliseconds since 1970. */
  keptAt: number;
  /** How many values differed from the executable then. */
  changeCount: number;
  recipe: Recipe;
}

const keyOf = (sha256: string) => `unsaved-work:${sha256}`;

export async function keptWork(sha256: string): Promise<KeptWork | undefined> {
  try {
    return await get<KeptWork>(keyOf(sha256));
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
