// The terminal as a person sees it: its font fitted to the window, at load and after a resize or
// a phone turned, the largest that fits, down to 12 px, under which the columns pan and follow
// the cursor; the PC's colours and cursor; nothing moving as the page starts.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';

import { expectScreen, openBrowser, openPage, type, waitUntil } from './harness.mjs';
import { kBanner, kPrompt, keyCommand, screenOf } from './screens.mjs';

let session;
before(async () => {
  session = await openBrowser();
});
after(() => session.close());

// The font is fitted before the page shows the console; under 12 px, the size a person reads
// without strain, the 80 columns pan sideways in their box instead, and the page itself is never
// wider than the window.
test('a narrow window gets a smaller font, down to 12 px, then pans; never other columns or rows',
     async () => {
  const kWidths = [
    { width: 1024, fontSize: (size) => size === 16, pans: false },
    { width: 700, fontSize: (size) => size > 12 && size < 16, pans: false },
    { width: 390, fontSize: (size) => size === 12, pans: true },
    { width: 320, fontSize: (size) => size === 12, pans: true },
  ];
  for (const { width, fontSize, pans } of kWidths) {
    const { page, close } = await openPage(session, {
      beforeLoad: (page) => page.setViewport({ width, height: 800 }),
    });
    await expectScreen(page, screenOf([...kBanner, kPrompt]));
    const fit = await page.evaluate(() => {
      const term = window.vigenerePage.terminal;
      const pan = document.getElementById('terminal-pan');
      return { columns: term.cols, rows: term.rows, fontSize: term.options.fontSize,
               pans: pan.scrollWidth > pan.clientWidth,
               pageWidth: document.documentElement.scrollWidth,
               window: document.documentElement.clientWidth };
    });
    const what = `${width} px: ${JSON.stringify(fit)}`;
    assert.equal(fit.columns, 80, what);
    assert.equal(fit.rows, 25, what);
    assert.ok(fontSize(fit.fontSize), what);
    assert.equal(fit.pans, pans, what);
    assert.ok(fit.pageWidth <= fit.window, what);
    await close();
  }
});

// The terminal's fit to its window: its font size, whether its columns pan, and that neither its
// columns nor its rows changed, nor the page grew wider than the window.
function readFit(page) {
  return page.evaluate(() => {
    const term = window.vigenerePage.terminal;
    const pan = document.getElementById('terminal-pan');
    return { fontSize: term.options.fontSize, pans: pan.scrollWidth > pan.clientWidth,
             grid: `${term.cols}x${term.rows}`,
             fitsPage: document.documentElement.scrollWidth <=
                       document.documentElement.clientWidth };
  });
}

async function expectFit(page, fontSize, pans, what) {
  const wanted = JSON.stringify({ fontSize, pans, grid: '80x25', fitsPage: true });
  await waitUntil(async () => JSON.stringify(await readFit(page)) === wanted,
                  async () => `${what}: ${JSON.stringify(await readFit(page))}, not ${wanted}`);
}

test('a window resized or a phone turned after the load fits the font again', async () => {
  const { page, close } = await openPage(session, {
    beforeLoad: (page) => page.setViewport({ width: 1024, height: 800 }),
  });
  await expectScreen(page, screenOf([...kBanner, kPrompt]));
  await expectFit(page, 16, false, '1024 px');
  await page.setViewport({ width: 390, height: 800 });
  await expectFit(page, 12, true, 'narrowed to 390 px');
  await page.setViewport({ width: 1024, height: 800 });
  await expectFit(page, 16, false, 'widened to 1024 px again');
  await close();

  // A phone held sideways, then upright.
  const phone = await openPage(session, {
    beforeLoad: (page) => page.setViewport({ width: 844, height: 390, isMobile: true,
                                             hasTouch: true }),
  });
  await expectScreen(phone.page, screenOf([...kBanner, kPrompt]));
  const sideways = await readFit(phone.page);
  assert.ok(sideways.fontSize > 12 && !sideways.pans, JSON.stringify(sideways));
  await phone.page.setViewport({ width: 390, height: 844, isMobile: true, hasTouch: true });
  await expectFit(phone.page, 12, true, 'turned upright');
  await phone.close();
});

