// Loads a front-end module from its TypeScript source: bundled by esbuild
// for node, written to a temporary file and imported.
import { build } from 'esbuild';
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { pathToFileURL } from 'node:url';

export async function load(entry) {
  const dir = mkdtempSync(join(tmpdir(), 'qz-web-'));
  const out = join(dir, 'module.mjs');
  const result = await build({
    entryPoints: [new URL(`../src/${entry}`, import.meta.url).pathname],
    bundle: true,
    format: 'esm',
    platform: 'node',
    write: false,
    logLevel: 'warning',
  });
  writeFileSync(out, result.outputFiles[0].contents);
  try {
    return await import(pathToFileURL(out).href);
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
}

// Lets every settled promise run its continuations.
export const settle = () => new Promise((resolve) => setImmediate(resolve));
