// Every Chinese text that the control host, the native library (with the
// channel code it links) and the manager's control connection can send is
// in the native-message table: as a key, or as a literal piece of a pattern
// (a fragment that the sender joins with numbers, paths or other texts).
// Read from the sources' string literals, tests and benchmarks left out, so
// a text added later cannot stay untranslated. Wide literals are window
// texts of the library's own dialogs, never sent.
import assert from 'node:assert/strict';
import { readdirSync, readFileSync } from 'node:fs';
import { join, relative } from 'node:path';
import { test } from 'node:test';
import { fileURLToPath } from 'node:url';
import { load } from './load.mjs';

const { nativeTexts } = await load('i18n/native_texts.ts');
const root = fileURLToPath(new URL('../../../', import.meta.url));
const senders = ['controlhost', 'native', 'channel', 'manager/core'];

function* sources(dir) {
  for (const entry of readdirSync(dir, { withFileTypes: true })) {
    const path = join(dir, entry.name);
    if (entry.isDirectory()) {
      if (entry.name !== 'tests' && entry.name !== 'bench') yield* sources(path);
    } else if (/\.(cpp|h)$/.test(entry.name)) {
      yield path;
    }
  }
}

const kEscapes = { n: '\n', t: '\t', r: '\r', 0: '\0', '\\': '\\', '"': '"', "'": "'", '?': '?' };

// Where `token` next starts at or after `from`; the end of the text without one.
const next = (code, token, from) => {
  const at = code.indexOf(token, from);
  return at === -1 ? code.length : at;
};

// The string literals of C++ source text, adjacent ones joined as the
// compiler joins them; comments and character literals skipped.
function stringLiterals(code) {
  const found = [];
  let joinable = false;  // only blanks and comments since the last literal
  let i = 0;
  while (i < code.length) {
    if (code.startsWith('//', i)) {
      i = next(code, '\n', i);
      continue;
    }
    if (code.startsWith('/*', i)) {
      i = next(code, '*/', i + 2) + 2;
      continue;
    }
    const wordBefore = i > 0 && /[A-Za-z0-9_]/.test(code[i - 1]);
    const literal = wordBefore ? null : /^(u8|[LuU])?(R?)"/.exec(code.slice(i, i + 4));
    if (literal) {
      const wide = literal[1] !== undefined && literal[1] !== 'u8';
      i += literal[0].length;
      let text = '';
      if (literal[2]) {
        const open = next(code, '(', i);
        const close = `)${code.slice(i, open)}"`;
        const end = next(code, close, open);
        text = code.slice(open + 1, end);
        i = end + close.length;
      } else {
        while (i < code.length && code[i] !== '"') {
          if (code[i] === '\\') {
            text += kEscapes[code[i + 1]] ?? code[i + 1];
            i += 2;
          } else {
            text += code[i++];
          }
        }
        ++i;
      }
      const last = found.at(-1);
      if (joinable && last && last.wide === wide) last.text += text;
      else found.push({ text, wide });
      joinable = true;
      continue;
    }
    if (code[i] === "'" && !wordBefore) {
      // A character literal ('"' among them); digit separators follow a word.
      i = next(code, "'", i + (code[i + 1] === '\\' ? 3 : 2)) + 1;
      joinable = false;
      continue;
    }
    if (!/\s/.test(code[i])) joinable = false;
    ++i;
  }
  return found;
}

test('the literal reader: comments, joined literals, escapes, raw and wide strings', () => {
  const code = String.raw`
    // "不是" a literal
    /* "也不是" */ const char* a = "甲" /* x */ "乙";
    const wchar_t* w = L"窗口";  char q = '"'; int n = 1'000;
    auto r = R"x(生"字)x"; auto e = "a\"b\n";`;
  assert.deepEqual(stringLiterals(code), [
    { text: '甲乙', wide: false },
    { text: '窗口', wide: true },
    { text: '生"字', wide: false },
    { text: 'a"b\n', wide: false },
  ]);
});

test('every Chinese text the senders can send is in the native-message table', () => {
  const keys = new Set(Object.keys(nativeTexts));
  const pieces = [...keys].filter((k) => /%[1-4]/.test(k)).flatMap((k) => k.split(/%[1-4]/)).filter(Boolean);
  const covered = (text) =>
    keys.has(text) || pieces.some((piece) => piece === text || piece.startsWith(text) || piece.endsWith(text));
  const missing = [];
  let checked = 0;
  for (const dir of senders) {
    for (const file of sources(join(root, dir))) {
      for (const { text, wide } of stringLiterals(readFileSync(file, 'utf8'))) {
        if (wide || !/\p{Script=Han}/u.test(text)) continue;
        ++checked;
        if (!covered(text)) missing.push(`${relative(root, file)}: "${text}"`);
      }
    }
  }
  assert.ok(checked > 100, `only ${checked} texts found: the sources moved?`);
  assert.deepEqual(missing, []);
});
