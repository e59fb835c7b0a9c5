// The key decoder fed any byte stream, in one of the character sets a terminal may use. The
// stream is decoded three times: all of it arriving at once; split into reads at points and with
// pauses (each under the 50 ms escape wait) that the input chooses, which must give the same
// keys; and with pauses that may run past the wait. When the stream ends, the wait that is left
// runs out by its deadline, after which nothing is held back: an Enter typed then comes out at
// once as itself. Where the set counts as UTF-8, the keys of the split and the paused runs must
// also be what a model of the rules, written another way, predicts from the bytes and their
// times: escape sequences, SS3 with parameters, the strings a terminal sends, Alt keys, UTF-8
// characters and the 50 ms wait.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "host/posix/character_set.h"
#include "host/terminal.h"
#include "text/cp866.h"

namespace {

using host::Instant;
using KeyDecoder = host::LocaleKeyDecoder;
using host::KeyEvent;
using std::chrono::milliseconds;

// The codesets nl_langinfo reports for the terminals the program meets: UTF-8 and the C
// locale's ASCII, the Cyrillic sets of one byte, sets of several bytes a character, and one
// that iconv lacks. The first two count as UTF-8.
constexpr std::string_view kCodesets[] = {"UTF-8",  "ANSI_X3.4-1968", "KOI8-R",         "IBM866",
                                          "CP1251", "ISO-8859-5",     "GB18030",        "EUC-JP",
                                          "BIG5",   "SHIFT_JIS",      "NO-SUCH-CHARSET"};
constexpr std::size_t kUtf8Codesets = 2;

const Instant kStart = Instant{} + std::chrono::hours(1);
constexpr KeyEvent kEnter{KeyEvent::Kind::kCharacter, 13};

// A byte and when it was read.
struct TimedByte {
  std::uint8_t byte;
  Instant at;
};

// The rules for a terminal whose set counts as UTF-8, as a reader that looks ahead over the
// whole stream instead of a machine fed one byte at a time. A byte belongs to the escape
// sequence or string before it only if it came less than the escape wait after the byte before
// it; a character typed alone waits for its next byte however long it takes.
class Model {
 public:
  explicit Model(std::span<const TimedByte> stream) : stream_(stream) {}

  [[nodiscard]] std::vector<KeyEvent> Keys() {
    while (next_ < stream_.size()) Key();
    return keys_;
  }

 private:
  struct Utf8Lead {
    int length;
    std::uint8_t lowest_second;  // narrower after E0, ED, F0 and F4
    std::uint8_t highest_second;
  };

  static std::optional<Utf8Lead> LeadOf(std::uint8_t byte) {
    if (byte >= 0xC2 && byte <= 0xDF) return Utf8Lead{2, 0x80, 0xBF};
    if (byte == 0xE0) return Utf8Lead{3, 0xA0, 0xBF};
    if (byte == 0xED) return Utf8Lead{3, 0x80, 0x9F};
    if (byte >= 0xE1 && byte <= 0xEF) return Utf8Lead{3, 0x80, 0xBF};
    if (byte == 0xF0) return Utf8Lead{4, 0x90, 0xBF};
    if (byte >= 0xF1 && byte <= 0xF3) return Utf8Lead{4, 0x80, 0xBF};
    if (byte == 0xF4) return Utf8Lead{4, 0x80, 0x8F};
    return std::nullopt;
  }

  [[nodiscard]] bool InTime() const {
    return next_ < stream_.size() &&
           stream_[next_].at - stream_[next_ - 1].at < KeyDecoder::kEscapeWait;
  }
  [[nodiscard]] std::uint8_t Peek() const { return stream_[next_].byte; }
  std::uint8_t Take() { return stream_[next_++].byte; }
  void Typed(std::uint8_t code) { keys_.push_back({KeyEvent::Kind::kCharacter, code}); }
  void NoCharacter() { keys_.push_back({KeyEvent::Kind::kNoCharacter, 0}); }

  void Key() {
    const std::uint8_t byte = Take();
    if (byte == 27) {
      AfterEscape();
    } else if (byte == 127 || byte == 8) {
      Typed(8);
    } else if (byte < 0x80) {
      Typed(byte);
    } else if (const auto lead = LeadOf(byte)) {
      CharacterAfter(byte, *lead, /*alt=*/false);
    } else {
      NoCharacter();
    }
  }

  // The bytes after a UTF-8 lead byte; a byte out of range ends the character unconsumed.
  void CharacterAfter(std::uint8_t lead_byte, Utf8Lead lead, bool alt) {
    char32_t code_point = lead_byte & (0x7F >> lead.length);
    for (int index = 1; index < lead.length; ++index) {
      const std::uint8_t lowest = index == 1 ? lead.lowest_second : 0x80;
      const std::uint8_t highest = index == 1 ? lead.highest_second : 0xBF;
      const bool available = alt ? InTime() : next_ < stream_.size();
      if (!available || Peek() < lowest || Peek() > highest) {
        NoCharacter();
        return;
      }
      code_point = code_point << 6 | (Take() & 0x3F);
    }
    const std::optional<std::uint8_t> code = text::PrintableCp866Byte(code_point);
    if (alt || !code) {
      NoCharacter();
    } else {
      Typed(*code);
    }
  }

