// The release notes of a newer release in the update dialog of the Wine
// test tree's manager, in Debian's Chromium, against a local release
// service with real media: the rich document in Chinese and in English,
// its picture shown as it comes into view, its video loaded only when
// asked for (a cancel returns to the poster), played, the notes' scroll
// position kept when the dialog opens again, the session ended while the
// window is hidden and opened again when it shows; the plain notes with
// the failure and its retry, and without a failure line for a document the
// page itself refuses. Screenshots stay under the build folder.
import assert from 'node:assert/strict';
import { randomBytes, randomUUID } from 'node:crypto';
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, test } from 'node:test';
import { endManager, env, openBrowser, startManager, until, wine } from './manager_session.mjs';
import { release, startService } from './release_service.mjs';

const fixtures = new URL('./fixtures/', import.meta.url).pathname;
// Ids and a video of this run: the manager's media cache in the Wine
// session outlives a test and keeps media by their digest, and a cached
// video would load at once. The video's copy ends in an MP4 "free" box of
// random bytes, which players skip.
const ids = { picture: randomUUID(), poster: randomUUID(), video: randomUUID(), content: randomUUID() };
const scratch = mkdtempSync(join(tmpdir(), 'qz-release-notes-media-'));
after(() => rmSync(scratch, { recursive: true, force: true }));
const video = join(scratch, 'release-tour.mp4');
writeFileSync(video, Buffer.concat([readFileSync(join(fixtures, 'release-tour.mp4')),
                                    Buffer.from([0, 0, 0, 24]), Buffer.from('free'), randomBytes(16)]));
const media = [
  { id: ids.picture, kind: 'image', file: join(fixtures, 'release-picture.webp'), width: 320, height: 180 },
  { id: ids.poster, kind: 'image', poster: true, file: join(fixtures, 'release-poster.webp'), width: 320, height: 180 },
  { id: ids.video, kind: 'video', file: video, width: 320, height: 180, durationMs: 2000 },
];
// A newer release with its rich content in both languages; `faults` by
// medium.
function scenario(faults = {}) {
  const s = release('1.3.0', { media, faults });
  s.release.content = { contentId: ids.content, locales: ['zh-CN', 'en'] };
  return s;
}

// The picture drawn from its bytes, and the video playing.
const pictureShown = (dialog) =>
  dialog.locator('.release-content-image img').first().evaluate((img) => img.complete && img.naturalWidth === 320);
const videoPlaying = (dialog) =>
  dialog.locator('.release-content-video video').evaluate((v) => v.readyState >= 2 && v.currentTime > 0);

// A release service serving `first`, a manager started against it and a
// browser page on it (`hosts`: the page is told the service's downloads
// host). Runs `flow`, then ends it all; the manager must end with 0.
async function withManager(name, first, { hosts }, flow) {
  const service = await startService();
  const updates = mkdtempSync(join(tmpdir(), 'qz-release-notes-installers-'));
  let browser = null;
  let manager = null;
  let page = null;
  try {
    service.scenario(first);
    const started = await startManager(name, {
      environment: { QZ_MANAGER_RELEASE_SETTINGS: service.settings(updates) },
    });
    manager = started.manager;
    const port = new URL(started.url).port;
    browser = await openBrowser({ args: [`--host-resolver-rules=MAP release-media.localhost 127.0.0.1:${port}`] });
    page = await browser.newPage();
    const giveHosts = () =>
      page.addInitScript((downloadsBase) => {
        globalThis.__qzTestReleaseHosts = { downloadsBase };
      }, `https://localhost:${service.info.downloadsPort}`);
    if (hosts) await giveHosts();
    await flow({ service, page, url: started.url, giveHosts });
  } finally {
    if (manager) {
      const code = await endManager(manager, page);
      manager.stdout.destroy();
      manager.stderr.destroy();
      assert.equal(code, 0);
    }
    await browser?.close();
    service.stop();
    rmSync(updates, { recursive: true, force: true });
  }
}

