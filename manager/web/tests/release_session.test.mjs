// The viewer's content session over a scripted invoke and a manual clock:
// what a run shows, what a superseded run closes, and a medium's load with
// its chained status polls, its cancel and its one release.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { load, settle } from './load.mjs';
import { manualClock } from './manual_clock.mjs';

const { openContentRun, contentHost, loadProgress, kStatusPollMs } = await load('release/content_session.ts');

// Every call is recorded and answered when the test says so.
function scriptedInvoke() {
  const calls = [];
  const invoke = (cmd, args) =>
    new Promise((resolve, reject) => calls.push({ cmd, args, resolve, reject }));
  const named = (cmd) => calls.filter((c) => c.cmd === cmd);
  return { invoke, calls, named, last: (cmd) => named(cmd).at(-1) };
}
const ids = () => {
  let n = 0;
  return () => `00000000-0000-4000-8000-${String(++n).padStart(12, '0')}`;
};
const session = '11111111-1111-4111-8111-111111111111';

test('a run: loading, then ready or fallback; a rejection falls back with its code', async () => {
  const cases = [
    [{ sessionId: session, document: {}, binding: {}, releaseNotes: {} }, 'ready', ''],
    [{ sessionId: session, releaseNotes: {}, errorCode: 'CONTENT_FORMAT' }, 'fallback', 'CONTENT_FORMAT'],
    [{ releaseNotes: { en: 'x' }, errorCode: 'CONTENT_NETWORK' }, 'fallback', 'CONTENT_NETWORK'],
    [new Error('CONTENT_TIMEOUT'), 'fallback', 'CONTENT_TIMEOUT'],
    [new Error(''), 'fallback', 'CONTENT_UNAVAILABLE'],
    [42, 'fallback', 'CONTENT_UNAVAILABLE'],
  ];
  for (const [answer, phase, errorCode] of cases) {
    const s = scriptedInvoke();
    const states = [];
    openContentRun({ fileId: 'f', language: 'en', invoke: s.invoke, randomId: ids(), onState: (st) => states.push(st) });
    assert.equal(states[0].phase, 'loading');
    const open = s.last('release_content_open');
    assert.deepEqual(open.args, { fileId: 'f', language: 'en', requestId: '00000000-0000-4000-8000-000000000001' });
    if (answer instanceof Error || typeof answer !== 'object') open.reject(answer);
    else open.resolve(answer);
    await settle();
    assert.equal(states.length, 2, JSON.stringify(answer));
    assert.equal(states[1].phase, phase, JSON.stringify(answer));
    assert.equal(states[1].errorCode, errorCode, JSON.stringify(answer));
  }
});

test('a superseded run closes by request id, then closes the session that arrives late, showing nothing', async () => {
  const s = scriptedInvoke();
  const states = [];
  const end = openContentRun({ fileId: 'f', language: 'zh-CN', invoke: s.invoke, randomId: ids(),
                               onState: (st) => states.push(st) });
  end();
  end(); // once only
  assert.deepEqual(s.named('release_content_close').map((c) => c.args),
                   [{ requestId: '00000000-0000-4000-8000-000000000001' }]);
  s.last('release_content_open').resolve({ sessionId: session, document: {}, binding: {} });
  await settle();
  assert.deepEqual(s.named('release_content_close').map((c) => c.args).at(-1), { sessionId: session });
  assert.equal(states.length, 1);

  // A run ended after its session is known closes it by its id; a close
  // that fails changes nothing.
  const t = scriptedInvoke();
  const endLater = openContentRun({ fileId: 'f', language: 'en', invoke: t.invoke, randomId: ids(), onState: () => {} });
  t.last('release_content_open').resolve({ sessionId: session, document: {}, binding: {} });
  await settle();
  endLater();
  const close = t.last('release_content_close');
  assert.deepEqual(close.args, { sessionId: session });
  close.reject(new Error('CONTENT_UNAVAILABLE'));
  await settle();
});

test('a load: chained status polls with progress, the medium released once, no poll after the end', async () => {
  const s = scriptedInvoke();
  const clock = manualClock();
  const host = contentHost(session, s.invoke, clock, ids());
  const progress = [];
  const loading = host.load('r1', new AbortController().signal, (d, t) => progress.push(loadProgress(d, t)));
  const request = s.last('release_content_load');
  assert.deepEqual(request.args, { sessionId: session, resourceId: 'r1', requestId: '00000000-0000-4000-8000-000000000001' });
  assert.deepEqual(clock.pending(), [kStatusPollMs]);

  clock.fire();
  const first = s.last('release_content_status');
  assert.deepEqual(first.args, { sessionId: session, requestId: request.args.requestId });
  // No new poll is set before the previous one answers.
  assert.deepEqual(clock.pending(), []);
  first.resolve({ status: 'loading', downloaded: 0, total: 0 });
  await settle();
  clock.fire();
  s.last('release_content_status').resolve({ status: 'loading', downloaded: 600, total: 1000 });
  await settle();
  clock.fire();
  // A failing poll is ignored and polling goes on.
  s.last('release_content_status').reject(new Error('CONTENT_UNAVAILABLE'));
  await settle();
  assert.deepEqual(clock.pending(), [kStatusPollMs]);
  assert.deepEqual(progress, [undefined, 0.6]);

  request.resolve({ token: 'tok', url: `http://release-media.localhost/${session}/${session}` });
  const medium = await loading;
  assert.equal(medium.url, `http://release-media.localhost/${session}/${session}`);
  assert.deepEqual(clock.pending(), []);
  medium.release();
  medium.release();
  assert.deepEqual(s.named('release_content_release').map((c) => c.args), [{ sessionId: session, token: 'tok' }]);
  assert.equal(loadProgress(1500, 1000), 1);
});

test('a load: an abort cancels it by request id, a late success is released, failures carry their kind', async () => {
  const s = scriptedInvoke();
  const clock = manualClock();
  const host = contentHost(session, s.invoke, clock, ids());

  const aborted = new AbortController();
  aborted.abort();
  await assert.rejects(host.load('r0', aborted.signal, () => {}), { name: 'AbortError' });
  assert.equal(s.calls.length, 0);

  const controller = new AbortController();
  const loading = host.load('r1', controller.signal, () => {});
  const request = s.last('release_content_load');
  controller.abort();
  assert.deepEqual(s.last('release_content_cancel').args, { sessionId: session, requestId: request.args.requestId });
  request.resolve({ token: 'late', url: `http://release-media.localhost/${session}/${session}` });
  await assert.rejects(loading, { name: 'AbortError' });
  assert.deepEqual(s.last('release_content_release').args, { sessionId: session, token: 'late' });
  assert.deepEqual(clock.pending(), []);

  for (const [code, kind] of [['CONTENT_INTEGRITY', 'integrity'], ['CONTENT_CACHE', 'cache'], ['boom', 'unavailable']]) {
    const failing = host.load('r2', new AbortController().signal, () => {});
    s.last('release_content_load').reject(new Error(code));
    await assert.rejects(failing, (e) => e.kind === kind, code);
  }
});
