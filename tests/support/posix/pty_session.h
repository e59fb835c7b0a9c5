// PtySession runs a program, or a function of the test as a job of its own, on a pseudo-terminal
// of its own, as a person at a terminal would meet it, and reads what it draws through a terminal
// emulator (libvterm). It starts in a fresh working directory with standard input from /dev/null
// and standard output and standard error on pipes of their own, so its dialogue on the terminal is
// checked apart from its reports. The terminal starts in one set of odd cooked modes (OddModes),
// so that a restore that gives back a default instead of what it found is caught, unless the
// test chooses the modes it starts in.
//
// A program is started with execve; a job is a function run in the forked child, which talks to
// the test over a message line of text lines (JobChannel on its side, SendMessage and
// ReceiveMessage on the test's) and whose return value is its exit code.
//
// Every wait is bounded: a program that hangs fails the check that waited for it, and whatever
// is still running when the session goes is killed.
#pragma once

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/types.h>
#include <termios.h>

#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/screen_changes.h"
#include "tests/support/posix/scratch_directory.h"
#include "tests/support/posix/vt_screen.h"

namespace posix_test {

using Milliseconds = std::chrono::milliseconds;

// Long enough for a loaded CI machine, short enough that a hung program fails quickly.
inline constexpr Milliseconds kDefaultTimeout{5000};

// The program's own cursor position: column first, then row, both from 0.
using CursorPosition = host::CursorPosition;

// How a program ended, as waitpid tells it, or that it had not ended in time.
struct ProgramEnd {
  enum class Kind { kExited, kSignalled, kStopped, kStillRunning };
  Kind kind = Kind::kStillRunning;
  int code = 0;    // the exit status for kExited
  int signal = 0;  // the signal for kSignalled and kStopped
  double cpu_seconds = 0;

  [[nodiscard]] bool ExitedWith(int expected) const {
    return kind == Kind::kExited && code == expected;
  }
  [[nodiscard]] bool KilledBy(int expected) const {
    return kind == Kind::kSignalled && signal == expected;
  }
  [[nodiscard]] std::string Describe() const;
};

// The job's side of the message line to the test: lines of text, one at a time. Both calls
// block; the test's side is bounded.
class JobChannel {
 public:
  explicit JobChannel(int line) : line_(line) {}
  void Send(std::string_view line);
  // The next line from the test, without its line end; empty when the test has gone.
  std::string Receive();

 private:
  int line_;  // a stream socket, so that a side that has gone is no SIGPIPE to the other
};

// A function run as the session's job; what it returns is its exit code.
using Job = std::function<int(JobChannel&)>;

struct PtyOptions {
  // The program and its arguments; the first is the path of the program.
  std::vector<std::string> command;
  // Or, with no command, the function to run in its place. It runs in the forked child with the
  // test's environment (the settings below for the environment apply to a program only), no
  // core files and an alarm a minute away as a last safety net.
  Job job;
  // The window size the pseudo-terminal reports; 0 x 0 is a terminal that reports nothing.
  int columns = 80;
  int rows = 25;
  // The size of the emulated screen; 0 takes the window's size (or 80 x 25 for a 0 x 0 window).
  int screen_columns = 0;
  int screen_rows = 0;
  // LC_ALL for the program; empty leaves LC_ALL unset.
  std::string locale = "C.UTF-8";
  // Further "NAME=value" entries of the environment, each in place of the one of that name (TERM
  // is xterm unless given); a "NAME" alone takes that one away.
  std::vector<std::string> environment;
  // The working directory; empty gives the session a new scratch directory of its own.
  std::string working_directory;
  // False runs the program in a new session without any controlling terminal.
  bool controlling_terminal = true;
  // True runs the program as an interactive shell runs a job: in a process group of its own in
  // the terminal's foreground, beneath a session leader that ignores SIGHUP. A hang-up then
  // reaches the program only as the end of its terminal input, and SIGTSTP really stops it (a
  // session leader's own process group is orphaned, and the kernel does not stop those).
  bool as_shell_job = false;
  // A limit on open files for the program (RLIMIT_NOFILE); 0 keeps the current one.
  rlim_t max_open_files = 0;
  // The terminal's cooked modes at the start; none gives OddModes.
  std::optional<termios> modes;
};

class PtySession {
 public:
  explicit PtySession(PtyOptions options);
  ~PtySession();
  PtySession(const PtySession&) = delete;
  PtySession& operator=(const PtySession&) = delete;

