// Software update in the page of the Wine test tree's manager, in Debian's
// Chromium, against a local release service of its own: no newer release
// (the settings panel says so); a newer one at the next check (the dialog
// opens with its notes, in Chinese and in English); its download with
// progress to "ready". Screenshots stay under the build folder.
import assert from 'node:assert/strict';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { test } from 'node:test';
import { env, openBrowser, startManager, until } from './manager_session.mjs';
import { endManager, release, startService } from './release_service.mjs';

test('the update panel and dialog: no newer release, the notes in both languages, a download to ready',
     { timeout: 240000 }, async () => {
  const service = await startService();
  const updates = mkdtempSync(join(tmpdir(), 'qz-update-page-installers-'));
  const browser = await openBrowser();
  const managers = [];
  let page = null;
  let ended = false;
  try {
    const settings = service.settings(updates);
    const open = async (name) => {
      const started = await startManager(name, { environment: { QZ_MANAGER_RELEASE_SETTINGS: settings } });
      managers.push(started.manager);
      const opened = await browser.newPage();
      await opened.goto(started.url);
      return opened;
    };

    // No newer release: the panel says so, no dialog opens.
    service.scenario({ release: { version: '1.2.9', fileId: 'aaaaaaaa-bbbb-4ccc-8ddd-eeeeeeeeeeee' } });
    page = await open('update');
    await page.locator('nav button').last().click();
    const panel = page.locator('.update-panel');
    await until(async () => /暂无比当前版本更新的发布。|\n.*[。]$/.test(await panel.innerText()), 60000, 'the check');
    assert.match(await panel.innerText(), /暂无比当前版本更新的发布。/);
    assert.equal(await page.locator('dialog[open]').count(), 0);
    assert.match(await panel.innerText(), /当前版本：1\.2\.9/);
    await page.screenshot({ path: join(env.shots, 'update-none.png') });

    // A newer release: the next check opens the dialog with its notes.
    service.scenario(release('1.3.0', { installer: { size: 3_000_000, seed: 'page' },
                                        faults: { installer: { rate: 1_500_000 } } }));
    await page.getByRole('button', { name: '检查更新' }).click();
    const dialog = page.locator('dialog.update-dialog');
    await dialog.waitFor({ timeout: 30000 });
    assert.match(await dialog.innerText(), /发现新版本[\s\S]*可用版本：1\.3\.0[\s\S]*修复了若干问题。\n新增更新面板。/);
    await page.screenshot({ path: join(env.shots, 'update-dialog-zh.png') });
    // "稍后更新" closes it; in English, the panel's "View update" opens it
    // again, with the English notes.
    await dialog.getByRole('button', { name: '稍后更新' }).click();
    await page.locator('nav button').last().click();
    await page.locator('#language').selectOption('en');
    await page.getByRole('button', { name: 'View update' }).click();
    await dialog.waitFor();
    await until(async () => /Update available[\s\S]*Fixes\.\nA new update panel\./.test(await dialog.innerText()), 5000,
                'the English notes');
    await page.screenshot({ path: join(env.shots, 'update-dialog-en.png') });

    // The download: its progress, then "ready".
    await dialog.getByRole('button', { name: 'Download update' }).click();
    await dialog.getByText(/Downloading: [0-9.]+ MB \/ 2\.9 MB/).waitFor({ timeout: 10000 });
    await page.screenshot({ path: join(env.shots, 'update-downloading.png') });
    await dialog.getByRole('button', { name: 'Install update and exit' }).waitFor({ timeout: 30000 });
    assert.match(await dialog.innerText(), /The installer was verified/);
    await page.screenshot({ path: join(env.shots, 'update-ready.png') });
    await dialog.getByRole('button', { name: 'Update later' }).click();
    ended = true;
    await endManager(page, managers[0]);
  } finally {
    if (!ended && page) await endManager(page, managers[0]).catch(() => {});
    for (const m of managers) {
      m.stdout.destroy();
      m.stderr.destroy();
    }
    await browser.close();
    service.stop();
    rmSync(updates, { recursive: true, force: true });
  }
});
