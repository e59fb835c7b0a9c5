// The steps through the teaching view's letters under node: the person's steps, a play and its
// pauses, and what comes during a play, staged on cue against a clock of the test's own.
import assert from 'node:assert/strict';
import { test } from 'node:test';

import { LetterSteps } from '../../web/letter_steps.js';

// A clock of the test's own: timers fire only when the test says.
class FakeTimers {
  constructor() {
    this.pending = new Map();
    this.next = 1;
  }

  setTimeout(callback) {
    const id = this.next++;
    this.pending.set(id, callback);
    return id;
  }

  clearTimeout(id) {
    this.pending.delete(id);
  }

  // Fires the timers pending now; how many there were.
  tick() {
    const due = [...this.pending];
    this.pending.clear();
    due.forEach(([, callback]) => callback());
    return due.length;
  }
}

function steps() {
  const timers = new FakeTimers();
  const shown = [];
  const playing = [];
  const stepper = new LetterSteps({
    show: (index, { announce }) => {
      assert.equal(typeof announce, 'boolean');
      shown.push(announce ? `${index}!` : `${index}`);
    },
    onPlaying: (now) => playing.push(now),
    timers,
  });
  return { stepper, timers, shown, playing };
}

test('the person\'s steps are announced and stay within the letters; new files start again',
     () => {
  const { stepper, shown } = steps();
  stepper.reset(3);
  stepper.next();
  stepper.next();
  stepper.next();
  stepper.previous();
  stepper.first();
  stepper.previous();
  stepper.last();
  assert.deepEqual(shown, ['0', '1!', '2!', '2!', '1!', '0!', '0!', '2!']);
  stepper.pause();
  assert.equal(shown.length, 8, 'a pause with no play says nothing');
  stepper.reset(0);
  stepper.next();
  stepper.play();
  assert.deepEqual(shown.slice(-1), ['-1'], 'no letters: nothing to step or play');
  assert.equal(stepper.playing, false);
});

test('a play steps unannounced to the last letter, a pause announces where it stopped, and a ' +
     'play from the last letter starts at the first', () => {
  const { stepper, timers, shown, playing } = steps();
  stepper.reset(3);
  stepper.play();
  assert.equal(timers.tick(), 1);
  assert.equal(timers.tick(), 1);
  assert.equal(timers.tick(), 0, 'the play ends at the last letter');
  assert.deepEqual(shown, ['0', '1', '2']);
  assert.deepEqual(playing, [true, false]);

  stepper.play();
  assert.deepEqual(shown.slice(-1), ['0']);
  timers.tick();
  stepper.pause();
  assert.equal(timers.tick(), 0, 'a paused play does not step');
  assert.deepEqual(shown.slice(-2), ['1', '1!']);
  stepper.toggle();
  stepper.toggle();
  assert.deepEqual(shown.slice(-1), ['1!']);
  assert.deepEqual(playing, [true, false, true, false, true, false]);
});

test('what comes during a play stops it: a step of the person\'s, new files', () => {
  const { stepper, timers, shown, playing } = steps();
  stepper.reset(5);
  stepper.play();
  timers.tick();
  stepper.next();
  assert.equal(timers.tick(), 0, 'the step stopped the play');
  assert.deepEqual(shown, ['0', '1', '2!']);

  stepper.play();
  timers.tick();
  // The files change while the next step is due: the play stops at the first letter.
  stepper.reset(2);
  assert.equal(timers.tick(), 0);
  assert.deepEqual(shown.slice(-2), ['3', '0']);
  assert.equal(stepper.playing, false);
  assert.deepEqual(playing, [true, false, true, false]);
});
