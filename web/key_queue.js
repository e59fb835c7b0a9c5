// The key queue: the keys typed, waiting in order until the program takes them, and the break.

// The keys typed, as the bytes the terminal sends for each of its key events, each with the
// moment it came; kept in order from the page's start, while the program works as well, until
// the program takes them. The break is a flag beside them. Between two runs it takes nothing.
// While held, the keys typed wait here and the program is given none (the break and a wait's
// timeout still reach it): the page holds them until its storage is open, because nothing the
// program does before it takes a key reads a file, so it may start, and draw its first screen,
// before the storage has opened.
export class KeyQueue {
  constructor() {
    this.events = [];
    this.breakRaised = false;
    this.accepting = true;
    this.held = false;
    this.wake = null;
  }

  push(bytes) {
    if (!this.accepting || bytes.length === 0) return;
    this.events.push({ bytes: bytes, time: performance.now() });
    if (!this.held) this.wakeProgram();
  }

  hold() {
    this.held = true;
  }

  // The keys typed meanwhile go to the program, in order, each with the moment it was typed.
  release() {
    this.held = false;
    if (this.events.length > 0) this.wakeProgram();
  }

  raiseBreak() {
    if (!this.accepting) return;
    this.breakRaised = true;
    this.wakeProgram();
  }

  wakeProgram() {
    if (this.wake !== null) this.wake();
  }

  // The oldest key event, or its first `capacity` bytes when it has more (the rest stays first
  // in the queue); null when there is none.
  take(capacity) {
    if (this.held || this.events.length === 0) return null;
    const first = this.events[0];
    if (first.bytes.length <= capacity) return this.events.shift();
    const part = { bytes: first.bytes.slice(0, capacity), time: first.time };
    first.bytes = first.bytes.slice(capacity);
    return part;
  }

  // Calls `resume` once there is a key event or the break (at once if there is one), or after
  // `timeout` milliseconds when it is not negative. It is called from the event that ends the
  // wait, so the program's answer to a key is on the terminal before the key's event is over.
  // No timer runs while the program waits for a key alone.
  wait(timeout, resume) {
    if ((!this.held && this.events.length > 0) || this.breakRaised) {
      resume();
      return;
    }
    let timer = null;
    this.wake = () => {
      this.wake = null;
      if (timer !== null) clearTimeout(timer);
      resume();
    };
    if (timeout >= 0) timer = setTimeout(this.wake, timeout);
  }

  takeBreak() {
    const raised = this.breakRaised;
    this.breakRaised = false;
    return raised;
  }

  discard() {
    this.events = [];
  }

  // A new run takes keys from now on, with no break raised.
  open() {
    this.accepting = true;
    this.breakRaised = false;
  }

  // An ended run takes nothing more: what was typed is dropped, and so is what will be.
  close() {
    this.accepting = false;
    this.breakRaised = false;
    this.discard();
  }
}
