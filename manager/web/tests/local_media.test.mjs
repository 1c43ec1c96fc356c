// The local media page's logic on a scripted control host and node's mock
// timers: the placement sender (debounce, one "transform" in flight, the
// newest values last, revisions, a save that waits for it), save and
// save-and-start, the pick, a drop, the number fields, the status lines
// and the orientation dialog.
import assert from 'node:assert/strict';
import { afterEach, beforeEach, describe, mock, test } from 'node:test';
import { load, settle } from './load.mjs';

const { MediaPageController, pickedPath } = await load('media/page_controller.ts');
const { kDefaultConfig, configJson, playingFilePath, readConfig } = await load('media/config.ts');
const { offsetFromText, secondsFromText, shownText } = await load('media/number_text.ts');
const { mediaRules, statusLines } = await load('media/page_view.ts');
const { initialPageState, mediaPageReducer } = await load('media/page_state.ts');
const { readSnapshot } = await load('control/snapshot.ts');

const timers = { setTimeout: (fn, ms) => setTimeout(fn, ms), clearTimeout: (h) => clearTimeout(h) };

// A control host whose replies the test releases one by one, or at once
// with `auto`; it counts the requests in flight.
function host({ auto = false, delay = 0, fail = () => null } = {}) {
  const sent = [];
  const waiting = [];
  let inFlight = 0;
  let maxInFlight = 0;
  const action = (request) => {
    sent.push(structuredClone(request));
    ++inFlight;
    maxInFlight = Math.max(maxInFlight, inFlight);
    const answer = () => {
      --inFlight;
      const error = fail(request);
      if (error) throw new Error(error);
      if (request.op === 'transform')
        return { ok: true, config: { ...configJson(kDefaultConfig), rotation: request.rotation, offsetX: request.x, offsetY: request.y } };
      if (request.op === 'saveConfig') return { ok: true, config: request.config };
      return { ok: true };
    };
    if (auto) return Promise.resolve().then(answer);
    if (delay) return new Promise((resolve) => setTimeout(resolve, delay)).then(answer);
    return new Promise((resolve, reject) => waiting.push(() => { try { resolve(answer()); } catch (e) { reject(e); } }));
  };
  return {
    sent,
    action,
    ops: () => sent.map((r) => r.op),
    release: async () => { waiting.shift()(); await settle(); },
    get maxInFlight() { return maxInFlight; },
    get waiting() { return waiting.length; },
  };
}

function page(h, stored = { ...kDefaultConfig, path: 'D:/media/a.png' }) {
  const dirty = { media: [], placement: [] };
  const controller = new MediaPageController({
    slot: 1,
    stored,
    action: h.action,
    timers,
    language: () => 'en',
    setMediaDirty: (d) => dirty.media.push(d),
    setPlacementDirty: (d) => dirty.placement.push(d),
  });
  return { controller, dirty };
}

const tick = async (ms) => { mock.timers.tick(ms); await settle(); };

beforeEach(() => mock.timers.enable({ apis: ['setTimeout'] }));
afterEach(() => mock.timers.reset());

