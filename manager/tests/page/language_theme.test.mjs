// Language and theme against the real manager: English retitles the page,
// window "main" (its X window's name) and the tray menu; the dark theme and
// reduced motion follow the system through Playwright's emulation; the
// choice survives a restart of the manager (same origin, same profile).
import assert from 'node:assert/strict';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { test } from 'node:test';
import { endManager, env, freePort, mainWindow, openBrowser, startManager, until, x } from './manager_session.mjs';

const visibleWindows = () => x('xdotool', 'search', '--onlyvisible', '--name', '.*').split('\n').filter(Boolean);

// Opens the tray icon's menu (Wine's own notification area), keeps an
// image of it and of the screen, and closes it again; the menu's image.
async function trayMenu(name) {
  const tray = x('xdotool', 'search', '--onlyvisible', '--name', '^Wine System Tray$').split('\n')[0];
  const at = Object.fromEntries(x('xdotool', 'getwindowgeometry', '--shell', tray).split('\n').map((l) => l.split('=')));
  const before = new Set(visibleWindows());
  x('xdotool', 'mousemove', String(Number(at.X) + 10), String(Number(at.Y) + 10), 'click', '3');
  const menu = await until(() => visibleWindows().find((w) => !before.has(w)), 10000, 'the tray menu');
  const image = join(env.shots, `${name}.png`);
  x('import', '-window', menu, image);
  x('import', '-window', 'root', join(env.shots, `${name}-desktop.png`));
  x('xdotool', 'key', 'Escape');
  await until(() => !visibleWindows().includes(menu), 10000, 'the tray menu closed');
  return readFileSync(image);
}

const theme = (page) => page.evaluate(() => ({
  root: document.documentElement.dataset.theme,
  frame: document.querySelector('.frame').dataset.theme,
  background: getComputedStyle(document.body).backgroundColor,
  transition: getComputedStyle(document.querySelector('.nav')).transitionDuration,
}));

test('English, the dark theme and reduced motion, kept across a restart', { timeout: 240000 }, async () => {
  const port = String(await freePort());
  const profile = mkdtempSync(join(tmpdir(), 'qz-chromium-'));
  let { manager, url } = await startManager('language', { environment: { QZ_MANAGER_LOOPBACK_PORT: port } });
  let browser = await openBrowser({ userDataDir: profile });
  let page = browser.pages()[0] ?? (await browser.newPage());
  try {
    await page.goto(url);
    assert.equal(new URL(page.url()).port, port);
    await page.locator('tr[data-slot="0"]').waitFor({ timeout: 30000 });
    assert.equal(await page.title(), '栖岚摄像头管理器');
    // Window "main" starts at the screen's corner, over the notification area.
    const window = await mainWindow('栖岚摄像头管理器');
    x('xdotool', 'windowmove', window, '320', '120');
    const chineseMenu = await trayMenu('tray-menu-zh');

    // English: the page, the window, the tray.
    await page.getByRole('button', { name: '设置' }).click();
    await page.locator('#language').selectOption('en');
    await until(async () => (await page.title()) === 'QZ RIVU Manager', 5000, 'the English title');
    assert.equal(await page.evaluate(() => document.documentElement.lang), 'en');
    assert.equal(await page.locator('.frame').getAttribute('lang'), 'en');
    assert.equal(await page.locator('.sidebar').innerText(), 'Cameras\nSettings');
    assert.equal(await page.locator('h1').innerText(), 'Settings');
    await until(() => x('xdotool', 'getwindowname', window) === 'QZ RIVU Manager', 5000, 'the window retitled');
    const englishMenu = await trayMenu('tray-menu-en');
    assert.notDeepEqual(englishMenu, chineseMenu, 'the tray menu follows the language');
    await page.getByRole('button', { name: 'Cameras' }).click();
    assert.equal(await page.locator('.count').innerText(), 'Enabled 1 / 4');
    assert.match(await page.locator('tr[data-slot="1"]').innerText(), /Instance 2 · Disabled/);
    await page.screenshot({ path: join(env.shots, 'cameras-en.png') });

    // "system" follows the system's scheme live; reduced motion stops transitions.
    await page.emulateMedia({ colorScheme: 'dark', reducedMotion: 'no-preference' });
    await until(async () => (await theme(page)).root === 'dark', 5000, 'dark with the system');
    assert.deepEqual(await theme(page), { root: 'dark', frame: 'dark', background: 'rgb(17, 17, 19)', transition: '0.12s' });
    await page.emulateMedia({ colorScheme: 'light', reducedMotion: 'reduce' });
    await until(async () => (await theme(page)).root === 'light', 5000, 'light with the system');
    assert.deepEqual(await theme(page), { root: 'light', frame: 'light', background: 'rgb(255, 255, 255)', transition: '0s' });

    // Dark by choice, whatever the system says.
    await page.getByRole('button', { name: 'Settings' }).click();
    await page.locator('#appearance').selectOption('dark');
    await until(async () => (await theme(page)).root === 'dark', 5000, 'dark by choice');
    await page.screenshot({ path: join(env.shots, 'settings-en-dark.png') });
    assert.equal(await page.evaluate(() => localStorage.getItem('qzvcam.manager.preferences.v1')),
                 '{"language":"en","appearance":"dark"}');

    // A restart of the manager, and of its web view on the same profile.
    assert.equal(await endManager(manager, page), 0);
    await browser.close();
    ({ manager, url } = await startManager('language-again', { environment: { QZ_MANAGER_LOOPBACK_PORT: port } }));
    browser = await openBrowser({ userDataDir: profile });
    page = browser.pages()[0] ?? (await browser.newPage());
    await page.emulateMedia({ colorScheme: 'light' });
    await page.goto(url);
    await page.locator('tr[data-slot="0"]').waitFor({ timeout: 30000 });
    assert.equal(await page.title(), 'QZ RIVU Manager');
    assert.equal((await theme(page)).root, 'dark');
    await mainWindow('QZ RIVU Manager');
    await page.getByRole('button', { name: 'Settings' }).click();
    assert.deepEqual([await page.locator('#language').inputValue(), await page.locator('#appearance').inputValue()],
                     ['en', 'dark']);
    await page.screenshot({ path: join(env.shots, 'settings-after-restart.png') });
  } finally {
    assert.equal(await endManager(manager, page), 0);
    await browser.close();
    rmSync(profile, { recursive: true, force: true });
  }
});
