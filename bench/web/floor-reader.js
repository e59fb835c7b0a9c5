// The second floor (bench.mjs serves it as floor-reader.html): floor.js's page, its terminal
// made with xterm.js's screen-reader mode on, as the program's page makes its own (the rows in
// the accessibility tree, new output announced).
'use strict';
{
  const Plain = window.Terminal;
  window.Terminal = class extends Plain {
    constructor(options) {
      super({ ...options, screenReaderMode: true });
    }
  };
}
