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
    // For each name, how many changes and readings of it this page has begun: only the latest
    // one's answer is kept, so an older one that ends later cannot undo it.
    this.generations = new Map();
    this.listeners = [];
  }

  listen(listener) {
    this.listeners.push(listener);
  }

  async open() {
    try {
      await this.storage.open();
      this.kept = await this.storage.readAll();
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
    const generation = this.begin(name);
    if (!this.refused) {
      try {
        await this.storage.put(name, bytes);
      } catch (refusal) {
        return this.refusedChange(name, refusal);
      }
      this.tell(name);
    }
    this.settle(name, bytes, origin, generation);
    return { outcome: 'stored', why: '' };
  }

  // Removes `name`: a promise of { outcome: 'removed' }, { outcome: 'absent' } where the storage
  // held no such file, or the refusal as for put.
  async remove(name, origin) {
    const generation = this.begin(name);
    let held = this.kept.has(name);
    if (!this.refused) {
      try {
        held = await this.storage.delete(name);
      } catch (refusal) {
        return this.refusedChange(name, refusal);
      }
      this.tell(name);
    }
    this.settle(name, null, origin, generation);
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
    let bytes;
    try {
      bytes = await this.storage.get(name);
    } catch (error) {
      console.warn('vigenere: the storage could not be read:', error);
      return;
    }
    this.settle(name, bytes === undefined ? null : bytes, 'storage', generation);
  }

  // Reads every file again from the storage (the page shown again, the connection reopened).
  async refreshAll() {
    if (this.refused) return;
    const started = new Map(this.generations);
    let files;
    try {
      files = await this.storage.readAll();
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
