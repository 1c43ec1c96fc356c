// Figures of the local media page under Wine (printed, never judged), with
// the capture tool receiving from camera 1 all along: the time from
// "开始输出" clicked to the first frame of a picture and of the 1080p30 clip
// handed to the camera (the control host's "frames" counter, read through
// the page's bridge every 10 ms); and for a drag of X from 0 to 600 (a move
// every 16 ms for about 2 s), the "transform" requests sent per second and
// the time from the last move to the worker's drawing with the last offset
// ("appliedX").
import { fileURLToPath } from 'node:url';
import {
  endAll, endManager, openBrowser, recordControl, registerCameras, startManager, unregisterCameras, until, wine,
  winpath,
} from './manager_session.mjs';

const source = (path) => fileURLToPath(new URL(`../../../${path}`, import.meta.url));
const kRounds = 5;

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const spread = (values) => `median ${median(values).toFixed(0)} ms, min ${Math.min(...values).toFixed(0)}, max ${Math.max(...values).toFixed(0)}`;

await registerCameras();
const { manager, url } = await startManager('local-media-bench');
const browser = await openBrowser();
const page = browser.pages()[0] ?? (await browser.newPage());
await recordControl(page);
const receiver = wine('qz-capture.exe', ['--device', 'QZ RIVU', '--seconds', '600']);
try {
  await page.goto(url);
  const row = page.locator('tr[data-slot="0"]');
  await row.waitFor({ timeout: 30000 });
  await row.getByRole('button', { name: '管理' }).click();
  await page.getByRole('button', { name: '管理本地媒体' }).click();
  await page.locator('#media-path').waitFor();

  const media = () =>
    page.evaluate(async () => (await globalThis.__qzTest.invoke('control', { request: { op: 'snapshot' } })).state.slots[0].media);

  // Start clicked → the first frame handed to the camera, in the page's clock.
  const startToFrame = async (path) => {
    await page.locator('#media-path').fill(winpath(path));
    return page.evaluate(async () => {
      const media = async () =>
        (await globalThis.__qzTest.invoke('control', { request: { op: 'snapshot' } })).state.slots[0].media;
      const clicked = performance.now();
      document.querySelector('#media-start').click();
      // The new worker's counter: read once "start" has been answered.
      const started = () => globalThis.__qzControl.find((e) => e.request.op === 'start' && e.sent >= clicked)?.answered;
      while (!started()) await new Promise((r) => setTimeout(r, 5));
      while (((await media()).frames ?? 0) < 1) await new Promise((r) => setTimeout(r, 10));
      return performance.now() - clicked;
    });
  };
  const stop = async () => {
    await page.locator('#media-stop').click();
    await until(async () => !(await media()).running, 20000, 'stopped');
    await until(() => page.locator('#media-start').isEnabled(), 20000, 'start enabled');
  };

  for (const [name, path] of [['picture (quad.png)', source('native/picture/tests/fixtures/quad.png')],
                              ['clip (counter-1080p30.mp4, H.264)', source('native/video/tests/fixtures/counter-1080p30.mp4')]]) {
    const times = [];
    for (let k = 0; k < kRounds; ++k) {
      times.push(await startToFrame(path));
      await stop();
    }
    console.log(`start clicked → first frame to camera 1, ${name}: ${spread(times)} (${kRounds} starts)`);
  }

  // The drag, on a picture that plays.
  await startToFrame(source('native/picture/tests/fixtures/quad.png'));
  // A quick drag (a move every 16 ms, never resting 250 ms) and a slow one
  // (a move every 300 ms), about 2 s each.
  for (const [kind, every, step] of [['quick', 16, 5], ['slow', 300, 80]]) {
    const drags = [];
    for (let k = 0; k < kRounds; ++k) {
      const target = 600 + k;
      drags.push(await page.evaluate(async ({ target, every, step }) => {
        const slider = document.querySelector('#offset-x-slider');
        const move = (x) => {
          slider.value = String(x);
          slider.dispatchEvent(new Event('input', { bubbles: true }));
        };
        move(0);
        await new Promise((r) => setTimeout(r, 600));
        const began = performance.now();
        for (let x = step; x < target; x += step) {
          move(x);
          await new Promise((r) => setTimeout(r, every));
        }
        move(target);
        const lastMove = performance.now();
        for (;;) {
          const m = (await globalThis.__qzTest.invoke('control', { request: { op: 'snapshot' } })).state.slots[0].media;
          if (m.appliedX === target) break;
          await new Promise((r) => setTimeout(r, 10));
        }
        const applied = performance.now();
        const sent = globalThis.__qzControl.filter((e) => e.request.op === 'transform' && e.sent >= began).map((e) => e.sent);
        return { moving: lastMove - began, sent: sent.filter((t) => t <= lastMove).length, total: sent.length, delay: applied - lastMove };
      }, { target, every, step }));
    }
    const perSecond = drags.map((d) => (d.sent * 1000) / d.moving);
    console.log(`${kind} drag of X to 600 (a move every ${every} ms for ${(median(drags.map((d) => d.moving)) / 1000).toFixed(1)} s): ` +
                `${median(perSecond).toFixed(2)} "transform" sent per second while moving, ` +
                `${median(drags.map((d) => d.total))} in all per drag; last move → the worker drawing the last offset: ` +
                `${spread(drags.map((d) => d.delay))} (${kRounds} drags, the 250 ms debounce included)`);
  }
  await stop();
} finally {
  await endAll(['qz-capture.exe']);
  await endManager(manager, page);
  await receiver.exited;
  await browser.close();
  await unregisterCameras();
}
