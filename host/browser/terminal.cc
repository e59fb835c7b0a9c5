#include "host/browser/terminal.h"

#include <emscripten.h>

#include <chrono>
#include <cmath>
#include <optional>
#include <span>

#include "host/browser/page_waits.h"

namespace host {
namespace {

// The page's side of the terminal (page_glue.js tells what the page gives). clang-format is
// kept off the JavaScript, whose operators it would split as though they were C++.
// clang-format off
EM_JS(void, vigenere_console_write, (const char* bytes, int size),
      { Module.vigenereConsole.write(HEAPU8.slice(bytes, bytes + size)); });

// Copies the bytes of the oldest key event the page holds (at most `capacity`; a longer event
// is taken in parts) and answers how many, 0 when it holds none; the event's time, in the
// milliseconds of the page's clock, goes to `*time`.
EM_JS(int, vigenere_console_take, (std::uint8_t * into, int capacity, double* time), {
  const taken = Module.vigenereConsole.take(capacity);
  if (!taken) return 0;
  HEAPU8.set(taken.bytes, into);
  HEAPF64[time >> 3] = taken.time;
  return taken.bytes.length;
});

EM_JS(int, vigenere_console_break_raised, (), { return Module.vigenereConsole.breakRaised(); });
EM_JS(int, vigenere_console_take_break, (), { return Module.vigenereConsole.takeBreak(); });
EM_JS(void, vigenere_console_discard, (), { Module.vigenereConsole.discard(); });
// clang-format on

// The page's clock (performance.now), on which its key events are stamped too.
Instant InstantOfPageTime(double milliseconds) {
  return Instant(std::chrono::duration_cast<Instant::duration>(
      std::chrono::duration<double, std::milli>(milliseconds)));
}

Instant Now() { return InstantOfPageTime(emscripten_get_now()); }

}  // namespace

bool BrowserTerminal::Show(const ScreenUpdate& update) {
  output_.clear();
  renderer_.Render(update.changes, output_);
  if (!output_.empty()) {
    vigenere_console_write(output_.data(), static_cast<int>(output_.size()));
  }
  return true;
}

bool BrowserTerminal::Redraw(const ScreenImage& image) {
  output_.clear();
  renderer_.Redraw(image, output_);
  vigenere_console_write(output_.data(), static_cast<int>(output_.size()));
  return true;
}

KeyEvent BrowserTerminal::ReadKey() {
  for (;;) {
    if (vigenere_console_break_raised() != 0) return {KeyEvent::Kind::kBreak, 0};
    const Instant now = Now();
    const IntakeStep step = intake_.Next(now);
    if (step.kind == IntakeStep::Kind::kKey) return step.key;
    // The page's oldest key event, if it holds one, with the time it was typed.
    if (TakeKeyEvent()) continue;
    if (step.kind == IntakeStep::Kind::kLookForBytes) {
      intake_.NothingWaiting(now);
      continue;
    }
    double timeout = -1;
    if (step.until.has_value()) {
      // Rounded up, so that the wait never ends just before the deadline and spins.
      timeout = std::ceil(std::chrono::duration<double, std::milli>(*step.until - now).count());
      if (timeout < 0) timeout = 0;
    }
    page::WaitForKeyEvent(timeout);
  }
}

bool BrowserTerminal::TakeKeyEvent() {
  const std::span<std::uint8_t> room = intake_.ReadBuffer();
  double time = 0;
  const int count = vigenere_console_take(room.data(), static_cast<int>(room.size()), &time);
  if (count <= 0) return false;
  intake_.TakeBytesRead(static_cast<std::size_t>(count), InstantOfPageTime(time));
  return true;
}

bool BrowserTerminal::TakeBreak() { return vigenere_console_take_break() != 0; }

void BrowserTerminal::DiscardPendingKeys() {
  vigenere_console_discard();
  intake_.Reset();
}

}  // namespace host
