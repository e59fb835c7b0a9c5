/*
 * Runs the job as a grandchild of the test: the constructor forks a leader, the leader forks the
 * job, and the job's end comes back over a pipe because the test cannot wait for a grandchild. One
 * pipe carries lines each way between test and job, and a third carries the leader's single report
 * line. The job's first line is its pid, which the constructor consumes before it returns. Each
 * process closes the pipe ends it does not use, since end of file is how a reader learns that the
 * other side has gone.
 */
#include "tests/host/terminal_session.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace host_test {

namespace {

using Clock = std::chrono::steady_clock;

// Continues after a short write and retries after a signal; on another error it gives up silently,
// so callers learn of a lost peer from their next read.
void WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t count = write(fd, bytes.data(), bytes.size());
    if (count > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(count));
    } else if (!(count == -1 && errno == EINTR)) {
      return;
    }
  }
}

// Clamped at zero because poll takes a negative timeout as "wait forever".
int MillisecondsLeft(Clock::time_point deadline) {
  auto left = std::chrono::duration_cast<Milliseconds>(deadline - Clock::now()).count();
  return left < 0 ? 0 : static_cast<int>(left);
}

// Uses _exit so that the forked copy runs none of the test process's exit handlers and flushes
// none of its inherited stdio buffers.
[[noreturn]] void Fail(const char* what) {
  std::fprintf(stderr, "terminal session: %s: %s\n", what, std::strerror(errno));
  _exit(120);
}

// The session leader: takes the terminal as its controlling terminal, starts the job in the
// foreground in a group of its own, and ends as the job ended (exit code, or 128 + signal with
// the signal number in a line on `report`).
[[noreturn]] void RunLeader(const char* terminal_name, int to_test, int from_test, int report,
                            const std::function<int(JobChannel&)>& job) {
  // TIOCSCTTY needs a session leader without a controlling terminal, which setsid provides, so
  // this comes first.
  if (setsid() == -1) Fail("setsid");
  int terminal = open(terminal_name, O_RDWR);
  if (terminal == -1) Fail("open the terminal");
  if (ioctl(terminal, TIOCSCTTY, 0) == -1) Fail("TIOCSCTTY");
  // Closing the master sends SIGHUP to the session leader, which must survive it to report how the
  // job ended.
  signal(SIGHUP, SIG_IGN);
  // A safety net for a job that hangs where no bounded wait of the test can see it.
  alarm(60);

  pid_t child = fork();
  if (child == -1) Fail("fork");
  if (child == 0) {
    // An ignored signal stays ignored across fork, so the job gets the default action back.
    signal(SIGHUP, SIG_DFL);
    // The group must exist before tcsetpgrp can name it. The leader makes the same call, so the
    // group is set whichever process runs first.
    setpgid(0, 0);
    // The new group is still in the background here, and tcsetpgrp from the background raises
    // SIGTTOU, which would stop the job.
    signal(SIGTTOU, SIG_IGN);
    if (tcsetpgrp(terminal, getpid()) == -1) Fail("tcsetpgrp");
    signal(SIGTTOU, SIG_DFL);
    close(terminal);
    close(report);
    int null = open("/dev/null", O_RDONLY);
    dup2(null, STDIN_FILENO);
    close(null);
    // A fork does not inherit a pending alarm, so the job needs its own.
    alarm(60);
    // No core files from the crash tests.
    rlimit no_core{0, 0};
    setrlimit(RLIMIT_CORE, &no_core);
    JobChannel channel(to_test, from_test);
    // Sent last, so once the test has the pid, the job is already in the foreground with its setup
    // done.
    channel.Send(std::to_string(getpid()));
    _exit(job(channel));
  }
  setpgid(child, child);
  // If the leader kept these ends, the test would see no end of file when the job dies and would
  // wait out its whole timeout.
  close(to_test);
  close(from_test);
  int status = 0;
  // Without WUNTRACED this returns when the job ends, not when it merely stops.
  while (waitpid(child, &status, 0) == -1) {
    if (errno != EINTR) Fail("waitpid");
  }
  char line[32];
  int length = WIFEXITED(status)
                   ? std::snprintf(line, sizeof line, "exit %d\n", WEXITSTATUS(status))
                   : std::snprintf(line, sizeof line, "signal %d\n", WTERMSIG(status));
  WriteAll(report, std::string_view(line, static_cast<std::size_t>(length)));
  _exit(0);
}

}  // namespace

