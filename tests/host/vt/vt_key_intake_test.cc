// The key intake driven as a terminal's key wait drives it: bytes typed at given times, a
// program that asks for its keys late where it is busy, and a terminal that answers the look for
// waiting bytes by what has come by then. Each row runs as a terminal that stamps its bytes when
// it reads them (a pseudo-terminal) and as one whose events carry the time they were typed (the
// page), and gives the keys a person typing them expects.
#include "host/vt/key_intake.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <string>
#include <vector>

#include "host/vt/key_decoder.h"
#include "tests/support/key_decoding.h"

namespace host {
namespace {

using key_decoding::Char;
using key_decoding::Keys;
using key_decoding::kNone;
using key_decoding::kStart;
using std::chrono::milliseconds;

using Intake = VtKeyIntake<Utf8KeyDecoder>;

// Bytes typed together, `at` milliseconds after the start.
struct Typed {
  int at;
  std::string bytes;
};

// A terminal that holds what was typed until it is read, and a program that asks for its key
// number i no earlier than `asks[i]` milliseconds after the start (at once past the list).
class ScriptedWait {
 public:
  ScriptedWait(ArrivalTimes times, std::vector<Typed> typed, std::vector<int> asks)
      : times_(times), typed_(std::move(typed)), asks_(std::move(asks)), intake_(times) {}

  // Every key, until nothing is left to type and nothing waits on the clock.
  Keys AllKeys() {
    Keys keys;
    for (int step = 0; step < 10000; ++step) {
      if (keys.size() < asks_.size()) {
        now_ = std::max(now_, kStart + milliseconds(asks_[keys.size()]));
      }
      const IntakeStep next = intake_.Next(now_);
      switch (next.kind) {
        case IntakeStep::Kind::kKey:
          keys.push_back(next.key);
          continue;
        case IntakeStep::Kind::kLookForBytes:
          if (!TakeWaiting()) intake_.NothingWaiting(now_);
          continue;
        case IntakeStep::Kind::kWaitForBytes:
          if (TakeWaiting()) continue;
          if (batch_ == typed_.size()) {
            if (!next.until) return keys;
            now_ = *next.until;
            continue;
          }
          // The wait ends at its deadline or when the next bytes are typed, whichever is first.
          now_ = std::min(kStart + milliseconds(typed_[batch_].at),
                          next.until.value_or(Instant::max()));
          continue;
      }
    }
    ADD_FAILURE() << "the key wait never ends";
    return keys;
  }

 private:
  // Reads what has been typed by now, as the terminal does, into the intake: a read takes every
  // byte waiting, up to the intake's room; a page takes its oldest event (a longer one in parts).
  bool TakeWaiting() {
    std::size_t count = 0;
    const std::span<std::uint8_t> room = intake_.ReadBuffer();
    Instant typed_at = now_;
    while (count < room.size() && batch_ < typed_.size() &&
           kStart + milliseconds(typed_[batch_].at) <= now_) {
      const Typed& typed = typed_[batch_];
      if (count > 0 && times_ == ArrivalTimes::kWhenTyped) break;
      typed_at = kStart + milliseconds(typed.at);
      while (count < room.size() && offset_ < typed.bytes.size()) {
        room[count++] = static_cast<std::uint8_t>(typed.bytes[offset_++]);
      }
      if (offset_ == typed.bytes.size()) {
        ++batch_;
        offset_ = 0;
      }
    }
    if (count == 0) return false;
    intake_.TakeBytesRead(count, times_ == ArrivalTimes::kWhenRead ? now_ : typed_at);
    return true;
  }

