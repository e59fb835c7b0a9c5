// A small UTF-8 encoder: the bytes of a key's string, as the terminal's data events give it.

// The UTF-8 bytes of `text`, a lone surrogate as U+FFFD, as TextEncoder gives them, in a plain
// array. A key's string is a few characters; on a page that has been idle, Chromium took about
// 25 us for TextEncoder's call and 5 to 15 us to make a typed array, but next to nothing for a
// plain array, which the program's memory takes as well.
export function utf8Bytes(text) {
  const bytes = [];
  for (let i = 0; i < text.length; ++i) {
    let code = text.charCodeAt(i);
    if (code >= 0xd800 && code <= 0xdfff) {
      const next = i + 1 < text.length ? text.charCodeAt(i + 1) : 0;
      if (code <= 0xdbff && next >= 0xdc00 && next <= 0xdfff) {
        code = 0x10000 + ((code - 0xd800) << 10) + (next - 0xdc00);
        ++i;
      } else {
        code = 0xfffd;
      }
    }
    if (code < 0x80) {
      bytes.push(code);
    } else if (code < 0x800) {
      bytes.push(0xc0 | (code >> 6), 0x80 | (code & 0x3f));
    } else if (code < 0x10000) {
      bytes.push(0xe0 | (code >> 12), 0x80 | ((code >> 6) & 0x3f), 0x80 | (code & 0x3f));
    } else {
      bytes.push(0xf0 | (code >> 18), 0x80 | ((code >> 12) & 0x3f),
                 0x80 | ((code >> 6) & 0x3f), 0x80 | (code & 0x3f));
    }
  }
  return bytes;
}