  void AfterEscape() {
    if (!InTime()) return Typed(27);
    const std::uint8_t byte = Take();
    switch (byte) {
      case 27:
        return AfterEscapeEscape();
      case '[':
        return Csi();
      case 'O':
        return Parameters();
      case ']':
      case 'P':
      case 'X':
      case '^':
      case '_':
        return String();
      default:
        break;
    }
    if (byte < 0x80) return NoCharacter();
    if (const auto lead = LeadOf(byte)) return CharacterAfter(byte, *lead, /*alt=*/true);
    NoCharacter();
  }

  void AfterEscapeEscape() {
    if (InTime() && (Peek() == '[' || Peek() == 'O')) {
      return Take() == '[' ? Csi() : Parameters();
    }
    NoCharacter();
  }

  void Csi() {
    if (InTime() && Peek() == '[') {
      Take();
      if (InTime() && Peek() >= 0x20 && Peek() <= 0x7E) Take();
      return NoCharacter();
    }
    Parameters();
  }

  // Parameters 0x20-0x3F and a final byte 0x40-0x7E: one key, however the sequence ends.
  void Parameters() {
    while (InTime()) {
      const std::uint8_t byte = Peek();
      if (byte < 0x20 || byte > 0x7E) break;
      Take();
      if (byte >= 0x40) break;
    }
    NoCharacter();
  }

  // Up to BEL or ESC \: nothing. Cut short, by a pause, a control byte or an ESC that begins
  // something else: one key, and the ESC begins the next sequence.
  void String() {
    while (InTime()) {
      const std::uint8_t byte = Peek();
      if ((byte < 0x20 && byte != 7 && byte != 27) || byte == 127) break;
      Take();
      if (byte == 7) return;
      if (byte != 27) continue;
      if (!InTime()) break;
      if (Peek() == '\\') {
        Take();
        return;
      }
      NoCharacter();
      return AfterEscape();
    }
    NoCharacter();
  }

  std::span<const TimedByte> stream_;
  std::size_t next_ = 0;
  std::vector<KeyEvent> keys_;
};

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

// Nothing is held back once the wait has run out: Enter, which no character of any of these
// sets continues with, comes out at once as itself. (A letter would not do: in the sets of
// several bytes a letter may finish a character that was begun.)
void EnterAfterTheEnd(KeyDecoder& decoder, std::vector<TimedByte>& timed,
                      std::vector<KeyEvent>& keys) {
  const Instant at = (timed.empty() ? kStart : timed.back().at) + milliseconds(200);
  std::vector<KeyEvent> after;
  Take(decoder.Feed(13, at), after);
  fuzz::Require(!after.empty() && after.back() == kEnter,
                "Enter after the end comes out as itself");
  fuzz::Require(!decoder.Deadline(), "Enter leaves nothing waiting");
  keys.insert(keys.end(), after.begin(), after.end());
  timed.push_back({13, at});
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::InputBytes input(data, size);
  const std::uint8_t setup = input.Byte();
  const std::size_t codeset_index = setup % std::size(kCodesets);
  const std::string_view codeset = kCodesets[codeset_index];
  const bool modelled = codeset_index < kUtf8Codesets;
  const std::span<const std::uint8_t> stream = input.Rest();

  // All at once.
  std::vector<KeyEvent> whole;
  KeyDecoder at_once(codeset);
  for (std::uint8_t byte : stream) Take(at_once.Feed(byte, kStart), whole);
  RunOut(at_once, kStart, whole);

  // In reads, with pauses shorter than the escape wait between them.
  std::vector<KeyEvent> split;
  std::vector<TimedByte> split_times;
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
    split_times.push_back({byte, now});
  }
  RunOut(in_reads, now, split);
  fuzz::Require(split == whole, "the keys depend on how the bytes were split across reads");
  EnterAfterTheEnd(in_reads, split_times, split);
  if (modelled) {
    fuzz::Require(Model(split_times).Keys() == split, "the keys in reads differ from the model's");
  }

  // With pauses around the escape wait and past it; a poll may wake at any moment of a pause
  // and end what has run out by then.
  std::vector<KeyEvent> paused;
  std::vector<TimedByte> paused_times;
  KeyDecoder with_pauses(codeset);
  constexpr int kPauses[] = {0, 1, 49, 50, 51, 120};
  now = kStart;
  for (std::uint8_t byte : stream) {
    if (choices.Below(2) == 0) {
      const int pause = kPauses[choices.Below(std::size(kPauses))];
      if (choices.Below(2) == 0) {
        const auto poll = now + milliseconds(choices.Below(pause + 1));
        Take(with_pauses.Expire(poll), paused);
      }
      now += milliseconds(pause);
    }
    Take(with_pauses.Feed(byte, now), paused);
    paused_times.push_back({byte, now});
  }
  RunOut(with_pauses, now, paused);
  EnterAfterTheEnd(with_pauses, paused_times, paused);
  if (modelled) {
    fuzz::Require(Model(paused_times).Keys() == paused,
                  "the keys with pauses differ from the model's");
  }
  return 0;
}
