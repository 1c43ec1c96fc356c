// The page of the Wine test tree's manager in Debian's Chromium: loaded
// from the launch URL, the camera list from a live snapshot with camera 1
// fed by the test producer, the loopback host's refusals, English
// retitling the window, and the close request answered by the page's dialog
// and its confirmed exit. Screenshots stay under the build folder.
import assert from 'node:assert/strict';
import http from 'node:http';
import { join } from 'node:path';
import { test } from 'node:test';
import { env, mainWindow, openBrowser, requestClose, startManager, until, wine } from './manager_session.mjs';

function request(url, { method = 'GET', headers = {}, body = '' } = {}) {
  return new Promise((resolve, reject) => {
    const length = { 'Content-Length': Buffer.byteLength(body) };
    const r = http.request(url, { method, agent: false, headers: { ...headers, ...length } }, (res) => {
      res.resume();
      res.on('end', () => resolve(res.statusCode));
    });
    r.on('error', reject);
    r.end(body);
  });
}

test('the page, its camera list, its refusals and its confirmed exit', { timeout: 240000 }, async () => {
  const producer = wine('qz_test_producer.exe',
                        ['--camera', '1', '--format', 'rgb32', '--size', '640x360', '--fps', '30', '--seconds', '15']);
  const { manager, url } = await startManager('page');
  const browser = await openBrowser();
  try {
    const page = browser.pages()[0] ?? (await browser.newPage());
    const origin = new URL(url).origin;
    await page.goto(url);
    assert.equal(new URL(page.url()).pathname, '/index.html');
    const row = (n) => page.locator(`tr[data-slot="${n}"]`);
    await row(0).waitFor({ timeout: 30000 });
    await until(async () => (await row(0).locator('.input-status').innerText()).includes('外部画面输入中'), 20000,
                'camera 1 live');
    assert.match(await row(1).innerText(), /未启用/);
    await page.screenshot({ path: join(env.shots, 'camera-list.png') });

    // Nothing without the launch's cookie, another Host, or another Origin.
    const cookies = await browser.cookies(origin);
    assert.equal(cookies.length, 1);
    assert.equal(cookies[0].httpOnly, true);
    assert.equal(cookies[0].sameSite, 'Strict');
    const cookie = `${cookies[0].name}=${cookies[0].value}`;
    const command = JSON.stringify({ kind: 'invoke', id: 99, cmd: 'set_ui_language', args: { language: 'en' } });
    const bridge = { 'X-QZ-Bridge': '1', 'Content-Type': 'application/json', Cookie: cookie };
    const refused = [
      ['no cookie', `${origin}/index.html`, {}],
      ['another Host', `${origin}/index.html`, { headers: { Host: 'qz.example', Cookie: cookie } }],
      ['no secret', `${origin}/launch?k=${'0'.repeat(64)}`, {}],
      ['another Origin', `${origin}/__cmd`, { method: 'POST', headers: { ...bridge, Origin: 'http://qz.example' }, body: command }],
    ];
    for (const [name, target, options] of refused) assert.equal(await request(target, options), 403, name);
    assert.equal(await request(`${origin}/index.html`, { headers: { Cookie: cookie } }), 200);

    // English: the page, the window title (set_ui_language does the tray).
    await page.locator('nav button').last().click();
    await page.locator('#language').selectOption('en');
    await until(async () => (await page.title()) === 'QZ RIVU Manager', 5000, 'English title');
    const window = await mainWindow('QZ RIVU Manager');
    await page.screenshot({ path: join(env.shots, 'settings-en.png') });
    await page.locator('#language').selectOption('zh-CN');
    await page.locator('nav button').first().click();

    // Alt+F4 on window "main" (its close request): intercepted, the page's
    // dialog answers.
    const dialog = await requestClose(page, window);
    assert.match(await dialog.innerText(), /关闭管理器/);
    await page.screenshot({ path: join(env.shots, 'close-dialog.png') });
    await dialog.getByRole('button', { name: '退出' }).click();
    assert.equal(await manager.exited, 0);
  } finally {
    await browser.close();
    await producer.exited;
  }
});
