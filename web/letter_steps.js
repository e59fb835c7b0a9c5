// The steps through the letters of the view: which letter is the current one, moved by the
// person (a button, a key) or by play, which goes on until the last letter or a pause. A step
// the person makes is to be announced; the steps of a play are not, so that the view never
// talks over the console's own live region. New files start again at the first letter, paused.

export const kPlayMilliseconds = 1200;

export class LetterSteps {
  // `show(index, { announce })` draws the letter `index` (-1 for none); `timers` is the window
  // (its setTimeout and clearTimeout), or a fake of them in a test.
  constructor({ show, onPlaying = () => {}, timers = globalThis, interval = kPlayMilliseconds }) {
    this.show = show;
    this.onPlaying = onPlaying;
    this.timers = timers;
    this.interval = interval;
    this.count = 0;
    this.index = -1;
    this.timer = null;
  }

  get playing() {
    return this.timer !== null;
  }

  // Letters to step through anew (the files changed): the first, paused, not announced.
  reset(count) {
    this.stopTimer();
    this.count = count;
    this.index = count > 0 ? 0 : -1;
    this.show(this.index, { announce: false });
  }

  // The person moves to the letter `index` (clamped to the letters there are): a play stops.
  moveTo(index) {
    if (this.count === 0) return;
    this.stopTimer();
    this.index = Math.max(0, Math.min(this.count - 1, index));
    this.show(this.index, { announce: true });
  }

  next() {
    this.moveTo(this.index + 1);
  }

  previous() {
    this.moveTo(this.index - 1);
  }

  first() {
    this.moveTo(0);
  }

  last() {
    this.moveTo(this.count - 1);
  }

  // Play from the current letter, or from the first once the last has been reached.
  play() {
    if (this.count === 0 || this.playing) return;
    if (this.index >= this.count - 1) {
      this.index = 0;
      this.show(this.index, { announce: false });
    }
    this.schedule();
    this.onPlaying(true);
  }

  // A pause: the letter it stops at is announced, as a step of the person's.
  pause() {
    if (!this.playing) return;
    this.stopTimer();
    this.show(this.index, { announce: true });
  }

  toggle() {
    if (this.playing) {
      this.pause();
    } else {
      this.play();
    }
  }

  schedule() {
    this.timer = this.timers.setTimeout(() => {
      this.timer = null;
      this.index += 1;
      this.show(this.index, { announce: false });
      if (this.index < this.count - 1) {
        this.schedule();
      } else {
        this.onPlaying(false);
      }
    }, this.interval);
  }

  stopTimer() {
    if (this.timer === null) return;
    this.timers.clearTimeout(this.timer);
    this.timer = null;
    this.onPlaying(false);
  }
}
