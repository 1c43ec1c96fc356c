// The local media page against the real control host, with the capture
// tool receiving from camera 1: a pick through the system dialog (OK gives
// the path, Cancel keeps the typed one), a picture saved and started and
// received in RGB32 and NV12, a drag of X to 300 (one "transform" in flight
// at most, the last one with 300, the picture moved), the 1080p30 clip at
// its rate, a folder of three pictures in natural order, the standby
// picture after the stop, and the page in English and the dark theme.
import assert from 'node:assert/strict';
import { copyFileSync, mkdirSync, rmSync } from 'node:fs';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { after, before, test } from 'node:test';
import {
  captureFrame, controlRequests, endAll, endManager, env, openBrowser, recordControl, registerCameras, startManager,
  unregisterCameras, until, wine, winpath,
} from './manager_session.mjs';
import { kBlack, kBlue, kGreen, kRed, kWhite, mismatches, readPng } from './png.mjs';

const source = (path) => fileURLToPath(new URL(`../../../${path}`, import.meta.url));
const quad = source('native/picture/tests/fixtures/quad.png');
const clip = source('native/video/tests/fixtures/counter-1080p30.mp4');
const folder = join(env.shots, 'media-folder');

// The 4:3 test picture fitted into the 1920 x 1080 canvas, and moved 300 px
// to the right.
const kQuad = [[[600, 270], kRed], [[1320, 270], kGreen], [[600, 810], kBlue], [[1320, 810], kWhite],
               [[100, 540], kBlack], [[1820, 540], kBlack]];
const kQuadAt300 = [[[400, 270], kBlack], [[1100, 270], kRed], [[1400, 270], kGreen], [[1100, 810], kBlue],
                    [[1700, 810], kWhite]];

let manager, browser, page, sent;
// Helpers ended during the flows: their ends are awaited after the
// manager's, which may hold Wine's desktop process for them.
const helpers = [];

// A capture of "QZ RIVU": its last frame and the rate the tool measured.
async function capture(name, format = 'RGB32', seconds = 2) {
  const png = join(env.shots, `media-${name}.png`);
  const { rate } = await captureFrame(png, { format, seconds });
  return { image: readPng(png), rate };
}

const media = async () =>
  (await page.evaluate(() => globalThis.__qzTest.invoke('control', { request: { op: 'snapshot' } }))).state.slots[0].media;
const text = (selector) => page.locator(selector).innerText();
const waitText = (selector, expected, ms = 30000) =>
  until(async () => (await text(selector)) === expected, ms, `${selector} "${expected}"`);

const maxInFlight = (log) =>
  Math.max(0, ...log.map((a) => log.filter((b) => b.sent <= a.sent && (b.answered ?? Infinity) > a.sent).length));

before(async () => {
  await registerCameras();
  mkdirSync(folder, { recursive: true });
  // Natural order: 2 before 10.
  for (const name of ['10.png', '2.png', '1.png']) copyFileSync(quad, join(folder, name));
  ({ manager } = await startManager('local-media').then(async (started) => {
    browser = await openBrowser();
    page = browser.pages()[0] ?? (await browser.newPage());
    sent = controlRequests(page);
    await recordControl(page);
    await page.goto(started.url);
    return started;
  }));
  const row = page.locator('tr[data-slot="0"]');
  await row.waitFor({ timeout: 30000 });
  await row.getByRole('button', { name: '管理' }).click();
  await page.getByRole('button', { name: '管理本地媒体' }).click();
  await page.getByRole('heading', { level: 1, name: '本地媒体 ·QZ RIVU' }).waitFor();
});

after(async () => {
  await endAll(['qz-capture.exe']);
  if (manager) assert.equal(await endManager(manager, page), 0);
  await Promise.all(helpers.map((helper) => helper.exited));
  await browser?.close();
  await unregisterCameras();
  rmSync(folder, { recursive: true, force: true });
});

