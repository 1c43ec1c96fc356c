// The frame's dialogs: the unsaved-changes question when leaving an edited
// page; the close dialog while local media plays (kept in the background,
// or stopped with the exit); the close dialog while a device operation is
// pending, against a
// fault control host stuck mid-operation; once that host is gone, its stale
// "pending" neither locks the dialog nor holds the exit, and the poll's
// texts (the host ended, another manager's host) show in the unavailable bar.
import assert from 'node:assert/strict';
import { copyFileSync, mkdtempSync, rmSync } from 'node:fs';
import { join } from 'node:path';
import { after, test } from 'node:test';
import { fileURLToPath } from 'node:url';
import {
  endManager, endProcess, env, mainWindow, openBrowser, pidsOf, playPicture, requestClose, startManager, until, wine, x,
} from './manager_session.mjs';

// A manager (with the native library and the FFmpeg DLLs it imports)
// beside a fault host copied in as its control host.
const faultFolder = mkdtempSync(join(env.shots, 'fault-'));
const managerFiles = ['QZVCAMManager.exe', 'QZVCAMNative.dll', 'avutil-57.dll', 'avcodec-59.dll', 'avformat-59.dll',
                      'swscale-6.dll'];
for (const file of managerFiles) copyFileSync(join(env.bin, file), join(faultFolder, file));
copyFileSync(join(env.bin, 'qz_fault_control_host.exe'), join(faultFolder, 'QZVCAMControlHost.exe'));
after(() => rmSync(faultFolder, { recursive: true, force: true }));
const startFaulty = (name, mode) =>
  startManager(name, { exe: join(faultFolder, 'QZVCAMManager.exe'), environment: { QZ_FAULT_MODE: mode } });

const focused = (page) => page.evaluate(() => document.activeElement?.id || document.activeElement?.tagName);

test('leaving an edited page asks first; staying keeps it, leaving discards', { timeout: 120000 }, async () => {
  const { manager, url } = await startManager('unsaved');
  const browser = await openBrowser();
  const page = browser.pages()[0] ?? (await browser.newPage());
  try {
    await page.goto(url);
    await page.locator('#manage-slot-0').click();
    await page.getByRole('button', { name: '管理本地媒体' }).click();
    const heading = page.locator('h1');
    await until(async () => (await heading.innerText()) === '本地媒体 ·QZ RIVU', 5000, 'the media page');
    await page.evaluate(() => globalThis.__qzTest.reportDirty({ media: true }));

    const dialog = page.getByRole('dialog');
    await page.getByRole('button', { name: '摄像头' }).click();
    await dialog.waitFor();
    assert.match(await dialog.innerText(), /更改尚未保存\s+留在此页等待画面调整完成或保存设置/);
    await page.screenshot({ path: join(env.shots, 'unsaved-changes.png') });
    await dialog.getByRole('button', { name: '留在此页' }).click();
    await dialog.waitFor({ state: 'hidden' });
    assert.equal(await heading.innerText(), '本地媒体 ·QZ RIVU');

    await page.getByRole('button', { name: '实例管理' }).click();
    await dialog.getByRole('button', { name: '放弃并离开' }).click();
    await dialog.waitFor({ state: 'hidden' });
    await until(async () => (await heading.innerText()) === 'QZ RIVU', 5000, 'the instance page');
    await until(async () => (await focused(page)) === 'H1', 5000, 'the heading focused');
    // Discarded: the next move asks nothing.
    await page.getByRole('button', { name: '全部摄像头' }).click();
    await until(async () => (await focused(page)) === 'manage-slot-0', 5000, 'back on the list');
    // Marked edited again, a move to the place already shown asks nothing.
    await page.evaluate(() => globalThis.__qzTest.reportDirty({ placement: true }));
    await page.getByRole('button', { name: '摄像头' }).click();
    assert.equal(await dialog.count(), 0);
  } finally {
    assert.equal(await endManager(manager, page), 0);
    await browser.close();
  }
});

