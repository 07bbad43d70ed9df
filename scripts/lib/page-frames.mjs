// One headless Chromium page on the live map, for scripts/web-load: records
// the time between animation frames (requestAnimationFrame) and the long
// tasks (PerformanceObserver) for a while, and the page's JS heap at the start
// and the end. Every request to another host is blocked.
//
// usage: node page-frames.mjs URL SECONDS
// Prints one line of figures; exit code 1 when the page did not come up live.
import { launchBrowser, offlinePage } from './map_page.mjs';

const [url, seconds] = process.argv.slice(2);
const browser = await launchBrowser(['--enable-precise-memory-info']);

let status = 0;
try {
  const { page } = await offlinePage(browser);
  const errors = [];
  page.on('pageerror', (e) => errors.push(String(e)));
  await page.goto(url, { waitUntil: 'domcontentloaded' });
  await page.waitForFunction(() => document.querySelectorAll('#traffic tbody tr').length >= 5, { timeout: 20000 });

  const heap = () => page.evaluate(() => performance.memory.usedJSHeapSize);
  const heapStart = await heap();
  await page.evaluate(() => {
    window.__frames = [];
    window.__long = [];
    let last = performance.now();
    const tick = (t) => {
      window.__frames.push(t - last);
      last = t;
      requestAnimationFrame(tick);
    };
    requestAnimationFrame((t) => {
      last = t;
      requestAnimationFrame(tick);
    });
    try {
      new PerformanceObserver((list) => {
        for (const e of list.getEntries()) window.__long.push(e.duration);
      }).observe({ type: 'longtask' });
    } catch {
      window.__long = null;
    }
  });
  await new Promise((r) => setTimeout(r, Number(seconds) * 1000));
  const { frames, long, rows } = await page.evaluate(() => ({
    frames: window.__frames,
    long: window.__long,
    rows: document.querySelectorAll('#traffic tbody tr').length,
  }));
  // Collected garbage and all: what the page still holds after the run.
  const heapEnd = await heap();
  const client = await page.createCDPSession();
  await client.send('HeapProfiler.collectGarbage');
  const heapEndGc = await heap();

  const sorted = [...frames].sort((a, b) => a - b);
  const at = (q) => sorted[Math.min(sorted.length - 1, Math.floor(q * sorted.length))];
  const ms = (x) => x.toFixed(1);
  const mb = (x) => (x / 1048576).toFixed(1);
  const longInfo = long === null ? 'long tasks: not observable'
    : `long tasks (>50 ms): ${long.length}, ${ms(long.reduce((a, b) => a + b, 0))} ms in all, longest ${ms(Math.max(0, ...long))} ms`;
  console.log(`  page frames: ${frames.length} in ${seconds} s (${rows} rows in the table); ` +
    `frame time median ${ms(at(0.5))} ms, 95th percentile ${ms(at(0.95))} ms, worst ${ms(sorted[sorted.length - 1])} ms`);
  console.log(`  ${longInfo}`);
  console.log(`  page JS heap: ${mb(heapStart)} MB at the start, ${mb(heapEnd)} MB at the end, ${mb(heapEndGc)} MB after a collection`);
  if (errors.length) {
    console.log(`  page errors: ${errors.join('; ')}`);
    status = 1;
  }
  if (frames.length === 0) status = 1;
} catch (e) {
  console.log(`  page: ${e}`);
  status = 1;
} finally {
  await browser.close();
}
process.exit(status);
