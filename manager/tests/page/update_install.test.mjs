// Installing a downloaded update from the page of the Wine test tree's
// manager, in Debian's Chromium, against a local release service whose
// installer is the stand-in installer (it records its command line): the
// install refused while the capture tool receives camera 1 or local media
// runs, and when elevation is refused; with the cameras idle, the hand-off
// to the installer with its parameters, the control host stopped and the
// manager ended with 0. Screenshots stay under the build folder.
import assert from 'node:assert/strict';
import { existsSync, mkdtempSync, readFileSync, readdirSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, test } from 'node:test';
import { fileURLToPath } from 'node:url';
import {
  endManager as endByPid, endAll, env, openBrowser, pidsOf, playPicture, registerCameras, startManager, unregisterCameras, until, wine,
  winpath,
} from './manager_session.mjs';
import { endManager, release, startService } from './release_service.mjs';

const picture = fileURLToPath(new URL('../../../native/picture/tests/fixtures/quad.png', import.meta.url));
const kParameters = '/MANAGERUPDATE=1 /MANAGERPID={pid} /NOCLOSEAPPLICATIONS /NORESTARTAPPLICATIONS /NORESTART';

let service;
before(async () => {
  await registerCameras();
  service = await startService();
  service.scenario(release('1.3.0', { installer: { file: join(env.bin, 'qz_standin_installer.exe') } }));
});
after(async () => {
  service?.stop();
  await unregisterCameras();
});

// A manager with an updates folder and an installer record of its own; its
// page, whose start-up check opens the dialog, downloaded to "ready".
async function startReady(browser, name, environment = {}) {
  const updates = mkdtempSync(join(tmpdir(), 'qz-update-install-'));
  const record = join(updates, 'installer.txt');
  const { manager, url } = await startManager(name, {
    environment: { QZ_MANAGER_RELEASE_SETTINGS: service.settings(join(updates, 'installers')),
                   QZ_STANDIN_INSTALLER_RECORD: winpath(record), ...environment },
  });
  const session = { manager, updates, record, page: null, ended: false };
  try {
    session.page = await browser.newPage();
    await session.page.goto(url);
    const dialog = session.page.locator('dialog.update-dialog');
    await dialog.waitFor({ timeout: 60000 });
    assert.match(await dialog.innerText(), /可用版本：1\.3\.0/);
    await dialog.getByRole('button', { name: '下载更新' }).click();
    await install(dialog).waitFor({ timeout: 60000 });
    assert.match(await dialog.innerText(), /安装包校验通过。安装将退出管理器，并再次检查实例是否空闲。/);
    return { ...session, dialog };
  } catch (error) {
    await finish(session);
    throw error;
  }
}

const install = (dialog) => dialog.getByRole('button', { name: '安装更新并退出' });
const warning = (dialog) => dialog.locator('.bar.warning');
const kInUse = '以下实例正在使用：{0}。请停止输入并关闭接收端后更新。';
// The dialog's warning shows the cameras in use, `cameras`.
const warns = (dialog, cameras) => {
  const text = kInUse.replace('{0}', cameras);
  return until(async () => (await warning(dialog).innerText({ timeout: 1000 }).catch(() => '')) === text, 30000,
               `the warning for ${cameras}`);
};
const enabled = (button) => button.isEnabled().catch(() => false);

// Ends the manager unless it has ended (by its process id when its page
// cannot), and removes what the flow made.
async function finish(session) {
  if (!session.ended) {
    const code = session.page ? await endManager(session.page, session.manager).catch(() => null) : null;
    if (code === null) await endByPid(session.manager);
  }
  session.manager.stdout.destroy();
  session.manager.stderr.destroy();
  await session.page?.close();
  rmSync(session.updates, { recursive: true, force: true });
}

