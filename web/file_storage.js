// The storage of the program's files: the browser's storage for this origin (IndexedDB) and
// nothing else. One record per file, its name the key and its bytes the value; each change is one
// transaction of its one file, so the storage's own ordering of transactions keeps two tabs'
// changes from interleaving. A connection the browser closes (its data cleared, say) is opened
// again at the next use. The files every tab shares, which stand on this, are shared_files.js's.

const kDatabaseName = 'vigenere';
const kFilesStore = 'files';
// A connection the browser closes while it clears the storage can be refused or closed again
// while the clearing goes on: it is opened again a few times, each pause twice the one before,
// about two seconds in all.
const kReconnections = 5;
const kFirstReconnectionDelayMilliseconds = 60;

// The errors of a connection the browser is closing, or has closed, rather than of the change
// itself: Chromium words some "UnknownError: Connection is closing because of: ...".
const kClosingErrors = new Set(['AbortError', 'InvalidStateError', 'TransactionInactiveError',
                                'UnknownError']);
const isClosing = (error) => error !== null && error !== undefined && kClosingErrors.has(error.name);

const pauseFor = (milliseconds) => new Promise((resolve) => setTimeout(resolve, milliseconds));

// A change the storage would not make: `kind` is 'full' (its quota) or 'refused' (any other
// reason), `cause` the browser's error.
export class StorageRefusal extends Error {
  constructor(kind, cause) {
    super(String(cause), { cause });
    this.name = 'StorageRefusal';
    this.kind = kind;
  }
}

function refusalOf(error) {
  return new StorageRefusal(error && error.name === 'QuotaExceededError' ? 'full' : 'refused',
                            error);
}

// `indexedDB` is the browser's (another for tests); `pause(milliseconds)` waits before a
// connection is opened again. `onclose` is called when the browser closes the connection.
export class FileStorage {
  constructor({ indexedDB = globalThis.indexedDB, pause = pauseFor } = {}) {
    this.indexedDB = indexedDB;
    this.pause = pause;
    this.database = null;
    this.connecting = null;
    this.onclose = null;
    // How many transactions this storage has made.
    this.transactions = 0;
  }

  // Opens the storage, again where it is being cleared (as transact does); rejects where the
  // browser refuses it.
  async open() {
    await this.transact('readonly', () => null);
  }

  connect() {
    if (this.connecting === null) {
      this.connecting = new Promise((resolve, reject) => {
        const request = this.indexedDB.open(kDatabaseName, 1);
        request.onupgradeneeded = () => request.result.createObjectStore(kFilesStore);
        request.onsuccess = () => resolve(request.result);
        request.onerror = () => reject(request.error);
        request.onblocked = () => reject(new Error('the storage is held by another page'));
      }).then((database) => {
        this.database = database;
        database.pending = new Set();
        database.onclose = () => {
          // A transaction of a closed connection may never answer: each ends here as closed.
          database.pending.forEach((end) => end());
          this.forget(database);
          if (this.onclose !== null) this.onclose();
        };
        return database;
      });
      this.connecting.catch(() => this.forget(null));
    }
    return this.connecting;
  }

  // The connection is gone (closed by the browser, refused, or given up by this page after a
  // transaction of it failed): the next use opens it again.
  forget(database) {
    if (database !== null && this.database !== database) return;
    this.database = null;
    this.connecting = null;
    if (database !== null) database.close();
  }

  // Runs `use(objectStore)` in one transaction of `mode`, once the transaction is complete a
  // promise of { result, the result of what `use` answered with (a request, or an object with a
  // result of its own), order }. Transactions of one store answer in the order they are made, a
  // later one seeing what an earlier one did: `order` is the transaction's place in the order
  // this storage made them, so that of two answers the one with the higher order is the newer.
  // Where the connection is closing (the browser clears the storage, say), the storage is opened
  // again and the transaction made again, a few times over about two seconds; any other failure
  // is final.
  async transact(mode, use) {
    let delay = kFirstReconnectionDelayMilliseconds;
    for (let attempt = 0; ; ++attempt) {
      if (attempt > 0) {
        await this.pause(delay);
        delay *= 2;
      }
      const outcome = await this.attempt(mode, use);
      if (outcome.error === undefined) return outcome;
      if (!isClosing(outcome.error) || attempt >= kReconnections) throw outcome.error;
    }
  }

  // One try of transact: { result, order }, or { error } of the open or of the transaction. The
  // transaction's first answer counts, whichever comes: `complete`; `abort`; an `error`, after
  // which a closing connection was seen to give neither of the others; or the close of its
  // connection.
  async attempt(mode, use) {
    let database;
    try {
      database = await this.connect();
    } catch (error) {
      return { error };
    }
    let transaction;
    try {
      transaction = database.transaction(kFilesStore, mode);
    } catch (error) {
      this.forget(database);
      return { error };
    }
    const order = ++this.transactions;
    const outcome = await new Promise((resolve) => {
      let answered = null;
      const end = () => resolve({
        error: new DOMException('The database connection is closing.', 'InvalidStateError'),
      });
      database.pending.add(end);
      const answer = (value) => {
        database.pending.delete(end);
        resolve(value);
      };
      try {
        answered = use(transaction.objectStore(kFilesStore));
      } catch (error) {
        try {
          transaction.abort();
        } catch (ignored) {
          // Already over.
        }
        answer({ error });
        return;
      }
      transaction.oncomplete = () => answer({ result: answered ? answered.result : undefined, order });
      transaction.onerror = (event) => answer({
        error: (event && event.target && event.target.error) || transaction.error ||
               new DOMException('The transaction failed.', 'UnknownError'),
      });
      transaction.onabort = () => answer({
        error: transaction.error ||
               new DOMException('The transaction was aborted.', 'AbortError'),
      });
    });
    if (isClosing(outcome.error)) this.forget(database);
    return outcome;
  }

  // Every file the storage holds: { files, a Map of name to bytes, order }.
  async readAll() {
    const { result, order } = await this.transact('readonly', (store) => {
      const files = new Map();
      const request = store.openCursor();
      request.onsuccess = () => {
        const cursor = request.result;
        if (cursor === null) return;
        files.set(String(cursor.key), new Uint8Array(cursor.value));
        cursor.continue();
      };
      return { result: files };
    });
    return { files: result, order };
  }

  // The bytes the storage holds as `name`: { bytes, undefined for none, order }.
  async get(name) {
    const { result, order } = await this.transact('readonly', (store) => store.get(name));
    return { bytes: result === undefined ? undefined : new Uint8Array(result), order };
  }

  // Resolves once the storage holds `bytes` as `name`, with the change's order; rejects with a
  // StorageRefusal, the storage holding what it held.
  async put(name, bytes) {
    try {
      return (await this.transact('readwrite', (store) => store.put(bytes, name))).order;
    } catch (error) {
      throw refusalOf(error);
    }
  }

  // Resolves once the storage holds no `name`: { held, true when it held one and false when it
  // was already gone, order }; rejects with a StorageRefusal, the storage holding what it held.
  async delete(name) {
    try {
      const { result, order } = await this.transact('readwrite', (store) => {
        const counting = store.count(name);
        store.delete(name);
        return counting;
      });
      return { held: result > 0, order };
    } catch (error) {
      throw refusalOf(error);
    }
  }
}