describe('placement sender', () => {
  test('a drag of X from 0 to 300: one "transform" in flight at most, the last with 300, then saved', async () => {
    const h = host({ delay: 400 });
    const { controller, dirty } = page(h);
    // A move every 16 ms with a rest of 300 ms after every 50 px; the
    // control host takes 400 ms per request, so rests come while one runs.
    for (let x = 0; x <= 300; x += 10) {
      controller.editPlacement({ offsetX: x });
      await tick(x % 50 === 0 ? 300 : 16);
    }
    for (let k = 0; k < 30; ++k) await tick(100);
    const transforms = h.sent.filter((r) => r.op === 'transform');
    assert.equal(h.maxInFlight, 1);
    // Seven rests, collapsed to fewer requests while one runs.
    assert.ok(transforms.length >= 2 && transforms.length < 7, `${transforms.length} transforms`);
    assert.deepEqual(transforms.at(-1), { op: 'transform', slot: 1, rotation: 0, x: 300, y: 0 });
    assert.equal(controller.state.placement, 'saved');
    assert.equal(controller.state.working.offsetX, 300);
    assert.deepEqual([dirty.placement[0], dirty.placement.at(-1)], [true, false]);
  });

  test('edits within 250 ms collapse; a new rotation resets both offsets in the same request', async () => {
    const h = host({ auto: true });
    const { controller } = page(h, { ...kDefaultConfig, offsetX: 40, offsetY: -12 });
    controller.editPlacement({ offsetY: 7 });
    await tick(249);
    assert.equal(h.sent.length, 0);
    controller.editPlacement({ rotation: 90 });
    await tick(250);
    assert.deepEqual(h.sent, [{ op: 'transform', slot: 1, rotation: 90, x: 0, y: 0 }]);
    // The same rotation again keeps the offsets.
    controller.editPlacement({ offsetX: 5 });
    controller.editPlacement({ rotation: 90 });
    await tick(250);
    assert.deepEqual(h.sent.at(-1), { op: 'transform', slot: 1, rotation: 90, x: 5, y: 0 });
  });

  test('a failure shows in the panel; a superseded one is ignored; "重试调整" resends the newest values', async () => {
    const h = host({ fail: (r) => (r.op === 'transform' && r.x !== 9 ? '画面调整失败。' : null) });
    const { controller, dirty } = page(h);
    controller.editPlacement({ offsetX: 1 });
    await tick(250);
    // A newer edit while the first is in flight: its failure counts for nothing.
    controller.editPlacement({ offsetX: 2 });
    await h.release();
    assert.equal(controller.state.placement, 'pending');
    await tick(250);
    await h.release();
    assert.deepEqual([controller.state.placement, controller.state.placementError], ['failed', '画面调整失败。']);
    assert.equal(dirty.placement.at(-1), true);
    controller.editPlacement({ offsetX: 9 });
    controller.retryPlacement();
    await settle();
    assert.equal(controller.state.placement, 'pending');
    assert.deepEqual(h.sent.at(-1), { op: 'transform', slot: 1, rotation: 0, x: 9, y: 0 });
    await h.release();
    assert.deepEqual([controller.state.placement, controller.state.placementError], ['saved', '']);
  });

  test('leaving with a placement pending or in flight sends nothing more and takes no late result', async () => {
    const h = host();
    const { controller, dirty } = page(h);
    controller.editPlacement({ offsetX: 1 });
    await tick(250);
    controller.editPlacement({ offsetX: 2 });
    controller.leave();
    await h.release();
    await tick(1000);
    assert.deepEqual(h.ops(), ['transform']);
    assert.equal(controller.state.placement, 'pending');
    assert.deepEqual(dirty.placement, [true, true]);
  });
});

describe('save and start', () => {
  test('a save while a "transform" is in flight waits for it, then saves the newest placement', async () => {
    const h = host();
    const { controller, dirty } = page(h);
    controller.editPlacement({ offsetX: 100 });
    await tick(250);
    controller.editPlacement({ offsetX: 120 });
    const saving = controller.save(false);
    await settle();
    assert.deepEqual(h.ops(), ['transform']);
    assert.equal(controller.state.saving, true);
    await h.release();
    // The queued edit is dropped: the save carries it.
    assert.deepEqual(h.ops(), ['transform', 'saveConfig']);
    assert.equal(h.sent[1].config.offsetX, 120);
    assert.deepEqual(Object.keys(h.sent[1].config), ['fps', 'height', 'imageSeconds', 'mode', 'offsetX', 'offsetY', 'path', 'rotation', 'width']);
    await h.release();
    await saving;
    await tick(1000);
    assert.deepEqual(h.ops(), ['transform', 'saveConfig']);
    assert.deepEqual([controller.state.placement, controller.state.note, controller.state.saving], ['saved', '配置已保存', false]);
    assert.deepEqual([dirty.media.at(-1), dirty.placement.at(-1)], [false, false]);
  });

  test('save-and-start: "start" follows a saved config; a refused save sends no "start" and keeps what was edited', async () => {
    const ok = host({ auto: true });
    const started = page(ok);
    started.controller.editPlayback({ fps: 60 });
    await started.controller.save(true);
    assert.deepEqual(ok.sent.map((r) => [r.op, r.slot]), [['saveConfig', 1], ['start', 1]]);
    assert.equal(ok.sent[0].config.fps, 60);

    const refused = host({ auto: true, fail: (r) => (r.op === 'saveConfig' ? '素材设置无效。' : null) });
    const { controller, dirty } = page(refused);
    controller.editPlayback({ imageSeconds: secondsFromText('2.5') });
    controller.editPlacement({ offsetY: -3 });
    await controller.save(true);
    assert.deepEqual(refused.ops(), ['saveConfig']);
    const s = controller.state;
    assert.deepEqual([s.placement, s.placementError, s.note, s.saving], ['failed', '素材设置无效。', '尚未保存', false]);
    assert.deepEqual([s.working.imageSeconds, s.working.offsetY], [2.5, -3]);
    assert.deepEqual([dirty.media, dirty.placement], [[true], [true]]);
    // A second press during a save does nothing.
    const slow = host();
    const twice = page(slow).controller;
    void twice.save(false);
    void twice.save(false);
    await settle();
    assert.deepEqual(slow.ops(), ['saveConfig']);
  });
});

