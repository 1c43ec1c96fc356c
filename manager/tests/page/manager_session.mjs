// The manager of the Wine test tree, started as a user starts it, with the
// page in Debian's Chromium driven by playwright-core (no browser of its
// own is downloaded). Shared by the page test and the benchmark.
//   QZ_WINE_RUN    scripts/wine-run.sh      QZ_WINE_STATE  the tree's Wine session
//   QZ_BIN         the tree's bin folder    QZ_SHOTS       where screenshots go
import { spawn } from 'node:child_process';
import { existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { createRequire } from 'node:module';
import { join } from 'node:path';

// playwright-core is installed with the front end's packages.
const { chromium } = createRequire(new URL('../../web/package.json', import.meta.url))('playwright-core');

export const env = {
  wineRun: process.env.QZ_WINE_RUN,
  state: process.env.QZ_WINE_STATE,
  bin: process.env.QZ_BIN,
  shots: process.env.QZ_SHOTS,
};

// The session the programs run in: in a pool (wine-session.sh start-pool),
// the one ctest handed this test, as wine-run.sh picks it.
export function sessionDir() {
  if (!existsSync(join(env.state, 'pool'))) return env.state;
  const allocated = process.env.CTEST_RESOURCE_GROUP_0_WINE_SESSION ?? 'id:0';
  return join(env.state, `s${allocated.replace(/^id:/, '').split(',')[0]}`);
}

// Wine maps the Unix root to drive Z:.
export const winpath = (path) => `Z:${path.replaceAll('/', '\\')}`;

export function wine(program, args = [], extraEnv = {}) {
  const child = spawn(env.wineRun, [env.state, join(env.bin, program), ...args], {
    env: { ...process.env, ...extraEnv },
    stdio: ['ignore', 'pipe', 'pipe'],
  });
  child.exited = new Promise((resolve) => child.on('exit', (code) => resolve(code)));
  return child;
}

export async function until(condition, ms, what) {
  const end = Date.now() + ms;
  for (;;) {
    const value = await condition();
    if (value) return value;
    if (Date.now() > end) throw new Error(`timed out: ${what}`);
    await new Promise((r) => setTimeout(r, 50));
  }
}

// Starts the manager (with `extraEnv` added to its environment); resolves
// once its loopback host has written the launch URL.
export async function startManager(name, extraEnv = {}) {
  mkdirSync(env.shots, { recursive: true });
  const launchFile = join(env.shots, `${name}-launch.txt`);
  rmSync(launchFile, { force: true });
  const started = Date.now();
  const manager = wine('QZVCAMManager.exe', [], { ...extraEnv, QZ_MANAGER_LAUNCH_FILE: winpath(launchFile) });
  const url = await until(() => existsSync(launchFile) && readFileSync(launchFile, 'utf8'), 30000, 'launch URL');
  return { manager, url, started };
}

// A fresh profile each time, removed with the browser.
export async function openBrowser() {
  const userDataDir = mkdtempSync(join(tmpdir(), 'qz-chromium-'));
  const context = await chromium.launchPersistentContext(userDataDir, {
    executablePath: '/usr/bin/chromium',
    headless: true,
    viewport: { width: 960, height: 640 },
    args: ['--headless', '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
           '--disable-component-update', '--disable-sync'],
  });
  const close = context.close.bind(context);
  context.close = async () => {
    await close();
    rmSync(userDataDir, { recursive: true, force: true });
  };
  return context;
}
