// The control client on a scripted control host and node's mock timers:
// replies and refusals, in-flight keys, the device-operation chain and its
// pending wait, the configuration generation, the poll's cadence and
// stale state, and the one shutdown.
import assert from 'node:assert/strict';
import { beforeEach, afterEach, describe, mock, test } from 'node:test';
import { load, settle } from './load.mjs';

const control = await load('control/client.ts');
const { ControlClient, invokeControl, inFlightKey, kInFlightText, kIncompleteText } = control;

const state = (extra = {}, slot0 = {}) => ({
  slots: [0, 1, 2, 3].map((slot) => ({ slot, name: `QZ RIVU ${slot + 1}`, enabled: slot === 0, config: {}, ...(slot ? {} : slot0) })),
  pending: false,
  operationSlot: -1,
  ...extra,
});

// A control host that answers each request with `answer(request)` (a value,
// a promise, or a throw for a rejected invocation) and keeps what it was sent.
function host(answer = () => ({ ok: true })) {
  const sent = [];
  const invoke = async (cmd, args) => {
    assert.equal(cmd, 'control');
    sent.push(args.request);
    return answer(args.request);
  };
  return { sent, invoke, ops: () => sent.map((r) => (r.slot === undefined ? r.op : `${r.op}:${r.slot}`)) };
}

// A reply the test releases.
function gate() {
  let release;
  const promise = new Promise((resolve) => (release = resolve));
  return { promise, release };
}

const clock = { setTimeout: (fn, ms) => setTimeout(fn, ms) };
const client = (h) => new ControlClient(h.invoke, clock);

beforeEach(() => mock.timers.enable({ apis: ['setTimeout'] }));
afterEach(() => mock.timers.reset());

describe('replies', () => {
  test('invokeControl: only an object with "ok" true is a reply', async () => {
    const cases = [
      [{ ok: true, path: 'x' }, null],
      [null, kIncompleteText],
      [5, kIncompleteText],
      ['ok', kIncompleteText],
      [[{ ok: true }], kIncompleteText],
      [{ ok: 'true' }, kIncompleteText],
      [{ ok: false }, kIncompleteText],
      [{ ok: false, error: '' }, kIncompleteText],
      [{ ok: false, error: '请求格式无效。' }, '请求格式无效。'],
    ];
    for (const [reply, error] of cases) {
      const call = invokeControl(async () => reply, { op: 'snapshot' });
      if (error) await assert.rejects(call, { message: error }, JSON.stringify(reply));
      else assert.deepEqual(await call, reply);
    }
    // The manager's own refusal passes on as it is.
    await assert.rejects(invokeControl(async () => { throw new Error('管理任务异常结束。'); }, { op: 'x' }),
                         { message: '管理任务异常结束。' });
  });

  test('in-flight keys: the op, a colon and a numeric slot', () => {
    const cases = [
      [{ op: 'snapshot' }, 'snapshot:'],
      [{ op: 'enable', slot: 1 }, 'enable:1'],
      [{ op: 'enable', slot: '1' }, 'enable:'],
      [{ op: 'shutdown', stopMedia: true }, 'shutdown:'],
    ];
    for (const [request, key] of cases) assert.equal(inFlightKey(request), key);
  });
});