  // A cooked terminal as a shell leaves it, with settings that no default has: erase is Ctrl-H
  // instead of DEL, kill is Ctrl-K, flow control with any key restarting, and an odd second
  // end-of-line character. A session's terminal starts in these modes unless it is given others.
  [[nodiscard]] static termios OddModes();
  // The modes a fresh pseudo-terminal gets on this system, for a test that needs a shell's
  // usual modes or a variation of them.
  [[nodiscard]] static termios DefaultModes();

  // False when the program could not be started; StartError says why.
  [[nodiscard]] bool started() const { return pid_ > 0; }
  [[nodiscard]] const std::string& StartError() const { return start_error_; }
  [[nodiscard]] const std::string& directory() const { return directory_; }
  [[nodiscard]] std::string PathOf(std::string_view name) const;
  // The process id of the program (or job) itself, beneath its leader for a shell job; -1 when
  // it is not known in time.
  [[nodiscard]] pid_t ProgramPid();

  // Types bytes at the terminal: all at once, or one byte at a time with a pause between.
  void Send(std::string_view bytes);
  void SendKeys(std::string_view bytes, Milliseconds gap);

  // The message line of a job: sends it one line, and waits for the next line it sends back
  // (nothing once `timeout` has passed or the job has gone).
  void SendMessage(std::string_view line);
  [[nodiscard]] std::optional<std::string> ReceiveMessage(Milliseconds timeout = kDefaultTimeout);

  // Waits until the whole screen shows `rows` (the rows not given are blank; trailing blanks do
  // not count) and, if given, the cursor stands at `cursor`. On timeout the failure shows the
  // expected and the actual screen side by side.
  [[nodiscard]] testing::AssertionResult ExpectScreen(const std::vector<std::string>& rows,
                                                      std::optional<CursorPosition> cursor,
                                                      Milliseconds timeout = kDefaultTimeout);
  // Waits until screen row `row` shows `text` (trailing blanks do not count).
  [[nodiscard]] testing::AssertionResult WaitRow(int row, std::string_view text,
                                                 Milliseconds timeout = kDefaultTimeout);
  // Waits until `text` shows anywhere on the screen.
  [[nodiscard]] testing::AssertionResult WaitText(std::string_view text,
                                                  Milliseconds timeout = kDefaultTimeout);

  // Waits until the bytes written to the terminal contain `bytes` after the first `from` bytes
  // (for a terminal whose character set the emulator does not read).
  [[nodiscard]] testing::AssertionResult WaitTerminalBytes(std::string_view bytes,
                                                           std::size_t from = 0,
                                                           Milliseconds timeout = kDefaultTimeout);
  // The bytes written to the terminal since the last call (or the start), once none has come
  // for `quiet`.
  [[nodiscard]] std::string TakeTerminalOutput(Milliseconds quiet = Milliseconds(20));

  // The screen as it is now, each row without its trailing blanks.
  [[nodiscard]] std::vector<std::string> ScreenRows() const;
  [[nodiscard]] CursorPosition Cursor() const;
  [[nodiscard]] std::string ScreenPicture() const;

  // Waits for the program to end (or stop) and reads what is left of its output. A program
  // still running at the timeout is left running (kStillRunning); the session kills it at the end.
  ProgramEnd WaitExit(Milliseconds timeout = kDefaultTimeout);
  // Waits for the program to stop (SIGTSTP and the like).
  ProgramEnd WaitStopped(Milliseconds timeout = kDefaultTimeout);

