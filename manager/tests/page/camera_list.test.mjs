// The camera list against the real control host: camera 1 live from the
// test producer and received by the capture tool, "QZ RIVU 2" disabled, and
// the receivers' popover naming the capture tool and its process id.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import { join } from 'node:path';
import {
  endAll, endManager, env, openBrowser, pidsOf, registerCameras, startManager, startProducer, unregisterCameras, until,
  wine,
} from './manager_session.mjs';

before(registerCameras);
after(unregisterCameras);

test('camera 1 live and received, camera 2 disabled, the receiver named', { timeout: 180000 }, async () => {
  const producer = await startProducer(1, 120);
  const capture = wine('qz-capture.exe', ['--device', 'QZ RIVU', '--format', 'RGB32', '--size', '640x360',
                                          '--seconds', '120']);
  const { manager, url } = await startManager('camera-list');
  const browser = await openBrowser();
  const page = browser.pages()[0] ?? (await browser.newPage());
  try {
    await page.goto(url);
    const row = (n) => page.locator(`tr[data-slot="${n}"]`);
    await until(async () => (await row(0).innerText().catch(() => '')).includes('外部画面输入中'), 30000, 'camera 1 live');
    await row(0).getByRole('button', { name: '1 个应用' }).waitFor({ timeout: 30000 });
    assert.match(await row(1).innerText(), /QZ RIVU 2\s+实例 2 · 未启用\s+未启用\s+—\s+启用/);
    assert.equal(await row(0).locator('button.enable').isDisabled(), true, 'a camera in use cannot be disabled');
    assert.equal(await row(0).locator('button.enable').getAttribute('title'), '使用中不可停用');
    assert.equal(await page.locator('.count').innerText(), '已启用1 / 4');

    const [pid] = await until(async () => {
      const pids = await pidsOf('qz-capture.exe');
      return pids.length === 1 && pids;
    }, 10000, 'the capture tool\'s process');
    await row(0).getByRole('button', { name: '1 个应用' }).click();
    const popover = page.locator('#receivers-list-0');
    await popover.waitFor({ state: 'visible' });
    const app = popover.locator('.app');
    assert.equal(await popover.locator('h3').innerText(), '正在使用此摄像头');
    assert.equal(await app.locator('.app-name').innerText(), 'qz-capture.exe');
    assert.equal(await app.locator('.app-pid').innerText(), `进程${pid}`);
    assert.equal(await app.locator('.app-connections').innerText(), '1路连接');
    // Under its button.
    const button = await row(0).locator('button.receivers').boundingBox();
    const box = await popover.boundingBox();
    assert.ok(box.y >= button.y + button.height && box.y < button.y + button.height + 16, JSON.stringify({ button, box }));
    await page.screenshot({ path: join(env.shots, 'camera-list.png') });
  } finally {
    // The helpers first: the manager counts as ended only once the
    // session's other programs have; and a helper may count as ended only
    // once the manager has (whichever started Wine's desktop process holds
    // it, docs/platform.md).
    await endAll(['qz-capture.exe', 'qz_test_producer.exe']);
    assert.equal(await endManager(manager, page), 0);
    await Promise.all([producer.exited, capture.exited]);
    await browser.close();
  }
});