test('while local media plays, the manager stays in the background or stops it and exits', { timeout: 120000 }, async () => {
  const picture = fileURLToPath(new URL('../../../native/picture/tests/fixtures/quad.png', import.meta.url));
  const { manager, url } = await startManager('media-exit');
  const browser = await openBrowser();
  const page = browser.pages()[0] ?? (await browser.newPage());
  const visible = () => {
    try {
      return x('xdotool', 'search', '--onlyvisible', '--name', '^栖岚摄像头管理器$') !== '';
    } catch {
      return false;
    }
  };
  try {
    await page.goto(url);
    const window = await mainWindow('栖岚摄像头管理器');
    await playPicture(page, picture);
    const status = page.locator('tr[data-slot="0"] .input-status');
    await status.filter({ hasText: '本地媒体 · 等待接收' }).waitFor({ timeout: 30000 });

    let dialog = await requestClose(page, window);
    assert.match(await dialog.innerText(), /本地媒体仍在输出。可保留在后台，或停止全部本地媒体后退出。/);
    await page.screenshot({ path: join(env.shots, 'close-media.png') });
    await dialog.getByRole('button', { name: '保留后台' }).click();
    await until(() => !visible(), 10000, 'window "main" hidden');
    await dialog.waitFor({ state: 'hidden' });
    assert.match(await status.innerText(), /本地媒体/, 'the output goes on');

    // A second launch brings the window back.
    assert.equal(await wine('QZVCAMManager.exe').exited, 0);
    await until(visible, 10000, 'window "main" shown again');
    const host = await pidsOf('QZVCAMControlHost.exe');
    assert.equal(host.length, 1);
    dialog = await requestClose(page, window);
    await dialog.getByRole('button', { name: '停止并退出' }).click();
    assert.equal(await manager.exited, 0);
    await until(async () => (await pidsOf('QZVCAMControlHost.exe')).length === 0, 15000, 'the control host ended');
  } finally {
    await endManager(manager, page);
    await browser.close();
  }
});

test('a pending operation holds the exit while fresh; stale, it cancels and exits', { timeout: 120000 }, async () => {
  const { manager, url } = await startFaulty('stuck', 'stuck-pending');
  const browser = await openBrowser();
  const page = browser.pages()[0] ?? (await browser.newPage());
  try {
    await page.goto(url);
    const row = page.locator('tr[data-slot="1"]');
    await row.getByRole('button', { name: '处理中…' }).waitFor({ timeout: 30000 });
    const window = await mainWindow('栖岚摄像头管理器');

    let dialog = await requestClose(page, window);
    const exit = dialog.getByRole('button', { name: '退出' });
    const cancel = dialog.getByRole('button', { name: '取消' });
    assert.match(await dialog.innerText(), /请先等待设备设置完成。/);
    assert.equal(await exit.isDisabled(), true);
    assert.equal(await cancel.isDisabled(), false);
    await page.screenshot({ path: join(env.shots, 'close-pending.png') });
    await cancel.click();
    await dialog.waitFor({ state: 'hidden' });

    // The control host ends mid-operation: its last snapshot stays "pending".
    const [host] = await pidsOf('QZVCAMControlHost.exe');
    await endProcess(host);
    const bar = page.locator('.bar.warning', { hasText: '摄像头状态暂不可用' });
    await bar.waitFor({ timeout: 10000 });
    assert.match(await bar.innerText(), /原生控制服务已退出。请关闭并重新打开管理器，媒体不会自动启动。/);
    assert.equal(await row.getByRole('button', { name: '处理中…' }).count(), 1, 'the last snapshot stays');
    await page.screenshot({ path: join(env.shots, 'close-stale-bar.png') });

    dialog = await requestClose(page, window);
    assert.doesNotMatch(await dialog.innerText(), /请先等待设备设置完成。/);
    assert.equal(await exit.isDisabled(), false);
    await cancel.click();
    await dialog.waitFor({ state: 'hidden' });
    dialog = await requestClose(page, window);
    await page.screenshot({ path: join(env.shots, 'close-stale.png') });
    await exit.click();
    assert.equal(await manager.exited, 0);
  } finally {
    await endManager(manager, page);
    await browser.close();
  }
});

test('another manager\'s control host: its text in the unavailable bar, no spinner', { timeout: 120000 }, async () => {
  const { manager, url } = await startFaulty('other-manager', 'exit183');
  const browser = await openBrowser();
  const page = browser.pages()[0] ?? (await browser.newPage());
  try {
    await page.goto(url);
    const bar = page.locator('.bar.warning', { hasText: '摄像头状态暂不可用' });
    await bar.waitFor({ timeout: 30000 });
    assert.match(await bar.innerText(), /另一版管理器正在运行，请先退出旧版管理器。/);
    assert.equal(await page.locator('.spinner').count(), 0);
    assert.equal(await page.locator('table').count(), 0);
    await bar.getByRole('button', { name: '重试连接' }).click();
    assert.match(await bar.innerText(), /另一版管理器正在运行，请先退出旧版管理器。/);
    await page.screenshot({ path: join(env.shots, 'other-manager.png') });
  } finally {
    assert.equal(await endManager(manager, page), 0);
    await browser.close();
  }
});
