// Lighthouse 12 (pinned in bench/web/package-lock.json) on a page, in its default profile: a
// phone on a slow line. Prints one line of its four scores and the largest contentful paint and
// layout shift it measured, in headless Chromium.
//   node bench/web/lighthouse.mjs URL
import { createRequire } from 'node:module';

const require = createRequire(new URL('package.json', import.meta.url));
const lighthouse = (await import(require.resolve('lighthouse'))).default;
const chromeLauncher = await import(require.resolve('chrome-launcher'));

export async function runLighthouse(url) {
  const flags = ['--headless=new', '--disable-gpu'];
  if (process.getuid && process.getuid() === 0) flags.push('--no-sandbox');
  const chrome = await chromeLauncher.launch({
    chromePath: process.env.CHROMIUM || '/usr/bin/chromium', chromeFlags: flags,
  });
  try {
    const result = await lighthouse(url, { port: chrome.port, output: 'json', logLevel: 'error' });
    const { categories, audits } = result.lhr;
    // A category or audit Lighthouse could not score is null.
    const score = (name) =>
      categories[name].score === null ? null : Math.round(categories[name].score * 100);
    const value = (name) => (audits[name] ? audits[name].numericValue : undefined);
    return {
      performance: score('performance'),
      accessibility: score('accessibility'),
      bestPractices: score('best-practices'),
      seo: score('seo'),
      error: result.lhr.runtimeError ? result.lhr.runtimeError.code : null,
      lcp: value('largest-contentful-paint'),
      cls: value('cumulative-layout-shift'),
      failed: Object.values(audits)
        .filter((audit) => audit.score !== null && audit.score < 1 &&
                           audit.scoreDisplayMode !== 'informative' &&
                           audit.scoreDisplayMode !== 'manual' &&
                           audit.scoreDisplayMode !== 'notApplicable')
        .map((audit) => audit.id),
    };
  } finally {
    await chrome.kill();
  }
}

export function describe(scores) {
  const figure = (value, digits) => (typeof value === 'number' ? value.toFixed(digits) : 'none');
  const lcp = typeof scores.lcp === 'number' ? `${(scores.lcp / 1000).toFixed(1)} s` : 'none';
  return `performance ${scores.performance}, accessibility ${scores.accessibility}, ` +
         `best practices ${scores.bestPractices}, SEO ${scores.seo}; largest contentful paint ` +
         `${lcp}, cumulative layout shift ${figure(scores.cls, 3)}` +
         (scores.error ? ` (Lighthouse's error: ${scores.error})` : '');
}
