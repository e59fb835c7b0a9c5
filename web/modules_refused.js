// The one line the page shows in place of itself when the browser refuses its script modules: a
// classic script, run before them, as a page whose modules are refused runs no other kind. In a
// frame sandboxed without an origin of its own, the browser asks for the modules as from no
// origin at all, and the server, which names no other origin, is refused them.
(function () {
  window.addEventListener('error', function (event) {
    var element = event.target;
    if (!(element instanceof HTMLScriptElement) || element.type !== 'module') return;
    var line = document.getElementById('unsupported');
    if (!line.hidden) return;
    line.textContent = window.origin === 'null'
      ? 'This page cannot start here: it is in a sandboxed frame with no origin of its own, ' +
        'where the browser refuses its script modules. Open it in a tab of its own.'
      : 'This page cannot start: the browser could not load its script modules. ' +
        'Reload it to try again.';
    line.hidden = false;
    document.getElementById('app').hidden = true;
  }, true);
})();
