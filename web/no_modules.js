// The one line a browser without the script modules the page is made of shows instead of it; a
// classic script, as that browser runs no other kind.
(function () {
  var line = document.getElementById('unsupported');
  line.textContent = 'This page needs a newer browser, with script modules and WebAssembly.';
  line.hidden = false;
  document.getElementById('app').hidden = true;
})();
