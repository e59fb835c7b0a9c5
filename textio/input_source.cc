#include "textio/input_source.h"

#include "textio/control_bytes.h"

namespace textio {
namespace {

// Makes sure a byte is there to look at, refilling a used-up buffer.
bool HaveByte(InputSource& source) { return !source.used_up() || source.Refill(); }

}  // namespace

ShortText ReadRestOfLine(InputSource& source, const IoState& io, std::size_t max) {
  ShortText text;
  if (io.PendingIoCode != 0) return text;
  if (max > ShortText::kCapacity) max = ShortText::kCapacity;
  // A used-up buffer takes new data before anything else, even when nothing is to be copied:
  // on the console that is the wait for the next line.
  if (!HaveByte(source)) return text;
  while (text.size() < max) {
    const std::uint8_t byte = source.buffer[source.position];
    if (byte == kCarriageReturn || byte == kEndOfText) break;
    text.push_back(byte);
    ++source.position;
    if (text.size() < max && !HaveByte(source)) break;
  }
  return text;
}

void SkipLine(InputSource& source, const IoState& io) {
  if (io.PendingIoCode != 0) return;
  while (HaveByte(source)) {
    const std::uint8_t byte = source.buffer[source.position];
    if (byte == kEndOfText) return;
    ++source.position;
    if (byte == kCarriageReturn) {
      if (HaveByte(source) && source.buffer[source.position] == kLineFeed) ++source.position;
      return;
    }
  }
}

}  // namespace textio
