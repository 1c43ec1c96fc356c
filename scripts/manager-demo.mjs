// The demo's manager part: QZVCAMManager.exe of the Wine test tree with its
// page in Debian's Chromium (the test tree serves the page on a loopback
// port; the shipped one shows it in WebView2, which Wine lacks). Camera 1
// is fed by the test producer. Screenshots go to QZ_SHOTS.
import { join } from 'node:path';
import {
  env, mainWindow, openBrowser, requestClose, startManager, until, wine, x,
} from '../manager/tests/page/manager_session.mjs';
const say = (text) => console.log(`  ${text}`);

const producer = wine('qz_test_producer.exe',
                      ['--camera', '1', '--format', 'rgb32', '--size', '1280x720', '--fps', '30', '--seconds', '20']);
const { manager, url, started } = await startManager('demo');
say(`the manager serves its page at ${new URL(url).origin} (a per-launch secret opens it)`);
// A screenshot once the theme's colour transitions have ended.
async function shoot(page, name) {
  await page.evaluate(() => Promise.all(document.getAnimations().map((a) => a.finished.catch(() => {}))));
  await page.screenshot({ path: join(env.shots, name) });
}

const browser = await openBrowser();
try {
  const page = browser.pages()[0] ?? (await browser.newPage());
  await page.goto(url);
  await page.locator('tr[data-slot="0"]').waitFor({ timeout: 30000 });
  say(`first snapshot drawn ${Date.now() - started} ms after the start`);
  await until(async () => (await page.locator('tr[data-slot="0"]').innerText()).includes('外部画面输入中'), 20000, 'camera 1 live');
  for (const n of [0, 1, 2, 3]) say(`row ${n + 1}: ${(await page.locator(`tr[data-slot="${n}"]`).innerText()).replace(/\s+/g, ' ')}`);
  await shoot(page, 'manager-cameras.png');
  x('import', '-window', 'root', join(env.shots, 'manager-desktop.png'));
  say('window "main", the tray icon (Wine\'s own notification area, top left) and the page: manager-desktop.png');

  await page.locator('#manage-slot-0').click();
  await page.getByRole('heading', { level: 1, name: 'QZ RIVU' }).waitFor();
  say(`camera 1's page: ${(await page.locator('.page').innerText()).replace(/\s+/g, ' ').slice(0, 120)}…`);
  await shoot(page, 'manager-instance.png');

  await page.locator('nav button').last().click();
  await page.locator('#language').selectOption('en');
  await until(async () => (await page.title()) === 'QZ RIVU Manager', 5000, 'English');
  const window = await mainWindow('QZ RIVU Manager');
  say(`in English the window is titled "${x('xdotool', 'getwindowname', window)}" (the tray follows through set_ui_language)`);
  await page.locator('#appearance').selectOption('dark');
  await shoot(page, 'manager-settings-en.png');
  await page.locator('nav button').first().click();
  await page.locator('tr[data-slot="0"]').waitFor();
  await shoot(page, 'manager-cameras-en-dark.png');
  say('the camera list in English and dark: manager-cameras-en-dark.png');
  await page.locator('nav button').last().click();
  await page.locator('#language').selectOption('zh-CN');
  await page.locator('#appearance').selectOption('system');
  await page.locator('nav button').first().click();

  const dialog = await requestClose(page, window);
  say(`Alt+F4 is intercepted; the page asks: ${(await dialog.innerText()).replace(/\s+/g, ' ')}`);
  await shoot(page, 'manager-close-dialog.png');
  await dialog.getByRole('button', { name: '退出' }).click();
  say(`"退出": the control host shuts down, the manager ends with exit code ${await manager.exited}`);
} finally {
  await browser.close();
  await producer.exited;
}
