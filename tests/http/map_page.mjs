// The live map in Debian's headless Chromium, offline: one browser, one page
// that reaches nothing but 127.0.0.1, and a wait for the map to settle. Used
// by the browser test (browser_check.mjs), scripts/run's screenshot
// (scripts/lib/map-shot.mjs) and scripts/web-load (scripts/lib/page-frames.mjs).
import puppeteer from 'puppeteer-core';

export function launchBrowser(extraArgs = []) {
  return puppeteer.launch({
    executablePath: process.env.CHROMIUM || '/usr/bin/chromium',
    headless: true,
    // A busy machine (the tests run beside builds) starts Chromium slowly.
    timeout: 120000,
    args: [
      '--no-sandbox',
      '--disable-gpu',
      '--disable-quic',
      '--no-first-run',
      '--disable-background-networking',
      '--disable-component-update',
      '--disable-sync',
      ...extraArgs,
    ],
  });
}

// A page of 1280 x 800 on which every request to another host fails as if
// offline; those requests are noted in `blocked`.
export async function offlinePage(browser) {
  const page = await browser.newPage();
  page.setDefaultNavigationTimeout(90000);
  await page.setViewport({ width: 1280, height: 800 });
  const blocked = [];
  await page.setRequestInterception(true);
  page.on('request', (request) => {
    const u = new URL(request.url());
    if (u.hostname === '127.0.0.1' || u.protocol === 'data:') request.continue();
    else {
      blocked.push(request.url());
      request.abort('internetdisconnected');
    }
  });
  return { page, blocked };
}

// What the map shows now: the senders on it, whether a zoom or pan is running,
// a signature of the view (the map pane's offset and the scale), the markers
// (senders, receiver, thermals) not fully inside the map, and whether every
// image has loaded.
function mapState() {
  const box = document.getElementById('map').getBoundingClientRect();
  const pane = document.querySelector('.leaflet-map-pane');
  const scale = document.querySelector('.leaflet-control-scale-line');
  const marks = Array.from(document.querySelectorAll(
    '.leaflet-marker-pane .craft, .leaflet-marker-pane .receiver, .leaflet-marker-pane .thermal'));
  const outside = marks.filter((m) => {
    const r = m.getBoundingClientRect();
    return r.left < box.left || r.right > box.right || r.top < box.top || r.bottom > box.bottom;
  });
  return {
    senders: document.querySelectorAll('.leaflet-marker-pane .craft').length,
    animating: !pane || pane.classList.contains('leaflet-zoom-anim') || pane.classList.contains('leaflet-pan-anim'),
    view: `${pane && pane.style.transform} ${scale && scale.style.width} ${scale && scale.textContent}`,
    outside: outside.map((m) => m.textContent || m.className),
    images: Array.from(document.images).every((i) => i.complete),
  };
}

// Waits until the map is settled: at least `senders` senders on it, no zoom
// or pan running and the same view as a moment before, every image loaded,
// and (with `inView`) everything shown inside the map. Resolves to the state;
// rejects with the last state on time-out.
export async function awaitSettledMap(page, { senders = 1, inView = true, timeout = 30000 } = {}) {
  const end = Date.now() + timeout;
  let last = null;
  for (;;) {
    const now = await page.evaluate(mapState);
    const ready = now.senders >= senders && !now.animating && now.images && (!inView || now.outside.length === 0);
    if (ready && last && last.view === now.view) return now;
    if (Date.now() > end) throw new Error(`the map did not settle: ${JSON.stringify(now)}`);
    last = ready ? now : null;
    await new Promise((r) => setTimeout(r, 150));
  }
}
