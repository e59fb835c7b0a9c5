#include "host/vt/key_parser.h"

#include "text/cp866.h"

namespace host {

namespace {

constexpr char32_t kBell = 7;
constexpr char32_t kBackspace = 8;
constexpr char32_t kEscape = 27;
constexpr char32_t kDelete = 127;

constexpr KeyEvent Character(char32_t code) {
  return {KeyEvent::Kind::kCharacter, static_cast<std::uint8_t>(code)};
}
constexpr KeyEvent NoCharacter() { return {KeyEvent::Kind::kNoCharacter, 0}; }

// The key of a character typed as `code_point`: its code page 866 byte where that is ASCII
// 32-126 or a glyph of 128-255; a key without a character code for everything else, including
// the pictures at the control positions (a smiling face at 1, a house at 127), which would act
// as control keys.
KeyEvent KeyForCharacter(char32_t code_point) {
  const std::optional<std::uint8_t> byte = text::PrintableCp866Byte(code_point);
  return byte ? Character(*byte) : NoCharacter();
}

bool InRange(char32_t code_point, char32_t lowest, char32_t highest) {
  return code_point >= lowest && code_point <= highest;
}

}  // namespace

DecodedKeys VtKeyParser::Feed(char32_t code_point, Instant now) {
  return Take({Input::Kind::kCodePoint, code_point}, now);
}

DecodedKeys VtKeyParser::FeedInvalid(Instant now) { return Take({Input::Kind::kInvalid}, now); }

DecodedKeys VtKeyParser::FeedIncomplete(Instant now) {
  return Take({Input::Kind::kIncomplete}, now);
}

DecodedKeys VtKeyParser::Take(Input input, Instant now) {
  DecodedKeys keys = Expire(now);
  last_input_at_ = now;
  Process(input, keys);
  return keys;
}

std::optional<Instant> VtKeyParser::Deadline() const {
  if (state_ == State::kGround) return std::nullopt;
  return last_input_at_ + kEscapeWait;
}

DecodedKeys VtKeyParser::Expire(Instant now) {
  DecodedKeys keys;
  std::optional<Instant> deadline = Deadline();
  if (!deadline || now < *deadline) return keys;
  keys.push_back(state_ == State::kEscape ? Character(kEscape) : NoCharacter());
  Reset();
  return keys;
}

void VtKeyParser::Reset() { state_ = State::kGround; }

bool VtKeyParser::TakesAsItIs(std::uint8_t byte) const {
  switch (state_) {
    case State::kEscape:
    case State::kCsiStart:
    case State::kCsiParameters:
    case State::kLinuxFunction:
    case State::kSs3:
    case State::kStringEscape:
      return byte < 0x80;
    case State::kString:
      return true;
    case State::kGround:
    case State::kEscapeEscape:
    case State::kAltCharacter:
      return false;
  }
  return false;
}

void VtKeyParser::Process(Input input, DecodedKeys& keys) {
  switch (state_) {
    case State::kGround:
      return ProcessGround(input, keys);
    case State::kAltCharacter:
      return ProcessAltCharacter(input, keys);
    case State::kEscape:
      return ProcessEscape(input, keys);
    case State::kEscapeEscape:
      return ProcessEscapeEscape(input, keys);
    case State::kCsiStart:
    case State::kCsiParameters:
    case State::kLinuxFunction:
      return ProcessCsi(input, keys);
    case State::kSs3:
      return ProcessSs3(input, keys);
    case State::kString:
      return ProcessString(input, keys);
    case State::kStringEscape:
      return ProcessStringEscape(input, keys);
  }
}

void VtKeyParser::EndSequence(DecodedKeys& keys) {
  keys.push_back(NoCharacter());
  state_ = State::kGround;
}

void VtKeyParser::TearSequence(Input input, DecodedKeys& keys) {
  EndSequence(keys);
  ProcessGround(input, keys);
}

// A character typed alone that is not whole yet waits for the rest in the decoder in front;
// only the next byte ends it, however late, so nothing waits here.
void VtKeyParser::ProcessGround(Input input, DecodedKeys& keys) {
  if (input.kind == Input::Kind::kIncomplete) return;
  if (input.kind == Input::Kind::kInvalid) {
    keys.push_back(NoCharacter());
    return;
  }
  const char32_t code = input.code_point;
  if (code == kEscape) {
    state_ = State::kEscape;
  } else if (code == kDelete || code == kBackspace) {
    keys.push_back(Character(kBackspace));
  } else if (code < 0x20) {
    keys.push_back(Character(code));
  } else {
    keys.push_back(KeyForCharacter(code));
  }
}

// The rest of a character typed with Alt: part of an escape sequence, with the sequence's
// deadline. Whole or broken, it ends the sequence.
void VtKeyParser::ProcessAltCharacter(Input input, DecodedKeys& keys) {
  if (input.kind == Input::Kind::kIncomplete) return;
  EndSequence(keys);
}

void VtKeyParser::ProcessEscape(Input input, DecodedKeys& keys) {
  if (input.kind == Input::Kind::kIncomplete) {
    // Alt with a character of several bytes: the whole character belongs to the key.
    state_ = State::kAltCharacter;
    return;
  }
  if (input.kind == Input::Kind::kCodePoint) {
    switch (input.code_point) {
      case kEscape:
        state_ = State::kEscapeEscape;
        return;
      case '[':
        state_ = State::kCsiStart;
        return;
      case 'O':
        state_ = State::kSs3;
        return;
      case ']':  // operating system command: colour reports, window titles
      case 'P':  // device control string: terminal and capability reports
      case 'X':  // start of string
      case '^':  // privacy message
      case '_':  // application program command
        state_ = State::kString;
        return;
      default:
        break;
    }
  }
  // Alt with a key: a control code, a character, or bytes that make none.
  EndSequence(keys);
}

// Meta-prefix terminals send Alt+Up as ESC ESC [ A; anything else after ESC ESC is a key of its
// own after Alt+Esc.
void VtKeyParser::ProcessEscapeEscape(Input input, DecodedKeys& keys) {
  if (input.Is('[')) {
    state_ = State::kCsiStart;
  } else if (input.Is('O')) {
    state_ = State::kSs3;
  } else {
    TearSequence(input, keys);
  }
}

void VtKeyParser::ProcessCsi(Input input, DecodedKeys& keys) {
  const bool code_point = input.kind == Input::Kind::kCodePoint;
  const char32_t code = input.code_point;
  if (state_ == State::kLinuxFunction) {
    if (code_point && InRange(code, 0x20, 0x7E)) {
      EndSequence(keys);
    } else {
      TearSequence(input, keys);
    }
    return;
  }
  // The Linux console sends F1 to F5 as ESC [ [ A to ESC [ [ E.
  if (state_ == State::kCsiStart && input.Is('[')) {
    state_ = State::kLinuxFunction;
    return;
  }
  if (code_point && InRange(code, 0x20, 0x3F)) {
    state_ = State::kCsiParameters;
  } else if (code_point && InRange(code, 0x40, 0x7E)) {
    EndSequence(keys);
  } else {
    TearSequence(input, keys);
  }
}

// SS3 takes parameters as CSI does: terminals send a modified F1 as ESC O 2 P, and a modified
// arrow as ESC O 5 A.
void VtKeyParser::ProcessSs3(Input input, DecodedKeys& keys) {
  const bool code_point = input.kind == Input::Kind::kCodePoint;
  if (code_point && InRange(input.code_point, 0x20, 0x3F)) return;
  if (code_point && InRange(input.code_point, 0x40, 0x7E)) {
    EndSequence(keys);
  } else {
    TearSequence(input, keys);
  }
}

// A string is a terminal's reply, not a key, so a whole one gives nothing. Its text is ASCII
// or characters of any set, which are never checked; a control code has no place in it and can
// only be a key typed after an Alt+] (or Alt+P, Alt+X, ...) that began no string: it cuts the
// string short and counts as itself.
void VtKeyParser::ProcessString(Input input, DecodedKeys& keys) {
  if (input.kind != Input::Kind::kCodePoint) return;
  const char32_t code = input.code_point;
  if (code == kBell) {
    state_ = State::kGround;
  } else if (code == kEscape) {
    state_ = State::kStringEscape;
  } else if (code < 0x20 || code == kDelete) {
    TearSequence(input, keys);
  }
}

// ESC \ ends the string whole. Anything else after the ESC means the string was cut short
// (the rest of a reply lost, or keys typed after an Alt+]): it ends as a key without a
// character code, and its ESC begins the next sequence, so an arrow key after it still counts
// as an arrow key.
void VtKeyParser::ProcessStringEscape(Input input, DecodedKeys& keys) {
  if (input.Is('\\')) {
    state_ = State::kGround;
    return;
  }
  EndSequence(keys);
  state_ = State::kEscape;
  ProcessEscape(input, keys);
}

}  // namespace host
