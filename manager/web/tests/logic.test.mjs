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
const updates = await load('update_store.ts');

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

// A clock whose timers run when the test says so.
function manualClock() {
  const timers = new Map();
  let next = 1;
  return {
    setTimeout: (fn, ms) => (timers.set(next, { fn, ms }), next++),
    clearTimeout: (id) => timers.delete(id),
    async fire() {
      const due = [...timers.entries()];
      timers.clear();
      for (const [, t] of due) await t.fn();
    },
    pending: () => [...timers.values()].map((t) => t.ms),
  };
}

const idle = { currentVersion: '1.2.9', currentRevision: 1, available: false, phase: 'idle', downloaded: 0 };
const release = { version: '1.3.0', buildRevision: 2, fileId: 'f', fileName: 'n', sizeBytes: 123456789, sha256: 'e',
                  publishedAt: '2027-01-02T03:04:05Z', releaseNotes: {} };

test('update errors: each code its text, a cancel none, anything else unavailable', () => {
  const cases = [
    ['UPDATE_HASH_MISMATCH', '安装包校验失败，未运行安装程序。请重新下载。'],
    ['UPDATE_CAMERAS_BUSY', '摄像头正在使用或状态无法确认。请停止所有输入并关闭接收端后重试。'],
    ['UPDATE_CANCELLED', ''],
    ['原生控制服务已退出。请关闭并重新打开管理器，媒体不会自动启动。', updates.kUpdateUnavailableText],
    ['toString', updates.kUpdateUnavailableText],
    [42, updates.kUpdateUnavailableText],
  ];
  for (const [code, text] of cases) assert.equal(updates.updateErrorText(new Error(String(code))), text, String(code));
});

test('update operations: one at a time; a check opens the dialog when a release is newer', async () => {
  const sent = [];
  let answer;
  const invoke = async (cmd) => {
    sent.push(cmd);
    return new Promise((resolve) => (answer = resolve));
  };
  const store = new updates.UpdateStore(invoke, manualClock());
  let notified = 0;
  store.subscribe(() => notified++);
  const first = store.check();
  assert.equal(store.state.operation, 'check');
  await store.download(); // dropped while the check runs
  assert.deepEqual(sent, ['software_update_check']);
  answer({ ...idle, release, available: true });
  await first;
  assert.equal(store.state.operation, '');
  assert.equal(store.state.checked, true);
  assert.equal(store.state.dialogOpen, true);
  assert.ok(notified >= 2);
  store.defer();
  assert.equal(store.state.dialogOpen, false);
});

test('a download polls its progress every 500 ms until it ends; a failure refreshes the status', async () => {
  const clock = manualClock();
  const statuses = [];
  let finish;
  const invoke = async (cmd) => {
    if (cmd === 'software_update_status') return statuses.shift() ?? { ...idle, release, downloaded: 7 };
    if (cmd === 'software_update_download') return new Promise((_, reject) => (finish = reject));
    return { ...idle, release, available: true };
  };
  const store = new updates.UpdateStore(invoke, clock);
  await store.check();
  const download = store.download();
  assert.deepEqual(clock.pending(), [500]);
  statuses.push({ ...idle, release, available: true, phase: 'downloading', downloaded: 65536 });
  await clock.fire();
  assert.equal(store.state.view.downloaded, 65536);
  assert.deepEqual(clock.pending(), [500]); // the next poll
  statuses.push({ ...idle, release, available: true, phase: 'idle', downloaded: 131072 });
  finish(new Error('UPDATE_CANCELLED'));
  await download;
  assert.equal(store.state.error, '');
  assert.equal(store.state.view.downloaded, 131072); // the refreshed status
  assert.deepEqual(clock.pending(), []);
  assert.equal(store.state.operation, '');
});

test('busy cameras and download progress', () => {
  const slot = (n, extra = {}) => ({ slot: n, name: `QZ RIVU ${n + 1}`, enabled: true, busy: false, producer: false,
                                     consumer: false, apps: [], config: {},
                                     media: { running: false, stopping: false, waiting: false, message: '', file: '' },
                                     ...extra });
  const idleSlots = [0, 1, 2, 3].map((n) => slot(n));
  assert.deepEqual(updates.busyCameras({ slots: idleSlots, pending: false }, false), []);
  assert.equal(updates.busyCameras({ slots: idleSlots, pending: true }, false), null);
  assert.equal(updates.busyCameras({ slots: idleSlots, pending: false }, true), null);
  assert.equal(updates.busyCameras({ slots: idleSlots.slice(1), pending: false }, false), null);
  assert.equal(updates.busyCameras(null, false), null);
  const used = [slot(0, { consumer: true }), slot(1), slot(2, { media: { ...idleSlots[2].media, stopping: true } }),
                slot(3)];
  assert.deepEqual(updates.busyCameras({ slots: used, pending: false }, false).map((s) => s.slot), [0, 2]);
  assert.deepEqual(updates.downloadProgress({ ...idle, release, downloaded: 0 }), { done: '0.0', total: '117.7',
                                                                                     value: 0 });
  assert.equal(updates.downloadProgress({ ...idle, release, downloaded: release.sizeBytes * 2 }).value, 1);
});
