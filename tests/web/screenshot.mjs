// Takes the docs' pictures of the page: a real run in headless Chromium, a key stored, a line
// encrypted and decrypted, the page as a person sees it at that point. docs/web-page.png is the
// whole page at 860 pixels; with --view, docs/web-view.png is a wide window, the teaching view
// beside the console at the third letter.
//   node tests/web/screenshot.mjs OUTPUT [--view]
import {
  expectScreen, expectView, openBrowser, openPage, sleep, type, waitForPanelSize, waitForView,
} from './harness.mjs';
import { decryption, encryption, kBanner, kPrompt, keyCommand, screenOf } from './screens.mjs';

const output = process.argv[2];
const view = process.argv.includes('--view');
const session = await openBrowser();
try {
  const { page } = await openPage(session, {
    beforeLoad: (page) => page.setViewport(view ? { width: 1500, height: 1000 }
                                                : { width: 860, height: 760 }),
  });
  await waitForView(page);
  await type(page, '1\rlemon\r2\rattack at dawn\r3\r');
  await expectScreen(page, screenOf([...kBanner, ...keyCommand('lemon', 'LEMON'),
                                     ...encryption('attack at dawn', 'LXFOPVEFRNHR'),
                                     ...decryption('ATTACKATDAWN'), kPrompt]));
  await waitForPanelSize(page, 'v_cipher.txt', '12 bytes');
  await expectView(page, { meeting: 'L' });
  if (view) {
    await page.click('[data-part="next"]');
    await page.click('[data-part="next"]');
    await expectView(page, { meeting: 'F' });
  }
  // The page as it stands, with no focus ring of a click on it, the trace's shading done.
  await page.evaluate(() => window.vigenerePage.terminal.focus());
  await sleep(500);
  await page.screenshot({ path: output, fullPage: !view });
} finally {
  await session.close();
}