// The font is the largest that fits: at the size chosen the columns do not pan (unless it is the
// smallest, under which they pan instead), and one pixel larger they would.
test('the font is the largest size at which the 80 columns fit the window', async () => {
  for (const width of [600, 680, 760, 840, 920]) {
    const { page, close } = await openPage(session, {
      beforeLoad: (page) => page.setViewport({ width, height: 800 }),
    });
    await expectScreen(page, screenOf([...kBanner, kPrompt]));
    const panned = (size) => page.evaluate((size) => {
      const term = window.vigenerePage.terminal;
      const chosen = term.options.fontSize;
      if (size !== null) term.options.fontSize = size;
      const pan = document.getElementById('terminal-pan');
      const pans = pan.scrollWidth > pan.clientWidth;
      term.options.fontSize = chosen;
      return { size: size === null ? chosen : size, pans };
    }, size);
    const chosen = await panned(null);
    // At the smallest size the columns may pan; above it they fit.
    if (chosen.size > 12) {
      assert.equal(chosen.pans, false, `${width} px: ${JSON.stringify(chosen)}`);
    }
    if (chosen.size < 16) {
      const larger = await panned(chosen.size + 1);
      assert.equal(larger.pans, true, `${width} px: ${JSON.stringify(larger)} would fit too`);
    }
    await close();
  }
});

// The PC's text screen: light grey on black, its cursor an underline that does not blink, in a
// face that draws every glyph of the code page (DejaVu Sans Mono here, the first named).
test('the console is the PC\'s: grey on black, an underline cursor that does not blink, a face ' +
     'of every glyph', async () => {
  const { page, close } = await openPage(session);
  await expectScreen(page, screenOf([...kBanner, kPrompt]));
  const look = await page.evaluate(() => {
    const rows = document.querySelector('#terminal .xterm-rows');
    const style = getComputedStyle(rows);
    const cursor = document.querySelector('#terminal .xterm-cursor');
    const screen = getComputedStyle(document.querySelector('#terminal .xterm-viewport'));
    return { color: style.color, background: screen.backgroundColor,
             face: style.fontFamily.split(',')[0].replace(/"/g, '').trim(),
             underline: cursor.classList.contains('xterm-cursor-underline'),
             blinks: cursor.classList.contains('xterm-cursor-blink') };
  });
  assert.deepEqual(look, { color: 'rgb(170, 170, 170)', background: 'rgb(0, 0, 0)',
                           face: 'DejaVu Sans Mono', underline: true, blinks: false });
  await close();
});

// Where the columns pan, the box follows the cursor as a person types, and pans back to the
// first column when the cursor is in view there again: the menu's prompt after a long key is
// read from its start.
test('on a phone the panned columns follow the cursor, back to the first column at a new prompt',
     async () => {
  const { page, close } = await openPage(session, {
    beforeLoad: (page) => page.setViewport({ width: 390, height: 800, isMobile: true,
                                             hasTouch: true }),
  });
  const view = () => page.evaluate(() => {
    const pan = document.getElementById('terminal-pan');
    const cursor = document.querySelector('#terminal .xterm-cursor');
    const box = pan.getBoundingClientRect();
    const at = cursor.getBoundingClientRect();
    return { left: pan.scrollLeft, cursorInView: at.left >= box.left && at.right <= box.right };
  });
  const key = 'abcdefghij'.repeat(6);
  await type(page, `1\r${key}`);
  await expectScreen(page, screenOf([...kBanner, ...keyCommand(key, '').slice(0, 4)]));
  await waitUntil(async () => (await view()).cursorInView,
                  async () => `the cursor is not in view: ${JSON.stringify(await view())}`);
  assert.ok((await view()).left > 0, 'the columns did not pan to the cursor');
  await type(page, '\r');
  await expectScreen(page, screenOf([...kBanner, ...keyCommand(key, key.toUpperCase()), kPrompt]));
  await waitUntil(async () => (await view()).left === 0,
                  async () => `the prompt is not in view whole: ${JSON.stringify(await view())}`);
  await close();
});

// The console is drawn once at its size: nothing on the page moves as it starts, on a wide
// window or a phone's.
test('nothing on the page moves as it starts', async () => {
  for (const width of [1280, 390]) {
    const { page, close } = await openPage(session, {
      beforeLoad: async (page) => {
        await page.setViewport({ width, height: 800 });
        await page.evaluateOnNewDocument(() => {
          window.layoutShifts = [];
          new PerformanceObserver((list) => {
            for (const entry of list.getEntries()) {
              const moved = entry.sources.map((source) => source.node && source.node.id);
              window.layoutShifts.push({ value: entry.value, moved });
            }
          }).observe({ type: 'layout-shift', buffered: true });
        });
      },
    });
    await expectScreen(page, screenOf([...kBanner, kPrompt]));
    await page.evaluate(() => new Promise((resolve) => {
      requestAnimationFrame(() => setTimeout(resolve, 100));
    }));
    const shifts = await page.evaluate(() => window.layoutShifts);
    const total = shifts.reduce((sum, shift) => sum + shift.value, 0);
    assert.ok(total < 0.01, `${width} px: ${JSON.stringify(shifts)}`);
    await close();
  }
});
