// The local release service beside a page flow: started with a state
// folder of its own, its CA trusted in the Wine session, scenarios written
// per step; the release settings a manager is started with; the manager
// ended as a user ends it.
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { existsSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { until, wine, winpath } from './manager_session.mjs';

const here = new URL('.', import.meta.url).pathname;

export async function startService() {
  const state = mkdtempSync(join(tmpdir(), 'qz-update-page-'));
  // Debian's interpreter, whose python3-cryptography signs the manifests.
  const python = existsSync('/usr/bin/python3') ? '/usr/bin/python3' : 'python3';
  const child = spawn(python, [join(here, '../release_service/release_service.py'), '--state', state],
                      { stdio: 'ignore' });
  const info = await until(() => existsSync(join(state, 'service.json')) &&
                                  JSON.parse(readFileSync(join(state, 'service.json'), 'utf8')), 30000,
                           'the release service');
  assert.equal(await wine('qz_trust_test_ca.exe', [winpath(info.caDer)]).exited, 0);
  return {
    info,
    scenario: (s) => writeFileSync(join(state, 'scenario.json'), JSON.stringify(s)),
    settings: (updates) => {
      const file = join(state, 'release-settings.json');
      writeFileSync(file, JSON.stringify({
        apiHost: `localhost:${info.apiPort}`, downloadsHost: `localhost:${info.downloadsPort}`, keyId: info.keyId,
        audience: info.audience, verificationKey: info.verificationKey, runningVersion: '1.2.9', runningRevision: 1,
        readTimeoutMs: 5000, connectTimeoutMs: 5000, updatesFolder: winpath(updates),
      }));
      return winpath(file);
    },
    stop: () => {
      child.kill();
      rmSync(state, { recursive: true, force: true });
    },
  };
}

// Ends the manager as a user does: the control host stopped, then the
// confirmed exit (sent again until the manager has ended); its exit code.
// A request the manager leaves unanswered is given up after 5 s.
export async function endManager(page, manager) {
  const send = (cmd, args) =>
    page.evaluate(([c, a]) => fetch('/__cmd', {
      method: 'POST',
      headers: { 'X-QZ-Bridge': '1', 'Content-Type': 'application/json' },
      body: JSON.stringify({ kind: 'invoke', id: 1_000_000 + Math.floor(Math.random() * 1e6), cmd: c, args: a }),
      signal: AbortSignal.timeout(5000),
    }).then((r) => r.status, () => 0), [cmd, args]).catch(() => 0);
  await send('control', { request: { op: 'shutdown', stopMedia: true } });
  let code = null;
  manager.exited.then((c) => (code = c));
  await until(async () => {
    if (code !== null) return true;
    await send('finish_exit', {});
    await new Promise((r) => setTimeout(r, 500));
    return code !== null;
  }, 20000, 'the manager ended');
  return code;
}

export const release = (version, extra = {}) => ({
  release: { version, buildRevision: 2, fileId: 'aaaaaaaa-bbbb-4ccc-8ddd-eeeeeeeeeeee',
             notes: { 'zh-CN': '修复了若干问题。\n新增更新面板。', en: 'Fixes.\nA new update panel.' } },
  ...extra,
});
