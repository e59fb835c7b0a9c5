#include "host/posix/terminal.h"

#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <new>
#include <stdexcept>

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
// Whether the window's scroll region is the program's (a window taller than the model): a fact
// of the window found at Open, not a state.
std::atomic<bool> g_scroll_region_kept{false};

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

// The character set of the user's locale. The program itself keeps running in the "C" locale.
void FindCodeset(char (&codeset)[64]) {
  char previous[256] = "C";
  if (const char* current = std::setlocale(LC_CTYPE, nullptr);
      current != nullptr && std::strlen(current) < sizeof previous) {
    std::strcpy(previous, current);
  }
  codeset[0] = '\0';
  if (std::setlocale(LC_CTYPE, "") != nullptr) {
    const char* name = nl_langinfo(CODESET);
    if (name != nullptr && std::strlen(name) < sizeof codeset) std::strcpy(codeset, name);
  }
  std::setlocale(LC_CTYPE, previous);
}

// The screen memory tried at Open (see ReserveScreenMemory).
void* volatile g_memory_trial = nullptr;

constexpr std::uint8_t kLineFeed = 10;
constexpr std::uint8_t kCarriageReturn = 13;

// The largest screen the program keeps a model of: wider and taller than real screens get.
constexpr int kLargestColumns = 2048;
constexpr int kLargestRows = 1024;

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
  const int fd = RetryInterrupted([] { return open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC); });
  if (fd == -1) return {"cannot open the terminal /dev/tty", errno};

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
  size_.columns = std::min(size_.columns, kLargestColumns);
  size_.rows = std::min(size_.rows, kLargestRows);
  renderer_.KeepScrollRegion(window.ws_row, size_.rows);
  g_scroll_region_kept.store(renderer_.KeepsScrollRegion());

  char codeset[64];
  FindCodeset(codeset);
  glyphs_ = GlyphTableForCodeset(codeset);
  decoder_.emplace(codeset);

  if (!ReserveScreenMemory()) return {"not enough memory for the screen", ENOMEM};
  return {};
}

bool PosixTerminal::ReserveScreenMemory() {
  // The terminal's own: room for the largest redraw, kept for the whole run, so that neither a
  // redraw nor a hand-over ever needs more.
  try {
    output_.reserve(renderer_.LargestRedraw(size_.columns, size_.rows));
  } catch (const std::bad_alloc&) {
    return false;
  } catch (const std::length_error&) {
    return false;
  }
  // The screen model's cells, which the console allocates at its start, right after the host
  // is open: tried here with room to spare for the few small allocations in between, and given
  // back. The program has one thread, so the memory found free now is still free then.
  constexpr std::size_t kRoomToSpare = std::size_t{256} << 10;
  const std::size_t cells =
      static_cast<std::size_t>(size_.columns) * static_cast<std::size_t>(size_.rows) * sizeof(Cell);
  void* trial = std::malloc(cells + kRoomToSpare);
  if (trial == nullptr) return false;
  // Kept where the compiler must assume it is looked at, so that the allocation is really made.
  g_memory_trial = trial;
  std::free(trial);
  g_memory_trial = nullptr;
  return true;
}

void PosixTerminal::InstallSignalHandlers() { InstallKeyWaitHandlers(); }

TerminalFailure PosixTerminal::EnterRawMode() {
  if (fd_ < 0) return {"the terminal is not open", EBADF};
  termios raw = RawModes(g_snapshot);
  // Marked first: a signal that ends the process right after the change must give it back.
  g_modes_changed.store(true);
  const int result = RetryInterrupted([&] { return tcsetattr(fd_, TCSANOW, &raw); });
  termios taken{};
  if (result == -1 || tcgetattr(fd_, &taken) == -1) {
    int error = errno;
    RestoreModes();
    return {"cannot put the terminal /dev/tty in raw mode", error};
  }
  if (!IsRaw(taken)) {
    RestoreModes();
    return {"the terminal /dev/tty did not take raw mode", 0};
  }
  // The bytes waiting now were typed under the terminal's own line mode, which turned the Enter
  // key's carriage return into a line feed if the modes found say so (ICRNL).
  line_mode_bytes_ = 0;
  if ((g_snapshot.c_iflag & ICRNL) != 0) {
    int waiting = 0;
    if (ioctl(fd_, FIONREAD, &waiting) == 0 && waiting > 0) {
      line_mode_bytes_ = static_cast<std::size_t>(waiting);
    }
  }
  return {};
}

void PosixTerminal::RestoreModes() noexcept {
  const int fd = g_terminal_fd.load();
  if (fd < 0 || !g_modes_changed.load()) return;
  const int saved_errno = errno;
  {
    const SigttouIgnored sigttou_ignored;
    if (g_scroll_region_kept.load()) GiveScrollRegionBack(fd);
    RetryInterrupted([&] { return tcsetattr(fd, TCSANOW, &g_snapshot); });
  }
  // Lowered only now: a signal that ends the process while the modes are being changed finds
  // the flag still raised and gives them back itself.
  g_modes_changed.store(false);
  errno = saved_errno;
}

