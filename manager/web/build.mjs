// Type-checks the front end (tsc) and bundles it (esbuild) into one
// minified script and one style sheet under <out>/assets, beside
// index.html.
//   node build.mjs <out> [--test-hooks]
import { build } from 'esbuild';
import { execFileSync } from 'node:child_process';
import { copyFileSync, mkdirSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';

const here = dirname(fileURLToPath(import.meta.url));
const out = process.argv[2];
if (!out) throw new Error('usage: node build.mjs <out> [--test-hooks]');
const testHooks = process.argv.includes('--test-hooks');

execFileSync(join(here, 'node_modules/.bin/tsc'), ['-p', join(here, 'tsconfig.json')], { stdio: 'inherit' });
mkdirSync(join(out, 'assets'), { recursive: true });
await build({
  entryPoints: { main: join(here, 'src/main.tsx') },
  outdir: join(out, 'assets'),
  bundle: true,
  minify: true,
  format: 'esm',
  target: 'chrome114',
  jsx: 'automatic',
  jsxImportSource: 'preact',
  legalComments: 'none',
  define: { QZ_TEST_HOOKS: testHooks ? 'true' : 'false' },
  external: ['/fonts/*', '/logo.*'],
  logLevel: 'warning',
});
copyFileSync(join(here, 'index.html'), join(out, 'index.html'));
