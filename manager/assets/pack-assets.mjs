// Packs the front end into the manager's embedded asset pack: each file
// Brotli-compressed (quality 11) with its path, MIME type, length and
// SHA-256 (layout in manager/core/asset_pack.h).
//   node pack-assets.mjs <out.pack> <url-path>=<file> ...
// Also writes <out.pack>.sizes.tsv: path, length, compressed length.
import { createHash } from 'node:crypto';
import { readFileSync, writeFileSync } from 'node:fs';
import { extname } from 'node:path';
import { brotliCompressSync, constants } from 'node:zlib';

const types = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.css': 'text/css; charset=utf-8',
  '.otf': 'font/otf',
  '.txt': 'text/plain; charset=utf-8',
  '.svg': 'image/svg+xml',
  '.png': 'image/png',
};

const [out, ...entries] = process.argv.slice(2);
const parts = [];
const sizes = [];
const u16 = (n) => { const b = Buffer.alloc(2); b.writeUInt16LE(n); return b; };
const u32 = (n) => { const b = Buffer.alloc(4); b.writeUInt32LE(n); return b; };
parts.push(Buffer.from('QZA1'), u32(entries.length));
for (const entry of entries) {
  const at = entry.indexOf('=');
  const path = entry.slice(0, at);
  const body = readFileSync(entry.slice(at + 1));
  const type = types[extname(path)];
  if (!type) throw new Error(`no MIME type for ${path}`);
  const packed = brotliCompressSync(body, {
    params: { [constants.BROTLI_PARAM_QUALITY]: 11, [constants.BROTLI_PARAM_SIZE_HINT]: body.length },
  });
  const name = Buffer.from(path);
  const mime = Buffer.from(type);
  parts.push(u16(name.length), name, u16(mime.length), mime, u32(body.length));
  parts.push(createHash('sha256').update(body).digest(), u32(packed.length), packed);
  sizes.push(`${path}\t${body.length}\t${packed.length}\n`);
}
writeFileSync(out, Buffer.concat(parts));
// Each file's path, length and compressed length, for the size figures.
writeFileSync(`${out}.sizes.tsv`, sizes.join(''));
