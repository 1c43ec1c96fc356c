// Figures of the manager's page under Wine (printed, never judged): the
// first snapshot drawn after launch, the `control` round trip through the
// page's bridge for a snapshot and for the control host's cheapest answer
// ({"op":"stop","slot":0}, its own echo), and the front end's script and
// style sheet compressed as they are embedded.
import { readFileSync } from 'node:fs';
import { openBrowser, startManager, until } from './manager_session.mjs';

const percentile = (values, p) => {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.min(sorted.length - 1, Math.floor((p / 100) * sorted.length))];
};

const { manager, url, started } = await startManager('bench');
const browser = await openBrowser();
try {
  const page = browser.pages()[0] ?? (await browser.newPage());
  await page.goto(url);
  await page.locator('tr[data-slot="0"]').waitFor({ timeout: 30000 });
  console.log(`first snapshot drawn: ${Date.now() - started} ms after the manager's start`);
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
  await page.evaluate(() => globalThis.__qzTest.invoke('control', { request: { op: 'shutdown', stopMedia: true } }));
  // No answer comes: the manager ends.
  page.evaluate(() => globalThis.__qzTest.invoke('finish_exit')).catch(() => {});
  console.log(`the manager ended with ${await manager.exited}`);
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
