// The file store: the program's files in the browser's storage for this origin (IndexedDB), one
// directory for every tab of the origin.

// The run-time codes of a refused write: the storage's quota, and any other refusal.
export const kDiskWriteError = 101;
export const kDeviceWriteFault = 160;

const kDatabaseName = 'vigenere';
const kFilesStore = 'files';
// Where each tab says which file it changed, so that the others read it again.
const kChangesChannel = 'vigenere-files';
// A connection the browser closes while it clears the storage can be closed again while the
// clearing goes on: it is opened again a few times, a little later each time.
const kReconnections = 5;
const kReconnectionDelayMilliseconds = 50;

const pause = (milliseconds) => new Promise((resolve) => setTimeout(resolve, milliseconds));

function sameBytes(a, b) {
  if (a === b) return true;
  if (a === undefined || b === undefined) return false;
  return a.length === b.length && a.every((byte, i) => byte === b[i]);
}

// One record per file, its name the key and its bytes the value. Each change is one transaction
// of its one file (a store puts only that file, a removal deletes only that one), so the
// storage's own ordering of transactions keeps two tabs' changes from interleaving, and neither
// tab writes what it merely read. `kept` is what the storage holds as this page last learned it:
// from its own changes once they are complete, and from the storage again when another tab says
// it changed a file, when the page is shown again, and when the browser has closed the
// connection (its data cleared, say), which is then opened again. Listeners hear each change of
// `kept` with where it came from: the origin given to put or remove, or 'storage'. Where the
// browser refuses storage altogether, the files live in memory for as long as the page does.
export class FileStore {
  constructor() {
    this.database = null;
    this.connecting = null;
    this.refused = false;
    this.kept = new Map();
    // For each name, how many changes and readings of it this page has begun: only the latest
    // one's answer is kept, so an older one that ends later cannot undo it.
    this.generations = new Map();
    this.listeners = [];
    this.channel = typeof BroadcastChannel === 'function' ? new BroadcastChannel(kChangesChannel)
                                                         : null;
  }

  // `listener(name, bytes, origin)`, bytes null for a file removed.
  listen(listener) {
    this.listeners.push(listener);
  }

  async open() {
    try {
      await this.connect();
      this.kept = await this.readAll();
    } catch (error) {
      this.database = null;
      this.refused = true;
      this.kept = new Map();
      console.warn('vigenere: no storage for the files:', error);
      return;
    }
    if (this.channel !== null) this.channel.onmessage = (event) => this.refresh(event.data.name);
    document.addEventListener('visibilitychange', () => {
      if (document.visibilityState === 'visible') this.refreshAll();
    });
  }

  connect() {
    if (this.connecting === null) {
      this.connecting = new Promise((resolve, reject) => {
        const request = indexedDB.open(kDatabaseName, 1);
        request.onupgradeneeded = () => request.result.createObjectStore(kFilesStore);
        request.onsuccess = () => resolve(request.result);
        request.onerror = () => reject(request.error);
        request.onblocked = () => reject(new Error('the storage is held by another page'));
      }).then((database) => {
        this.database = database;
        database.onclose = () => {
          this.forget(database);
          this.refreshAll();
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
      if (attempt > 0) await pause(kReconnectionDelayMilliseconds * attempt);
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

  files() {
    return new Map(this.kept);
  }

  // What the storage holds for `name` as this page knows it, undefined for no file.
  file(name) {
    return this.kept.get(name);
  }

  // A promise of 0 once the storage holds `bytes` as `name` (a new file, or in place of the
  // old one), or of the run-time code of its refusal; it then holds what it held.
  put(name, bytes, origin) {
    return this.change(name, bytes, origin);
  }

  // The same for the removal of `name`; a name the storage does not hold is removed as well.
  remove(name, origin) {
    return this.change(name, null, origin);
  }

  async change(name, bytes, origin) {
    const generation = this.begin(name);
    if (!this.refused) {
      try {
        await this.transact('readwrite', (store) => {
          return bytes === null ? store.delete(name) : store.put(bytes, name);
        });
      } catch (error) {
        console.warn('vigenere: the storage refused a write:', error);
        // What it holds may not be what this page last learned; read it again.
        this.refresh(name);
        return error && error.name === 'QuotaExceededError' ? kDiskWriteError : kDeviceWriteFault;
      }
      if (this.channel !== null) this.channel.postMessage({ name });
    }
    this.settle(name, bytes, origin, generation);
    return 0;
  }

  begin(name) {
    const generation = (this.generations.get(name) || 0) + 1;
    this.generations.set(name, generation);
    return generation;
  }

  // The storage holds `bytes` as `name` (null: nothing), as the change or reading numbered
  // `generation` learned: kept and told, unless a later one of that name has begun since.
  settle(name, bytes, origin, generation) {
    if (this.generations.get(name) !== generation) return;
    if (sameBytes(this.kept.get(name), bytes === null ? undefined : bytes)) return;
    if (bytes === null) {
      this.kept.delete(name);
    } else {
      this.kept.set(name, bytes);
    }
    this.listeners.forEach((listener) => listener(name, bytes, origin));
  }

  // Reads `name` again from the storage (another tab changed it).
  async refresh(name) {
    if (this.refused) return;
    const generation = this.begin(name);
    let value;
    try {
      value = await this.transact('readonly', (store) => store.get(name));
    } catch (error) {
      console.warn('vigenere: the storage could not be read:', error);
      return;
    }
    this.settle(name, value === undefined ? null : new Uint8Array(value), 'storage', generation);
  }

  // Reads every file again from the storage (the page shown again, the connection reopened).
  async refreshAll() {
    if (this.refused) return;
    const started = new Map(this.generations);
    let files;
    try {
      files = await this.readAll();
    } catch (error) {
      console.warn('vigenere: the storage could not be read:', error);
      return;
    }
    const names = new Set([...this.kept.keys(), ...files.keys()]);
    names.forEach((name) => {
      if (this.generations.get(name) !== started.get(name)) return;
      const bytes = files.has(name) ? files.get(name) : null;
      this.settle(name, bytes, 'storage', this.begin(name));
    });
  }
}
