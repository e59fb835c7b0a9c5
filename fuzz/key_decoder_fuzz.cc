// The key decoder fed any byte stream, in one of the character sets a terminal may use. The
// stream is decoded twice: all of it arriving at once, and split into reads at points and with
// pauses (each under the 50 ms escape wait) that the input chooses. Both must give the same
// keys. When the stream ends, the wait that is left runs out by its deadline, after which
// nothing is held back: an Enter typed then comes out at once as itself.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "host/posix/key_decoder.h"
#include "host/terminal.h"

namespace {

using host::Instant;
using host::KeyDecoder;
using host::KeyEvent;
using std::chrono::milliseconds;

// The codesets nl_langinfo reports for the terminals the program meets: UTF-8 and the C
// locale's ASCII, the Cyrillic sets of one byte, sets of several bytes a character, and one
// that iconv lacks.
constexpr std::string_view kCodesets[] = {"UTF-8",  "ANSI_X3.4-1968", "KOI8-R",         "IBM866",
                                          "CP1251", "ISO-8859-5",     "GB18030",        "EUC-JP",
                                          "BIG5",   "SHIFT_JIS",      "NO-SUCH-CHARSET"};

const Instant kStart = Instant{} + std::chrono::hours(1);

void Take(const host::DecodedKeys& decoded, std::vector<KeyEvent>& keys) {
  for (const KeyEvent& key : decoded) {
    fuzz::Require(
        key.kind == KeyEvent::Kind::kCharacter || key.kind == KeyEvent::Kind::kNoCharacter,
        "the decoder gives characters and keys without one only");
    fuzz::Require(key.kind != KeyEvent::Kind::kCharacter || key.code != 127,
                  "Delete arrives as Backspace");
    keys.push_back(key);
  }
}

// Lets the wait left at `last` run out at its deadline, which must lie within the escape wait.
void RunOut(KeyDecoder& decoder, Instant last, std::vector<KeyEvent>& keys) {
  if (const auto deadline = decoder.Deadline()) {
    fuzz::Require(*deadline > last && *deadline <= last + KeyDecoder::kEscapeWait,
                  "a pending key waits no longer than the escape wait");
    fuzz::Require(decoder.Expire(*deadline - milliseconds(1)).empty(),
                  "nothing ends before the deadline");
    Take(decoder.Expire(*deadline), keys);
    fuzz::Require(!decoder.Deadline(), "after its deadline nothing waits on the clock");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::InputBytes input(data, size);
  const std::uint8_t setup = input.Byte();
  const std::string_view codeset = kCodesets[setup % std::size(kCodesets)];
  const std::span<const std::uint8_t> stream = input.Rest();

  // All at once.
  std::vector<KeyEvent> whole;
  KeyDecoder at_once(codeset);
  for (std::uint8_t byte : stream) Take(at_once.Feed(byte, kStart), whole);
  RunOut(at_once, kStart, whole);

  // In reads, with pauses shorter than the escape wait between them.
  std::vector<KeyEvent> split;
  KeyDecoder in_reads(codeset);
  fuzz::Choices choices(static_cast<std::uint64_t>(setup) << 32 | size);
  Instant now = kStart;
  for (std::uint8_t byte : stream) {
    if (choices.Below(3) == 0) {
      now += milliseconds(choices.Below(KeyDecoder::kEscapeWait.count()));
      // A poll that wakes before the deadline finds nothing to end.
      fuzz::Require(in_reads.Expire(now).empty(), "a pause under the escape wait ends nothing");
    }
    Take(in_reads.Feed(byte, now), split);
  }
  RunOut(in_reads, now, split);
  fuzz::Require(split == whole, "the keys depend on how the bytes were split across reads");

  // Nothing is held back once the wait has run out: Enter, which no character of any of these
  // sets continues with, comes out at once as itself. (A letter would not do: in the sets of
  // several bytes a letter may finish a character that was begun.)
  std::vector<KeyEvent> after;
  Take(in_reads.Feed(13, now + milliseconds(200)), after);
  fuzz::Require(!after.empty() && after.back() == KeyEvent{KeyEvent::Kind::kCharacter, 13},
                "Enter after the end comes out as itself");
  fuzz::Require(!in_reads.Deadline(), "Enter leaves nothing waiting");
  return 0;
}
