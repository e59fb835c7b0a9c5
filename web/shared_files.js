// The files every tab of the origin shares: the page's copy of what the storage holds (the copy
// the program reads its files from, at once), kept current by the other tabs' messages and by
// reading the storage again; each change of a file is made in the storage (file_storage.js) and
// told to the other tabs.

// Where each tab says which file it changed, so that the others read it again.
export const kChangesChannel = 'vigenere-files';

function sameBytes(a, b) {
  if (a === b) return true;
  if (a === undefined || b === undefined) return false;
  return a.length === b.length && a.every((byte, i) => byte === b[i]);
}

// `kept` is what the storage holds as this page last learned it: from its own changes once they
// are complete, and from the storage again when another tab says it changed a file (on
// `channel`, a BroadcastChannel or null), when the page is shown again (`visibility`, the
// document), when a change was refused, and when the browser has closed the connection (its data
// cleared, say). Where the browser refuses storage altogether, the files live in memory for as
// long as the page does.
//
// Listeners hear each change of `kept` as listener(name, bytes, origin): bytes null for a file
// removed; origin what was given to put or remove (the program's module, 'panel'), or 'storage'
// for a change learned from the storage (another tab, the browser clearing it).
export class SharedFiles {
  constructor({ storage, channel = null, visibility = null }) {
    this.storage = storage;
    this.channel = channel;
    this.visibility = visibility;
    this.refused = false;
    this.kept = new Map();
    // For each name, the order (file_storage.js) of the newest answer kept: only a newer one's is
    // kept after it, so that a read or a change that ends late, after a newer one, cannot undo
    // it. Where the storage is refused, the page numbers its own changes.
    this.orders = new Map();
    this.changesInMemory = 0;
    this.listeners = [];
  }

  listen(listener) {
    this.listeners.push(listener);
  }

  async open() {
    try {
      await this.storage.open();
      const { files, order } = await this.storage.readAll();
      this.kept = files;
      files.forEach((bytes, name) => this.orders.set(name, order));
    } catch (error) {
      this.refused = true;
      this.kept = new Map();
      console.warn('vigenere: no storage for the files:', error);
      return;
    }
    this.storage.onclose = () => this.refreshAll();
    if (this.channel !== null) this.channel.onmessage = (event) => this.refresh(event.data.name);
    if (this.visibility !== null) {
      this.visibility.addEventListener('visibilitychange', () => {
        if (this.visibility.visibilityState === 'visible') this.refreshAll();
      });
    }
  }

  files() {
    return new Map(this.kept);
  }

  // What the storage holds for `name` as this page knows it, undefined for no file.
  file(name) {
    return this.kept.get(name);
  }

  // Stores `bytes` as `name` (a new file, or in place of the old one): a promise of the answer,
  // { outcome: 'stored' }, or { outcome: 'full' or 'refused', why } once the storage has refused
  // it, holding what it held.
  async put(name, bytes, origin) {
    let order;
    if (this.refused) {
      order = ++this.changesInMemory;
    } else {
      try {
        order = await this.storage.put(name, bytes);
      } catch (refusal) {
        return this.refusedChange(name, refusal);
      }
      this.tell(name);
    }
    this.settle(name, bytes, origin, order);
    return { outcome: 'stored', why: '' };
  }

  // Removes `name`: a promise of { outcome: 'removed' }, { outcome: 'absent' } where the storage
  // held no such file, or the refusal as for put.
  async remove(name, origin) {
    let held;
    let order;
    if (this.refused) {
      held = this.kept.has(name);
      order = ++this.changesInMemory;
    } else {
      try {
        ({ held, order } = await this.storage.delete(name));
      } catch (refusal) {
        return this.refusedChange(name, refusal);
      }
      this.tell(name);
    }
    this.settle(name, null, origin, order);
    return { outcome: held ? 'removed' : 'absent', why: '' };
  }

  refusedChange(name, refusal) {
    console.warn('vigenere: the storage refused a write:', refusal.cause || refusal);
    // What it holds may not be what this page last learned; read it again.
    this.refresh(name);
    return { outcome: refusal.kind === 'full' ? 'full' : 'refused', why: refusal.message };
  }

  tell(name) {
    if (this.channel !== null) this.channel.postMessage({ name });
  }

  // The storage holds `bytes` as `name` (null: nothing), as the change or reading of `order`
  // learned: kept and told, unless a newer answer for that name is kept already.
  settle(name, bytes, origin, order) {
    if (order <= (this.orders.get(name) || 0)) return;
    this.orders.set(name, order);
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
    let answer;
    try {
      answer = await this.storage.get(name);
    } catch (error) {
      console.warn('vigenere: the storage could not be read:', error);
      return;
    }
    this.settle(name, answer.bytes === undefined ? null : answer.bytes, 'storage', answer.order);
  }

  // Reads every file again from the storage (the page shown again, the connection reopened).
  async refreshAll() {
    if (this.refused) return;
    let answer;
    try {
      answer = await this.storage.readAll();
    } catch (error) {
      console.warn('vigenere: the storage could not be read:', error);
      return;
    }
    const { files, order } = answer;
    new Set([...this.kept.keys(), ...files.keys()]).forEach((name) => {
      this.settle(name, files.has(name) ? files.get(name) : null, 'storage', order);
    });
  }
}
