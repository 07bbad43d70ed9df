// The live map's screenshot for scripts/run, taken as the browser test sees
// the page: Debian's headless Chromium at 1280 x 800, nothing but 127.0.0.1
// reachable (so the map is the plain background without tiles), once the map
// has settled with the traffic in view. A zoom or pan that starts while the
// picture is taken makes it take another.
//
// usage: node map-shot.mjs URL FILE
// Exit code 0 with the file written; the reason on standard error otherwise.
import { launchBrowser, offlinePage, awaitSettledMap } from './map_page.mjs';

const [url, file] = process.argv.slice(2);
const browser = await launchBrowser();
let status = 1;
try {
  const { page } = await offlinePage(browser);
  const errors = [];
  page.on('pageerror', (e) => errors.push(String(e)));
  await page.goto(url, { waitUntil: 'domcontentloaded' });
  for (let attempt = 1; attempt <= 5 && status !== 0; attempt++) {
    const before = await awaitSettledMap(page, { senders: 1, timeout: 60000 });
    await page.screenshot({ path: file });
    const after = await awaitSettledMap(page, { senders: 1, timeout: 60000 });
    if (after.view === before.view) status = 0;
  }
  if (status !== 0) console.error('map-shot: the map kept moving');
  if (errors.length > 0) {
    console.error(`map-shot: script errors on the page: ${errors.join('; ')}`);
    status = 1;
  }
} catch (e) {
  console.error(`map-shot: ${e.message}`);
} finally {
  await browser.close();
}
process.exit(status);
