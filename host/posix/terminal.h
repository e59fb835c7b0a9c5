// PosixTerminal: the console on the controlling terminal, /dev/tty, in raw mode. The modes found
// at Open are kept as the one snapshot that every end gives back, from normal code and from
// signal handlers alike; keys typed ahead survive both changes of mode, the Enters typed under
// the terminal's line mode included. The interrupt key stays the break, a stop from outside gives
// the terminal back until the program continues, and the end of the terminal's input is reported
// once and for ever as a hang-up. A window taller than the screen model gets the model's rows as
// its scroll region, given back with the modes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "host/posix/character_set.h"
#include "host/terminal.h"
#include "host/terminal_failure.h"
#include "host/vt/glyph_table.h"
#include "host/vt/key_intake.h"
#include "host/vt/key_parser.h"
#include "host/vt/renderer.h"

namespace host {

class PosixTerminal final : public Terminal {
 public:
  PosixTerminal() = default;
  // Gives the modes back if raw mode is still on, and closes the terminal.
  ~PosixTerminal() override;
  PosixTerminal(const PosixTerminal&) = delete;
  PosixTerminal& operator=(const PosixTerminal&) = delete;

  // Opens /dev/tty (ENXIO: the process has no controlling terminal) on a descriptor above the
  // standard streams, so that one closed at start stays closed, refuses it untouched where TERM
  // says it cannot move its cursor ("dumb", with no error), takes the snapshot of its
  // modes, its size (80 columns where it reports 0, 25 rows where it reports 0, at most
  // kLargestScreen) and the glyphs and key decoding of the locale's character set, and
  // makes sure the room for drawing a screen of that size is there (ENOMEM: it is not). The
  // locale is looked at and left as it was found ("C"), so nothing else in the program depends on
  // it. Only one terminal may be open in a process: the signal handlers reach it through
  // process-wide state.
  [[nodiscard]] TerminalFailure Open();

  // Raw mode: no echo, no line editing, no flow control, no translation in or out, a byte at a
  // time; only the interrupt key keeps its meaning (the suspend and quit keys arrive as codes
  // 26 and 28). Taken with TCSANOW so that typed-ahead keys stay, and read back to make sure it
  // took. The bytes already waiting then were typed under the modes in force until then: the
  // terminal's line mode at start and after the program's own stop, raw mode still after a stop
  // it could not catch (SIGSTOP) unless a shell set its own modes meanwhile. Where those modes
  // turn CR into LF, a line feed among the bytes is read as the Enter it was; where raw mode was
  // in force, the bytes typed under a line mode before it and still unread keep their Enters.
  // From a background process group the process stops (by SIGTTOU, with the modes as found) until
  // it is in the foreground again, as it should.
  [[nodiscard]] TerminalFailure EnterRawMode();

  // The one way the terminal gets the snapshot back, from normal code, the end of the process
  // and signal handlers alike: at once (TCSANOW: an end never waits for output to drain to a
  // terminal that may have stopped reading, and never flushes typed-ahead keys), with SIGTTOU
  // ignored so it works from the background too. Async-signal-safe and idempotent: it does
  // nothing unless the modes are changed now; where the terminal is gone it just fails.
  static void RestoreModes() noexcept;

  [[nodiscard]] ScreenSize Size() const override { return size_; }
  // The terminal's own default colours.
  [[nodiscard]] std::uint8_t TextAttribute() const override { return 0x07; }

  // The hand-over's changes as VT bytes, in one Write.
  [[nodiscard]] bool Show(const ScreenUpdate& update) override;
  [[nodiscard]] bool Redraw(const ScreenImage& image) override;

  // One write(2) for the burst, finished across short writes and EINTR; false on any failure
  // (EIO once the terminal has hung up). Where the terminal has no room, it waits for room,
  // unless the break is raised: then the rest of the burst is given up (true, since the break
  // stop follows), and from then on every write hands over only what fits at once, so that the
  // break stop never waits on a terminal that has stopped reading. A stop request during the
  // wait, or one that interrupts the write, stops the process at once, as in the key wait; once it
  // continues, the rest of the burst is given up (true) and the screen owes a redraw: the next Show
  // draws the whole image, or else the key wait asks for it.
  [[nodiscard]] bool Write(std::string_view bytes);

  // Waits for the next key: kBreak while the break flag is set (it stays set until TakeBreak),
  // kRedraw once after the program was stopped and continued (in the key wait, or in a write
  // whose redraw no Show has made since), kHangUp from the end of the
  // terminal's input (read gives 0, EIO or ENXIO, or poll reports a hang-up) on, for ever.
  // Keys decoded before the end still come first. The keys come from the key intake
  // (host/vt/key_intake.h), which decides when a pending sequence ends: the Esc wait runs on the
  // monotonic clock, is measured again after every signal, and looks for bytes already waiting
  // before the sequence may end, so the program's own delays never tear one.
  [[nodiscard]] KeyEvent ReadKey() override;

  [[nodiscard]] bool TakeBreak() override;

  // Drops the keys typed but not yet read, in the kernel and in the intake.
  void DiscardPendingKeys() override;

 private:
  // The room of output_ for the largest redraw, kept for the whole run, so that neither a
  // redraw nor a hand-over ever needs more memory; false when it is not there.
  bool ReserveOutputRoom();
  // Stops the process with the modes given back, the way the default action of `stop_signal`
  // would, and takes raw mode again once it continues. False when the terminal is gone by then.
  bool Suspend(int stop_signal);
  // After a continue: raw mode again. False when the terminal is gone.
  bool Resume();
  // Turns the line feeds among the bytes just read that were typed under the line mode into
  // the carriage returns the Enter key sent.
  void TranslateLineModeEnters(std::span<std::uint8_t> bytes);
  // What one wait for bytes came to.
  enum class ByteWait {
    kRead,     // bytes read into the intake
    kNothing,  // none yet: the wait ran out, a signal came, or one was already there
    kEnded,    // the terminal's input has ended for good
  };
  // One wait of the key wait, with the key-wait signals let in during the wait alone: until
  // the terminal has bytes (then read into the intake, stamped with the time they were read), a
  // signal arrives, or `deadline` passes.
  ByteWait WaitForBytes(std::optional<Instant> deadline, Instant now);
  enum class RoomWait {
    kTryAgain,      // room, or a signal came: the write is tried again
    kRestGivenUp,   // for the break (output_given_up_) or after a stop (redraw_owed_)
    kTerminalGone,  // hung up, or gone after a stop
  };
  // Waits until the terminal has room for output, with the key-wait signals let in during the
  // wait alone; the break and the stop request end it.
  RoomWait WaitForRoom();
  // A stop request met while writing: the stop, and the rest of the write given up for a redraw.
  RoomWait StopDuringWrite(int stop_signal);

  int fd_ = -1;
  bool hung_up_ = false;
  // A write was given up for the break: no write waits for room any more.
  bool output_given_up_ = false;
  // A write was given up for a stop: the screen is behind the model until the next redraw.
  bool redraw_owed_ = false;
  ScreenSize size_;
  GlyphTable glyphs_;
  VtRenderer renderer_{glyphs_};
  // The bytes of one hand-over; kept between hand-overs so that its room is reused.
  std::string output_;
  // The keys of the bytes read, in the locale's character set; made at Open.
  std::optional<VtKeyIntake<LocaleKeyDecoder>> intake_;

  // How many of the bytes still to be read were typed before raw mode was last taken, under
  // modes that turned Enter into a line feed: among them a line feed counts as Enter (13),
  // while a Ctrl-J typed to the running program stays code 10.
  std::size_t line_mode_bytes_ = 0;
};

}  // namespace host
