// Where the page cannot start, its one line says so and why, in place of a page that stays at
// "Loading": in a sandboxed frame of no origin, and where its script modules do not arrive.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';

import { openBrowser, openPage, waitUntil } from './harness.mjs';

let session;
before(async () => {
  session = await openBrowser();
});
after(() => session.close());

// The page's one line and whether the rest of it is hidden, in `frame`.
function shownInstead(frame) {
  return frame.evaluate(() => ({
    line: document.getElementById('unsupported').hidden
      ? null : document.getElementById('unsupported').textContent,
    appHidden: document.getElementById('app').hidden,
  }));
}

test('in a sandboxed frame the page says it cannot start there, and why', async () => {
  const { page, url, close } = await openPage(session, { start: false });
  const errors = [];
  page.on('pageerror', (error) => errors.push(String(error)));
  await page.setContent(`<iframe sandbox="allow-scripts" src="${url}"
                          style="width: 800px; height: 600px"></iframe>`);
  const frame = await (await page.waitForSelector('iframe')).contentFrame();
  await waitUntil(async () => (await shownInstead(frame)).line !== null,
                  async () => `the frame shows: ${JSON.stringify(await shownInstead(frame))}`);
  assert.deepEqual(await shownInstead(frame), {
    line: 'This page cannot start here: it is in a sandboxed frame with no origin of its own, ' +
          'where the browser refuses its script modules. Open it in a tab of its own.',
    appHidden: true,
  });
  // A person sees that line, and not the page's console.
  assert.ok(await frame.$eval('#unsupported', (line) => line.getBoundingClientRect().height > 0));
  assert.deepEqual(errors, []);
  await close();
});

test('a tab whose script modules do not arrive says the page cannot start', async () => {
  const { page, url, close } = await openPage(session, { start: false });
  await page.setRequestInterception(true);
  page.on('request', (request) => {
    if (request.url().endsWith('/main.js')) request.abort();
    else request.continue();
  });
  await page.goto(url);
  const frame = page.mainFrame();
  await waitUntil(async () => (await shownInstead(frame)).line !== null,
                  async () => `the page shows: ${JSON.stringify(await shownInstead(frame))}`);
  assert.deepEqual(await shownInstead(frame), {
    line: 'This page cannot start: the browser could not load its script modules. ' +
          'Reload it to try again.',
    appHidden: true,
  });
  await close();
});
