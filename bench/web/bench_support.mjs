// What the page's benchmarks share: headless Chromium launched as they measure it (no throttling
// of a page in the background, no GPU), and the quantiles of a list of times.

import { createRequire } from 'node:module';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';

const root = join(fileURLToPath(new URL('.', import.meta.url)), '../..');
const puppeteer = createRequire(join(root, 'web/package.json'))('puppeteer-core');

export function launchBrowser() {
  const args = ['--no-first-run', '--disable-gpu', '--disable-background-timer-throttling',
                '--disable-renderer-backgrounding', '--disable-backgrounding-occluded-windows'];
  if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');
  return puppeteer.launch({
    executablePath: process.env.CHROMIUM || '/usr/bin/chromium', headless: true, args,
  });
}

// The q-quantile of `values`, interpolated between the two nearest.
export function quantile(values, q) {
  const sorted = [...values].sort((a, b) => a - b);
  const at = (sorted.length - 1) * q;
  const low = Math.floor(at);
  return sorted[low] + (sorted[Math.min(low + 1, sorted.length - 1)] - sorted[low]) * (at - low);
}
