#include "host/posix/key_decoder.h"

#include <cerrno>
#include <cstring>

#include "host/cp866.h"
#include "host/posix/glyph_table.h"

namespace host {

namespace {

constexpr std::uint8_t kBell = 7;
constexpr std::uint8_t kEscape = 27;
constexpr std::uint8_t kBackspace = 8;
constexpr std::uint8_t kDelete = 127;

constexpr KeyEvent Character(std::uint8_t code) { return {KeyEvent::Kind::kCharacter, code}; }
constexpr KeyEvent NoCharacter() { return {KeyEvent::Kind::kNoCharacter, 0}; }

const iconv_t kNoConverter = reinterpret_cast<iconv_t>(-1);

}  // namespace

KeyEvent KeyForCodePoint(char32_t code_point) {
  const std::optional<std::uint8_t> byte = PrintableCp866Byte(code_point);
  return byte ? Character(*byte) : NoCharacter();
}

KeyDecoder::KeyDecoder(std::string_view codeset) {
  if (CountsAsUtf8(codeset)) return;
  use_converter_ = true;
  char name[64] = {};
  if (codeset.size() < sizeof name) {
    std::memcpy(name, codeset.data(), codeset.size());
    converter_ = iconv_open("UTF-32LE", name);
  }
}

KeyDecoder::~KeyDecoder() {
  if (converter_ != kNoConverter) iconv_close(converter_);
}

DecodedKeys KeyDecoder::Feed(std::uint8_t byte, Instant now) {
  DecodedKeys keys = Expire(now);
  last_byte_at_ = now;
  Process(byte, keys);
  return keys;
}

std::optional<Instant> KeyDecoder::Deadline() const {
  if (state_ == State::kGround || state_ == State::kCharacter) return std::nullopt;
  return last_byte_at_ + kEscapeWait;
}

DecodedKeys KeyDecoder::Expire(Instant now) {
  DecodedKeys keys;
  std::optional<Instant> deadline = Deadline();
  if (!deadline || now < *deadline) return keys;
  keys.push_back(state_ == State::kEscape ? Character(kEscape) : NoCharacter());
  Reset();
  return keys;
}

void KeyDecoder::Reset() {
  state_ = State::kGround;
  ResetCharacter();
}

void KeyDecoder::Process(std::uint8_t byte, DecodedKeys& keys) {
  switch (state_) {
    case State::kGround:
      return ProcessGround(byte, keys);
    case State::kCharacter:
    case State::kAltCharacter:
      return ProcessCharacter(byte, keys);
    case State::kEscape:
      return ProcessEscape(byte, keys);
    case State::kEscapeEscape:
      return ProcessEscapeEscape(byte, keys);
    case State::kCsiStart:
    case State::kCsiParameters:
    case State::kLinuxFunction:
      return ProcessCsi(byte, keys);
    case State::kSs3:
      return ProcessSs3(byte, keys);
    case State::kString:
      return ProcessString(byte, keys);
    case State::kStringEscape:
      return ProcessStringEscape(byte, keys);
  }
}

void KeyDecoder::EndSequence(DecodedKeys& keys) {
  keys.push_back(NoCharacter());
  state_ = State::kGround;
}

void KeyDecoder::TearSequence(std::uint8_t byte, DecodedKeys& keys) {
  EndSequence(keys);
  ProcessGround(byte, keys);
}

void KeyDecoder::ProcessGround(std::uint8_t byte, DecodedKeys& keys) {
  if (byte == kEscape) {
    state_ = State::kEscape;
  } else if (byte == kDelete || byte == kBackspace) {
    keys.push_back(Character(kBackspace));
  } else if (byte < 0x20) {
    keys.push_back(Character(byte));
  } else {
    CharacterStep step = StepCharacter(byte);
    if (step.kind == CharacterStep::Kind::kComplete) {
      keys.push_back(KeyForCodePoint(step.code_point));
    } else if (step.kind == CharacterStep::Kind::kNeedMore) {
      state_ = State::kCharacter;
    } else {
      keys.push_back(NoCharacter());
    }
  }
}

// The rest of a multi-byte character, typed alone or with Alt. Alone, only the next byte ends
// it, however late; with Alt it is part of an escape sequence and has the sequence's deadline.
void KeyDecoder::ProcessCharacter(std::uint8_t byte, DecodedKeys& keys) {
  bool alt = state_ == State::kAltCharacter;
  CharacterStep step = StepCharacter(byte);
  if (step.kind == CharacterStep::Kind::kNeedMore) return;
  state_ = State::kGround;
  if (step.kind == CharacterStep::Kind::kComplete && !alt) {
    keys.push_back(KeyForCodePoint(step.code_point));
    return;
  }
  keys.push_back(NoCharacter());
  if (step.kind == CharacterStep::Kind::kInvalid && step.reprocess) ProcessGround(byte, keys);
}

void KeyDecoder::ProcessEscape(std::uint8_t byte, DecodedKeys& keys) {
  switch (byte) {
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
  if (byte < 0x80) {
    // Alt with a key of one byte, control codes included.
    EndSequence(keys);
    return;
  }
  // Alt with a character: the whole character belongs to the key.
  CharacterStep step = StepCharacter(byte);
  if (step.kind == CharacterStep::Kind::kNeedMore) {
    state_ = State::kAltCharacter;
  } else {
    EndSequence(keys);
  }
}

// Meta-prefix terminals send Alt+Up as ESC ESC [ A; anything else after ESC ESC is a key of its
// own after Alt+Esc.
void KeyDecoder::ProcessEscapeEscape(std::uint8_t byte, DecodedKeys& keys) {
  if (byte == '[') {
    state_ = State::kCsiStart;
  } else if (byte == 'O') {
    state_ = State::kSs3;
  } else {
    TearSequence(byte, keys);
  }
}

void KeyDecoder::ProcessCsi(std::uint8_t byte, DecodedKeys& keys) {
  if (state_ == State::kLinuxFunction) {
    if (byte >= 0x20 && byte <= 0x7E) {
      EndSequence(keys);
    } else {
      TearSequence(byte, keys);
    }
    return;
  }
  // The Linux console sends F1 to F5 as ESC [ [ A to ESC [ [ E.
  if (state_ == State::kCsiStart && byte == '[') {
    state_ = State::kLinuxFunction;
    return;
  }
  if (byte >= 0x20 && byte <= 0x3F) {
    state_ = State::kCsiParameters;
  } else if (byte >= 0x40 && byte <= 0x7E) {
    EndSequence(keys);
  } else {
    TearSequence(byte, keys);
  }
}

// SS3 takes parameters as CSI does: terminals send a modified F1 as ESC O 2 P, and a modified
// arrow as ESC O 5 A.
void KeyDecoder::ProcessSs3(std::uint8_t byte, DecodedKeys& keys) {
  if (byte >= 0x20 && byte <= 0x3F) return;
  if (byte >= 0x40 && byte <= 0x7E) {
    EndSequence(keys);
  } else {
    TearSequence(byte, keys);
  }
}

// A string is a terminal's reply, not a key, so a whole one gives nothing. Its text is ASCII
// or characters of any set, which are never checked; a control byte has no place in it and can
// only be a key typed after an Alt+] (or Alt+P, Alt+X, ...) that began no string: it cuts the
// string short and counts as itself.
void KeyDecoder::ProcessString(std::uint8_t byte, DecodedKeys& keys) {
  if (byte == kBell) {
    state_ = State::kGround;
  } else if (byte == kEscape) {
    state_ = State::kStringEscape;
  } else if (byte < 0x20 || byte == kDelete) {
    TearSequence(byte, keys);
  }
}

// ESC \ ends the string whole. Any other byte after the ESC means the string was cut short
// (the rest of a reply lost, or keys typed after an Alt+]): it ends as a key without a
// character code, and its ESC begins the next sequence, so an arrow key after it still counts
// as an arrow key.
void KeyDecoder::ProcessStringEscape(std::uint8_t byte, DecodedKeys& keys) {
  if (byte == '\\') {
    state_ = State::kGround;
    return;
  }
  EndSequence(keys);
  state_ = State::kEscape;
  ProcessEscape(byte, keys);
}

KeyDecoder::CharacterStep KeyDecoder::StepCharacter(std::uint8_t byte) {
  return use_converter_ ? StepConverter(byte) : StepUtf8(byte);
}

KeyDecoder::CharacterStep KeyDecoder::StepUtf8(std::uint8_t byte) {
  using Kind = CharacterStep::Kind;
  if (utf8_bytes_due_ == 0) {
    if (byte < 0x80) return {Kind::kComplete, byte, false};
    utf8_lowest_ = 0x80;
    utf8_highest_ = 0xBF;
    if (byte >= 0xC2 && byte <= 0xDF) {
      utf8_code_point_ = byte & 0x1F;
      utf8_bytes_due_ = 1;
    } else if (byte >= 0xE0 && byte <= 0xEF) {
      utf8_code_point_ = byte & 0x0F;
      utf8_bytes_due_ = 2;
      if (byte == 0xE0) utf8_lowest_ = 0xA0;   // below: an overlong form
      if (byte == 0xED) utf8_highest_ = 0x9F;  // above: a surrogate
    } else if (byte >= 0xF0 && byte <= 0xF4) {
      utf8_code_point_ = byte & 0x07;
      utf8_bytes_due_ = 3;
      if (byte == 0xF0) utf8_lowest_ = 0x90;   // below: an overlong form
      if (byte == 0xF4) utf8_highest_ = 0x8F;  // above: beyond U+10FFFF
    } else {
      // A stray continuation byte, an overlong lead (C0, C1) or a byte UTF-8 never uses.
      return {Kind::kInvalid, 0, false};
    }
    return {Kind::kNeedMore, 0, false};
  }
  if (byte < utf8_lowest_ || byte > utf8_highest_) {
    ResetCharacter();
    return {Kind::kInvalid, 0, true};
  }
  utf8_code_point_ = (utf8_code_point_ << 6) | (byte & 0x3F);
  utf8_lowest_ = 0x80;
  utf8_highest_ = 0xBF;
  if (--utf8_bytes_due_ > 0) return {Kind::kNeedMore, 0, false};
  char32_t code_point = utf8_code_point_;
  ResetCharacter();
  return {Kind::kComplete, code_point, false};
}

KeyDecoder::CharacterStep KeyDecoder::StepConverter(std::uint8_t byte) {
  using Kind = CharacterStep::Kind;
  if (converter_ == kNoConverter) {
    if (byte < 0x80) return {Kind::kComplete, byte, false};
    return {Kind::kInvalid, 0, false};
  }
  // A control byte continues no character of any locale's character set, but iconv may still
  // be waiting for the full length of one begun wrongly (four bytes in GB18030): the key it
  // stands for must not wait for the next key, nor vanish into the bad character.
  if (converter_byte_count_ > 0 && (byte < 0x20 || byte == 0x7F)) {
    ResetCharacter();
    return {Kind::kInvalid, 0, true};
  }
  converter_bytes_[converter_byte_count_++] = static_cast<char>(byte);
  bool first_byte = converter_byte_count_ == 1;

  char* in = converter_bytes_.data();
  std::size_t in_left = converter_byte_count_;
  unsigned char output[4] = {};
  char* out = reinterpret_cast<char*>(output);
  std::size_t out_left = sizeof output;
  std::size_t converted = iconv(converter_, &in, &in_left, &out, &out_left);
  int error = errno;

  if (converted != static_cast<std::size_t>(-1)) {
    ResetCharacter();
    // Nothing came out (a shift sequence), or only a look-alike: not a character we can take.
    if (converted != 0 || out_left != 0) return {Kind::kInvalid, 0, false};
    char32_t code_point =
        static_cast<char32_t>(output[0]) | (static_cast<char32_t>(output[1]) << 8) |
        (static_cast<char32_t>(output[2]) << 16) | (static_cast<char32_t>(output[3]) << 24);
    return {Kind::kComplete, code_point, false};
  }
  if (error == EINVAL && converter_byte_count_ < converter_bytes_.size()) {
    // The bytes so far begin a character: wait for the rest.
    return {Kind::kNeedMore, 0, false};
  }
  ResetCharacter();
  return {Kind::kInvalid, 0, !first_byte};
}

void KeyDecoder::ResetCharacter() {
  utf8_code_point_ = 0;
  utf8_bytes_due_ = 0;
  utf8_lowest_ = 0x80;
  utf8_highest_ = 0xBF;
  converter_byte_count_ = 0;
  if (converter_ != kNoConverter) iconv(converter_, nullptr, nullptr, nullptr, nullptr);
}

}  // namespace host
