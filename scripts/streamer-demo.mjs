// The demo's first part, the main job as a streamer does it: the manager of
// the Wine test tree (its page in Debian's Chromium, driven by Playwright)
// enables a second camera, plays a picture and then the 1080p30 H.264 clip
// into "QZ RIVU" from its local media page, and the capture tool receives
// them. Page screenshots and captured frames go to QZ_SHOTS as PNG files;
// the measured rates are printed. Camera 2 is disabled again at the end.
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import {
  captureFrame, endManager, env, listedCameras, openBrowser, startManager, until, winpath,
} from '../manager/tests/page/manager_session.mjs';

const say = (text) => console.log(`  ${text}`);
const source = (path) => fileURLToPath(new URL(`../${path}`, import.meta.url));
const shot = (page, name) => page.screenshot({ path: join(env.shots, `${name}.png`) });

const { manager, url } = await startManager('streamer');
const browser = await openBrowser();
const page = browser.pages()[0] ?? (await browser.newPage());
const row = (n) => page.locator(`tr[data-slot="${n}"]`);
const media = async () =>
  (await page.evaluate(() => globalThis.__qzTest.invoke('control', { request: { op: 'snapshot' } }))).state.slots[0].media;
const toCameras = async () => {
  await page.locator('nav button').first().click();
  await row(0).waitFor();
};
try {
  await page.goto(url);
  await row(1).waitFor({ timeout: 30000 });
  say(`the manager lists the cameras; DirectShow lists: ${(await listedCameras()).join(', ')}`);

  await row(1).locator('button.enable').click();
  await row(1).getByRole('button', { name: '停用' }).waitFor({ timeout: 60000 });
  say(`"启用" on camera 2 (the elevated run): DirectShow lists ${(await listedCameras()).join(', ')}`);
  await shot(page, 'streamer-cameras');

  await row(0).getByRole('button', { name: '管理' }).click();
  await page.getByRole('button', { name: '管理本地媒体' }).click();
  await page.locator('#media-path').waitFor();
  for (const [kind, path, format] of [['picture', 'native/picture/tests/fixtures/quad.png', 'RGB32'],
                                      ['clip', 'native/video/tests/fixtures/counter-1080p30.mp4', 'NV12']]) {
    await page.locator('#media-path').fill(winpath(source(path)));
    await page.locator('#media-start').click();
    await until(async () => (await media()).running, 20000, `the ${kind} started`);
    const frame = join(env.shots, `streamer-${kind}-${format}.png`);
    const capturing = captureFrame(frame, { format, seconds: 4 });
    // The clip's decoding while the tool receives (playback waits for a receiver).
    await until(async () => !(await media()).waiting, 20000, 'a receiver');
    const before = await media();
    const at = Date.now();
    await new Promise((r) => setTimeout(r, 1500));
    const decoded = (((await media()).decoded - before.decoded) * 1000) / (Date.now() - at);
    const { rate } = await capturing;
    say(`${kind} "${path.split('/').at(-1)}": "开始输出", then the capture tool received ${format} at ${rate} frames/s` +
        `${kind === 'clip' ? ` (the clip decoded at ${decoded.toFixed(1)} frames/s meanwhile)` : ''}; its last frame: ${frame}`);
    say(`  the page says: ${(await page.locator('.media-status').innerText()).replace(/\n/g, ' | ')}`);
    await shot(page, `streamer-${kind}-page`);
    await page.locator('#media-stop').click();
    await until(async () => !(await media()).running, 20000, `the ${kind} stopped`);
  }

  await toCameras();
  await row(1).locator('button.enable').click();
  await row(1).getByRole('button', { name: '启用' }).waitFor({ timeout: 60000 });
  say(`camera 2 disabled again: DirectShow lists ${(await listedCameras()).join(', ')}`);
} finally {
  say(`the manager ended with exit code ${await endManager(manager, page)}`);
  await browser.close();
}
