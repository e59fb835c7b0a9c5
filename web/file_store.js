// The file store: the program's files in the browser's storage for this origin (IndexedDB).

// The run-time codes of a refused write: the storage's quota, and any other refusal.
export const kDiskWriteError = 101;
export const kDeviceWriteFault = 160;

// One record per file, its name the key and its bytes the value. `kept` is what the storage
// holds; a write replaces all of it in one transaction, so a refused write leaves it as it was.
// Where the browser refuses storage altogether, the files live in memory for as long as the page
// does.
export class FileStore {
  constructor() {
    this.database = null;
    this.refused = false;
    this.kept = new Map();
    this.writes = Promise.resolve();
    this.onChange = () => {};
  }

  async open() {
    try {
      this.database = await new Promise((resolve, reject) => {
        const request = indexedDB.open('vigenere', 1);
        request.onupgradeneeded = () => request.result.createObjectStore('files');
        request.onsuccess = () => resolve(request.result);
        request.onerror = () => reject(request.error);
        request.onblocked = () => reject(new Error('the storage is held by another page'));
      });
      this.kept = await this.readAll();
    } catch (error) {
      this.database = null;
      this.refused = true;
      this.kept = new Map();
      console.warn('vigenere: no storage for the files:', error);
    }
  }

  readAll() {
    return new Promise((resolve, reject) => {
      const files = new Map();
      const transaction = this.database.transaction('files', 'readonly');
      const request = transaction.objectStore('files').openCursor();
      request.onsuccess = () => {
        const cursor = request.result;
        if (cursor === null) return;
        files.set(String(cursor.key), new Uint8Array(cursor.value));
        cursor.continue();
      };
      transaction.oncomplete = () => resolve(files);
      transaction.onabort = () => reject(transaction.error);
    });
  }

  files() {
    return new Map(this.kept);
  }

  // A promise of 0 once the storage holds `files` instead of what it held, or of the run-time
  // code of its refusal. Writes are made one after another, in the order asked.
  save(files) {
    const written = this.writes.then(() => this.write(new Map(files)));
    this.writes = written;
    return written;
  }

  write(files) {
    const done = (code) => {
      if (code === 0) {
        this.kept = files;
        this.onChange();
      }
      return code;
    };
    if (this.database === null) return Promise.resolve(done(0));
    return new Promise((resolve) => {
      const refused = (error) => {
        console.warn('vigenere: the storage refused a write:', error);
        resolve(done(error && error.name === 'QuotaExceededError' ? kDiskWriteError
                                                                   : kDeviceWriteFault));
      };
      let transaction;
      try {
        transaction = this.database.transaction('files', 'readwrite');
        const store = transaction.objectStore('files');
        store.clear();
        files.forEach((bytes, name) => store.put(bytes, name));
      } catch (error) {
        if (transaction) {
          try {
            transaction.abort();
          } catch (ignored) {
            // Already over.
          }
        }
        refused(error);
        return;
      }
      transaction.oncomplete = () => resolve(done(0));
      transaction.onabort = () => refused(transaction.error);
    });
  }
}
