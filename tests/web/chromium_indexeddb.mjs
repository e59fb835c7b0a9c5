// An IndexedDB for the page's storage under node: fake-indexeddb, which follows the standard,
// wrapped so that it also does what Chromium was seen to do when a person clears the site's data
// under an open page, each on cue:
//   - the connection is closed by force ('close'), and a transaction asked of it afterwards is
//     refused with InvalidStateError ("The database connection is closing.");
//   - a transaction in flight then either gets an `error` event and neither `complete` nor
//     `abort` ('hang'), or is aborted with "UnknownError: Connection is closing because of: Force
//     close delete origin" ('unknown'), or is aborted with an AbortError of the browser's own
//     ('abort'), or gets no event at all ('silent');
//   - the connection's `close` event comes at once, or only when deliverCloses() is called
//     ('late');
//   - the data is gone, and the storage opens again, empty, once the clear is over; an open asked
//     for meanwhile waits for it.
// It can also refuse the next opens or writes, and hold a transaction's answer back until told.
import { IDBFactory, forceCloseDatabase } from 'fake-indexeddb';

export const kClosingMessage = 'Connection is closing because of: Force close delete origin';

// Lets the fake's queued tasks and every promise they settle run: the fake schedules its work
// with setImmediate, and nothing here waits on a clock.
export async function settle(rounds = 50) {
  for (let i = 0; i < rounds; ++i) await new Promise((resolve) => setImmediate(resolve));
}

// Whether `promise` has settled once the fake and the page's code have run all they can.
export async function isSettled(promise) {
  let settled = false;
  promise.then(() => { settled = true; }, () => { settled = true; });
  await settle();
  return settled;
}

// The value of `promise` once everything that can run has run; a failure of `what` if it is
// still waiting then, where a plain await would wait for ever.
export async function answerOf(promise, what = 'the promise') {
  if (!(await isSettled(promise))) throw new Error(`${what} is still waiting`);
  return promise;
}

export class ChromiumIndexedDB {
  constructor() {
    this.factory = new IDBFactory();
    this.connections = new Set();
    this.live = new Set();
    this.clearing = null;
    this.refusedOpens = [];
    this.held = null;
    this.refusedWrites = [];
    this.clearAtWrite = null;
    this.lateCloses = [];
    this.indexedDB = { open: (name, version) => this.open(name, version) };
  }

  // The next `count` opens fail with an error named `name`.
  refuseOpens(count, name = 'UnknownError', message = kClosingMessage) {
    for (let i = 0; i < count; ++i) this.refusedOpens.push(new DOMException(message, name));
  }

  // The next `count` puts or deletes throw an error named `name`, as a storage over its quota
  // refuses a put.
  refuseWrites(count, name = 'QuotaExceededError', message = 'The quota has been exceeded.') {
    for (let i = 0; i < count; ++i) this.refusedWrites.push(new DOMException(message, name));
  }

  // The `complete` of the next transaction that makes a request is held back until the returned
  // function is called: a read or a store that finishes late.
  holdNextTransaction() {
    let release;
    const gate = new Promise((resolve) => { release = resolve; });
    this.held = gate;
    return () => release();
  }

  // Clears the origin's data at the moment the next write is asked for, its request made and
  // its transaction in flight (a person's clear at the moment of an Enter). Resolves once the
  // clear is over.
  clearAtNextWrite(how = {}) {
    return new Promise((resolve, reject) => {
      this.clearAtWrite = () => this.clearOrigin(how).then(resolve, reject);
    });
  }

  // Clears the origin's data as Chromium does under an open page, with the transactions in
  // flight ended as `inFlight` says. Resolves once the clear is over.
  clearOrigin({ inFlight = 'hang', close = 'at once' } = {}) {
    // Opens asked for from here on, the page's own answers to the close among them, wait.
    let done;
    this.clearing = new Promise((resolve) => { done = resolve; });
    const clearing = (async () => {
      for (const transaction of this.live) endInFlight(transaction, inFlight);
      this.live.clear();
      const closing = [...this.connections];
      this.connections.clear();
      for (const connection of closing) {
        connection.closing = true;
        if (close === 'late') {
          const dispatch = connection.dispatchEvent.bind(connection);
          connection.dispatchEvent = (event) => {
            if (event.type !== 'close') return dispatch(event);
            this.lateCloses.push(() => dispatch(event));
            return true;
          };
        }
        forceCloseDatabase(connection);
      }
      await settle(5);
      await new Promise((resolve, reject) => {
        const request = this.factory.deleteDatabase('vigenere');
        request.onsuccess = resolve;
        request.onerror = () => reject(request.error);
      });
    })();
    return clearing.finally(() => {
      this.clearing = null;
      done();
    });
  }

  // The `close` events a clear held back.
  deliverCloses() {
    this.lateCloses.splice(0).forEach((dispatch) => dispatch());
  }

