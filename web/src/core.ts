// The WebAssembly core, started once for the page. Every other module asks
// the core through here; its types are those of the binding.
import createTorvaneCore from 'torvane-core-module';
import type { TorvaneCore } from 'torvane-core-module';

export type {
  CoreResult,
  GameFiles,
  Identification,
  StatsFileResult,
  TorvaneCore,
} from 'torvane-core-module';

let started: Promise<TorvaneCore> | null = null;

export function loadCore(): Promise<TorvaneCore> {
  started ??= createTorvaneCore();
  return started;
}

/** Bytes at least as long as the catalogue's signature needs: offset 128 plus 16. */
export const kIdentificationHeadBytes = 144;