test('the install refused while camera 1 is received, while local media runs, and when elevation is refused',
     { timeout: 120000 }, async () => {
  const browser = await openBrowser();
  let session = null;
  let capture = null;
  try {
    session = await startReady(browser, 'update-install-refused', { QZ_MANAGER_REFUSE_ELEVATION: '1' });
    const { page, dialog } = session;
    assert.equal(await enabled(install(dialog)), true);
    assert.equal(await warning(dialog).count(), 0);
    await page.screenshot({ path: join(env.shots, 'update-install-ready.png') });

    // The capture tool receives camera 1: named with the application.
    capture = wine('qz-capture.exe', ['--device', 'QZ RIVU', '--format', 'RGB32', '--seconds', '60']);
    await warns(dialog, 'QZ RIVU（qz-capture.exe）');
    assert.equal(await enabled(install(dialog)), false);
    await page.screenshot({ path: join(env.shots, 'update-install-received.png') });
    await endAll(['qz-capture.exe']);
    await until(() => enabled(install(dialog)), 30000, 'the install enabled once the receiver ended');
    assert.equal(await warning(dialog).count(), 0);

    // Local media plays on camera 1.
    await playPicture(page, picture);
    await warns(dialog, 'QZ RIVU');
    assert.equal(await enabled(install(dialog)), false);
    await page.screenshot({ path: join(env.shots, 'update-install-media.png') });
    await page.evaluate(() => globalThis.__qzTest.action({ op: 'stop', slot: 0 }));
    await until(() => enabled(install(dialog)), 30000, 'the install enabled once the media stopped');
    assert.equal(await warning(dialog).count(), 0);

    // Elevation refused: the error, and "ready" with its install button.
    await install(dialog).click();
    const error = dialog.locator('.bar.error');
    await error.waitFor({ timeout: 30000 });
    assert.equal(await error.innerText(), '安装未启动或已取消。当前版本仍可使用。');
    await until(() => enabled(install(dialog)), 10000, 'the install button again');
    assert.match(await dialog.innerText(), /安装包校验通过。/);
    assert.equal(session.manager.exitCode, null);
    assert.equal(existsSync(session.record), false, 'no installer started');
    await page.screenshot({ path: join(env.shots, 'update-install-elevation-refused.png') });
    const code = await endManager(page, session.manager);
    session.ended = true;
    assert.equal(code, 0);
  } finally {
    // The helpers first, and their ends awaited after the manager's (see
    // the camera list's flow).
    await endAll(['qz-capture.exe']);
    if (session) await finish(session);
    await capture?.exited;
    await browser.close();
  }
});

test('an install with the cameras idle hands over to the installer, stops the control host, ends the manager with 0',
     { timeout: 120000 }, async () => {
  const browser = await openBrowser();
  let session = null;
  try {
    session = await startReady(browser, 'update-install');
    const { page, dialog, manager } = session;
    const [installer] = readdirSync(join(session.updates, 'installers'));
    assert.match(installer, /^[0-9a-f-]{36}-QZ-RIVU-1\.3\.0-Windows-Installer-r2\.exe$/);
    await until(() => enabled(install(dialog)), 30000, 'the install enabled');
    const managers = await pidsOf('QZVCAMManager.exe');
    assert.equal(managers.length, 1);
    assert.equal((await pidsOf('QZVCAMControlHost.exe')).length, 1, 'the page has started the control host');

    await install(dialog).click();
    await page.screenshot({ path: join(env.shots, 'update-install-started.png') });
    let code = null;
    manager.exited.then((c) => (code = c));
    await until(() => code !== null, 60000, 'the manager ended');
    session.ended = true;
    assert.equal(code, 0);
    await until(async () => (await pidsOf('QZVCAMControlHost.exe')).length === 0, 15000, 'the control host ended');
    const line = await until(() => existsSync(session.record) && readFileSync(session.record, 'utf8'), 15000,
                             'the installer\'s record');
    const path = winpath(join(session.updates, 'installers', installer));
    assert.equal(line, `"${path}" ${kParameters.replace('{pid}', managers[0])}\n`);
  } finally {
    if (session) await finish(session);
    await browser.close();
  }
});
