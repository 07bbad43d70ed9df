// Drives Debian's headless Chromium against the live map that a running
// tarvo-cli serves, and checks what a user sees. Every request to another
// host is blocked (no tile server is reachable, as offline).
//
// usage: node browser_check.mjs traffic|hostile|send URL SCREENSHOT_PREFIX [TOKEN]
//        node browser_check.mjs history URL SCREENSHOT_PREFIX DAY MARKUP_NAME
// Exit code 0 when every check holds; the reasons on standard error otherwise.
import { launchBrowser, offlinePage, awaitSettledMap } from './map_page.mjs';

const [mode, url, shots, token] = process.argv.slice(2);
const failures = [];
const check = (ok, what) => {
  if (!ok) failures.push(what);
};

// The layout as a user sees it: how far the page and the side scroll
// sideways, the table's cells not wholly inside the side, the visible map
// labels and the pairs of them that overlap.
function layoutState() {
  const doc = document.documentElement;
  const side = document.getElementById('side');
  const s = side.getBoundingClientRect();
  const right = Math.min(window.innerWidth, s.left + side.clientLeft + side.clientWidth);
  const cut = Array.from(document.querySelectorAll('#traffic th, #traffic td'))
    .filter((c) => {
      const r = c.getBoundingClientRect();
      return r.left < s.left - 0.5 || r.right > right + 0.5;
    })
    .map((c) => c.textContent);
  const labels = Array.from(document.querySelectorAll('.leaflet-marker-pane .label'))
    .filter((l) => getComputedStyle(l).visibility === 'visible')
    .map((l) => ({ text: l.textContent, r: l.getBoundingClientRect() }));
  const overlaps = [];
  labels.forEach((a, i) => {
    for (const b of labels.slice(i + 1)) {
      const w = Math.min(a.r.right, b.r.right) - Math.max(a.r.left, b.r.left);
      const h = Math.min(a.r.bottom, b.r.bottom) - Math.max(a.r.top, b.r.top);
      if (w > 0.5 && h > 0.5) overlaps.push(`'${a.text}' and '${b.text}'`);
    }
  });
  return {
    pageScroll: doc.scrollWidth - doc.clientWidth,
    sideScroll: side.scrollWidth - side.clientWidth,
    cut,
    labels: labels.length,
    overlaps,
  };
}

// A sender whose label waits for room and whose marker is the topmost at its
// centre (so that a pointer there reaches it): its address and that point.
function senderWithHiddenLabel() {
  for (const m of document.querySelectorAll('.leaflet-marker-pane .craft')) {
    if (!m.querySelector('.label').classList.contains('crowded')) continue;
    const r = m.getBoundingClientRect();
    const x = r.left + r.width / 2;
    const y = r.top + r.height / 2;
    const top = document.elementFromPoint(x, y);
    if (top && top.closest('.craft') === m) return { address: m.querySelector('.mark').dataset.address, x, y };
  }
  return null;
}

function labelShown(address) {
  const label = document.querySelector(`.mark[data-address="${address}"] .label`);
  return !!label && getComputedStyle(label).visibility === 'visible';
}

const browser = await launchBrowser();