describe('actions', () => {
  test('a key in flight refuses a second request at once, sends nothing and keeps the error text', async () => {
    const enable = gate();
    const h = host((r) => (r.op === 'enable' ? enable.promise : { ok: true, state: state() }));
    const c = client(h);
    c.setErrorText('上一个错误');
    const first = c.action({ op: 'enable', slot: 1, enabled: true });
    await settle();
    assert.equal(c.busy('enable', 1), true);
    assert.equal(c.working, true);
    await assert.rejects(c.action({ op: 'enable', slot: 1, enabled: true }), { message: kInFlightText });
    assert.equal(c.view.errorText, '上一个错误');
    assert.equal(c.busy('enable', 1), true, 'the refusal leaves the running key');
    // Another key runs at once.
    await c.action({ op: 'stop', slot: 1 });
    enable.release({ ok: true, pending: true });
    await first;
    assert.deepEqual(h.ops(), ['snapshot', 'enable:1', 'stop:1', 'snapshot', 'snapshot']);
    assert.equal(c.working, false);
  });

  test('errors go to the error text, except those of "transform"; which ops refresh the snapshot', async () => {
    const h = host((r) => (r.op === 'snapshot' ? { ok: true, state: state() } : r.fail ? { ok: false, error: r.fail } : { ok: true }));
    const c = client(h);
    await assert.rejects(c.action({ op: 'transform', slot: 0, rotation: 0, x: 0, y: 0, fail: '素材设置无效。' }));
    assert.equal(c.view.errorText, '');
    await assert.rejects(c.action({ op: 'start', slot: 0, fail: '请先启用此摄像头实例。' }));
    assert.equal(c.view.errorText, '请先启用此摄像头实例。');
    h.sent.length = 0;
    for (const op of ['logs', 'pick', 'transform', 'start', 'stop', 'saveConfig', 'orientation']) await c.action({ op, slot: 0 });
    assert.deepEqual(h.ops(), ['logs:0', 'pick:0', 'transform:0', 'start:0', 'snapshot', 'stop:0', 'snapshot',
                              'saveConfig:0', 'snapshot', 'orientation:0', 'snapshot']);
  });

  test('a failed follow-up poll leaves the success and counts as a failed poll', async () => {
    const h = host((r) => (r.op === 'snapshot' ? { ok: false, error: '控制服务已退出；请确认没有运行旧版管理器。' } : { ok: true }));
    const c = client(h);
    assert.deepEqual(await c.action({ op: 'start', slot: 0 }), { ok: true });
    assert.equal(c.view.errorText, '');
    assert.equal(c.view.stale, true);
    assert.equal(c.view.unavailable, true);
    assert.equal(c.view.pollError, '控制服务已退出；请确认没有运行旧版管理器。');
  });

  test('a reply\'s config patches the snapshot, and a snapshot sent before the patch is dropped', async () => {
    const poll = gate();
    const stale = state({}, { config: { x: 'old' } });
    let polls = 0;
    const h = host((r) => {
      if (r.op !== 'snapshot') return { ok: true, config: { x: 'new' } };
      return ++polls === 2 ? poll.promise : { ok: true, state: state() };
    });
    const c = client(h);
    await c.refreshSnapshot();
    const early = c.refreshSnapshot();  // sent before the transform
    await c.action({ op: 'transform', slot: 0, rotation: 0, x: 0, y: 0 });
    assert.deepEqual(c.view.snapshot.slots[0].config, { x: 'new' });
    assert.equal(c.view.configGeneration, 1);
    poll.release({ ok: true, state: stale });
    assert.equal((await early).slots[0].config.x, 'old', 'returned to its caller');
    assert.deepEqual(c.view.snapshot.slots[0].config, { x: 'new' }, 'but not applied');
  });
});

describe('device operations', () => {
  test('"enable" of slot 1 and "rename" of slot 2 reach the host one after the other, also after a failure', async () => {
    const enable = gate();
    const h = host((r) => {
      if (r.op === 'enable') return enable.promise;
      return r.op === 'snapshot' ? { ok: true, state: state() } : { ok: true, pending: true };
    });
    const c = client(h);
    const first = c.action({ op: 'enable', slot: 1, enabled: true });
    const second = c.action({ op: 'rename', slot: 2, name: '演播室' });
    await settle();
    assert.deepEqual(h.ops(), ['snapshot', 'enable:1'], 'rename waits for the enable');
    assert.equal(c.busy('rename', 2), true);
    enable.release({ ok: false, error: '实例正在使用，请停止输入并关闭全部接收端后重试。' });
    await assert.rejects(first);
    await second;
    assert.deepEqual(h.ops(), ['snapshot', 'enable:1', 'snapshot', 'rename:2', 'snapshot']);
  });

  test('the pending wait polls every 300 ms and sends the operation once the host is free', async () => {
    let pending = 2;
    const h = host((r) => (r.op === 'snapshot' ? { ok: true, state: state({ pending: pending-- > 0, operationSlot: 1 }) }
                                               : { ok: true, pending: true }));
    const c = client(h);
    const done = c.action({ op: 'sync' });
    await settle();
    assert.deepEqual(h.ops(), ['snapshot']);
    mock.timers.tick(299);
    await settle();
    assert.deepEqual(h.ops(), ['snapshot']);
    mock.timers.tick(1);
    await settle();
    assert.deepEqual(h.ops(), ['snapshot', 'snapshot']);
    mock.timers.tick(300);
    await done;
    assert.deepEqual(h.ops(), ['snapshot', 'snapshot', 'snapshot', 'sync', 'snapshot']);
  });

  test('the pending wait ends with an error when a poll fails or brings no state', async () => {
    const cases = [
      [{ ok: false, error: '原生控制服务已退出。请关闭并重新打开管理器，媒体不会自动启动。' },
       '原生控制服务已退出。请关闭并重新打开管理器，媒体不会自动启动。', true],
      [{ ok: true }, kIncompleteText, false],
    ];
    for (const [snapshotReply, text, stale] of cases) {
      const h = host((r) => (r.op === 'snapshot' ? snapshotReply : { ok: true, pending: true }));
      const c = client(h);
      await assert.rejects(c.action({ op: 'enable', slot: 1, enabled: true }), { message: text });
      assert.deepEqual(h.ops(), ['snapshot'], 'the enable is never sent');
      assert.equal(c.view.errorText, text);
      assert.equal(c.view.stale, stale);
      assert.equal(c.busy('enable', 1), false);
    }
  });
});

