#include "host/posix/terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <new>
#include <stdexcept>

#include "host/posix/descriptor_wait.h"
#include "host/posix/signals.h"
#include "host/posix/system_call.h"

namespace host {

namespace {

// What giving the modes back needs, process-wide, for the signal handlers: the terminal (set
// only once its snapshot is taken), the snapshot, and the one flag that says the terminal's
// modes are changed now.
static_assert(std::atomic<int>::is_always_lock_free && std::atomic<bool>::is_always_lock_free,
              "signal handlers may touch only lock-free atomics");
std::atomic<int> g_terminal_fd{-1};
termios g_snapshot{};
std::atomic<bool> g_modes_changed{false};
// Whether the window's scroll region is the program's now: a window taller than the model gets
// the model's rows as its region with every erase of the display, and the whole window back at
// every end and stop. Raised before the erase is written, so that an end right after it gives
// the region back too.
std::atomic<bool> g_scroll_region_set{false};

// The whole window as the scroll region again, written without waiting: an end never waits on
// a terminal that has stopped reading, so where the bytes do not fit at once they are dropped.
void GiveScrollRegionBack(int fd) {
  const int flags = fcntl(fd, F_GETFL);
  if (flags == -1 || fcntl(fd, F_SETFL, flags | O_NONBLOCK) == -1) return;
  static_cast<void>(WriteWhole(fd, VtRenderer::kScrollRegionReset));
  fcntl(fd, F_SETFL, flags);
}

termios RawModes(const termios& original) {
  termios raw = original;
  raw.c_iflag &=
      ~static_cast<tcflag_t>(IXON | IXOFF | ICRNL | INLCR | IGNCR | ISTRIP | INPCK | BRKINT);
  raw.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  raw.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB);
  raw.c_cflag |= CS8;
  raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ICANON | IEXTEN);
  // The interrupt key stays the break. NOFLSH keeps it from throwing away output the terminal
  // has not shown yet; the break stop empties the typed-ahead keys itself.
  raw.c_lflag |= ISIG | NOFLSH;
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  raw.c_cc[VSUSP] = _POSIX_VDISABLE;
  raw.c_cc[VQUIT] = _POSIX_VDISABLE;
#ifdef VDSUSP
  raw.c_cc[VDSUSP] = _POSIX_VDISABLE;
#endif
  return raw;
}

// tcsetattr succeeds when any one change took, so the modes are read back.
bool IsRaw(const termios& modes) {
  constexpr tcflag_t kInputOff = IXON | IXOFF | ICRNL | INLCR | IGNCR | ISTRIP | INPCK | BRKINT;
  return (modes.c_iflag & kInputOff) == 0 && (modes.c_oflag & OPOST) == 0 &&
         (modes.c_cflag & CSIZE) == CS8 && (modes.c_lflag & (ECHO | ICANON | IEXTEN)) == 0 &&
         (modes.c_lflag & ISIG) != 0 && modes.c_cc[VMIN] == 1 && modes.c_cc[VTIME] == 0 &&
         modes.c_cc[VSUSP] == _POSIX_VDISABLE && modes.c_cc[VQUIT] == _POSIX_VDISABLE;
}

constexpr std::uint8_t kLineFeed = 10;
constexpr std::uint8_t kCarriageReturn = 13;

