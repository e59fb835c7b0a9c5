// TerminalSession runs a piece of test code as the foreground job of a pseudo-terminal session,
// the way a shell runs a terminal program: a session leader that ignores SIGHUP owns the
// terminal and waits for the job, which runs in a process group of its own with the terminal as
// its controlling terminal. The test keeps the terminal's other side (the master) and a message
// line to and from the job; every wait is bounded, and a job that outlives its test is killed.
#pragma once

#include <sys/ioctl.h>
#include <sys/types.h>
#include <termios.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace host_test {

using Milliseconds = std::chrono::milliseconds;

// Long enough for a loaded machine, short enough that a hung job fails its test quickly.
inline constexpr Milliseconds kTimeout{5000};

// The job's side of the message line: lines of text, one at a time.
class JobChannel {
 public:
  JobChannel(int to_test, int from_test) : to_test_(to_test), from_test_(from_test) {}
  void Send(std::string_view line);
  // The next line from the test, without its line end; empty when the test has gone.
  std::string Receive();

 private:
  int to_test_;
  int from_test_;
};

// How the job ended, as the session leader saw it.
struct JobEnd {
  bool exited = false;  // false: killed by `signal_number`
  int exit_code = 0;
  int signal_number = 0;
};

class TerminalSession {
 public:
  // Opens a pseudo-terminal with `modes` (the system's defaults when null) and `window`, and
  // starts `job` in it; the job's return value is its exit code. Standard input of the job is
  // /dev/null; standard output and error stay the test's unless the job changes them.
  TerminalSession(const termios* modes, winsize window, std::function<int(JobChannel&)> job);
  ~TerminalSession();
  TerminalSession(const TerminalSession&) = delete;
  TerminalSession& operator=(const TerminalSession&) = delete;

  // The modes a fresh pseudo-terminal gets on this system.
  static termios DefaultModes();
  // Unusual modes that a restore must give back exactly: a custom erase and kill character,
  // flow control on, no echo of control characters.
  static termios OddModes();

  [[nodiscard]] pid_t job() const { return job_; }
  [[nodiscard]] int master() const { return master_; }

  // The modes the terminal had before the job started.
  [[nodiscard]] const termios& InitialModes() const { return initial_modes_; }
  // The terminal's modes as they are now, read from the master.
  [[nodiscard]] termios Modes() const;
  void SetModes(const termios& modes) const;

  // Types bytes on the terminal.
  void Type(std::string_view bytes) const;
  // Everything the job has written to the terminal so far, waiting up to `quiet` for more.
  std::string DrainOutput(Milliseconds quiet = Milliseconds(20)) const;
  // Hangs the terminal up, as closing a terminal window does.
  void CloseMaster();

  void Send(std::string_view line) const;
  // The next line from the job, or nothing once `timeout` has passed or the job has gone.
  [[nodiscard]] std::optional<std::string> Receive(Milliseconds timeout = kTimeout);

  // Whether the job is stopped, waiting up to `timeout` for it to become so.
  [[nodiscard]] bool WaitUntilStopped(Milliseconds timeout = kTimeout) const;

  // How the job ended; nothing if it has not ended within `timeout` (it is then killed).
  [[nodiscard]] std::optional<JobEnd> WaitForEnd(Milliseconds timeout = kTimeout);

 private:
  int master_ = -1;
  int to_job_ = -1;
  int from_job_ = -1;
  int report_ = -1;
  pid_t leader_ = -1;
  pid_t job_ = -1;
  std::string received_;
  termios initial_modes_{};
};

// Whether `modes` are the same bytes as `expected` in every field a terminal keeps.
[[nodiscard]] bool SameModes(const termios& modes, const termios& expected);

}  // namespace host_test
