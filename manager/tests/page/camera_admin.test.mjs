// Camera administration from the pages against the real control host and
// its elevated run (no prompt under Wine): enabling camera 2 ("处理中…"
// while the run works, one "enable" for a double click, the capture tool
// lists it), renaming it to a CJK name, and the host's refusal to disable a
// camera an application receives from.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import { join } from 'node:path';
import {
  controlRequests, endAll, endManager, env, listedCameras, openBrowser, registerCameras, startManager,
  unregisterCameras, until, wine,
} from './manager_session.mjs';

before(registerCameras);
after(unregisterCameras);

test('enable, rename, and a refused disable', { timeout: 240000 }, async () => {
  const { manager, url } = await startManager('camera-admin');
  const browser = await openBrowser();
  const page = browser.pages()[0] ?? (await browser.newPage());
  const sent = controlRequests(page);
  const row = (n) => page.locator(`tr[data-slot="${n}"]`);
  let capture;
  try {
    await page.goto(url);
    await row(1).waitFor({ timeout: 30000 });
    assert.deepEqual(await listedCameras(), ['QZ RIVU']);

    // Enable camera 2: a double click sends one "enable".
    const enable = row(1).locator('button.enable');
    assert.equal(await enable.innerText(), '启用');
    await enable.dblclick();
    await row(1).getByRole('button', { name: '处理中…' }).waitFor({ timeout: 10000 });
    assert.equal(await enable.isDisabled(), true);
    await page.screenshot({ path: join(env.shots, 'camera-enable-working.png') });
    await row(1).getByRole('button', { name: '停用' }).waitFor({ timeout: 60000 });
    assert.deepEqual(sent.filter((r) => r.op === 'enable'), [{ op: 'enable', slot: 1, enabled: true }]);
    assert.equal(await row(1).locator('.hint').innerText(), '实例 2');
    assert.equal(await page.locator('.count').innerText(), '已启用2 / 4');
    assert.deepEqual(await listedCameras(), ['QZ RIVU', 'QZ RIVU 2']);

    // Rename it on its page: the capture tool lists the new name.
    await row(1).getByRole('button', { name: '管理' }).click();
    await page.getByRole('heading', { level: 1, name: 'QZ RIVU 2' }).waitFor();
    const field = page.locator('#device-name');
    const save = page.getByRole('button', { name: '保存名称' });
    assert.equal(await save.isDisabled(), true, 'nothing to save yet');
    await field.fill('   ');
    assert.equal(await save.isDisabled(), true, 'blanks only');
    await field.fill('演播室 二号');
    await save.click();
    await page.getByRole('heading', { level: 1, name: '演播室 二号' }).waitFor({ timeout: 60000 });
    assert.equal(await field.inputValue(), '演播室 二号');
    assert.deepEqual(sent.filter((r) => r.op === 'rename'), [{ op: 'rename', slot: 1, name: '演播室 二号' }]);
    assert.deepEqual(await listedCameras(), ['QZ RIVU', '演播室 二号']);
    await page.screenshot({ path: join(env.shots, 'camera-renamed.png') });

    // Back on the list, "管理" of camera 2 has the focus again.
    await page.getByRole('button', { name: '全部摄像头' }).click();
    await until(() => page.evaluate(() => document.activeElement?.id === 'manage-slot-1'), 5000, 'the focus back');

    // Camera 1 received by the capture tool: its button is disabled, and the
    // control host's elevated run refuses the request as well.
    capture = wine('qz-capture.exe', ['--device', 'QZ RIVU', '--format', 'RGB32', '--seconds', '120']);
    await row(0).locator('button.receivers').waitFor({ timeout: 30000 });
    assert.equal(await row(0).locator('button.enable').isDisabled(), true);
    const refused = await page.evaluate(() => globalThis.__qzTest.action({ op: 'enable', slot: 0, enabled: false }));
    assert.deepEqual(refused, { ok: true, pending: true });
    const refusal = page.locator('.bar.warning', { hasText: '实例正在使用，请停止输入并关闭全部接收端后重试。' });
    await refusal.waitFor({ timeout: 60000 });
    assert.equal(await row(0).locator('.hint').innerText(), '实例 1');
    assert.deepEqual(await listedCameras(), ['QZ RIVU', '演播室 二号']);
    await page.screenshot({ path: join(env.shots, 'camera-disable-refused.png') });
  } finally {
    // The helper first, and its end awaited after the manager's (see the
    // camera list's flow).
    await endAll(['qz-capture.exe']);
    assert.equal(await endManager(manager, page), 0);
    await capture?.exited;
    await browser.close();
  }
});