async function richDocument({ service, page, url }) {
  // The request ids of the viewer's opens.
  const opens = [];
  page.on('request', (request) => {
    if (!request.url().endsWith('/__cmd')) return;
    const message = JSON.parse(request.postData() ?? '{}');
    if (message.cmd === 'release_content_open') opens.push(message.args.requestId);
  });
  await page.goto(url);

  // The start-up check opens the dialog; the viewer shows the Chinese
  // document and its picture once it is near the visible part.
  const dialog = page.locator('dialog.update-dialog');
  await dialog.waitFor({ timeout: 60000 });
  const content = dialog.locator('.release-content');
  await content.waitFor({ timeout: 30000 });
  assert.equal(await content.getAttribute('lang'), 'zh-CN');
  assert.match(await content.innerText(), /新版本[\s\S]*Read the guide[\s\S]*Tour · 0:02\nA short tour\./);
  await until(() => pictureShown(dialog), 30000, 'the picture');
  await page.screenshot({ path: join(env.shots, 'release-notes-zh.png') });
  // The video waits for the user, showing its poster.
  assert.equal(await dialog.locator('.release-content-video video').count(), 0);
  const load = dialog.getByRole('button', { name: '加载并播放视频' });
  await load.scrollIntoViewIfNeeded();
  await until(
    () => dialog.locator('.release-content-video img').evaluate((img) => img.complete && img.naturalWidth === 320),
    30000, 'the poster');
  await page.screenshot({ path: join(env.shots, 'release-notes-poster-zh.png') });

  // Loading, with its progress; a cancel returns to the poster.
  await load.click();
  await dialog.locator('.release-content-video progress.release-media-progress').waitFor({ timeout: 10000 });
  await page.screenshot({ path: join(env.shots, 'release-notes-video-loading.png') });
  await dialog.getByRole('button', { name: '取消加载' }).click();
  await load.waitFor({ timeout: 10000 });
  assert.equal(await dialog.locator('.release-content-video video').count(), 0);

  // At full speed it loads and plays.
  service.scenario(scenario());
  await load.click();
  await until(() => videoPlaying(dialog), 30000, 'the video playing');
  await page.screenshot({ path: join(env.shots, 'release-notes-video-zh.png') });

  // The notes' place is kept while the dialog is closed and opened again.
  const notes = dialog.locator('.update-notes');
  await notes.evaluate((n) => (n.scrollTop = 120));
  const kept = await notes.evaluate((n) => n.scrollTop);
  assert.ok(kept > 0);
  await dialog.getByRole('button', { name: '稍后更新' }).click();
  await page.locator('nav button').last().click();
  await page.getByRole('button', { name: '查看更新' }).click();
  await content.waitFor({ timeout: 30000 });
  await until(async () => (await notes.evaluate((n) => n.scrollTop)) === kept, 10000, 'the scroll position');

  // In English: the English document, its picture and its video.
  await dialog.getByRole('button', { name: '稍后更新' }).click();
  await page.locator('#language').selectOption('en');
  await page.getByRole('button', { name: 'View update' }).click();
  await until(async () => (await content.getAttribute('lang').catch(() => null)) === 'en', 30000, 'the English document');
  assert.match(await content.innerText(), /New[\s\S]*Read the guide/);
  assert.match(await dialog.innerText(), /What’s new/);
  await until(() => pictureShown(dialog), 30000, 'the picture in English');
  await dialog.getByRole('button', { name: 'Load and play video' }).click();
  await until(() => videoPlaying(dialog), 30000, 'the video playing in English');
  await page.screenshot({ path: join(env.shots, 'release-notes-en.png') });

  // Hiding window "main" ends the session: the plain notes stand in. A
  // second launch shows the window again: a new open, the picture again.
  const opened = opens.length;
  await page.evaluate(() => fetch('/__cmd', {
    method: 'POST',
    headers: { 'X-QZ-Bridge': '1', 'Content-Type': 'application/json' },
    body: JSON.stringify({ kind: 'window', id: 9_000_000, op: 'hide', value: null }),
  }));
  await until(async () => (await content.count()) === 0, 10000, 'the viewer ended with the window');
  assert.equal(await dialog.locator('.release-content-fallback').innerText(), 'Fixes.\nA new update panel.');
  assert.equal(await wine('QZVCAMManager.exe').exited, 0);
  await content.waitFor({ timeout: 30000 });
  await until(() => pictureShown(dialog), 30000, 'the picture after the window came back');
  assert.equal(opens.length, opened + 1);
  assert.equal(new Set(opens).size, opens.length, 'every open has a request id of its own');
  await dialog.getByRole('button', { name: 'Update later' }).click();
}

async function plainNotes({ service, page, url, giveHosts }) {
  await page.goto(url);
  const dialog = page.locator('dialog.update-dialog');
  await dialog.waitFor({ timeout: 60000 });
  const failure = dialog.locator('.release-rich-content > .release-content-failure');
  await failure.waitFor({ timeout: 30000 });
  assert.equal(await failure.innerText(), '更新内容完整性校验失败，已阻止显示。 仍可查看文字说明和更新软件。重试加载说明');
  assert.equal(await dialog.locator('.release-content-fallback').innerText(), '修复了若干问题。\n新增更新面板。');
  await page.screenshot({ path: join(env.shots, 'release-notes-failure.png') });

  // The retry gets the document, which this page refuses: its media name
  // a downloads host the page was not given. The plain notes stay,
  // without a failure line.
  service.scenario(scenario());
  await dialog.getByRole('button', { name: '重试加载说明' }).click();
  await until(async () => (await failure.count()) === 0 && (await dialog.locator('[role=status]').count()) === 0,
              30000, 'the retried open');
  assert.equal(await dialog.locator('.release-content').count(), 0);
  assert.equal(await dialog.locator('.release-content-fallback').innerText(), '修复了若干问题。\n新增更新面板。');

  // Given the hosts, the page shows the same document.
  await giveHosts();
  await page.reload();
  await dialog.locator('.release-content').waitFor({ timeout: 60000 });
}

// The video comes slowly at first, so that its load can be cancelled.
test('release notes: the rich document with its picture and video, in both languages', { timeout: 240000 },
     () => withManager('release-notes', scenario({ [ids.video]: { rate: 1500 } }), { hosts: true }, richDocument));

// Both documents come short at first: the open answers with a failure.
test('release notes: the plain notes when the content fails or the page refuses it', { timeout: 240000 },
     () => withManager('release-notes-fallback',
                       scenario({ 'document:zh-CN': { body: 'short' }, 'document:en': { body: 'short' } }),
                       { hosts: false }, plainNotes));
