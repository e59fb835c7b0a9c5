// The files panel: each file's size, Download, Replace from a file of at most 64 KiB (an empty
// one as well), Delete.

import { onPress, setAvailable } from './buttons.js';

const kLargestUpload = 64 * 1024;

// Why the storage refused a change, as the panel says it.
function refusedMessage(answer) {
  if (answer.outcome === 'full') return 'the storage is full';
  return 'the storage refused the write' + (answer.why ? ' (' + answer.why + ')' : '');
}

// The shared files' answer to `change`, or a refusal where it failed in any other way: every
// press of a button gets its one message.
async function answerOf(change) {
  try {
    return await change();
  } catch (error) {
    return { outcome: 'refused', why: String(error) };
  }
}

const kRemovedMessages = { removed: ' deleted.', absent: ' was already gone.' };

function sizeText(bytes) {
  if (bytes === undefined) return 'none';
  return bytes.length === 1 ? '1 byte' : bytes.length + ' bytes';
}

// The panel of the files in `table` (a row for each, named by its data-name), `fileChoice` the
// page's file input and `message` where the panel says what it did. A change made here is in the
// storage before the panel says it is done; the shared files hold it for the running program
// and tell the other tabs, so the program's next command sees it. The panel shows each change
// the shared files learn of.
export class FilesPanel {
  constructor({ table, fileChoice, message, files }) {
    this.files = files;
    this.message = message;
    this.fileChoice = fileChoice;
    this.rows = new Map();
    table.querySelectorAll('tr[data-name]').forEach((row) => {
      this.rows.set(row.dataset.name, row);
    });
    this.replacing = null;
    this.rows.forEach((row, name) => {
      onPress(row.querySelector('.download'), () => this.download(name));
      onPress(row.querySelector('.replace'), () => {
        this.replacing = name;
        fileChoice.value = '';
        fileChoice.click();
      });
      onPress(row.querySelector('.delete'), () => this.remove(name));
    });
    fileChoice.addEventListener('change', () => this.replaceFromChoice());
  }

  show() {
    const files = this.files.files();
    this.rows.forEach((row, name) => {
      const bytes = files.get(name);
      row.querySelector('.size').textContent = sizeText(bytes);
      setAvailable(row.querySelector('.download'), bytes !== undefined);
      setAvailable(row.querySelector('.delete'), bytes !== undefined);
    });
  }


  download(name) {
    const bytes = this.files.files().get(name);
    if (bytes === undefined) return;
    const link = document.createElement('a');
    link.href = URL.createObjectURL(new Blob([bytes], { type: 'application/octet-stream' }));
    link.download = name;
    document.body.appendChild(link);
    link.click();
    link.remove();
    setTimeout(() => URL.revokeObjectURL(link.href), 0);
  }

  async remove(name) {
    const answer = await answerOf(() => this.files.remove(name, 'panel'));
    this.message.textContent = name + (kRemovedMessages[answer.outcome] ||
                                       ' not deleted: ' + refusedMessage(answer) + '.');
  }

  async replaceFromChoice() {
    const name = this.replacing;
    const fileChoice = this.fileChoice;
    const chosen = fileChoice.files.length > 0 ? fileChoice.files[0] : null;
    fileChoice.value = '';
    if (name === null || chosen === null) return;
    const keep = name + ' not replaced: ';
    if (!(chosen instanceof File)) {
      this.message.textContent = keep + 'that is not a file.';
      return;
    }
    if (chosen.size > kLargestUpload) {
      this.message.textContent = keep + chosen.name + ' is larger than 64 KiB.';
      return;
    }
    let bytes;
    try {
      bytes = new Uint8Array(await chosen.arrayBuffer());
    } catch (error) {
      this.message.textContent = keep + chosen.name + ' cannot be read.';
      return;
    }
    const answer = await answerOf(() => this.files.put(name, bytes, 'panel'));
    this.message.textContent = answer.outcome === 'stored'
      ? name + ' replaced by ' + chosen.name + ' (' + sizeText(bytes) + ').'
      : keep + refusedMessage(answer) + '.';
  }
}
