// Takes docs/web-page.png, the picture of the page in docs/browser.md: a real run in headless
// Chromium, a key stored, a line encrypted and decrypted, the page as a person sees it at that point.
//   node tests/web/screenshot.mjs OUTPUT
import { expectScreen, openBrowser, openPage, type, waitForPanelSize } from './harness.mjs';
import { decryption, encryption, kBanner, kPrompt, keyCommand, screenOf } from './screens.mjs';

const output = process.argv[2];
const session = await openBrowser();
try {
  const { page } = await openPage(session, {
    beforeLoad: (page) => page.setViewport({ width: 860, height: 760 }),
  });
  await type(page, '1\rlemon\r2\rattack at dawn\r3\r');
  await expectScreen(page, screenOf([...kBanner, ...keyCommand('lemon', 'LEMON'),
                                     ...encryption('attack at dawn', 'LXFOPVEFRNHR'),
                                     ...decryption('ATTACKATDAWN'), kPrompt]));
  await waitForPanelSize(page, 'v_cipher.txt', '12 bytes');
  await page.screenshot({ path: output, fullPage: true });
} finally {
  await session.close();
}
