// The manager of the Wine test tree, started as a user starts it, with the
// page in Debian's Chromium driven by playwright-core (no browser of its
// own is downloaded). Shared by the page tests, the demo and the benchmark.
//   QZ_WINE_RUN    scripts/wine-run.sh      QZ_WINE_STATE  the tree's Wine session
//   QZ_BIN         the tree's bin folder    QZ_SHOTS       where screenshots go
import { execFileSync, spawn } from 'node:child_process';
import { existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { createServer } from 'node:net';
import { tmpdir } from 'node:os';
import { createRequire } from 'node:module';
import { isAbsolute, join } from 'node:path';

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

// Runs a program of the tree's bin folder (or at an absolute path) in the
// session; `exited` resolves with its exit code, `output` with its output
// once it ended.
export function wine(program, args = [], extraEnv = {}) {
  return wineProgram(isAbsolute(program) ? program : join(env.bin, program), args, extraEnv);
}

// A program of Wine's own (regsvr32, reg, wmic, taskkill) or at a path.
export function wineProgram(program, args = [], extraEnv = {}) {
  const child = spawn(env.wineRun, [env.state, program, ...args], {
    env: { ...process.env, ...extraEnv },
    stdio: ['ignore', 'pipe', 'pipe'],
  });
  const chunks = [];
  child.stdout.on('data', (chunk) => chunks.push(chunk));
  child.stderr.resume();
  child.exited = new Promise((resolve) => child.on('exit', (code) => resolve(code)));
  child.output = child.exited.then(() => Buffer.concat(chunks));
  // What it has written so far.
  child.written = () => Buffer.concat(chunks).toString('utf8');
  return child;
}

// The test producer on a camera, once its channel header is live.
export async function startProducer(camera, seconds, size = '640x360') {
  const producer = wine('qz_test_producer.exe',
                        ['--camera', String(camera), '--format', 'rgb32', '--size', size, '--fps', '30', '--seconds', String(seconds)]);
  await until(() => producer.written().includes('qz_test_producer: camera') || producer.exitCode !== null, 30000,
              'the test producer');
  if (producer.exitCode !== null) throw new Error(`the test producer ended with ${producer.exitCode}`);
  return producer;
}

// The session's X display, for xdotool and import.
export const display = () => `:${readFileSync(join(sessionDir(), 'display'), 'utf8').trim()}`;
export const x = (program, ...args) =>
  execFileSync(program, args, { env: { ...process.env, DISPLAY: display() }, timeout: 10000 }).toString().trim();

// The session's processes by image name (wmic writes UTF-16).
export async function windowsProcesses() {
  const text = (await wineProgram('wmic', ['process', 'get', 'processid,name']).output).toString('utf16le');
  return text
    .split(/\r?\n/)
    .slice(1)
    .map((line) => /^(.*\S)\s+(\d+)\s*$/.exec(line.replace(/^\uFEFF/, '')))
    .filter(Boolean)
    .map(([, name, pid]) => ({ name, pid: Number(pid) }));
}

export const pidsOf = async (name) =>
  (await windowsProcesses()).filter((p) => p.name.toLowerCase() === name.toLowerCase()).map((p) => p.pid);

// Ends one Windows process of the session by its id.
export const endProcess = (pid) => wineProgram('taskkill', ['/f', '/pid', String(pid)]).exited;

// Ends every process of the session of these image names, round after round
// until none is listed (one still starting is caught by a later round).
export async function endAll(names) {
  const wanted = names.map((name) => name.toLowerCase());
  await until(async () => {
    const found = (await windowsProcesses()).filter((p) => wanted.includes(p.name.toLowerCase()));
    for (const { pid } of found) await endProcess(pid);
    return found.length === 0;
  }, 30000, `${names.join(', ')} ended`);
}

// The cameras as the capture tool's device enumerator lists them (UTF-8).
export async function listedCameras() {
  const tool = wine('qz-capture.exe', ['--list']);
  return (await tool.output).toString('utf8').split(/\r?\n/).filter(Boolean).sort();
}

// Captures "QZ RIVU" at 1920 x 1080 for `seconds` with the capture tool,
// its last frame written to `png`; the tool's output and the frame rate it
// measured. Throws when the tool fails.
export async function captureFrame(png, { format = 'RGB32', seconds = 2 } = {}) {
  rmSync(png, { force: true });
  const tool = wine('qz-capture.exe', ['--device', 'QZ RIVU', '--format', format, '--size', '1920x1080',
                                       '--seconds', String(seconds), '--png', winpath(png)]);
  const output = (await tool.output).toString('utf8');
  if (tool.exitCode !== 0) throw new Error(`qz-capture ended with ${tool.exitCode}: ${output}`);
  return { output, rate: Number(/measured ([\d.]+) frames\/s/.exec(output)?.[1]) };
}

// Local media on camera 1 playing the picture at `path` (a Linux path),
// through the page's bridge as the media page plays it: saved, then started.
export function playPicture(page, path) {
  const config = { fps: 30, height: 1080, imageSeconds: 5, mode: 0, offsetX: 0, offsetY: 0, path: winpath(path),
                   rotation: 0, width: 1920 };
  return page.evaluate(async (config) => {
    await globalThis.__qzTest.action({ op: 'saveConfig', slot: 0, config });
    await globalThis.__qzTest.action({ op: 'start', slot: 0 });
  }, config);
}

// The camera filter registered in a camera registry of its defaults (and
// both gone again after), as the administration tests leave it.
export async function registerCameras() {
  await unregisterCameras();
  const code = await wineProgram('regsvr32', ['/s', winpath(join(env.bin, 'QZLABObsRGBVirtualCam.dll'))]).exited;
  if (code !== 0) throw new Error(`regsvr32: ${code}`);
}
export async function unregisterCameras() {
  await wineProgram('regsvr32', ['/s', '/u', winpath(join(env.bin, 'QZLABObsRGBVirtualCam.dll'))]).exited;
  for (const view of ['/reg:64', '/reg:32']) await wineProgram('reg', ['delete', 'HKLM\\SOFTWARE\\QZLAB', '/f', view]).exited;
}

// A port no one listens on now.
export function freePort() {
  return new Promise((resolve, reject) => {
    const server = createServer();
    server.on('error', reject);
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });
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

// Starts the manager (the tree's, or `exe`); resolves once its loopback
// host has written the launch URL.
export async function startManager(name, { exe = 'QZVCAMManager.exe', environment = {} } = {}) {
  mkdirSync(env.shots, { recursive: true });
  const launchFile = join(env.shots, `${name}-launch.txt`);
  rmSync(launchFile, { force: true });
  const started = Date.now();
  const manager = wine(exe, [], { QZ_MANAGER_LAUNCH_FILE: winpath(launchFile), ...environment });
  const url = await until(() => existsSync(launchFile) && readFileSync(launchFile, 'utf8'), 30000, 'launch URL');
  return { manager, url, started };
}

// Ends a manager the way its page does (shutdown, then finish_exit, which
// answers nothing when it ends the process); one whose page cannot is ended
// by its process id. Resolves with its exit code.
export async function endManager(manager, page) {
  if (manager.exitCode !== null) return manager.exitCode;
  if (page) {
    await page
      .evaluate(async () => {
        await globalThis.__qzTest.invoke('control', { request: { op: 'shutdown', stopMedia: true } }).catch(() => {});
        void globalThis.__qzTest.invoke('finish_exit').catch(() => {});
      })
      .catch(() => {});
    const code = await Promise.race([manager.exited, new Promise((r) => setTimeout(() => r(null), 10000))]);
    if (code !== null) return code;
  }
  for (const pid of await pidsOf('QZVCAMManager.exe')) await endProcess(pid);
  return manager.exited;
}

// The `control` requests the page sends, in order.
export function controlRequests(page) {
  const sent = [];
  page.on('request', (request) => {
    if (!request.url().endsWith('/__cmd')) return;
    const message = JSON.parse(request.postData() ?? '{}');
    if (message.cmd === 'control') sent.push(message.args.request);
  });
  return sent;
}

// Records every `control` request the page's bridge posts, with the times
// it was posted and answered (performance.now()), in __qzControl; from the
// next load on.
export function recordControl(page) {
  return page.addInitScript(() => {
    const log = (globalThis.__qzControl = []);
    const byId = new Map();
    const post = window.fetch;
    window.fetch = (url, init) => {
      const message = JSON.parse(init?.body ?? '{}');
      if (message.cmd === 'control') {
        const entry = { request: message.args.request, sent: performance.now(), answered: null };
        byId.set(message.id, entry);
        log.push(entry);
      }
      return post(url, init);
    };
    const Stream = window.EventSource;
    window.EventSource = class extends Stream {
      constructor(url) {
        super(url);
        this.addEventListener('message', (event) => {
          const message = JSON.parse(event.data);
          if (message.kind === 'reply' && byId.has(message.id)) byId.get(message.id).answered = performance.now();
        });
      }
    };
  });
}

// Window "main"'s X window, by its title.
export async function mainWindow(title) {
  return until(() => {
    try {
      return x('xdotool', 'search', '--name', `^${title}$`).split('\n')[0];
    } catch {
      return '';
    }
  }, 10000, `the window "${title}"`);
}

// Alt+F4 on window "main" (its close request): the page's close dialog.
// The key goes where the focus is: pressed again until it lands.
export async function requestClose(page, window) {
  const dialog = page.getByRole('dialog');
  await until(async () => {
    x('xdotool', 'windowfocus', window);
    x('xdotool', 'key', '--clearmodifiers', 'alt+F4');
    return dialog.waitFor({ timeout: 2000 }).then(() => true, () => false);
  }, 15000, 'the close dialog');
  return dialog;
}

// Debian's Chromium, headless, on a fresh profile removed with the browser,
// or on `userDataDir` (the web view's storage across a restart), kept;
// `args` beside the usual ones.
export async function openBrowser({ userDataDir, args = [] } = {}) {
  const profile = userDataDir ?? mkdtempSync(join(tmpdir(), 'qz-chromium-'));
  const context = await chromium.launchPersistentContext(profile, {
    executablePath: '/usr/bin/chromium',
    headless: true,
    viewport: { width: 960, height: 640 },
    args: ['--headless', '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
           '--disable-component-update', '--disable-sync', ...args],
  });
  context.profile = profile;
  if (!userDataDir) {
    const close = context.close.bind(context);
    context.close = async () => {
      await close();
      rmSync(profile, { recursive: true, force: true });
    };
  }
  return context;
}