describe('path', () => {
  test('a pick: the chosen path is taken; a cancel ("path": "") or an error keeps the typed one', async () => {
    const cases = [
      [{ ok: true, path: 'C:/clips/b.mp4' }, 'C:/clips/b.mp4', [true]],
      [{ ok: true, path: '' }, '"D:\\typed\\a.png"', []],
      [{ ok: true }, '"D:\\typed\\a.png"', []],
      [new Error('选择失败。'), '"D:\\typed\\a.png"', []],
    ];
    for (const [reply, path, mediaDirty] of cases) {
      const sent = [];
      const dirty = [];
      const controller = new MediaPageController({
        slot: 2,
        stored: kDefaultConfig,
        action: async (r) => { sent.push(r); if (reply instanceof Error) throw reply; return reply; },
        timers,
        language: () => 'zh-CN',
        setMediaDirty: (d) => dirty.push(d),
        setPlacementDirty: () => {},
      });
      controller.editPlayback({ path: '"D:\\typed\\a.png"' });
      dirty.length = 0;
      await controller.pick(true);
      assert.deepEqual(sent, [{ op: 'pick', language: 'zh-CN', slot: 2, folder: true, initial: '"D:\\typed\\a.png"' }]);
      assert.equal(controller.state.working.path, path, JSON.stringify(reply));
      assert.deepEqual(dirty, mediaDirty);
    }
    assert.equal(pickedPath({ path: 5 }), null);
  });

  test('a drop of exactly one path while allowed sets the path; any other drop is ignored', () => {
    const cases = [
      [['C:/a.png'], true, 'C:/a.png'],
      [['C:/a.png', 'C:/b.png'], true, 'D:/media/a.png'],
      [[], true, 'D:/media/a.png'],
      [['C:/a.png'], false, 'D:/media/a.png'],
    ];
    for (const [paths, allowed, path] of cases) {
      const { controller } = page(host());
      controller.drop(paths, allowed);
      assert.equal(controller.state.working.path, path, JSON.stringify([paths, allowed]));
    }
  });
});

describe('number fields', () => {
  test('offsets commit only integers of magnitude 4096 at most', () => {
    const cases = [
      ['0', 0], ['300', 300], ['-4096', -4096], ['4096', 4096], [' 12 ', 12],
      ['4097', null], ['5000', null], ['2.5', null], ['-', null], ['', null], ['+5', null], ['1e3', null], ['0x10', null], ['abc', null],
    ];
    for (const [text, value] of cases) assert.equal(offsetFromText(text), value, text);
  });

  test('typing "-20" keeps "-" in the field and commits -2 and -20; 5000 changes nothing; a blur shows the value', async () => {
    const h = host({ auto: true });
    const { controller } = page(h, { ...kDefaultConfig, offsetX: 7 });
    let raw = null;
    const type = (text) => {
      raw = text;
      const value = offsetFromText(text);
      if (value !== null) controller.editPlacement({ offsetX: value });
      return shownText(raw, controller.state.working.offsetX);
    };
    assert.deepEqual(['-', '-2', '-20', '-205000'].map(type), ['-', '-2', '-20', '-205000']);
    assert.equal(controller.state.working.offsetX, -20);
    raw = null;
    assert.equal(shownText(raw, controller.state.working.offsetX), '-20');
    await tick(250);
    assert.deepEqual(h.sent, [{ op: 'transform', slot: 1, rotation: 0, x: -20, y: 0 }]);
    // A picture duration is taken as typed, an empty field as no number.
    assert.deepEqual(['5', '2.5', '', 'x'].map(secondsFromText), [5, 2.5, Number.NaN, Number.NaN]);
    assert.equal(shownText(null, Number.NaN), '');
  });
});

const snapshotSlot = (slot0) => readSnapshot({ slots: [{ enabled: true, ...slot0 }] }).slots[0];
const view = ({ stale = false, inFlight = [] } = {}) => ({ stale, inFlight: new Set(inFlight), snapshot: readSnapshot({ slots: [] }) });
const fresh = initialPageState({ ...kDefaultConfig, path: 'D:/a.png' });

