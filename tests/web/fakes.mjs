// Small stand-ins for what the page's modules touch of a browser, for their tests under node:
// elements that hold text, attributes and listeners, buttons pressed by a pointer or a key, a
// document of elements found by id, and key events.

// An element: its text, its attributes, `hidden`, and the events node's EventTarget gives it.
export class FakeElement extends EventTarget {
  constructor(id = '') {
    super();
    this.id = id;
    this.textContent = '';
    this.hidden = false;
    this.attributes = new Map();
    this.focused = 0;
  }

  getAttribute(name) {
    return this.attributes.has(name) ? this.attributes.get(name) : null;
  }

  setAttribute(name, value) {
    this.attributes.set(name, String(value));
  }

  focus() {
    ++this.focused;
  }

  // A button is its own closest button; nothing else here is one.
  closest(selector) {
    return selector === 'button' && this.isButton ? this : null;
  }
}

export class FakeButton extends FakeElement {
  constructor(id = '') {
    super(id);
    this.isButton = true;
  }

  // A click by a pointer (`detail` 1, as a mouse's or a touch's) or from the keyboard (0), heard
  // by the button and then by `parent` (where one is given), as a click bubbles up to it.
  press({ detail = 1, parent = null } = {}) {
    this.dispatchEvent(clickEvent(detail));
    if (parent !== null) parent.dispatchEvent(clickEvent(detail, this));
  }
}

// A click of `detail` (1 for a pointer's, 0 for the keyboard's), on `target` where one is given.
export function clickEvent(detail, target) {
  const event = new Event('click');
  Object.defineProperty(event, 'detail', { value: detail });
  if (target) Object.defineProperty(event, 'target', { value: target });
  return event;
}

// A script element, as the browser's error event names it: `type` 'module' for a module's.
export class FakeScript extends FakeElement {
  constructor(type = '') {
    super();
    this.type = type;
  }
}

// A window as its events reach it from an element: an event that does not bubble (an error of a
// script, of an image) is heard only by the listeners that capture.
export class FakeWindow extends EventTarget {
  constructor(properties = {}) {
    super();
    Object.assign(this, properties);
    this.capturing = [];
  }

  addEventListener(type, listener, options) {
    const capture = options === true || (typeof options === 'object' && options.capture);
    if (capture) this.capturing.push({ type, listener });
    else super.addEventListener(type, listener, options);
  }

  // `event` of an element below the window, which does not bubble up to it.
  dispatchFromElement(event, target) {
    Object.defineProperty(event, 'target', { value: target });
    this.capturing.filter((entry) => entry.type === event.type)
      .forEach((entry) => entry.listener(event));
  }
}

// A document of the elements given, found by their ids; it takes listeners as well.
export class FakeDocument extends EventTarget {
  constructor(elements) {
    super();
    this.elements = new Map(elements.map((element) => [element.id, element]));
  }

  getElementById(id) {
    return this.elements.get(id) || null;
  }
}

// A key event as the browser gives it: `key`, `code` and the modifiers held.
export function keyEvent(type, { key = '', code = '', ctrlKey = false, shiftKey = false,
                                 altKey = false, metaKey = false } = {}) {
  const event = new Event(type, { cancelable: true });
  Object.assign(event, { key, code, ctrlKey, shiftKey, altKey, metaKey });
  return event;
}
