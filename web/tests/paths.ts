// Where the tests find the built page and tool and put what they generate:
// all under the build folder, never in the source tree.
import { fileURLToPath } from 'node:url';
import path from 'node:path';

const sourceRoot = fileURLToPath(new URL('../..', import.meta.url));
const buildDir = process.env.TORVANE_BUILD_DIR ?? path.join(sourceRoot, 'build/release');
// Another folder lets two runs go side by side (TORVANE_PAGE_TESTS).
const testsDir = process.env.TORVANE_PAGE_TESTS ?? path.join(sourceRoot, 'build/page-tests');

export const paths = {
  page: process.env.TORVANE_PAGE ?? path.join(sourceRoot, 'build/page/index.html'),
  tool: path.join(buildDir, 'torvane'),
  fixtureWriter: path.join(buildDir, 'tests/write_page_fixtures'),
  fixtures: path.join(testsDir, 'fixtures'),
  expected: path.join(testsDir, 'expected'),
  results: path.join(testsDir, 'results'),
};