void JobChannel::Send(std::string_view line) {
  std::string message(line);
  message += '\n';
  WriteAll(to_test_, message);
}

// Reads one byte at a time so that nothing beyond the line end is taken and no buffer is needed
// between calls. At end of file an unfinished line is returned as it is.
std::string JobChannel::Receive() {
  std::string line;
  char byte;
  for (;;) {
    ssize_t count = read(from_test_, &byte, 1);
    if (count == -1 && errno == EINTR) continue;
    if (count != 1 || byte == '\n') return line;
    line += byte;
  }
}

termios TerminalSession::DefaultModes() {
  int master = -1;
  int slave = -1;
  termios modes{};
  if (openpty(&master, &slave, nullptr, nullptr, nullptr) == 0) {
    tcgetattr(slave, &modes);
    close(master);
    close(slave);
  }
  return modes;
}

termios TerminalSession::OddModes() {
  termios modes = DefaultModes();
  modes.c_cc[VERASE] = 0x08;
  modes.c_cc[VKILL] = 0x0B;
  modes.c_cc[VEOF] = 0x06;
  modes.c_iflag |= IXON | IXANY;
  modes.c_lflag &= ~static_cast<tcflag_t>(ECHOCTL);
  return modes;
}

TerminalSession::TerminalSession(const termios* modes, winsize window,
                                 std::function<int(JobChannel&)> job) {
  int slave = -1;
  char name[128] = {};
  termios start = modes != nullptr ? *modes : DefaultModes();
  if (openpty(&master_, &slave, name, &start, &window) == -1) return;
  // openpty may leave a flag or two to the driver; the modes asked for are set once more so
  // that the job meets exactly them.
  tcsetattr(slave, TCSANOW, &start);
  // Read back from the driver, so that later comparisons use what the terminal really holds.
  tcgetattr(slave, &initial_modes_);
  close(slave);

  int to_test[2];
  int from_test[2];
  int report[2];
  if (pipe2(to_test, O_CLOEXEC) == -1 || pipe2(from_test, O_CLOEXEC) == -1 ||
      pipe2(report, O_CLOEXEC) == -1) {
    return;
  }
  leader_ = fork();
  if (leader_ == 0) {
    // A copy of the master left open here would keep CloseMaster from hanging up the terminal.
    close(master_);
    close(to_test[0]);
    close(from_test[1]);
    close(report[0]);
    RunLeader(name, to_test[1], from_test[0], report[1], job);
  }
  close(to_test[1]);
  close(from_test[0]);
  close(report[1]);
  from_job_ = to_test[0];
  to_job_ = from_test[1];
  report_ = report[0];
  // If the fork failed or the leader died early, the pipe is at end of file, so this returns at
  // once and job() stays -1.
  if (std::optional<std::string> pid = Receive())
    job_ = static_cast<pid_t>(std::atoi(pid->c_str()));
}

TerminalSession::~TerminalSession() {
  if (job_ > 0) kill(job_, SIGKILL);
  if (leader_ > 0) {
    kill(leader_, SIGKILL);
    while (waitpid(leader_, nullptr, 0) == -1 && errno == EINTR) {
    }
  }
  for (int fd : {master_, to_job_, from_job_, report_}) {
    if (fd >= 0) close(fd);
  }
}

// On Linux, the master's descriptor reaches the settings of the slave side, so the test needs no
// slave open.
termios TerminalSession::Modes() const {
  termios modes{};
  tcgetattr(master_, &modes);
  return modes;
}

void TerminalSession::SetModes(const termios& modes) const { tcsetattr(master_, TCSANOW, &modes); }

void TerminalSession::Type(std::string_view bytes) const { WriteAll(master_, bytes); }

// The quiet time restarts after each chunk: with 20 ms, output arriving every 10 ms keeps the loop
// going. A read error, as when the slave side is closed, also ends it.
std::string TerminalSession::DrainOutput(Milliseconds quiet) const {
  std::string output;
  for (;;) {
    pollfd terminal{master_, POLLIN, 0};
    if (poll(&terminal, 1, static_cast<int>(quiet.count())) <= 0) return output;
    char bytes[512];
    ssize_t count = read(master_, bytes, sizeof bytes);
    if (count <= 0) return output;
    output.append(bytes, static_cast<std::size_t>(count));
  }
}

