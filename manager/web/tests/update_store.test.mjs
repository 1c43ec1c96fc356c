// The update store over a scripted invoke and a manual clock: error texts,
// one operation at a time, the download's progress polls, and the cameras
// an update waits for.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { load } from './load.mjs';
import { manualClock } from './manual_clock.mjs';

const updates = await load('update/update_store.ts');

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