describe('what the page shows', () => {
  test('the tooltip is the full path from the stored config, not "media.file"', () => {
    const cases = [
      [{ mode: 0, path: 'D:/media/clip.mp4' }, 'clip.mp4', 'D:/media/clip.mp4'],
      [{ mode: 1, path: 'D:/media/folder' }, '002.png', 'D:/media/folder/002.png'],
      [{ mode: 2, path: 'D:/media/folder/' }, 'b.jpg', 'D:/media/folder/b.jpg'],
      [{ mode: 1, path: 'D:/media/folder' }, '', ''],
    ];
    for (const [config, file, title] of cases) {
      assert.equal(playingFilePath(readConfig(config), file), title, JSON.stringify(config));
    }
    const slot = snapshotSlot({ config: { ...configJson(kDefaultConfig), mode: 1, path: 'C:/pics' }, media: { running: true, file: '10.png', decoder: '图片' } });
    assert.deepEqual(statusLines(slot, fresh).file, { text: '10.png', decoder: '图片', title: 'C:/pics/10.png' });
  });

  test('status lines: running, stopping, waiting, the message, and notice before note before the hint', () => {
    const cases = [
      [{ running: true }, '', '正在输出', '没有接收端时暂停播放；重新接收后继续。'],
      [{ running: true, waiting: true }, '尚未保存', '等待接收应用，素材暂不播放。', '尚未保存'],
      [{ running: true, stopping: true, waiting: true, notice: 'N' }, '尚未保存', '正在停止…', 'N'],
      [{ message: '已停止。' }, '', '已停止。', '没有接收端时暂停播放；重新接收后继续。'],
      [{}, '', '尚未启动，配置会保留。', '没有接收端时暂停播放；重新接收后继续。'],
    ];
    for (const [media, note, state, notice] of cases) {
      const lines = statusLines(snapshotSlot({ media }), { ...fresh, note });
      assert.deepEqual([lines.state, lines.notice, lines.file], [state, notice, null], JSON.stringify(media));
    }
  });

  test('the orientation dialog shows only while the snapshot is fresh', () => {
    const slot = snapshotSlot({ media: { running: true, orientation: true, mismatches: 2 } });
    assert.deepEqual(
      [mediaRules(view(), slot, fresh).orientationOpen, mediaRules(view({ stale: true }), slot, fresh).orientationOpen],
      [true, false],
    );
    assert.equal(mediaRules(view({ inFlight: ['orientation:0'] }), slot, fresh).orientationDisabled, true);
    assert.equal(mediaRules(view(), snapshotSlot({ media: { orientation: false } }), fresh).orientationOpen, false);
  });

  test('buttons: start needs a path and an idle, enabled slot; stop a running one not stopping', () => {
    const rules = (slot0, { state = fresh, ...v } = {}) => mediaRules(view(v), snapshotSlot(slot0), state);
    const cases = [
      [{}, {}, [false, true]],
      [{}, { state: { ...fresh, working: { ...fresh.working, path: '  ' } } }, [true, true]],
      [{ enabled: false }, {}, [true, true]],
      [{}, { inFlight: ['pick:0'] }, [true, true]],
      [{}, { state: { ...fresh, saving: true } }, [true, true]],
      [{ media: { running: true } }, {}, [true, false]],
      [{ media: { running: true, stopping: true } }, {}, [true, true]],
      [{ media: { running: true } }, { inFlight: ['stop:0'] }, [true, true]],
      [{ media: { running: true } }, { stale: true }, [true, true]],
    ];
    for (const [slot0, options, expected] of cases) {
      const r = rules(slot0, options);
      assert.deepEqual([r.startDisabled, r.stopDisabled], expected, JSON.stringify([slot0, options]));
    }
    const running = rules({ media: { running: true } });
    assert.deepEqual([running.playbackDisabled, running.controlsDisabled], [true, false]);
  });

  test('a "transform" reply changes only the placement of the working config', () => {
    const edited = mediaPageReducer(fresh, { type: 'playbackEdited', patch: { path: 'E:/new.png' } });
    const sent = mediaPageReducer(edited, { type: 'placementSent', config: { ...configJson(kDefaultConfig), rotation: 180, offsetX: 3, offsetY: 'x' } });
    assert.deepEqual([sent.working.path, sent.working.rotation, sent.working.offsetX, sent.working.offsetY], ['E:/new.png', 180, 3, 0]);
    assert.equal(mediaPageReducer(sent, { type: 'placementSent', config: undefined }).working.offsetX, 3);
  });
});

test('every Chinese text of the page and its dialog has an English form', async () => {
  const { readFileSync } = await import('node:fs');
  const { makeT } = await load('i18n/translate.ts');
  const en = makeT('en');
  const files = ['pages/local_media_page.tsx', 'dialogs/orientation_dialog.tsx', 'media/config.ts', 'media/page_state.ts', 'media/page_view.ts'];
  const texts = new Set();
  for (const file of files) {
    const source = readFileSync(new URL(`../src/${file}`, import.meta.url), 'utf8').replace(/^\s*\/\/.*$/gm, '');
    for (const [, text] of source.matchAll(/'([^'\n]*[\u4e00-\u9fff][^'\n]*)'/g)) texts.add(text);
  }
  assert.ok(texts.size > 40, `${texts.size} texts`);
  for (const text of texts) assert.doesNotMatch(en(text), /[\u4e00-\u9fff]/, text);
});
