// Drives Debian's headless Chromium against the live map that a running
// tarvo-cli serves, and checks what a user sees. Every request to another
// host is blocked (no tile server is reachable, as offline).
//
// usage: node browser_check.mjs traffic|hostile URL SCREENSHOT_PREFIX
// Exit code 0 when every check holds; the reasons on standard error otherwise.
import puppeteer from 'puppeteer-core';

const [mode, url, shots] = process.argv.slice(2);
const failures = [];
const check = (ok, what) => {
  if (!ok) failures.push(what);
};

const browser = await puppeteer.launch({
  executablePath: process.env.CHROMIUM || '/usr/bin/chromium',
  headless: true,
  args: [
    '--no-sandbox',
    '--disable-gpu',
    '--disable-quic',
    '--no-first-run',
    '--disable-background-networking',
    '--disable-component-update',
    '--disable-sync',
  ],
});

try {
  const page = await browser.newPage();
  await page.setViewport({ width: 1280, height: 800 });
  const blocked = [];
  const pageErrors = [];
  const cspViolations = [];
  page.on('pageerror', (e) => pageErrors.push(String(e)));
  page.on('console', (m) => {
    if (/Content Security Policy/.test(m.text())) cspViolations.push(m.text());
  });
  await page.setRequestInterception(true);
  page.on('request', (request) => {
    const u = new URL(request.url());
    if (u.hostname === '127.0.0.1' || u.protocol === 'data:') request.continue();
    else {
      blocked.push(request.url());
      request.abort('internetdisconnected');
    }
  });

  const response = await page.goto(url, { waitUntil: 'domcontentloaded' });
  const csp = response.headers()['content-security-policy'] || '';
  check(/script-src 'self'/.test(csp) && !/unsafe-inline/.test(csp), `policy header: '${csp}'`);

  const rows = () => page.$$eval('#traffic tbody tr', (r) => r.length);
  const markers = () => page.$$eval('.leaflet-marker-pane .craft', (m) => m.length);

  if (mode === 'traffic') {
    // The simulated aircraft, in the table and on the map, within seconds.
    await page
      .waitForFunction(() => document.querySelectorAll('#traffic tbody tr').length >= 5, { timeout: 15000 })
      .catch(() => {});
    check((await rows()) >= 5, `table rows: ${await rows()}`);
    check((await markers()) >= 5, `aircraft on the map: ${await markers()}`);
    const status = await page.$eval('#status', (s) => s.textContent);
    check(status === 'live', `status '${status}'`);
    // Offline: the plain map still has the scale, the north arrow, the rings.
    check((await page.$$('.leaflet-control-scale')).length === 1, 'no scale');
    check((await page.$$('.north-arrow')).length === 1, 'no north arrow');
    check((await page.$$('path.ring')).length >= 4, 'no range rings');
    // Labels: name (or address) and altitude.
    const label = await page.$eval('.craft .label', (l) => l.textContent);
    check(/\d+ m/.test(label), `label without altitude: '${label}'`);
    // It follows the traffic: the lines counter moves on.
    const before = await page.$eval('#counts', (c) => c.textContent);
    await new Promise((r) => setTimeout(r, 2500));
    const after = await page.$eval('#counts', (c) => c.textContent);
    check(before !== after, `no live updates: '${before}'`);
    // Sorting by a header, then a click on a row selects and shows details.
    await page.click('th[data-sort="alt"]');
    const alts = await page.$$eval('#traffic tbody tr td:nth-child(3)', (c) =>
      c.map((x) => x.textContent).filter((t) => t !== '').map(Number));
    check(alts.every((a, i) => i === 0 || alts[i - 1] <= a), `not sorted by altitude: ${alts}`);
    await page.click('#traffic tbody tr');
    await page.waitForSelector('#details:not([hidden])', { timeout: 3000 }).catch(() => {});
    const details = await page.$eval('#details', (d) => (d.hidden ? '' : d.textContent));
    check(/last record\.line/.test(details) && /heard/.test(details), 'no details of the selection');
    check(blocked.some((u) => u.includes('tile.openstreetmap.org')), 'tiles were never asked for');
    await page.screenshot({ path: `${shots}-map.png` });
    // A phone's screen: the map and the table, one above the other.
    // (A change to a mobile viewport reloads the page: wait for it to fill again.)
    await page.setViewport({ width: 390, height: 844, isMobile: true, hasTouch: true });
    await page
      .waitForFunction(() => document.querySelectorAll('#traffic tbody tr').length >= 5 &&
        Array.from(document.images).every((i) => i.complete), { timeout: 15000 })
      .catch(() => {});
    const layout = await page.evaluate(() => {
      const m = document.getElementById('map').getBoundingClientRect();
      const s = document.getElementById('side').getBoundingClientRect();
      return { mapW: m.width, sideTop: s.top, mapBottom: m.bottom, sideW: s.width };
    });
    check(layout.mapW >= 380 && layout.sideTop >= layout.mapBottom - 1 && layout.sideW >= 380,
      `phone layout: ${JSON.stringify(layout)}`);
    await page.screenshot({ path: `${shots}-phone.png` });
  } else if (mode === 'hostile') {
    // A name that is markup shows as text and runs nothing.
    const name = '<img src=x onerror=window.__pwned=1>';
    await page
      .waitForFunction((n) => document.body.innerText.includes(n), { timeout: 15000 }, name)
      .catch(() => {});
    check(await page.evaluate((n) => document.body.innerText.includes(n), name), 'the name is not shown as text');
    check(await page.$eval('#traffic tbody', (t, n) => Array.from(t.rows).some((r) => r.cells[0].textContent === n), name),
      'the name is not in the table');
    check(await page.$eval('.leaflet-marker-pane', (p, n) => p.textContent.includes(n), name), 'the name is not on the map');
    check((await page.$$('img[src="x"]')).length === 0, 'an <img> from radio text');
    check((await page.evaluate(() => window.__pwned)) === undefined, 'radio text ran script');
    // The help call: banner, highlighted marker, top row.
    await page.waitForSelector('#help-banner:not([hidden])', { timeout: 10000 }).catch(() => {});
    const banner = await page.$eval('#help-banner', (b) => (b.hidden ? '' : b.textContent));
    check(/HELP CALL: FC:1A2B/.test(banner) && /distress/.test(banner), `banner: '${banner}'`);
    check((await page.$$('.leaflet-marker-pane .mark.help')).length === 1, 'no highlighted marker');
    const first = await page.$eval('#traffic tbody tr', (r) => ({ help: r.classList.contains('help'), text: r.textContent }));
    check(first.help && first.text.includes('FC:1A2B'), `first row: ${JSON.stringify(first)}`);
    // The weather station with its wind; the thermal; the message.
    const station = await page.$eval('.leaflet-marker-pane', (p) => p.textContent);
    check(/12 km\/h \(40\) from 225°/.test(station), `weather station label: '${station}'`);
    check((await page.$$('.leaflet-marker-pane .thermal')).length === 1, 'no thermal');
    const messages = await page.$eval('#message-list', (l) => l.textContent);
    check(messages.includes('Yes'), `messages: '${messages}'`);
    // A click on the banner centres the map on the call.
    await page.click('#help-banner .help-call');
    await new Promise((r) => setTimeout(r, 800));
    const centre = await page.evaluate(() => {
      const r = document.getElementById('map').getBoundingClientRect();
      const m = document.querySelector('.mark.help').getBoundingClientRect();
      return Math.hypot(m.left + m.width / 2 - (r.left + r.width / 2), m.top + m.height / 2 - (r.top + r.height / 2));
    });
    check(centre < 30, `help marker ${centre.toFixed(0)} px from the centre`);
    await page.screenshot({ path: `${shots}-hostile.png` });
  } else {
    failures.push(`unknown mode '${mode}'`);
  }
  check(pageErrors.length === 0, `script errors: ${pageErrors.join('; ')}`);
  check(cspViolations.length === 0, `policy violations: ${cspViolations.join('; ')}`);
  const outside = blocked.filter((u) => !u.startsWith('https://tile.openstreetmap.org/'));
  check(outside.length === 0, `requests to other hosts: ${outside.join(' ')}`);
} finally {
  await browser.close();
}

if (failures.length > 0) {
  for (const f of failures) console.error(`FAIL: ${f}`);
  process.exit(1);
}
console.log(`PASS ${mode}`);