bool PosixTerminal::Show(const ScreenUpdate& update) {
  output_.clear();
  renderer_.Render(update.changes, output_);
  return output_.empty() || Write(output_);
}

bool PosixTerminal::Redraw(const ScreenImage& image) {
  output_.clear();
  renderer_.Redraw(image, output_);
  return Write(output_);
}

bool PosixTerminal::Write(std::string_view bytes) {
  return fd_ >= 0 && WriteWhole(fd_, bytes) == 0;
}

KeyEvent PosixTerminal::ReadKey() {
  for (;;) {
    if (BreakPending()) return {KeyEvent::Kind::kBreak, 0};
    if (key_position_ < key_count_) return keys_[key_position_++];
    if (hung_up_ || fd_ < 0 || !decoder_) return {KeyEvent::Kind::kHangUp, 0};
    if (TakeStopRequest()) {
      if (Suspend()) return {KeyEvent::Kind::kRedraw, 0};
      hung_up_ = true;
      continue;
    }
    if (TakeContinue()) {
      if (Resume()) return {KeyEvent::Kind::kRedraw, 0};
      hung_up_ = true;
      continue;
    }
    if (read_position_ < read_count_) {
      PushKeys(decoder_->Feed(read_bytes_[read_position_++], read_at_));
      continue;
    }

    Instant now = MonotonicClock::now();
    std::optional<Instant> deadline = decoder_->Deadline();
    if (deadline && now >= *deadline) {
      PushKeys(decoder_->Expire(now));
      continue;
    }
    // An interrupted wait, or one that ran out (the Esc wait), starts the loop again: the flags
    // are looked at and the time left is measured afresh.
    if (!WaitForBytes(deadline, now)) hung_up_ = true;
  }
}

bool PosixTerminal::WaitForBytes(std::optional<Instant> deadline, Instant now) {
  timespec timeout{};
  if (deadline) timeout = ToTimespec(*deadline - now);

  const sigset_t event_signals = KeyWaitSignals();
  sigset_t previous_mask;
  sigprocmask(SIG_BLOCK, &event_signals, &previous_mask);
  if (KeyWaitEventPending()) {
    sigprocmask(SIG_SETMASK, &previous_mask, nullptr);
    return true;
  }
  pollfd terminal{fd_, POLLIN, 0};
  const int ready = ppoll(&terminal, 1, deadline ? &timeout : nullptr, &previous_mask);
  const int poll_error = errno;
  sigprocmask(SIG_SETMASK, &previous_mask, nullptr);

  if (ready == -1) return poll_error == EINTR || poll_error == EAGAIN;
  if (ready == 0) return true;
  if ((terminal.revents & POLLIN) != 0) {
    const ssize_t count = read(fd_, read_bytes_.data(), read_bytes_.size());
    if (count > 0) {
      read_at_ = MonotonicClock::now();
      read_position_ = 0;
      read_count_ = static_cast<std::size_t>(count);
      TranslateLineModeEnters();
      return true;
    }
    // 0 (end of input), EIO after a hang-up, ENXIO, or anything else: no byte can come any
    // more, and asking again would only spin.
    return count == -1 && (errno == EINTR || errno == EAGAIN);
  }
  return (terminal.revents & (POLLHUP | POLLERR | POLLNVAL)) == 0;
}

bool PosixTerminal::TakeBreak() { return host::TakeBreak(); }

void PosixTerminal::DiscardPendingKeys() {
  if (fd_ >= 0) tcflush(fd_, TCIFLUSH);
  if (decoder_) decoder_->Reset();
  read_position_ = read_count_ = 0;
  line_mode_bytes_ = 0;
  key_position_ = key_count_ = 0;
}

bool PosixTerminal::Suspend() {
  RestoreModes();
  StopAsTheDefaultWould();
  return Resume();
}

bool PosixTerminal::Resume() {
  if (EnterRawMode()) return false;
  // Any continue up to here is answered by the one redraw about to be returned.
  static_cast<void>(TakeContinue());
  return true;
}

void PosixTerminal::TranslateLineModeEnters() {
  const std::size_t typed_in_line_mode = std::min(read_count_, line_mode_bytes_);
  for (std::size_t i = 0; i < typed_in_line_mode; ++i) {
    if (read_bytes_[i] == kLineFeed) read_bytes_[i] = kCarriageReturn;
  }
  line_mode_bytes_ -= typed_in_line_mode;
}

void PosixTerminal::PushKeys(const DecodedKeys& keys) {
  if (key_position_ == key_count_) key_position_ = key_count_ = 0;
  for (const KeyEvent& key : keys) {
    if (key_count_ < keys_.size()) keys_[key_count_++] = key;
  }
}

}  // namespace host
