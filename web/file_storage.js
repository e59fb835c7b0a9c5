// The storage of the program's files: the browser's storage for this origin (IndexedDB) and
// nothing else. One record per file, its name the key and its bytes the value; each change is one
// transaction of its one file, so the storage's own ordering of transactions keeps two tabs'
// changes from interleaving. A connection the browser closes (its data cleared, say) is opened
// again at the next use. The files every tab shares, which stand on this, are shared_files.js's.

const kDatabaseName = 'vigenere';
const kFilesStore = 'files';
// A connection the browser closes while it clears the storage can be closed again while the
// clearing goes on: it is opened again a few times, a little later each time.
const kReconnections = 5;
const kReconnectionDelayMilliseconds = 50;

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
  }

  // Opens the storage; rejects where the browser refuses it.
  async open() {
    await this.connect();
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
        database.onclose = () => {
          this.forget(database);
          if (this.onclose !== null) this.onclose();
        };
        return database;
      });
      this.connecting.catch(() => this.forget(null));
    }
    return this.connecting;
  }

  // The connection is gone (closed by the browser, or refused): the next use opens it again.
  forget(database) {
    if (database !== null && this.database !== database) return;
    this.database = null;
    this.connecting = null;
  }

  // Runs `use(objectStore)` in one transaction of `mode`; a promise of the result of the
  // request `use` answers with, once the transaction is complete. A connection the browser has
  // closed is opened again.
  async transact(mode, use) {
    for (let attempt = 0; ; ++attempt) {
      if (attempt > 0) await this.pause(kReconnectionDelayMilliseconds * attempt);
      let database;
      try {
        database = await this.connect();
      } catch (error) {
        // Opened while the browser clears the storage, the connection can be refused as well.
        if (attempt >= kReconnections || error.name !== 'AbortError') throw error;
        continue;
      }
      let transaction;
      try {
        transaction = database.transaction(kFilesStore, mode);
      } catch (error) {
        if (attempt >= kReconnections || error.name !== 'InvalidStateError') throw error;
        this.forget(database);
        continue;
      }
      const outcome = await new Promise((resolve) => {
        let result;
        try {
          const request = use(transaction.objectStore(kFilesStore));
          if (request) request.onsuccess = () => { result = request.result; };
        } catch (error) {
          try {
            transaction.abort();
          } catch (ignored) {
            // Already over.
          }
          resolve({ error });
          return;
        }
        transaction.oncomplete = () => resolve({ result });
        // The browser aborts a transaction of a connection it closes with an error of its own;
        // one aborted by the page has none.
        transaction.onabort = () => resolve({
          error: transaction.error ||
                 new DOMException('The transaction was aborted.', 'AbortError'),
          closed: transaction.error !== null && transaction.error.name === 'AbortError',
        });
      });
      if (outcome.error === undefined) return outcome.result;
      if (outcome.closed && attempt < kReconnections) {
        this.forget(database);
        continue;
      }
      throw outcome.error;
    }
  }

  // Every file the storage holds: a Map of name to bytes.
  async readAll() {
    const files = new Map();
    await this.transact('readonly', (store) => {
      const request = store.openCursor();
      request.onsuccess = () => {
        const cursor = request.result;
        if (cursor === null) return;
        files.set(String(cursor.key), new Uint8Array(cursor.value));
        cursor.continue();
      };
      return null;
    });
    return files;
  }

  // The bytes the storage holds as `name`, undefined for none.
  async get(name) {
    const value = await this.transact('readonly', (store) => store.get(name));
    return value === undefined ? undefined : new Uint8Array(value);
  }

  // Resolves once the storage holds `bytes` as `name`; rejects with a StorageRefusal, the
  // storage holding what it held.
  async put(name, bytes) {
    try {
      await this.transact('readwrite', (store) => store.put(bytes, name));
    } catch (error) {
      throw refusalOf(error);
    }
  }

  // Resolves once the storage holds no `name`: true when it held one, false when it was already
  // gone; rejects with a StorageRefusal, the storage holding what it held.
  async delete(name) {
    try {
      return await this.transact('readwrite', (store) => {
        const counting = store.count(name);
        store.delete(name);
        return counting;
      }) > 0;
    } catch (error) {
      throw refusalOf(error);
    }
  }
}
