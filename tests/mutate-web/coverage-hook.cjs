// Loaded (NODE_OPTIONS=--require) into the page's tests for the mutation run's first run, the one
// without a mutant: every page of every browser the tests launch reports on its console each
// place of the mutated module it reached (mutant.js asks it to), and this writes them, one a
// line, to the file VIGENERE_MUTATE_COVERAGE names. A mutant at a place no test reached cannot
// be caught, and need not be run. A node test among them (one that imports the module itself)
// writes the places it reached as it ends.
'use strict';
const Module = require('node:module');
const { appendFileSync } = require('node:fs');

const kPrefix = 'vigenere-mutate-reached ';
const file = process.env.VIGENERE_MUTATE_COVERAGE;
const load = Module._load;

function watch(target) {
  if (target.type() !== 'page') return;
  target.page().then((page) => {
    if (page === null) return;
    page.on('console', (message) => {
      const text = message.text();
      if (text.startsWith(kPrefix)) appendFileSync(file, text.slice(kPrefix.length) + '\n');
    });
  }, () => {});
}

// A node test run among the pages' (one that imports the module itself) reports the places it
// reached as it ends, from what the mutated module counted.
if (file) {
  process.on('exit', () => {
    const coverage = globalThis.__stryker__ && globalThis.__stryker__.mutantCoverage;
    if (!coverage) return;
    const places = new Set(Object.keys(coverage.static || {}));
    for (const test of Object.values(coverage.perTest || {})) {
      Object.keys(test).forEach((id) => places.add(id));
    }
    if (places.size > 0) appendFileSync(file, [...places].join('\n') + '\n');
  });
}

Module._load = function (request, ...rest) {
  const loaded = load.call(this, request, ...rest);
  if (request !== 'puppeteer-core' || !file) return loaded;
  const launch = async (...args) => {
    const browser = await loaded.launch(...args);
    browser.on('targetcreated', watch);
    browser.targets().forEach(watch);
    return browser;
  };
  return new Proxy(loaded, {
    get: (target, key) => (key === 'launch' ? launch : Reflect.get(target, key)),
  });
};