try {
  const { page, blocked } = await offlinePage(browser);
  const pageErrors = [];
  const cspViolations = [];
  page.on('pageerror', (e) => pageErrors.push(String(e)));
  page.on('console', (m) => {
    if (/Content Security Policy/.test(m.text())) cspViolations.push(m.text());
  });

  const response = await page.goto(url, { waitUntil: 'domcontentloaded' });
  const csp = response.headers()['content-security-policy'] || '';
  check(/script-src 'self'/.test(csp) && !/unsafe-inline/.test(csp), `policy header: '${csp}'`);

  const rows = () => page.$$eval('#traffic tbody tr', (r) => r.length);
  const markers = () => page.$$eval('.leaflet-marker-pane .craft', (m) => m.length);
  const settle = (options) =>
    awaitSettledMap(page, options).catch((e) => {
      check(false, e.message);
    });
  const checkLayout = async (where) => {
    const l = await page.evaluate(layoutState);
    check(l.pageScroll <= 0, `${where}: the page scrolls sideways by ${l.pageScroll} px`);
    check(l.sideScroll <= 0, `${where}: the side scrolls sideways by ${l.sideScroll} px`);
    check(l.cut.length === 0, `${where}: table cells cut off: ${l.cut.join(' | ')}`);
    check(l.labels > 0, `${where}: no label on the map`);
    check(l.overlaps.length === 0, `${where}: ${l.overlaps.length} pairs of labels overlap: ${l.overlaps.slice(0, 5).join(', ')}`);
    return l;
  };
  // Zooms out (a click or a tap on the zoom control) until a sender's label
  // waits for room; that sender, or null.
  const crowd = async (press) => {
    let hidden = await page.evaluate(senderWithHiddenLabel);
    for (let i = 0; i < 5 && hidden === null; i++) {
      await press('.leaflet-control-zoom-out');
      await settle({ inView: false });
      hidden = await page.evaluate(senderWithHiddenLabel);
    }
    return hidden;
  };

  if (mode === 'traffic') {
    // The simulated aircraft, in the table and on the map, within seconds.
    await page
      .waitForFunction(() => document.querySelectorAll('#traffic tbody tr').length >= 5, { timeout: 15000 })
      .catch(() => {});
    check((await rows()) >= 5, `table rows: ${await rows()}`);
    check((await markers()) >= 5, `aircraft on the map: ${await markers()}`);
    // The rows may come from the first snapshot before the stream opens.
    await page
      .waitForFunction(() => document.getElementById('status')?.textContent === 'live', { timeout: 15000 })
      .catch(() => {});
    const status = await page.$eval('#status', (s) => s.textContent);
    check(status === 'live', `status '${status}'`);
    // The station panel, from /api/status: the port open, lines counted.
    await page
      .waitForFunction(() => /\(open\)$/.test(document.getElementById('station-input')?.textContent || ''), {
        timeout: 15000,
      })
      .catch(() => {});
    const input = await page.$eval('#station-fields', (f) => f.textContent);
    check(/\(open\)/.test(input) && /Lines[1-9]\d*, records [1-9]/.test(input), `station panel: '${input}'`);
    // Offline: the plain map still has the scale, the north arrow, the rings.
    check((await page.$$('.leaflet-control-scale')).length === 1, 'no scale');
    check((await page.$$('.north-arrow')).length === 1, 'no north arrow');
    check((await page.$$('path.ring')).length >= 4, 'no range rings');
    // No store: no history section.
    check(await page.$eval('#history', (h) => h.hidden), 'the history shows without a store');
    // Labels: name (or address) and altitude.
    const label = await page.$eval('.craft .label', (l) => l.textContent);
    check(/\d+ m/.test(label), `label without altitude: '${label}'`);
    // At 1280 x 800, once the map is still: all that is shown in view, nothing
    // scrolls sideways, the table whole, no two visible labels overlapping.
    await settle({ senders: 5 });
    await checkLayout('1280 x 800');
    // Zoomed out, the traffic crowds: labels without room wait, none overlaps
    // another, and a hidden one shows while the pointer is on its marker.
    const hidden = await crowd((s) => page.click(s));
    check(hidden !== null, 'zoomed out, no label waits for room');
    await checkLayout('zoomed out');
    if (hidden) {
      check(!(await page.evaluate(labelShown, hidden.address)), `${hidden.address}: a waiting label is shown`);
      await page.mouse.move(hidden.x, hidden.y);
      check(await page.evaluate(labelShown, hidden.address), `${hidden.address}: no label on hover`);
      await page.mouse.move(5, 795);
    }
    // The fit button brings the traffic back in view.
    await page.click('.fit-control button');
    await settle({ senders: 5 });
    // It follows the traffic: the lines counter moves on.
    const before = await page.$eval('#counts', (c) => c.textContent);
    await page
      .waitForFunction((b) => document.getElementById('counts').textContent !== b, { timeout: 10000 }, before)
      .catch(() => {});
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
    await settle({ senders: 5 });
    await checkLayout('phone');
    await page.screenshot({ path: `${shots}-phone.png` });
    // A tap on a marker whose label waits shows the label (and selects it).
    const tapped = await crowd((s) => page.tap(s));
    check(tapped !== null, 'phone, zoomed out: no label waits for room');
    if (tapped) {
      await page.touchscreen.tap(tapped.x, tapped.y);
      await page
        .waitForFunction((a) => document.querySelector(`#traffic tr.selected[data-address="${a}"]`), { timeout: 3000 }, tapped.address)
        .catch(() => {});
      check(await page.evaluate(labelShown, tapped.address), `${tapped.address}: no label after a tap`);
      await checkLayout('phone, after a tap');
    }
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
    // A name with ESC in its 20th byte (and 0x1C): the page still loads, the
    // name is in the table as text, control characters and all.
    const escName = 'Mont Blanc Pilot Xy\u001b[31m\u001cRed';
    const hasRow = (t, n) => Array.from(t.rows).some((r) => r.cells[0].textContent === n);
    await page
      .waitForFunction((n) => Array.from(document.querySelectorAll('#traffic tbody tr'))
        .some((r) => r.cells[0].textContent === n), { timeout: 15000 }, escName)
      .catch(() => {});
    check(await page.$eval('#traffic tbody', hasRow, escName), 'the name with ESC is not in the table as text');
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
    // The banner takes room from the map: what is shown stays in view.
    await settle({ senders: 3 });
    await checkLayout('with a help call');
    // A click on the banner centres the map on the call.
    await page.click('#help-banner .help-call');
    // The help marker's distance from the map's centre; with a limit, whether it is closer.
    const fromCentre = (limit) => {
      const r = document.getElementById('map').getBoundingClientRect();
      const m = document.querySelector('.mark.help').getBoundingClientRect();
      const d = Math.hypot(m.left + m.width / 2 - (r.left + r.width / 2), m.top + m.height / 2 - (r.top + r.height / 2));
      return limit === undefined ? d : d < limit;
    };
    await page.waitForFunction(fromCentre, { timeout: 3000 }, 30).catch(() => {});
    const centre = await page.evaluate(fromCentre);
    check(centre < 30, `help marker ${centre.toFixed(0)} px from the centre`);
    await page.screenshot({ path: `${shots}-hostile.png` });
  } else if (mode === 'send') {
    // The form shows when the server sends; the token is asked for once.
    await page.waitForSelector('#send:not([hidden])', { timeout: 15000 }).catch(() => {});
    check(await page.$eval('#send', (s) => !s.hidden), 'no form to send with');
    const result = () => page.$eval('#send-result', (r) => r.textContent);
    const tokenAsked = () => page.$eval('#send-token-row', (r) => !r.hidden);
    const submit = async (text, tokenTyped) => {
      await page.$eval('#send-text', (t, v) => { t.value = v; }, text);
      if (tokenTyped !== undefined) await page.$eval('#send-token', (t, v) => { t.value = v; }, tokenTyped);
      const before = await result();
      await page.click('#send-button');
      await page.waitForFunction((b) => {
        const now = document.getElementById('send-result').textContent;
        return now !== b && now !== 'sending...';
      }, { timeout: 10000 }, before).catch(() => {});
      return result();
    };
    check(await tokenAsked(), 'the token is not asked for');
    const none = await submit('Hello');
    check(/token/.test(none), `without a token: '${none}'`);
    const wrong = await submit('Hello', 'not-the-token');
    check(/Refused \(401\)/.test(wrong), `with a wrong token: '${wrong}'`);
    check(await tokenAsked(), 'after a wrong token, the token is not asked for again');
    // Markup in the text stays text in the list of sent frames.
    const text = '<b>Landing</b> at 5';
    const sent = await submit(text, token);
    check(/Queued as #\d+/.test(sent), `with the token: '${sent}'`);
    check(!(await tokenAsked()), 'the token is asked for again after it worked');
    const accepted = (t) => Array.from(document.querySelectorAll('#sent-list li'))
      .some((li) => li.dataset.outcome === 'accepted' && li.querySelector('.text').textContent === t);
    await page.waitForFunction(accepted, { timeout: 15000 }, text).catch(() => {});
    check(await page.evaluate(accepted, text), `the outcome is not shown: '${await page.$eval('#sent-list', (l) => l.textContent)}'`);
    check((await page.$$('#sent-list b')).length === 0, 'sent text became markup');
    const outcome = await page.$eval('#sent-list li .outcome', (o) => o.textContent);
    check(outcome === 'OK', `outcome shown as '${outcome}'`);
    // The token is kept for the session: the next one needs none typed.
    const again = await submit('And again');
    check(/Queued as #\d+/.test(again), `the second message: '${again}'`);
    // A text Windows-1252 cannot hold: the reason is shown.
    const mark = await submit('ok \u2713');
    check(/Refused \(400\).*U\+2713/.test(mark), `a check mark: '${mark}'`);
    await page.screenshot({ path: `${shots}-send.png` });
  } else if (mode === 'history') {
    // The store's day: the logbook, the coverage layers, the replay.
    const [day, markupName] = process.argv.slice(5);
    await page.waitForSelector('#history:not([hidden])', { timeout: 15000 }).catch(() => {});
    check(await page.$eval('#history', (h) => !h.hidden), 'no history section with a store');
    check(await page.$eval('#logbook-title', (t) => t.textContent) === 'Today', 'the logbook is not today\'s at first');
    await page.$eval('#logbook-date', (d, v) => { d.value = v; d.dispatchEvent(new Event('change')); }, day);
    await page.waitForFunction(() => document.querySelectorAll('#logbook tbody tr').length > 0, { timeout: 15000 })
      .catch(() => {});
    const book = await page.$$eval('#logbook tbody tr', (rows) => rows.map((r) => Array.from(r.cells, (c) => c.textContent)));
    const summary = await page.$eval('#logbook-summary', (s) => s.textContent);
    check(book.length > 0 && summary.startsWith(`${book.length} flight`), `logbook: ${book.length} rows, '${summary}'`);
    check(await page.$eval('#logbook-title', (t) => t.textContent) === `Logbook ${day}`, 'the logbook does not name the day');
    check(book.every((r) => r.length === 7 && /^~?\d\d:\d\d$/.test(r[2]) && /^\d+:\d\d$/.test(r[4]) && /^\d+$/.test(r[5])),
      `logbook rows: ${JSON.stringify(book.slice(0, 3))}`);
    // Radio text in the logbook stays text.
    check(book.some((r) => r[0] === markupName), `the name that is markup is not in the logbook as text: ${book.map((r) => r[0])}`);
    check((await page.$$('#logbook img, img[src="x"]')).length === 0, 'an <img> from radio text in the logbook');
    check((await page.evaluate(() => window.__pwned)) === undefined, 'radio text ran script');
    // Coverage: off at first; each layer on its own switch.
    check((await page.$$('path.coverage-cell, path.coverage-outline')).length === 0, 'coverage drawn before it was asked for');
    await page.select('#coverage-period', 'all');
    await page.click('#coverage-cells');
    await page.waitForFunction(() => document.querySelectorAll('path.coverage-cell').length > 0, { timeout: 15000 })
      .catch(() => {});
    const cells = (await page.$$('path.coverage-cell')).length;
    check(cells > 0, 'no coverage cells');
    check((await page.$$('path.coverage-outline')).length === 0, 'the outline is drawn without its switch');
    await page.click('#coverage-outline');
    await page.waitForFunction(() => document.querySelectorAll('path.coverage-outline').length === 1, { timeout: 15000 })
      .catch(() => {});
    check((await page.$$('path.coverage-outline')).length === 1, 'no coverage outline');
    const note = await page.$eval('#coverage-note', (n) => n.textContent);
    check(note.startsWith(`${cells} cells`), `coverage note: '${note}'`);
    await page.screenshot({ path: `${shots}-coverage.png` });
    await page.click('#coverage-cells');
    await page.waitForFunction(() => document.querySelectorAll('path.coverage-cell').length === 0, { timeout: 5000 })
      .catch(() => {});
    check((await page.$$('path.coverage-cell')).length === 0, 'the cells stay after their switch is off');
    // The replay: a click on a flight shows the map and table at its takeoff.
    await page.click('#logbook tbody tr');
    await page.waitForFunction(() => document.body.classList.contains('replaying') &&
      document.querySelectorAll('#traffic tbody tr').length > 0, { timeout: 15000 }).catch(() => {});
    const replayed = await page.evaluate(() => ({
      rows: document.querySelectorAll('#traffic tbody tr').length,
      marks: document.querySelectorAll('.leaflet-marker-pane .craft').length,
      icons: Array.from(document.querySelectorAll('.leaflet-marker-pane .craft img.icon'), (i) => i.getAttribute('src')),
      time: document.getElementById('replay-time').textContent,
      status: document.getElementById('status').textContent,
    }));
    check(replayed.rows > 0 && replayed.marks === replayed.rows, `replay: ${JSON.stringify(replayed)}`);
    check(replayed.icons.every((i) => /^\/icons\/[a-z]+\.svg$/.test(i)), `replay icons: ${replayed.icons}`);
    check(replayed.time.startsWith(day) && replayed.status === 'replay', `replay time: '${replayed.time}', status '${replayed.status}'`);
    // Play moves the time on; the live stream does not take the map back.
    await page.click('#replay-play');
    await page.waitForFunction((t) => document.getElementById('replay-time').textContent !== t, { timeout: 10000 }, replayed.time)
      .catch(() => {});
    const played = await page.$eval('#replay-time', (t) => t.textContent);
    check(played > replayed.time, `play: '${replayed.time}' then '${played}'`);
    await page.click('#replay-play');
    await page.screenshot({ path: `${shots}-replay.png` });
    await page.click('#replay-live');
    await page.waitForFunction(() => !document.body.classList.contains('replaying') &&
      document.getElementById('status').textContent === 'live', { timeout: 10000 }).catch(() => {});
    check(await page.evaluate(() => !document.body.classList.contains('replaying')), 'Live does not end the replay');
    await settle({ senders: 1 });
    await checkLayout('with the history');
  } else {
    failures.push(`unknown mode '${mode}'`);
  }
  check(pageErrors.length === 0, `script errors: ${pageErrors.join('; ')}`);
  check(cspViolations.length === 0, `policy violations: ${cspViolations.join('; ')}`);
  const outside = blocked.filter((u) => !u.startsWith('https://tile.openstreetmap.org/'));
  check(outside.length === 0, `requests to other hosts: ${outside.join(' ')}`);
} catch (e) {
  failures.push(`stopped: ${e.stack || e}`);
} finally {
  await browser.close();
}

if (failures.length > 0) {
  for (const f of failures) console.error(`FAIL: ${f}`);
  process.exit(1);
}
console.log(`PASS ${mode}`);