describe('polling', () => {
  test('one pass a second after each pass ends, none while a request runs', async () => {
    const start = gate();
    const h = host((r) => (r.op === 'start' ? start.promise : { ok: true, state: state() }));
    const c = client(h);
    c.start();
    await settle();
    assert.deepEqual(h.ops(), ['snapshot'], 'the first pass at once');
    mock.timers.tick(999);
    await settle();
    assert.deepEqual(h.ops(), ['snapshot']);
    const started = c.action({ op: 'start', slot: 0 });
    mock.timers.tick(1);
    await settle();
    assert.deepEqual(h.ops(), ['snapshot', 'start:0'], 'skipped while "start" runs');
    mock.timers.tick(1000);
    await settle();
    assert.deepEqual(h.ops(), ['snapshot', 'start:0'], 'skipped again');
    start.release({ ok: true });
    await started;
    assert.deepEqual(h.ops(), ['snapshot', 'start:0', 'snapshot'], 'one poll follows the reply');
    mock.timers.tick(1000);
    await settle();
    assert.deepEqual(h.ops(), ['snapshot', 'start:0', 'snapshot', 'snapshot']);
    c.stop();
    mock.timers.tick(5000);
    await settle();
    assert.equal(h.sent.length, 4, 'none once stopped');
  });

  test('a failed poll makes the state stale with its text; a snapshot clears it; retry polls at once', async () => {
    let reply = { ok: false, error: '另一版管理器正在运行，请先退出旧版管理器。' };
    const h = host(() => reply);
    const c = client(h);
    c.start();
    await settle();
    assert.equal(c.view.snapshot, null);
    assert.deepEqual([c.view.stale, c.view.unavailable, c.view.pollError],
                     [true, true, '另一版管理器正在运行，请先退出旧版管理器。']);
    assert.equal(c.view.errorText, '', 'poll errors are no action errors');
    reply = { ok: true, state: state() };
    await c.retry();
    assert.equal(h.sent.length, 2, 'retried without waiting');
    assert.deepEqual([c.view.stale, c.view.unavailable, c.view.pollError], [false, false, '']);
    assert.equal(c.view.snapshot.slots.length, 4);
    c.stop();
  });

  test('"shutdown" is sent once; after it succeeded no poll follows', async () => {
    let refuse = true;
    const h = host((r) => {
      if (r.op === 'shutdown') return refuse ? { ok: false, error: '正在应用设备设置，请稍后退出。' } : { ok: true };
      return { ok: true, state: state() };
    });
    const c = client(h);
    c.start();
    await settle();
    await c.shutdown();
    assert.equal(c.view.shutdownSent, false);
    assert.equal(c.view.errorText, '正在应用设备设置，请稍后退出。');
    mock.timers.tick(1000);
    await settle();
    assert.deepEqual(h.ops(), ['snapshot', 'shutdown', 'snapshot'], 'a refused shutdown keeps the polls');
    refuse = false;
    await c.shutdown();
    await c.shutdown();
    assert.equal(c.view.shutdownSent, true);
    mock.timers.tick(10000);
    await settle();
    assert.deepEqual(h.ops(), ['snapshot', 'shutdown', 'snapshot', 'shutdown']);
  });
});
