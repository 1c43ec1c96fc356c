// The demo's manager part: QZVCAMManager.exe of the Wine test tree with its
// page in Debian's Chromium (the test tree serves the page on a loopback
// port; the shipped one shows it in WebView2, which Wine lacks). Camera 1
// is fed by the test producer. Screenshots go to QZ_SHOTS.
import { execFileSync } from 'node:child_process';
import { join } from 'node:path';
import { env, openBrowser, sessionDir, startManager, until, wine } from '../manager/tests/page/manager_session.mjs';

const display = { ...process.env, DISPLAY: `:${execFileSync('cat', [join(sessionDir(), 'display')]).toString().trim()}` };
const x = (program, ...args) => execFileSync(program, args, { env: display, timeout: 10000 }).toString().trim();
const say = (text) => console.log(`  ${text}`);

const producer = wine('qz_test_producer.exe',
                      ['--camera', '1', '--format', 'rgb32', '--size', '1280x720', '--fps', '30', '--seconds', '20']);
const { manager, url, started } = await startManager('demo');
say(`the manager serves its page at ${new URL(url).origin} (a per-launch secret opens it)`);
const browser = await openBrowser();
try {
  const page = browser.pages()[0] ?? (await browser.newPage());
  await page.goto(url);
  await page.locator('tr[data-slot="0"]').waitFor({ timeout: 30000 });
  say(`first snapshot drawn ${Date.now() - started} ms after the start`);
  await until(async () => (await page.locator('tr[data-slot="0"]').innerText()).includes('外部画面输入中'), 20000, 'camera 1 live');
  for (const n of [0, 1, 2, 3]) say(`row ${n + 1}: ${(await page.locator(`tr[data-slot="${n}"]`).innerText()).replace(/\s+/g, ' ')}`);
  await page.screenshot({ path: join(env.shots, 'manager-cameras.png') });
  x('import', '-window', 'root', join(env.shots, 'manager-desktop.png'));
  say('window "main", the tray icon (Wine\'s own notification area, top left) and the page: manager-desktop.png');

  await page.locator('nav button').last().click();
  await page.locator('#language').selectOption('en');
  await until(async () => (await page.title()) === 'QZ RIVU Manager', 5000, 'English');
  const window = x('xdotool', 'search', '--name', '^QZ RIVU Manager$').split('\n')[0];
  say(`in English the window is titled "${x('xdotool', 'getwindowname', window)}" (the tray follows through set_ui_language)`);
  await page.screenshot({ path: join(env.shots, 'manager-settings-en.png') });
  await page.locator('#language').selectOption('zh-CN');
  await page.locator('nav button').first().click();

  const dialog = page.getByRole('dialog');
  await until(async () => {
    x('xdotool', 'windowfocus', window);
    x('xdotool', 'key', '--clearmodifiers', 'alt+F4');
    return dialog.waitFor({ timeout: 2000 }).then(() => true, () => false);
  }, 10000, 'the close dialog');
  say(`Alt+F4 is intercepted; the page asks: ${(await dialog.innerText()).replace(/\s+/g, ' ')}`);
  await page.screenshot({ path: join(env.shots, 'manager-close-dialog.png') });
  await dialog.getByRole('button', { name: '退出' }).click();
  say(`"退出": the control host shuts down, the manager ends with exit code ${await manager.exited}`);
} finally {
  await browser.close();
  await producer.exited;
}
