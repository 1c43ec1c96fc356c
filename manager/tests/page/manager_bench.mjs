// Figures of the manager's page under Wine (printed, never judged): the
// first snapshot drawn after launch; the CPU that the manager (its whole
// Wine process, Wine's own threads included), its control host, the
// session's wineserver and the page's renderer take while the camera list
// sits idle for 60 s; the time from a camera going live (the test producer's
// header created) to the list showing it; the `control` round trip through
// the page's bridge for a snapshot and for the control host's cheapest
// answer ({"op":"stop","slot":0}); the front end's script and style sheet
// compressed as they are embedded.
import { execFileSync } from 'node:child_process';
import { readdirSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { endManager, env, openBrowser, sessionDir, startManager, startProducer, until } from './manager_session.mjs';

const kIdleSeconds = Number(process.env.QZ_BENCH_IDLE_SECONDS ?? 60);
const kLiveRounds = 8;
const ticksPerSecond = Number(execFileSync('getconf', ['CLK_TCK']).toString().trim());
const prefix = join(sessionDir(), 'prefix');

const percentile = (values, p) => {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.min(sorted.length - 1, Math.floor((p / 100) * sorted.length))];
};

// Linux processes: command line, parent, CPU ticks (user + system, all threads).
function processes() {
  const out = [];
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = readFileSync(`/proc/${entry}/stat`, 'utf8');
      const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
      const cmdline = readFileSync(`/proc/${entry}/cmdline`, 'utf8').replaceAll('\0', ' ');
      out.push({ pid: Number(entry), ppid: Number(fields[1]), ticks: Number(fields[11]) + Number(fields[12]), cmdline });
    } catch {
      // Ended meanwhile, or not ours to read.
    }
  }
  return out;
}

const inSession = (pid) => {
  try {
    return readFileSync(`/proc/${pid}/environ`, 'utf8').split('\0').includes(`WINEPREFIX=${prefix}`);
  } catch {
    return false;
  }
};

// The processes measured: this session's manager, control host and
// wineserver, and the renderers below the browser on `profile`.
function measured(profile) {
  const all = processes();
  const wine = (pattern) => all.filter((p) => pattern.test(p.cmdline) && inSession(p.pid));
  const browser = all.find((p) => p.cmdline.includes(`--user-data-dir=${profile}`) && !p.cmdline.includes('--type='));
  const below = new Set(browser ? [browser.pid] : []);
  for (let grew = true; grew;) {
    grew = false;
    for (const p of all) if (below.has(p.ppid) && !below.has(p.pid)) grew = below.add(p.pid) !== null;
  }
  return {
    manager: wine(/QZVCAMManager\.exe/),
    'control host': wine(/QZVCAMControlHost\.exe/),
    wineserver: wine(/wineserver/),
    renderer: all.filter((p) => below.has(p.pid) && p.cmdline.includes('--type=renderer')),
  };
}

const ticksOf = (groups) => Object.fromEntries(Object.entries(groups).map(([k, ps]) => [k, ps.reduce((n, p) => n + p.ticks, 0)]));

const { manager, url, started } = await startManager('bench');
const browser = await openBrowser();
const profile = browser.profile;
const page = browser.pages()[0] ?? (await browser.newPage());
try {
  await page.goto(url);
  const row = page.locator('tr[data-slot="0"]');
  await row.waitFor({ timeout: 30000 });
  console.log(`first snapshot drawn: ${Date.now() - started} ms after the manager's start`);

  // Idle on the camera list.
  await new Promise((r) => setTimeout(r, 3000));
  const groups = measured(profile);
  const before = ticksOf(groups);
  const t0 = Date.now();
  await new Promise((r) => setTimeout(r, kIdleSeconds * 1000));
  const seconds = (Date.now() - t0) / 1000;
  const after = ticksOf(measured(profile));
  for (const [name, ps] of Object.entries(groups)) {
    const share = ((after[name] - before[name]) / ticksPerSecond / seconds) * 100;
    console.log(`idle camera list, ${seconds.toFixed(0)} s: ${name} ${share.toFixed(2)} % of a core` +
                ` (${ps.length} process${ps.length === 1 ? '' : 'es'})` +
                (name === 'manager' || name === 'renderer' ? ' (goal: below 1 %)' : ''));
  }

  // Camera 1 going live, and going back to waiting.
  const live = [];
  const gone = [];
  for (let k = 0; k < kLiveRounds; ++k) {
    // At a random point of the poll's second.
    await new Promise((r) => setTimeout(r, Math.random() * 1000));
    const producer = await startProducer(1, 3);
    const wentLive = Date.now();
    await row.locator('.input-status', { hasText: '外部画面输入中' }).waitFor({ timeout: 10000 });
    live.push(Date.now() - wentLive);
    await producer.exited;
    const ended = Date.now();
    await row.locator('.input-status', { hasText: '等待输入' }).waitFor({ timeout: 10000 });
    gone.push(Date.now() - ended);
  }
  const figures = (values) => `p50 ${percentile(values, 50)} ms, max ${Math.max(...values)} ms`;
  console.log(`camera live to the list showing it: ${figures(live)} (${kLiveRounds} rounds, one poll a second)`);
  console.log(`producer ended to the list showing it: ${figures(gone)}`);

  for (const [name, request] of [['snapshot', { op: 'snapshot' }], ['echo (stop on an idle slot)', { op: 'stop', slot: 0 }]]) {
    const times = await page.evaluate(async (request) => {
      const out = [];
      for (let k = 0; k < 200; ++k) {
        const t = performance.now();
        await globalThis.__qzTest.invoke('control', { request });
        out.push(performance.now() - t);
      }
      return out;
    }, request);
    console.log(`control ${name}: p50 ${percentile(times, 50).toFixed(2)} ms, p95 ${percentile(times, 95).toFixed(2)} ms (200 round trips)`);
  }
  console.log(`the manager ended with ${await endManager(manager, page)}`);
} finally {
  await browser.close();
}
const sizes = readFileSync(process.env.QZ_ASSET_SIZES, 'utf8').trim().split('\n').map((l) => l.split('\t'));
let total = 0;
for (const [path, length, packed] of sizes) {
  if (path === '/assets/main.js' || path === '/assets/main.css') total += Number(packed);
  console.log(`asset ${path}: ${length} bytes, ${packed} compressed`);
}
console.log(`script and style sheet compressed: ${total} bytes (goal: under 40960)`);
