#include "host/browser/terminal.h"

#include <emscripten.h>

#include <chrono>
#include <cmath>
#include <optional>

namespace host {
namespace {

// The page's side of the terminal (page_glue.js tells what the page gives). The JavaScript
// is not C++ to clang-format, which would split its operators.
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

// Gives the page its thread back until it holds a key event, its break is raised, or
// `timeout` milliseconds have passed (never, when negative). The page resumes the program from
// the very event that ends the wait, as a terminal echoes from its data event, rather than
// through a promise's reactions; an end or a failure of the program while it runs from there is
// a rejected promise, as it is for a wait that awaits one, so it never breaks the page's event.
EM_JS(void, vigenere_console_wait, (double timeout), {
  Asyncify.handleSleep(function(wakeUp) {
    Module.vigenereConsole.wait(timeout, function() {
      try {
        wakeUp();
      } catch (error) {
        Promise.reject(error);
      }
    });
  });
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
    if (key_position_ < key_count_) return keys_[key_position_++];
    if (taken_position_ < taken_count_) {
      PushKeys(decoder_.Feed(taken_bytes_[taken_position_++], taken_at_));
      continue;
    }
    // The page's events carry the time they were typed, so those already waiting are taken
    // before the pending sequence may expire: only the person's pause ends it, never the
    // program's own work (keys typed before the start, say).
    double time = 0;
    const int count =
        vigenere_console_take(taken_bytes_.data(), static_cast<int>(taken_bytes_.size()), &time);
    if (count > 0) {
      taken_position_ = 0;
      taken_count_ = static_cast<std::size_t>(count);
      taken_at_ = InstantOfPageTime(time);
      continue;
    }
    const Instant now = Now();
    if (const DecodedKeys expired = decoder_.Expire(now); !expired.empty()) {
      PushKeys(expired);
      continue;
    }
    double timeout = -1;
    if (const std::optional<Instant> deadline = decoder_.Deadline(); deadline.has_value()) {
      // Rounded up, so that the wait never ends just before the deadline and spins.
      timeout = std::ceil(std::chrono::duration<double, std::milli>(*deadline - now).count());
      if (timeout < 0) timeout = 0;
    }
    vigenere_console_wait(timeout);
  }
}

bool BrowserTerminal::TakeBreak() { return vigenere_console_take_break() != 0; }

void BrowserTerminal::DiscardPendingKeys() {
  vigenere_console_discard();
  decoder_.Reset();
  taken_position_ = taken_count_ = 0;
  key_position_ = key_count_ = 0;
}

void BrowserTerminal::PushKeys(const DecodedKeys& keys) {
  key_position_ = 0;
  key_count_ = 0;
  for (const KeyEvent& key : keys) keys_[key_count_++] = key;
}

}  // namespace host