  // What the program wrote to its standard output and standard error, and every byte it wrote
  // to the terminal.
  [[nodiscard]] const std::string& Stdout();
  [[nodiscard]] const std::string& Stderr();
  [[nodiscard]] const std::string& TerminalBytes();

  void Kill(int signal);
  // A shell job only: its leader moves the terminal's foreground to itself, leaving the program
  // in the background (a shell's bg does so before its SIGCONT), or back to the program (fg).
  // Each returns once the move is done.
  void MoveToBackground();
  void MoveToForeground();
  // Closes the terminal's master side: the terminal hangs up.
  void CloseMaster();
  // Changes the window size the terminal reports (the emulated screen keeps its size).
  void ResizeWindow(int columns, int rows);
  // Writes bytes to the terminal from outside the program, as another program sharing the
  // terminal (a shell) would.
  void WriteToTerminal(std::string_view bytes);
  // Stops reading what the program writes to the terminal, as a terminal that has stopped
  // reading its output does: once the terminal's buffers are full, the program's writes wait.
  // Every wait of the session meanwhile leaves the terminal's output where it is, until
  // ReadTerminalAgain (or the program's end, after which everything is read).
  void StopReadingTerminal() { terminal_reading_stopped_ = true; }
  void ReadTerminalAgain() { terminal_reading_stopped_ = false; }

  // The terminal's modes as they were set before the program started (OddModes or those
  // chosen, as the kernel took them).
  [[nodiscard]] const termios& ModesBefore() const { return modes_before_; }
  // The terminal's modes now, read through the terminal opened by name.
  [[nodiscard]] std::optional<termios> ModesNow() const;
  // Sets the terminal's modes from outside the program, as a shell does when a job stops.
  void SetModes(const termios& modes) const;
  // Waits until at least `count` typed bytes wait in the terminal's input queue, for a test that
  // must know they reached the kernel while the program cannot read them (stopped, say) and
  // the terminal, raw, echoes nothing.
  [[nodiscard]] testing::AssertionResult WaitInputQueued(int count,
                                                         Milliseconds timeout = kDefaultTimeout);
  // Whether the modes now equal those before the program started, with the differences.
  [[nodiscard]] testing::AssertionResult ModesRestored() const;

 private:
  void Start();
  [[noreturn]] void StartChild(int slave, int stdout_write, int stderr_write, int report_write,
                               int message_line, int leader_line);
  void AskLeader(char what);
  // Reads whatever the terminal and the pipes have, waiting at most `wait` for the first bytes.
  void Pump(Milliseconds wait);
  void Feed(std::string_view bytes);
  ProgramEnd Reap(bool until_stopped, Milliseconds timeout);
  void DrainAfterExit();
  template <typename Predicate>
  bool PollUntil(Predicate done, Milliseconds timeout);

  PtyOptions options_;
  std::optional<ScratchDirectory> scratch_;
  std::string directory_;
  std::string start_error_;
  int pid_ = -1;
  bool reaped_ = false;
  int master_ = -1;
  bool master_hung_up_ = false;
  bool terminal_reading_stopped_ = false;
  std::string slave_name_;
  int stdout_read_ = -1;
  int stderr_read_ = -1;
  int report_read_ = -1;   // the shell job's leader reports the program's pid and each change
  int message_line_ = -1;  // a job's message line: the test's end
  int leader_line_ = -1;   // a shell job's leader takes its commands here: the test's end
  std::size_t reports_taken_ = 0;
  std::size_t terminal_bytes_taken_ = 0;
  std::string stdout_;
  std::string stderr_;
  std::string report_;
  std::string messages_;
  std::string terminal_bytes_;
  termios modes_before_{};
  // Made at the start, at the size the session's options give.
  std::optional<VtScreen> screen_;
};

// Whether `actual` are the same modes as `expected` in every field a terminal keeps; the
// failure names each difference.
[[nodiscard]] testing::AssertionResult SameModes(const termios& actual, const termios& expected);

// Shows a byte string with its control and non-ASCII bytes escaped, for failure messages.
[[nodiscard]] std::string Escaped(std::string_view bytes);

}  // namespace posix_test
