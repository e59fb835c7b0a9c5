#include "textio/line_input.h"

#include <algorithm>

#include "textio/control_bytes.h"

namespace textio {
namespace {

constexpr std::uint8_t kEraseAll = 1;   // Ctrl-A
constexpr std::uint8_t kRecallOne = 4;  // Ctrl-D
constexpr std::uint8_t kRecallAll = 6;  // Ctrl-F
constexpr std::uint8_t kEraseOne = 19;  // Ctrl-S
constexpr std::uint8_t kEscape = 27;    // Esc

}  // namespace

void LineInput::Begin(std::size_t previous_end) {
  position_ = 0;
  recall_end_ = std::min(previous_end, kBufferSize);
}

LineInput::KeyResult LineInput::Feed(std::uint8_t code) {
  KeyResult result;
  Echo& echo = result.echo;
  switch (code) {
    case kBackspace:
    case kEraseOne:
      EraseOne(echo);
      break;
    case kEscape:
    case kEraseAll:
      while (position_ > 0) EraseOne(echo);
      break;
    case kRecallOne:
      RecallOne(echo);
      break;
    case kRecallAll:
      while (RecallOne(echo)) {
      }
      break;
    case kCarriageReturn:
      echo.Add(kCarriageReturn);
      echo.Add(kLineFeed);
      buffer_[position_] = kCarriageReturn;
      buffer_[position_ + 1] = kLineFeed;
      result.complete = true;
      break;
    default:
      // Other control codes are ignored, and so is a 127th character, without a beep.
      if (code < kBlank || position_ >= kMaxLength) break;
      buffer_[position_++] = code;
      echo.Add(code);
      recall_end_ = std::max(recall_end_, position_);
      break;
  }
  return result;
}

void LineInput::EraseOne(Echo& echo) {
  if (position_ == 0) return;
  --position_;
  echo.Add(kBackspace);
  echo.Add(kBlank);
  echo.Add(kBackspace);
}

bool LineInput::RecallOne(Echo& echo) {
  // The byte is left in the buffer by the previous line (or by this one before erasing); the
  // previous line's carriage return stops recall.
  if (position_ >= recall_end_ || position_ >= kMaxLength) return false;
  const std::uint8_t byte = buffer_[position_];
  if (byte < kBlank) return false;
  echo.Add(byte);
  ++position_;
  return true;
}

}  // namespace textio