  // Writes `bytes` as `name` straight into the storage, as another tab would, telling no one.
  async write(name, bytes) {
    await this.run('readwrite', (store) => store.put(bytes, name));
  }

  async read(name) {
    const value = await this.run('readonly', (store) => store.get(name));
    return value === undefined ? undefined : new TextDecoder().decode(value);
  }

  async run(mode, use) {
    const database = await new Promise((resolve, reject) => {
      const request = this.factory.open('vigenere', 1);
      request.onupgradeneeded = () => request.result.createObjectStore('files');
      request.onsuccess = () => resolve(request.result);
      request.onerror = () => reject(request.error);
    });
    try {
      return await new Promise((resolve, reject) => {
        const transaction = database.transaction('files', mode);
        const request = use(transaction.objectStore('files'));
        transaction.oncomplete = () => resolve(request.result);
        transaction.onabort = () => reject(transaction.error);
      });
    } finally {
      database.close();
    }
  }

  open(name, version) {
    const refusal = this.refusedOpens.shift();
    if (refusal !== undefined) return failedRequest(refusal);
    if (this.clearing !== null) return laterRequest(this.clearing, () => this.open(name, version));
    const request = this.factory.open(name, version);
    // Listeners run before the page's onsuccess: the connection is the wrapper's first.
    request.addEventListener('success', () => this.adopt(request.result));
    return request;
  }

  adopt(connection) {
    this.connections.add(connection);
    const transaction = connection.transaction.bind(connection);
    connection.transaction = (...args) => {
      if (connection.closing) {
        throw new DOMException('The database connection is closing.', 'InvalidStateError');
      }
      const made = transaction(...args);
      this.live.add(made);
      const over = () => this.live.delete(made);
      made.addEventListener('complete', over);
      made.addEventListener('abort', over);
      if (this.held !== null) holdComplete(made, this.held);
      this.held = null;
      if (this.clearAtWrite !== null && made.mode === 'readwrite') {
        // Once the page has made its request in the transaction, in the same task.
        queueMicrotask(this.clearAtWrite);
        this.clearAtWrite = null;
      }
      const objectStore = made.objectStore.bind(made);
      made.objectStore = (storeName) => {
        const store = objectStore(storeName);
        for (const write of ['put', 'delete']) {
          const real = store[write].bind(store);
          store[write] = (...writeArgs) => {
            const refusal = this.refusedWrites.shift();
            if (refusal !== undefined) throw refusal;
            return real(...writeArgs);
          };
        }
        return store;
      };
      return made;
    };
    connection.addEventListener('close', () => this.connections.delete(connection));
  }
}

function endInFlight(transaction, how) {
  // fake-indexeddb 6.2.8's own state and abort, which the lock file pins: a transaction that is
  // committing or over ends as it would have.
  if (transaction.mode === 'versionchange' || transaction._state === 'committing' ||
      transaction._state === 'finished') {
    return;
  }
  if (how === 'hang' || how === 'silent') {
    // The error reaches the transaction ('hang'), or nothing does ('silent'); its end never does.
    const dispatch = transaction.dispatchEvent.bind(transaction);
    transaction.dispatchEvent = (event) =>
      event.type === 'complete' || event.type === 'abort' ? true : dispatch(event);
  }
  if (how === 'silent') {
    for (const { request } of transaction._requests) request.dispatchEvent = () => true;
  }
  if (how === 'unknown') {
    transaction._abort('UnknownError');
    transaction.error = new DOMException(kClosingMessage, 'UnknownError');
  } else {
    transaction._abort('AbortError');
  }
}

// A transaction whose `complete` is dispatched only once `gate` has resolved.
function holdComplete(transaction, gate) {
  const dispatch = transaction.dispatchEvent.bind(transaction);
  transaction.dispatchEvent = (event) => {
    if (event.type !== 'complete') return dispatch(event);
    gate.then(() => dispatch(event));
    return true;
  };
}

// An open request that fails with `error` once the page has set its handlers.
function failedRequest(error) {
  const request = { result: undefined, error: null, onsuccess: null, onerror: null,
                    onupgradeneeded: null, onblocked: null };
  setImmediate(() => {
    request.error = error;
    if (request.onerror) request.onerror({ target: request });
  });
  return request;
}

// An open request that is made once `after` has settled, its events passed on.
function laterRequest(after, open) {
  const request = { result: undefined, error: null, onsuccess: null, onerror: null,
                    onupgradeneeded: null, onblocked: null };
  after.then(() => {
    const real = open();
    for (const type of ['success', 'error', 'upgradeneeded', 'blocked']) {
      real[`on${type}`] = (event) => {
        request.result = real.result;
        request.error = real.error;
        if (request[`on${type}`]) request[`on${type}`](event);
      };
    }
  });
  return request;
}