test('a pick through the system dialog: OK gives the path, Cancel keeps the typed one', { timeout: 120000 }, async () => {
  const field = page.locator('#media-path');
  const pick = async (button) => {
    const presser = wine('qz_dialog_press.exe', ['选择图片或视频', button]);
    await page.locator('#media-browse').click();
    await page.locator('#media-pick-file').click();
    assert.equal(await presser.exited, 0, `the dialog pressed ${button}`);
    await until(() => page.locator('#media-browse').isEnabled(), 15000, 'the pick answered');
  };
  // A path as Windows' "Copy as path" gives it: quoted, with backslashes.
  const typed = `"${winpath(quad)}"`;
  await field.fill(typed);
  await pick('ok');
  await until(async () => (await field.inputValue()) === winpath(quad).replaceAll('\\', '/'), 15000, 'the picked path');
  await page.screenshot({ path: join(env.shots, 'media-picked.png') });

  await field.fill(typed);
  await pick('cancel');
  assert.equal(await field.inputValue(), typed);
  const picks = sent.filter((r) => r.op === 'pick');
  assert.deepEqual(picks.map((r) => [r.slot, r.folder, r.initial, r.language]),
                   [[0, false, typed, 'zh-CN'], [0, false, typed, 'zh-CN']]);
});

test('a picture saved and started, received in RGB32 and NV12; X dragged to 300 moves it', { timeout: 180000 }, async () => {
  await page.locator('#media-path').fill(winpath(quad));
  const from = sent.length;
  await page.locator('#media-start').click();
  await waitText('#placement-status', '画面调整已保存');
  await until(async () => (await media()).running, 20000, 'the picture started');
  assert.deepEqual(sent.slice(from).map((r) => r.op).filter((op) => op !== 'snapshot'), ['saveConfig', 'start']);
  for (const [format, tolerance] of [['RGB32', 8], ['NV12', 16]]) {
    const { image } = await capture(`picture-${format}`, format);
    assert.equal(image.width, 1920);
    assert.equal(mismatches(image, kQuad, tolerance), '', format);
  }
  assert.match(await text('#media-file'), /^quad\.png · 静态图片/);
  assert.equal(await page.locator('#media-file').getAttribute('title'), winpath(quad).replaceAll('\\', '/'));

  // The drag: a move every 16 ms, resting 300 ms after every 60 px, while
  // the capture tool receives (the worker redraws only for a receiver).
  const receiving = wine('qz-capture.exe', ['--device', 'QZ RIVU', '--seconds', '20']);
  await waitText('#media-state', '正在输出', 15000);
  await page.evaluate(async () => {
    const slider = document.querySelector('#offset-x-slider');
    slider.focus();
    for (let x = 0; x <= 300; x += 5) {
      slider.value = String(x);
      slider.dispatchEvent(new Event('input', { bubbles: true }));
      await new Promise((r) => setTimeout(r, x % 60 === 0 ? 300 : 16));
    }
  });
  await waitText('#placement-status', '画面调整已保存', 15000);
  const log = await page.evaluate(() => globalThis.__qzControl.filter((e) => e.request.op === 'transform'));
  assert.ok(log.length >= 1, 'a transform was sent');
  assert.equal(maxInFlight(log), 1);
  assert.deepEqual(log.at(-1).request, { op: 'transform', slot: 0, rotation: 0, x: 300, y: 0 });
  assert.equal(await page.locator('#offset-x').inputValue(), '300');
  await until(async () => (await media()).appliedX === 300, 10000, 'the placement applied');
  const { image } = await capture('picture-x300');
  assert.equal(mismatches(image, kQuadAt300, 8), '');
  await page.screenshot({ path: join(env.shots, 'media-picture-x300.png') });
  await endAll(['qz-capture.exe']);
  helpers.push(receiving);
});

