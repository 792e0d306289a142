// One self-contained index.html: the page's scripts, its styles and the
// WebAssembly core (embedded in its module) all inlined.
import { fileURLToPath } from 'node:url';
import { defineConfig } from 'vite';
import { viteSingleFile } from 'vite-plugin-singlefile';

const fromHere = (path: string) => fileURLToPath(new URL(path, import.meta.url));

export default defineConfig({
  base: './',
  plugins: [viteSingleFile()],
  resolve: {
    alias: {
      // Built by the CMake preset `web`.
      'torvane-core-module':
        process.env.TORVANE_CORE_MODULE ?? fromHere('../build/web/torvane-core.mjs'),
    },
  },
  build: {
    outDir: process.env.TORVANE_PAGE_DIR ?? fromHere('../build/page'),
    emptyOutDir: true,
    target: 'es2022',
    // One inlined module: there is nothing to preload.
    modulePreload: { polyfill: false },
  },
});