timespec ToTimespec(MonotonicClock::duration duration) {
  auto nanoseconds = std::chrono::duration_cast<std::chrono::nanoseconds>(duration).count();
  if (nanoseconds < 0) nanoseconds = 0;
  timespec result{};
  result.tv_sec = static_cast<time_t>(nanoseconds / 1'000'000'000);
  result.tv_nsec = static_cast<long>(nanoseconds % 1'000'000'000);
  return result;
}

}  // namespace

PosixTerminal::~PosixTerminal() {
  RestoreModes();
  if (fd_ >= 0) {
    g_terminal_fd.store(-1);
    close(fd_);
  }
}

TerminalFailure PosixTerminal::Open() {
  // Non-blocking, so that a write to a terminal that has stopped reading can be given up for
  // the break (see Write); the key wait reads only once poll has seen bytes.
  int fd =
      RetryInterrupted([] { return open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK); });
  if (fd == -1) return {"cannot open the terminal /dev/tty", errno};
  // Never on a standard stream that was closed at start: that one stays closed, so that what is
  // meant for it never reaches the terminal.
  if (fd <= STDERR_FILENO) {
    const int above = fcntl(fd, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
    const int error = errno;
    close(fd);
    if (above == -1) return {"cannot open the terminal /dev/tty", error};
    fd = above;
  }
  // A terminal that cannot move its cursor (an editor's shell buffer, a serial line set up so)
  // would show the drawing's sequences as garbage: it counts as none, and is left untouched.
  if (const char* type = std::getenv("TERM"); type != nullptr && std::strcmp(type, "dumb") == 0) {
    close(fd);
    return {"this terminal cannot move its cursor (TERM=dumb)", 0};
  }

  termios snapshot{};
  if (tcgetattr(fd, &snapshot) == -1) {
    int error = errno;
    close(fd);
    return {"cannot read the modes of the terminal /dev/tty", error};
  }
  fd_ = fd;
  g_snapshot = snapshot;
  g_terminal_fd.store(fd);
  // The last resort for an end that skips the destructors (std::exit).
  static bool restore_at_exit_registered = false;
  if (!restore_at_exit_registered) {
    restore_at_exit_registered = std::atexit(&PosixTerminal::RestoreModes) == 0;
  }

  winsize window{};
  if (ioctl(fd, TIOCGWINSZ, &window) == 0) {
    size_.columns = window.ws_col == 0 ? 80 : window.ws_col;
    size_.rows = window.ws_row == 0 ? 25 : window.ws_row;
  }
  // A terminal may report up to 65535 by 65535 cells, and the screen model keeps every cell: a
  // window larger than any real screen is taken as the largest the model keeps, of which the
  // program then uses the top left.
  size_.columns = std::min(size_.columns, kLargestScreen.columns);
  size_.rows = std::min(size_.rows, kLargestScreen.rows);
  renderer_.KeepScrollRegion(window.ws_row, size_.rows);

  char codeset[kCodesetCapacity];
  FindLocaleCodeset(codeset);
  glyphs_ = GlyphTableForCodeset(codeset);
  intake_.emplace(ArrivalTimes::kWhenRead, codeset);

  if (!ReserveOutputRoom()) return {"not enough memory for the screen", ENOMEM};
  return {};
}

bool PosixTerminal::ReserveOutputRoom() {
  try {
    output_.reserve(renderer_.LargestRedraw(size_.columns, size_.rows));
  } catch (const std::bad_alloc&) {
    return false;
  } catch (const std::length_error&) {
    return false;
  }
  return true;
}

TerminalFailure PosixTerminal::EnterRawMode() {
  if (fd_ < 0) return {"the terminal is not open", EBADF};
  const termios raw = RawModes(g_snapshot);
  for (;;) {
    // The modes the bytes waiting now were typed in: the snapshot at start and after the
    // program's own stop, but raw mode still after a stop it could not catch (SIGSTOP) or a
    // continue without a stop, unless a shell has set its own modes meanwhile.
    termios typed_in{};
    const bool typed_in_known = tcgetattr(fd_, &typed_in) == 0;
    // Marked first: a signal that ends the process right after the change must give it back.
    g_modes_changed.store(true);
    if (tcsetattr(fd_, TCSANOW, &raw) == 0) {
      termios taken{};
      if (tcgetattr(fd_, &taken) == -1) {
        const int error = errno;
        RestoreModes();
        return {"cannot put the terminal /dev/tty in raw mode", error};
      }
      if (!IsRaw(taken)) {
        RestoreModes();
        return {"the terminal /dev/tty did not take raw mode", 0};
      }
      // The bytes waiting now were typed under the modes in force until now: where those turned
      // the Enter key's carriage return into a line feed (ICRNL), a line feed among them is an
      // Enter. Where raw mode was in force, those typed under a line mode before it still wait
      // first.
      if (typed_in_known && (typed_in.c_iflag & ICRNL) != 0) {
        int waiting = 0;
        line_mode_bytes_ = ioctl(fd_, FIONREAD, &waiting) == 0 && waiting > 0
                               ? static_cast<std::size_t>(waiting)
                               : 0;
      }
      return {};
    }
    const int error = errno;
    if (error != EINTR) {
      RestoreModes();
      return {"cannot put the terminal /dev/tty in raw mode", error};
    }
    // From a background process group the kernel refuses the change and sends SIGTTOU, which
    // arrives as a stop request: the stop is carried out here, with the modes given back, and
    // the change is tried again once the process continues, in the foreground or else to stop
    // once more. Never a loop that asks again at once.
    if (const int stop_signal = TakeStopRequest(); stop_signal != 0) {
      RestoreModes();
      StopAsTheDefaultWould(stop_signal);
    }
  }
}

void PosixTerminal::RestoreModes() noexcept {
  const int fd = g_terminal_fd.load();
  if (fd < 0 || !g_modes_changed.load()) return;
  const int saved_errno = errno;
  {
    const SigttouIgnored sigttou_ignored;
    if (g_scroll_region_set.load()) GiveScrollRegionBack(fd);
    RetryInterrupted([&] { return tcsetattr(fd, TCSANOW, &g_snapshot); });
  }
  g_scroll_region_set.store(false);
  // Lowered only now: a signal that ends the process while the modes are being changed finds
  // the flag still raised and gives them back itself.
  g_modes_changed.store(false);
  errno = saved_errno;
}

bool PosixTerminal::Show(const ScreenUpdate& update) {
  // A write that a stop cut short left the screen behind the model: the whole image then.
  if (redraw_owed_) return Redraw(update.after);
  output_.clear();
  renderer_.Render(update.changes, output_);
  if (renderer_.KeepsScrollRegion() &&
      std::any_of(update.changes.begin(), update.changes.end(), [](const ScreenChange& change) {
        return change.kind == ScreenChange::Kind::kClear;
      })) {
    g_scroll_region_set.store(true);
  }
  return output_.empty() || Write(output_);
}

bool PosixTerminal::Redraw(const ScreenImage& image) {
  redraw_owed_ = false;
  output_.clear();
  renderer_.Redraw(image, output_);
  if (renderer_.KeepsScrollRegion()) g_scroll_region_set.store(true);
  return Write(output_);
}

bool PosixTerminal::Write(std::string_view bytes) {
  if (fd_ < 0) return false;
  while (!bytes.empty()) {
    const ssize_t count = write(fd_, bytes.data(), bytes.size());
    if (count > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(count));
    } else if (count == -1 && errno == EAGAIN) {
      // The terminal has no room for more now; after the break, the rest is given up.
      if (output_given_up_) return true;
      switch (WaitForRoom()) {
        case RoomWait::kTryAgain:
          break;
        case RoomWait::kRestGivenUp:
          return true;
        case RoomWait::kTerminalGone:
          return false;
      }
    } else if (count == -1 && errno == EINTR) {
      // Where the terminal stops writes from the background (TOSTOP), the kernel's SIGTTOU
      // interrupts the write as a stop request: carried out at once, or the write would ask
      // again for ever.
      if (const int stop_signal = TakeStopRequest(); stop_signal != 0) {
        return StopDuringWrite(stop_signal) != RoomWait::kTerminalGone;
      }
    } else {
      return false;
    }
  }
  return true;
}

