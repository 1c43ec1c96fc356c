// The front end's logic, bundled from its TypeScript sources with esbuild
// and run under node's test runner.
import { build } from 'esbuild';
import assert from 'node:assert/strict';
import { mkdtempSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { test } from 'node:test';
import { pathToFileURL } from 'node:url';

async function load(entry) {
  const out = join(mkdtempSync(join(tmpdir(), 'qz-web-')), 'module.mjs');
  const result = await build({ entryPoints: [new URL(`../src/${entry}`, import.meta.url).pathname], bundle: true,
                               format: 'esm', platform: 'node', write: false });
  writeFileSync(out, result.outputFiles[0].contents);
  return import(pathToFileURL(out).href);
}

const i18n = await load('i18n.ts');
const control = await load('control.ts');

test('translate: exact keys, patterns by part, at most four levels deep', () => {
  const cases = [
    ['摄像头', 'Cameras'],
    ['操作未完成（1223），请重试。', 'Operation incomplete (1223). Try again.'],
    ['文件输入失败：%1 失败（0x80004005）。请检查媒体格式或显卡驱动。'.replace('%1', '请求无效。'),
     'Local media failed: The request is invalid. failed (0x80004005). Check the media format or graphics driver.'],
    ['一条新的原生消息', '一条新的原生消息'],
    ['文件输入失败：'.repeat(5) + 'x', 'Local media failed: '.repeat(4) + '文件输入失败：x'],
  ];
  for (const [text, english] of cases) assert.equal(i18n.translate(text), english, text);
});

test('t substitutes arguments once; Chinese stays as written', () => {
  const en = i18n.makeT('en');
  assert.equal(en('实例 {0}{1}', [2, en(' · 未启用')]), 'Instance 2 · Disabled');
  assert.equal(en('{0} 个应用', ['{1}']), '{1} apps');
  assert.equal(i18n.makeT('zh-CN')('实例 {0}{1}', [1]), '实例 1');
});

test('stored preferences: anything unreadable gives the defaults', () => {
  const cases = [
    [null, 'zh-CN', 'system'],
    ['{"language":"en","appearance":"dark"}', 'en', 'dark'],
    ['{"language":"EN","appearance":"auto"}', 'zh-CN', 'system'],
    ['not json', 'zh-CN', 'system'],
    ['null', 'zh-CN', 'system'],
    ['[]', 'zh-CN', 'system'],
    ['5', 'zh-CN', 'system'],
  ];
  for (const [stored, language, appearance] of cases)
    assert.deepEqual(i18n.readPreferences(stored), { language, appearance }, String(stored));
});

test('invokeControl: only "ok" true is a reply; any other value is an error', async () => {
  const replying = (value) => async () => value;
  assert.deepEqual(await control.invokeControl(replying({ ok: true, n: 1 }), { op: 'x' }), { ok: true, n: 1 });
  for (const [value, text] of [[null, control.kIncompleteText], [5, control.kIncompleteText],
                               [{ ok: false }, control.kIncompleteText], [{ ok: false, error: '错' }, '错']])
    await assert.rejects(control.invokeControl(replying(value), { op: 'x' }), { message: text });
});

test('action: one request per key in flight; polls skip while one runs and stop after shutdown', async () => {
  const sent = [];
  let release;
  const invoke = async (cmd, args) => {
    sent.push(args.request.op);
    if (args.request.op === 'enable') await new Promise((r) => (release = r));
    return { ok: true, state: { slots: [] } };
  };
  const timers = [];
  const events = { snapshot() {}, stale() {}, error() {}, inFlight() {} };
  const client = new control.ControlClient(invoke, { setTimeout: (fn) => timers.push(fn) }, events);
  const first = client.action({ op: 'enable', slot: 1, enabled: true });
  await assert.rejects(client.action({ op: 'enable', slot: 1, enabled: false }), { message: control.kInFlightText });
  client.startPolling();
  await new Promise((r) => setImmediate(r));
  assert.deepEqual(sent, ['enable']);  // the poll was skipped
  release();
  await first;
  assert.deepEqual(sent, ['enable', 'snapshot']);  // one refresh after the action
  await client.action({ op: 'shutdown', stopMedia: true });
  timers.shift()();
  await new Promise((r) => setImmediate(r));
  assert.deepEqual(sent, ['enable', 'snapshot', 'shutdown']);  // no poll after shutdown
});
