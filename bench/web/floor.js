// The least a page can do for the same console: xterm.js with the program's options, the start
// screen the program draws written at load in one call, and every data event echoed as it came.
'use strict';
const term = new Terminal({
  cols: 80,
  rows: 25,
  fontFamily: '"DejaVu Sans Mono", "Liberation Mono", monospace',
  fontSize: 16,
  cursorStyle: 'underline',
  cursorBlink: false,
  scrollback: 0,
  theme: { foreground: '#aaaaaa', background: '#000000', cursor: '#aaaaaa' },
});
term.open(document.getElementById('terminal'));
term.focus();
term.write(
  '\x1b[H\x1b[2J' +
  'Демонстрация криптоалгоритма шифр Виженера\r\n' +
  'Программа вполне рабочая, но ввиду того что\r\n' +
  'шифр Виженера очень слаб, пользоваться ей не рекомендуется\r\n' +
  '1 - генерация ключей\r\n2 - шифрование\r\n3 - дешифрование\r\n4 - выход\r\n' +
  'Выберите режим работы: ');
term.onData((data) => term.write(data));
window.vigenerePage = { terminal: term };
