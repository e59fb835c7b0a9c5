// Loaded (NODE_OPTIONS=--require) into the page's tests for the mutation run's first run, the one
// without a mutant: every page of every browser the tests launch reports on its console each
// place of the mutated module it reached (mutant.js asks it to), and this writes them, one a
// line, to the file VIGENERE_MUTATE_COVERAGE names. A mutant at a place no test reached cannot
// be caught, and need not be run.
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