  ArrivalTimes times_;
  std::vector<Typed> typed_;
  std::vector<int> asks_;
  Intake intake_;
  Instant now_ = kStart;
  std::size_t batch_ = 0;
  std::size_t offset_ = 0;
};

Keys Letters(char letter, int count) { return Keys(static_cast<std::size_t>(count), Char(letter)); }

Keys operator+(Keys keys, const Keys& more) {
  keys.insert(keys.end(), more.begin(), more.end());
  return keys;
}

TEST(VtKeyIntakeTest, BytesWaitingAreFedBeforeAPendingSequenceMayExpire) {
  enum Terminals { kBoth, kReadOnly, kTypedOnly };
  struct Case {
    const char* what;
    Terminals terminals;
    std::vector<Typed> typed;
    std::vector<int> asks;
    Keys keys;
  };
  const Case cases[] = {
      // The two faults the intake has had. On a pseudo-terminal an arrow key whose read ended
      // after its ESC [ expired while its last byte waited behind a blocked echo of the key before
      // it; on the page an Esc and a key typed at once before the program started came apart,
      // the program reaching them long after the Esc's wait.
      {"an arrow key split by the room, the rest waiting behind the program's delay",
       kBoth,
       {{0, std::string(62, 'x') + "\x1b[A"}},
       {0, 200},
       Letters('x', 62) + Keys{kNone}},
      {"an Esc and a key typed at once, reached late",
       kBoth,
       {{0, "\x1b"}, {1, "x"}},
       {5000},
       {kNone}},

      // Only the terminal's silence ends a sequence.
      {"a lone Esc", kBoth, {{0, "\x1b"}}, {}, {Char(27)}},
      {"Esc and a key within the wait", kBoth, {{0, "\x1b"}, {30, "x"}}, {}, {kNone}},
      {"Esc, a pause, a key", kBoth, {{0, "\x1b"}, {100, "x"}}, {}, {Char(27), Char('x')}},
      {"a sequence cut short by a pause",
       kBoth,
       {{0, "\x1b["}, {100, "A"}},
       {},
       {kNone, Char('A')}},
      {"a byte read at the deadline continues the sequence",
       kReadOnly,
       {{0, "\x1b["}, {50, "A"}},
       {},
       {kNone}},

      // The program busy while a person paused: the page's events show the pause, what a read
      // finds waiting cannot.
      {"Esc, a pause, a key, reached late",
       kTypedOnly,
       {{0, "\x1b"}, {100, "x"}},
       {500},
       {Char(27), Char('x')}},
      {"Esc, a pause, a key, read late", kReadOnly, {{0, "\x1b"}, {100, "x"}}, {500}, {kNone}},

      // A character typed alone waits for its next byte however long it takes; more bytes than
      // the room come in order.
      {"a character split by a long pause", kBoth, {{0, "\xd0"}, {1000, "\x96"}}, {}, {Char(134)}},
      {"70 letters at once", kBoth, {{0, std::string(70, 'a')}}, {}, Letters('a', 70)},
      {"keys typed during the program's delay",
       kBoth,
       {{0, "a"}, {10, "b\x1b[B"}, {20, "c"}},
       {0, 300},
       {Char('a'), Char('b'), kNone, Char('c')}},
  };
  for (const Case& test : cases) {
    for (const ArrivalTimes times : {ArrivalTimes::kWhenRead, ArrivalTimes::kWhenTyped}) {
      if ((test.terminals == kReadOnly && times != ArrivalTimes::kWhenRead) ||
          (test.terminals == kTypedOnly && times != ArrivalTimes::kWhenTyped)) {
        continue;
      }
      SCOPED_TRACE(testing::Message()
                   << test.what
                   << (times == ArrivalTimes::kWhenRead ? ", stamped when read"
                                                        : ", stamped when typed"));
      EXPECT_EQ(ScriptedWait(times, test.typed, test.asks).AllKeys(), test.keys);
    }
  }
}

TEST(VtKeyIntakeTest, TheWaitEndsAtTheDeadlineOfThePendingSequenceAlone) {
  Intake intake(ArrivalTimes::kWhenRead);
  IntakeStep step = intake.Next(kStart);
  EXPECT_EQ(step.kind, IntakeStep::Kind::kWaitForBytes);
  EXPECT_FALSE(step.until.has_value()) << "nothing waits on the clock";
  intake.ReadBuffer()[0] = 0x1b;
  intake.TakeBytesRead(1, kStart);
  step = intake.Next(kStart);
  EXPECT_EQ(step.kind, IntakeStep::Kind::kWaitForBytes);
  EXPECT_EQ(step.until, kStart + Utf8KeyDecoder::kEscapeWait);
  EXPECT_EQ(intake.Next(kStart + Utf8KeyDecoder::kEscapeWait).kind,
            IntakeStep::Kind::kLookForBytes);
}

// Whether the pending ESC [ still waits among the bytes taken, or the decoder has it already and
// waits for the rest of the sequence: the reset forgets it either way, so an "A" typed after it
// is the letter, not the end of an arrow key.
TEST(VtKeyIntakeTest, ResetForgetsTheBytesTheKeysAndTheUnfinishedKey) {
  for (const bool decoded : {false, true}) {
    SCOPED_TRACE(decoded ? "ESC [ already decoded" : "ESC [ still among the bytes");
    Intake intake(ArrivalTimes::kWhenRead);
    const std::string typed = "ab\x1b[";
    std::copy(typed.begin(), typed.end(), intake.ReadBuffer().begin());
    intake.TakeBytesRead(typed.size(), kStart);
    ASSERT_EQ(intake.Next(kStart).key, Char('a'));
    if (decoded) {
      ASSERT_EQ(intake.Next(kStart).key, Char('b'));
      const IntakeStep pending = intake.Next(kStart);
      ASSERT_EQ(pending.kind, IntakeStep::Kind::kWaitForBytes);
      ASSERT_TRUE(pending.until.has_value()) << "the sequence waits for its end";
    }
    intake.Reset();
    const IntakeStep step = intake.Next(kStart + milliseconds(10));
    EXPECT_EQ(step.kind, IntakeStep::Kind::kWaitForBytes);
    EXPECT_FALSE(step.until.has_value()) << "no sequence is left pending";
    intake.ReadBuffer()[0] = 'A';
    intake.TakeBytesRead(1, kStart + milliseconds(10));
    EXPECT_EQ(intake.Next(kStart + milliseconds(10)).key, Char('A'));
  }
}

}  // namespace
}  // namespace host