test('the 1080p30 clip at its rate, a folder in natural order, the standby picture after the stop', { timeout: 240000 }, async () => {
  await page.locator('#media-stop').click();
  await until(async () => !(await media()).running, 20000, 'the picture stopped');

  // The clip: decoded as fast as it plays while the capture tool receives.
  await page.locator('#media-path').fill(winpath(clip));
  await page.locator('#media-start').click();
  await until(async () => (await media()).running, 20000, 'the clip started');
  const receiving = capture('clip', 'RGB32', 4);
  await until(async () => (await media()).decoded >= 10, 20000, 'the clip decoded');
  const first = await media();
  const firstAt = Date.now();
  await new Promise((r) => setTimeout(r, 2000));
  const second = await media();
  const rate = ((second.decoded - first.decoded) * 1000) / (Date.now() - firstAt);
  assert.ok(rate > 22 && rate < 38, `decoded ${rate.toFixed(1)} frames/s`);
  const { rate: captured } = await receiving;
  assert.ok(captured > 22, `captured ${captured} frames/s`);
  assert.match(await text('#media-file'), /^counter-1080p30\.mp4 · FFmpeg/);
  await page.screenshot({ path: join(env.shots, 'media-clip.png') });
  await page.locator('#media-stop').click();
  await until(async () => !(await media()).running, 20000, 'the clip stopped');

  // The folder: one second a picture, in natural order.
  await page.locator('#media-path').fill(winpath(folder));
  await page.locator('#media-mode').selectOption('1');
  await page.locator('#media-seconds').fill('1');
  await page.locator('#media-start').click();
  const watching = wine('qz-capture.exe', ['--device', 'QZ RIVU', '--seconds', '20']);
  const seen = [];
  await until(async () => {
    const file = (await text('#media-file')).split(' · ')[0];
    if (/\.png$/.test(file) && seen.at(-1) !== file) seen.push(file);
    return seen.length >= 4;
  }, 30000, 'the folder played');
  const order = ['1.png', '2.png', '10.png'];
  for (let k = 1; k < seen.length; ++k) assert.equal(seen[k], order[(order.indexOf(seen[k - 1]) + 1) % 3], seen.join(' '));
  assert.equal(await page.locator('#media-file').getAttribute('title'), `${winpath(folder).replaceAll('\\', '/')}/${seen.at(-1)}`);
  await endAll(['qz-capture.exe']);
  helpers.push(watching);

  await page.locator('#media-stop').click();
  await until(async () => !(await media()).running, 20000, 'the folder stopped');
  const { image } = await capture('standby');
  // The light standby picture, where the last picture had its black bars.
  assert.ok([[100, 540], [1820, 540], [10, 10]].every(([x, y]) => image.at(x, y).every((v) => v > 180)),
            `standby at (100,540): ${image.at(100, 540)}`);
  await page.screenshot({ path: join(env.shots, 'media-stopped.png') });
});

test('the page in English and the dark theme', { timeout: 60000 }, async () => {
  await page.getByRole('button', { name: '设置', exact: true }).click();
  await page.locator('#language').selectOption('en');
  await page.locator('#appearance').selectOption('dark');
  await page.getByRole('button', { name: 'Cameras' }).click();
  await page.locator('tr[data-slot="0"]').getByRole('button', { name: 'Manage' }).click();
  await page.getByRole('button', { name: 'Manage local media' }).click();
  await page.getByRole('heading', { level: 1, name: 'Local media · QZ RIVU' }).waitFor();
  assert.equal(await page.locator('#media-start').innerText(), 'Start output');
  assert.equal(await text('#placement-status'), 'Adjustable while playing');
  const page_ = await page.evaluate(() => ({
    theme: document.querySelector('.frame').dataset.theme,
    panel: getComputedStyle(document.querySelector('.panel')).backgroundColor,
    chinese: /[\u4e00-\u9fff]/.test(document.querySelector('.media-page').innerText.replace(/QZ RIVU/g, '')),
  }));
  assert.deepEqual(page_, { theme: 'dark', panel: 'rgb(24, 25, 27)', chinese: false });
  await page.screenshot({ path: join(env.shots, 'media-english-dark.png') });
});