PosixTerminal::RoomWait PosixTerminal::StopDuringWrite(int stop_signal) {
  // A stop never waits for the terminal to read. The shell may write over the screen while
  // the program is stopped, so the rest of the write is given up for a redraw of the model,
  // which holds what it would have drawn.
  if (!Suspend(stop_signal)) {
    hung_up_ = true;
    return RoomWait::kTerminalGone;
  }
  redraw_owed_ = true;
  return RoomWait::kRestGivenUp;
}

PosixTerminal::RoomWait PosixTerminal::WaitForRoom() {
  // The break and the stop request are looked at with them held back, and let in during the
  // wait alone, so that one arriving in between ends the wait too.
  const sigset_t event_signals = KeyWaitSignals();
  sigset_t previous_mask;
  sigprocmask(SIG_BLOCK, &event_signals, &previous_mask);
  if (BreakPending()) {
    sigprocmask(SIG_SETMASK, &previous_mask, nullptr);
    output_given_up_ = true;
    return RoomWait::kRestGivenUp;
  }
  if (const int stop_signal = TakeStopRequest(); stop_signal != 0) {
    sigprocmask(SIG_SETMASK, &previous_mask, nullptr);
    return StopDuringWrite(stop_signal);
  }
  pollfd terminal{fd_, POLLOUT, 0};
  const int ready = WaitForDescriptor(terminal, nullptr, previous_mask);
  const int poll_error = errno;
  sigprocmask(SIG_SETMASK, &previous_mask, nullptr);
  // Interrupted: the write is tried again, and the flags looked at once more.
  if (ready == -1) {
    return poll_error == EINTR || poll_error == EAGAIN ? RoomWait::kTryAgain
                                                       : RoomWait::kTerminalGone;
  }
  // A terminal that has hung up has room no more.
  const bool gone =
      (terminal.revents & POLLOUT) == 0 && (terminal.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
  return gone ? RoomWait::kTerminalGone : RoomWait::kTryAgain;
}

KeyEvent PosixTerminal::ReadKey() {
  for (;;) {
    if (BreakPending()) return {KeyEvent::Kind::kBreak, 0};
    if (redraw_owed_) {
      redraw_owed_ = false;
      return {KeyEvent::Kind::kRedraw, 0};
    }
    if (fd_ < 0 || !intake_) return {KeyEvent::Kind::kHangUp, 0};
    const Instant now = MonotonicClock::now();
    const IntakeStep step = intake_->Next(now);
    if (step.kind == IntakeStep::Kind::kKey) return step.key;
    if (hung_up_) return {KeyEvent::Kind::kHangUp, 0};
    if (const int stop_signal = TakeStopRequest(); stop_signal != 0) {
      if (Suspend(stop_signal)) return {KeyEvent::Kind::kRedraw, 0};
      hung_up_ = true;
      continue;
    }
    if (TakeContinue()) {
      if (Resume()) return {KeyEvent::Kind::kRedraw, 0};
      hung_up_ = true;
      continue;
    }
    // An interrupted wait, or one that ran out (the Esc wait), starts the loop again: the flags
    // are looked at and the time left is measured afresh.
    if (step.kind == IntakeStep::Kind::kWaitForBytes) {
      if (WaitForBytes(step.until, now) == ByteWait::kEnded) hung_up_ = true;
      continue;
    }
    // The pending sequence's wait is over: bytes that came meanwhile are looked for without
    // waiting, and the sequence ends only where there are none and no signal asks for a turn.
    const ByteWait looked = WaitForBytes(now, now);
    if (looked == ByteWait::kEnded) hung_up_ = true;
    if (looked != ByteWait::kRead && !KeyWaitEventPending()) intake_->NothingWaiting(now);
  }
}

PosixTerminal::ByteWait PosixTerminal::WaitForBytes(std::optional<Instant> deadline, Instant now) {
  timespec timeout{};
  if (deadline) timeout = ToTimespec(*deadline - now);

  const sigset_t event_signals = KeyWaitSignals();
  sigset_t previous_mask;
  sigprocmask(SIG_BLOCK, &event_signals, &previous_mask);
  if (KeyWaitEventPending()) {
    sigprocmask(SIG_SETMASK, &previous_mask, nullptr);
    return ByteWait::kNothing;
  }
  pollfd terminal{fd_, POLLIN, 0};
  const int ready = WaitForDescriptor(terminal, deadline ? &timeout : nullptr, previous_mask);
  const int poll_error = errno;
  sigprocmask(SIG_SETMASK, &previous_mask, nullptr);

  if (ready == -1) {
    return poll_error == EINTR || poll_error == EAGAIN ? ByteWait::kNothing : ByteWait::kEnded;
  }
  if (ready == 0) return ByteWait::kNothing;
  if ((terminal.revents & POLLIN) != 0) {
    const std::span<std::uint8_t> room = intake_->ReadBuffer();
    const ssize_t count = read(fd_, room.data(), room.size());
    if (count > 0) {
      TranslateLineModeEnters(room.first(static_cast<std::size_t>(count)));
      intake_->TakeBytesRead(static_cast<std::size_t>(count), MonotonicClock::now());
      return ByteWait::kRead;
    }
    // 0 (end of input), EIO after a hang-up, ENXIO, or anything else: no byte can come any
    // more, and asking again would only spin.
    return count == -1 && (errno == EINTR || errno == EAGAIN) ? ByteWait::kNothing
                                                              : ByteWait::kEnded;
  }
  return (terminal.revents & (POLLHUP | POLLERR | POLLNVAL)) == 0 ? ByteWait::kNothing
                                                                  : ByteWait::kEnded;
}

bool PosixTerminal::TakeBreak() { return host::TakeBreak(); }

void PosixTerminal::DiscardPendingKeys() {
  if (fd_ >= 0) tcflush(fd_, TCIFLUSH);
  if (intake_) intake_->Reset();
  line_mode_bytes_ = 0;
}

bool PosixTerminal::Suspend(int stop_signal) {
  RestoreModes();
  StopAsTheDefaultWould(stop_signal);
  return Resume();
}

bool PosixTerminal::Resume() {
  if (EnterRawMode()) return false;
  // Any continue up to here is answered by the one redraw about to be returned.
  static_cast<void>(TakeContinue());
  return true;
}

void PosixTerminal::TranslateLineModeEnters(std::span<std::uint8_t> bytes) {
  const std::size_t typed_in_line_mode = std::min(bytes.size(), line_mode_bytes_);
  for (std::size_t i = 0; i < typed_in_line_mode; ++i) {
    if (bytes[i] == kLineFeed) bytes[i] = kCarriageReturn;
  }
  line_mode_bytes_ -= typed_in_line_mode;
}

}  // namespace host