void TerminalSession::CloseMaster() {
  close(master_);
  // Marks the descriptor as closed so that the destructor does not close it again.
  master_ = -1;
}

void TerminalSession::Send(std::string_view line) const {
  std::string message(line);
  message += '\n';
  WriteAll(to_job_, message);
}

// One read may bring several lines: from "ok\nre", "ok" is returned and "re" stays in received_,
// even across a timeout, until its line end arrives. Buffered lines are returned without polling.
std::optional<std::string> TerminalSession::Receive(Milliseconds timeout) {
  Clock::time_point deadline = Clock::now() + timeout;
  for (;;) {
    if (std::size_t end = received_.find('\n'); end != std::string::npos) {
      std::string line = received_.substr(0, end);
      received_.erase(0, end + 1);
      return line;
    }
    pollfd job{from_job_, POLLIN, 0};
    int ready = poll(&job, 1, MillisecondsLeft(deadline));
    if (ready == -1 && errno == EINTR) continue;
    if (ready <= 0) return std::nullopt;
    char bytes[256];
    ssize_t count = read(from_job_, bytes, sizeof bytes);
    if (count <= 0) return std::nullopt;
    received_.append(bytes, static_cast<std::size_t>(count));
  }
}

// Checks at least once, even with a zero timeout. A job that has ended does not count as stopped,
// so the wait then runs to its timeout.
bool TerminalSession::WaitUntilStopped(Milliseconds timeout) const {
  Clock::time_point deadline = Clock::now() + timeout;
  std::string path = "/proc/" + std::to_string(job_) + "/stat";
  do {
    if (FILE* stat = std::fopen(path.c_str(), "r")) {
      char text[512] = {};
      std::size_t length = std::fread(text, 1, sizeof text - 1, stat);
      std::fclose(stat);
      // "pid (name) S ...": the state follows the last parenthesis.
      if (const char* close = std::strrchr(text, ')');
          close != nullptr && close + 2 < text + length) {
        if (close[2] == 'T') return true;
      }
    }
    std::this_thread::sleep_for(Milliseconds(2));
  } while (Clock::now() < deadline);
  return false;
}

std::optional<JobEnd> TerminalSession::WaitForEnd(Milliseconds timeout) {
  Clock::time_point deadline = Clock::now() + timeout;
  std::string line;
  for (;;) {
    pollfd report{report_, POLLIN, 0};
    int ready = poll(&report, 1, MillisecondsLeft(deadline));
    if (ready == -1 && errno == EINTR) continue;
    if (ready <= 0) break;
    char byte;
    if (read(report_, &byte, 1) != 1) break;
    if (byte != '\n') {
      line += byte;
      continue;
    }
    // The leader has already reaped this pid, and the system may reuse it, so the destructor must
    // not signal it.
    job_ = -1;
    JobEnd end;
    // The offsets skip the word and its space: "exit 3" gives exit code 3 from offset 5, "signal
    // 9" gives signal 9 from offset 7.
    if (line.rfind("exit ", 0) == 0) {
      end.exited = true;
      end.exit_code = std::atoi(line.c_str() + 5);
    } else {
      end.signal_number = std::atoi(line.c_str() + 7);
    }
    return end;
  }
  if (job_ > 0) kill(job_, SIGKILL);
  return std::nullopt;
}

// Compares field by field because a memcmp of the whole structure would also compare padding
// bytes.
bool SameModes(const termios& modes, const termios& expected) {
  return modes.c_iflag == expected.c_iflag && modes.c_oflag == expected.c_oflag &&
         modes.c_cflag == expected.c_cflag && modes.c_lflag == expected.c_lflag &&
         modes.c_line == expected.c_line &&
         std::memcmp(modes.c_cc, expected.c_cc, sizeof modes.c_cc) == 0 &&
         cfgetispeed(&modes) == cfgetispeed(&expected) &&
         cfgetospeed(&modes) == cfgetospeed(&expected);
}

}  // namespace host_test
