/*
 * Runs a program, or a function of the test, in a forked child on a pseudo-terminal, with
 * /dev/null as its input and pipes for its output and errors, and lets the test type, watch an
 * emulated screen and learn how it ended. Start makes the screen, the pipes and the terminal and
 * then forks; StartChild turns the child into the program. In the test process Pump moves what the
 * child wrote into the session's buffers and the screen, and the waits call it through PollUntil
 * until their condition holds. A shell job has one more process between test and program, the
 * leader, whose reports Reap decodes because the test cannot wait for a grandchild. A failed start
 * is kept in start_error_ and not thrown.
 */
#include "tests/support/posix/pty_session.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <thread>

namespace posix_test {
namespace {

using Clock = std::chrono::steady_clock;

// What the leader of a shell job writes back each time the program stops or ends. The first
// thing it writes is the program's pid.
struct LeaderReport {
  // The raw status from wait4, decoded in the test by EndFromStatus.
  int status = 0;
  // The program's own usage; wait4 on the leader in the test would give the leader's instead.
  rusage usage{};
};

// Turns what wait4 gave into a ProgramEnd. The processor time is user plus system time: 1 s 300000
// us and 0 s 900000 us make 1 + 1200000 / 1e6 = 2.2 seconds. A status that fits none of the three
// cases leaves the kind as ProgramEnd starts it.
ProgramEnd EndFromStatus(int status, const rusage& usage) {
  ProgramEnd end;
  end.cpu_seconds = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                    static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
  if (WIFEXITED(status)) {
    end.kind = ProgramEnd::Kind::kExited;
    end.code = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    end.kind = ProgramEnd::Kind::kSignalled;
    end.signal = WTERMSIG(status);
  } else if (WIFSTOPPED(status)) {
    end.kind = ProgramEnd::Kind::kStopped;
    end.signal = WSTOPSIG(status);
  }
  return end;
}

// Does nothing, but has to be installed: a SIGCHLD left at its default action is discarded and
// would not interrupt ppoll.
extern "C" void OnLeaderChild(int) {}

// The shell job's leader: reports each stop and the end of `program`, and moves it out of the
// terminal's foreground and back into it when the test asks on `command_line` ('b' and 'f',
// each answered with the same byte once done), as a shell's bg and fg do. Never returns.
[[noreturn]] void RunLeader(pid_t program, int report_write, int command_line) {
  // A child's change wakes the wait for a command: SIGCHLD is let in during that wait alone.
  struct sigaction on_child {};
  on_child.sa_handler = OnLeaderChild;
  sigemptyset(&on_child.sa_mask);
  sigaction(SIGCHLD, &on_child, nullptr);
  // With SIGCHLD blocked, a change that comes between wait4 and ppoll stays pending and ends the
  // ppoll at once. Unblocked, it could arrive in that gap and the leader would sleep through it.
  sigset_t child;
  sigemptyset(&child);
  sigaddset(&child, SIGCHLD);
  // The mask from before the block. StartChild emptied it, so SIGCHLD gets through while ppoll has
  // it in place.
  sigset_t waiting_mask;
  sigprocmask(SIG_BLOCK, &child, &waiting_mask);
  for (;;) {
    LeaderReport report;
    // WNOHANG lets the loop go on to wait for a command when nothing has changed; WUNTRACED makes
    // stops count as changes.
    const pid_t got = wait4(program, &report.status, WNOHANG | WUNTRACED, &report.usage);
    if (got < 0 && errno != EINTR) _exit(1);
    if (got > 0) {
      [[maybe_unused]] const ssize_t written = write(report_write, &report, sizeof report);
      // An end is the last thing reported, and the leader's exit is what Reap waits for. After a
      // stop the loop goes round again, since the program may be continued.
      if (!WIFSTOPPED(report.status)) _exit(0);
      continue;
    }
    pollfd command{command_line, POLLIN, 0};
    // A SIGCHLD makes this fail with EINTR, and the loop goes back to wait4 to see what happened.
    if (ppoll(&command, 1, nullptr, &waiting_mask) <= 0) continue;
    char what = 0;
    // A closed line reads as end of file and would stay readable, so the loop would spin on it;
    // ppoll skips the negative descriptor set here.
    if (read(command_line, &what, 1) != 1) {
      command_line = -1;  // the test has gone: only the program is watched
      continue;
    }
    // SIGTTOU is ignored here, so the leader moves the foreground from the background too.
    const int terminal = open("/dev/tty", O_RDWR | O_NOCTTY);
    // StartChild closed the leader's own descriptor of the terminal, so the leader opens its
    // controlling terminal by name for just this call.
    if (terminal >= 0) {
      // The program's pid is also its process group's id, because StartChild made it the head of
      // its own group. A byte other than 'f' gives the foreground to the leader's group.
      tcsetpgrp(terminal, what == 'f' ? program : getpgrp());
      close(terminal);
    }
    [[maybe_unused]] const ssize_t answered = write(command_line, &what, 1);
  }
}

// The number of characters (not bytes) of a UTF-8 text: what it takes on the screen.
std::size_t Width(std::string_view utf8) {
  // Counts the bytes that are not UTF-8 continuation bytes (10xxxxxx). "é" is C3 A9: C3 & C0 is C0
  // and counts, A9 & C0 is 80 and does not, so the width is 1.
  return static_cast<std::size_t>(std::count_if(utf8.begin(), utf8.end(), [](char c) {
    return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  }));
}

// Pump reads each descriptor until it would block, so a blocking one would hang the test.
// Close-on-exec is set here too, which keeps the test's ends out of an executed program.
void SetNonBlocking(int fd) {
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
  fcntl(fd, F_SETFD, FD_CLOEXEC);
}

// Leaves -1 behind, the mark for "not open" that the session's methods test for, so a second call
// does nothing.
void CloseFd(int& fd) {
  if (fd >= 0) close(fd);
  fd = -1;
}

// Sends all of `bytes` on a stream socket, waiting while it is full; false when the other side
// has gone.
bool SendAll(int socket, std::string_view bytes) {
  while (!bytes.empty()) {
    // MSG_NOSIGNAL turns a vanished peer into an EPIPE error; a plain write would raise SIGPIPE,
    // which kills the process by default.
    const ssize_t sent = send(socket, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (sent > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(sent));
    } else if (sent < 0 && errno == EAGAIN) {
      // Reached from the test's end of the message line, which is non-blocking; the job's end
      // blocks inside send instead.
      pollfd writable{socket, POLLOUT, 0};
      poll(&writable, 1, 10);
    } else if (!(sent < 0 && errno == EINTR)) {
      return false;
    }
  }
  return true;
}

}  // namespace

// The newline is the frame: ReceiveMessage cuts at it, so a line that itself contains one arrives
// as two messages.
void JobChannel::Send(std::string_view line) {
  std::string message(line);
  message += '\n';
  SendAll(line_, message);
}

// Reads byte by byte so that nothing after the newline is taken from the socket and lost to the
// next call. At the end of the line or on an error it returns what it has, so an empty string
// means either an empty message or that the test has gone.
std::string JobChannel::Receive() {
  std::string line;
  char byte;
  for (;;) {
    const ssize_t count = read(line_, &byte, 1);
    if (count < 0 && errno == EINTR) continue;
    if (count != 1 || byte == '\n') return line;
    line += byte;
  }
}

// For failure messages: signal 9 with kind kSignalled gives "killed by signal 9 (Killed)".
std::string ProgramEnd::Describe() const {
  std::ostringstream out;
  switch (kind) {
    case Kind::kExited:
      out << "exited with " << code;
      break;
    case Kind::kSignalled:
      out << "killed by signal " << signal << " (" << strsignal(signal) << ")";
      break;
    case Kind::kStopped:
      out << "stopped by signal " << signal << " (" << strsignal(signal) << ")";
      break;
    case Kind::kStillRunning:
      out << "still running";
      break;
  }
  return out.str();
}

// The modes Start gives the terminal when the options name none. They differ from the driver's
// defaults in several flags and characters, so a program that puts back the defaults and not what
// it found is caught by ModesRestored.
termios PtySession::OddModes() {
  termios modes{};
  modes.c_iflag = BRKINT | ICRNL | IXON | IXANY | IMAXBEL | IUTF8;
  modes.c_oflag = OPOST | ONLCR;
  modes.c_cflag = CS8 | CREAD | HUPCL;
  modes.c_lflag = ISIG | ICANON | IEXTEN | ECHO | ECHOE | ECHOK | ECHOCTL | ECHOKE;
  modes.c_cc[VINTR] = 3;
  modes.c_cc[VQUIT] = 0x1C;
  // Ctrl-H (8) erases and, below, Ctrl-K (0x0B) kills the line, where Linux starts a terminal with
  // DEL (0x7F) and Ctrl-U (0x15).
  modes.c_cc[VERASE] = 8;
  modes.c_cc[VKILL] = 0x0B;
  modes.c_cc[VEOF] = 4;
  modes.c_cc[VTIME] = 0;
  // VMIN 1 with VTIME 0 matters once ICANON is off: a read then waits, without a timer, for at
  // least one byte.
  modes.c_cc[VMIN] = 1;
  modes.c_cc[VSTART] = 0x11;
  modes.c_cc[VSTOP] = 0x13;
  modes.c_cc[VSUSP] = 0x1A;
  modes.c_cc[VEOL] = 0;
  modes.c_cc[VREPRINT] = 0x12;
  modes.c_cc[VDISCARD] = 0x0F;
  modes.c_cc[VWERASE] = 0x17;
  modes.c_cc[VLNEXT] = 0x16;
  modes.c_cc[VEOL2] = 0x07;
  // On Linux the speed is also encoded in c_cflag, so it has to be set after the assignment to
  // c_cflag above, which would wipe it.
  cfsetispeed(&modes, B38400);
  cfsetospeed(&modes, B38400);
  return modes;
}

// Asks the driver itself: a new pseudo-terminal opened without modes has the defaults. When none
// can be opened, the result is all zeroes.
termios PtySession::DefaultModes() {
  termios modes{};
  int master = -1;
  int slave = -1;
  if (openpty(&master, &slave, nullptr, nullptr, nullptr) == 0) {
    tcgetattr(slave, &modes);
    close(master);
    close(slave);
  }
  return modes;
}

PtySession::PtySession(PtyOptions options) : options_(std::move(options)) { Start(); }

// Kills what is still running and collects the child, so that no process or zombie outlives the
// session. For a shell job the program is killed first and by its own pid, because killing the
// leader alone would leave it running.
PtySession::~PtySession() {
  if (pid_ > 0 && !reaped_) {
    if (options_.as_shell_job) {
      // Fetches the program's pid in case nothing has read the report pipe yet.
      Pump(Milliseconds(0));
      if (report_.size() >= sizeof(pid_t)) {
        pid_t program = 0;
        std::memcpy(&program, report_.data(), sizeof program);
        kill(program, SIGKILL);
      }
    }
    kill(pid_, SIGKILL);
    // Can wait without a limit, as SIGKILL cannot be caught or ignored.
    waitpid(pid_, nullptr, 0);
  }
  for (int* fd :
       {&master_, &stdout_read_, &stderr_read_, &report_read_, &message_line_, &leader_line_}) {
    CloseFd(*fd);
  }
}

std::string PtySession::PathOf(std::string_view name) const {
  return directory_ + "/" + std::string(name);
}

// Prepares everything before the fork, so the child inherits it ready made. Each failure puts its
// reason into start_error_ and returns early.
void PtySession::Start() {
  // An empty command selects the job: a function of the test, run in the forked copy of the test
  // process without an exec.
  const bool runs_job = options_.command.empty();
  if (runs_job && !options_.job) {
    start_error_ = "no command and no job";
    return;
  }
  if (options_.working_directory.empty()) {
    scratch_.emplace();
    directory_ = scratch_->path();
  } else {
    directory_ = options_.working_directory;
  }
  if (directory_.empty()) {
    start_error_ = "no working directory";
    return;
  }

  // A 0 by 0 window tells the program that the size is unknown, but the emulator still needs one.
  // With nothing given the screen is 80 by 25; a window of 100 by 30 gives a screen of 100 by 30;
  // a nonzero screen_columns or screen_rows wins over both.
  const bool window_unknown = options_.columns == 0 && options_.rows == 0;
  const int screen_columns = options_.screen_columns != 0 ? options_.screen_columns
                             : window_unknown             ? 80
                                                          : options_.columns;
  const int screen_rows = options_.screen_rows != 0 ? options_.screen_rows
                          : window_unknown          ? 25
                                                    : options_.rows;
  screen_.emplace(screen_columns, screen_rows);
  // Answers the emulator gives to the program's queries go back to the program as input.
  screen_->AnswerWith([this](std::string_view answer) {
    // The callback holds `this`, so the session must stay at its address. The descriptor is looked
    // up on each call because CloseMaster sets it to -1.
    if (master_ >= 0) {
      [[maybe_unused]] const ssize_t written = write(master_, answer.data(), answer.size());
    }
  });

  // The child closes the test's ends of these, and the exec closes them again.
  int stdout_pipe[2];
  int stderr_pipe[2];
  // Pairs that the options do not ask for stay at -1, and the closing code in both processes skips
  // negative descriptors.
  int report_pipe[2] = {-1, -1};
  int message_pair[2] = {-1, -1};
  int leader_pair[2] = {-1, -1};
  if (pipe(stdout_pipe) != 0 || pipe(stderr_pipe) != 0 ||
      (options_.as_shell_job && pipe(report_pipe) != 0) ||
      (options_.as_shell_job && socketpair(AF_UNIX, SOCK_STREAM, 0, leader_pair) != 0) ||
      (runs_job && socketpair(AF_UNIX, SOCK_STREAM, 0, message_pair) != 0)) {
    start_error_ = std::string("pipe: ") + std::strerror(errno);
    return;
  }
  stdout_read_ = stdout_pipe[0];
  stderr_read_ = stderr_pipe[0];
  report_read_ = report_pipe[0];
  message_line_ = message_pair[0];
  leader_line_ = leader_pair[0];
  // Stays blocking, unlike the others: AskLeader polls it and then reads a single byte, and Pump
  // does not touch it.
  if (leader_line_ >= 0) fcntl(leader_line_, F_SETFD, FD_CLOEXEC);
  for (int fd : {stdout_read_, stderr_read_, report_read_, message_line_}) {
    if (fd >= 0) SetNonBlocking(fd);
  }

  int slave = -1;
  // Without this option master_ and slave stay at -1, and the child, in a session of its own, has
  // no terminal at all.
  if (options_.controlling_terminal) {
    termios modes = options_.modes.value_or(OddModes());
    winsize window{};
    window.ws_col = static_cast<unsigned short>(options_.columns);
    window.ws_row = static_cast<unsigned short>(options_.rows);
    char name[128] = {};
    if (openpty(&master_, &slave, name, &modes, &window) != 0) {
      start_error_ = std::string("openpty: ") + std::strerror(errno);
      return;
    }
    // Kept so that the slave can be opened by name for single operations. A slave held open by the
    // test would keep the master from ever reporting the hang-up that Pump looks for.
    slave_name_ = name;
    // openpty may leave a flag or two to the driver; the modes are set once more, so that the
    // program meets exactly them. The snapshot is what the kernel made of them.
    tcsetattr(slave, TCSANOW, &modes);
    // Has to come before the fork, while the program cannot yet have changed anything;
    // ModesRestored compares with this.
    tcgetattr(slave, &modes_before_);
    SetNonBlocking(master_);
  }

  pid_ = fork();
  if (pid_ < 0) {
    start_error_ = std::string("fork: ") + std::strerror(errno);
    return;
  }
  if (pid_ == 0) {
    // Does not come back. If it did, the child would carry on as a second copy of the test.
    StartChild(slave, stdout_pipe[1], stderr_pipe[1], report_pipe[1], message_pair[1],
               leader_pair[1]);
  }
  // The test must drop its copies of the child's ends, or the pipes would never reach end of file
  // and the terminal would never hang up.
  for (int fd :
       {slave, stdout_pipe[1], stderr_pipe[1], report_pipe[1], message_pair[1], leader_pair[1]}) {
    if (fd >= 0) close(fd);
  }
}

// Runs in the child and finishes in an exec, an _exit or RunLeader. For a shell job it forks once
// more: the parent stays as the leader, and the new process goes on below to become the program.
void PtySession::StartChild(int slave, int stdout_write, int stderr_write, int report_write,
                            int message_line, int leader_line) {
  // Become the session leader of a new session with the terminal as its controlling terminal
  // (what forkpty does). Everything the program needs is prepared before the exec, so nothing
  // here depends on the state of the test process beyond the fork.
  setsid();
  // Only a session leader without a controlling terminal can take one, hence after setsid.
  if (slave >= 0) ioctl(slave, TIOCSCTTY, 0);
  // A copy of the master left open here would keep the terminal alive after the test's
  // CloseMaster.
  for (int* fd :
       {&master_, &stdout_read_, &stderr_read_, &report_read_, &message_line_, &leader_line_}) {
    CloseFd(*fd);
  }
  // The signal mask and ignored signals survive an exec, so whatever the test process had set
  // would otherwise reach the program.
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  for (int signal_number :
       {SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGTSTP, SIGTTIN, SIGTTOU, SIGPIPE, SIGCHLD, SIGWINCH}) {
    signal(signal_number, SIG_DFL);
  }

  if (options_.as_shell_job) {
    // The leader ignores the hang-up and only watches the program, as an interactive shell
    // whose job runs in the foreground would. Both put the program into its own process group
    // in the foreground, so neither depends on which runs first.
    signal(SIGHUP, SIG_IGN);
    // After the program's group takes the foreground the leader is in the background, where
    // tcsetpgrp would raise SIGTTOU and stop it.
    signal(SIGTTOU, SIG_IGN);
    const pid_t program = fork();
    if (program > 0) {
      setpgid(program, program);
      tcsetpgrp(slave, program);
      close(slave);
      // The message line is the job's alone: the test sees it close when the job has gone.
      if (message_line >= 0) close(message_line);
      // Must precede RunLeader: the readers of the report pipe take its first sizeof(pid_t) bytes
      // as the pid and the reports as what follows.
      [[maybe_unused]] ssize_t written = write(report_write, &program, sizeof program);
      RunLeader(program, report_write, leader_line);
    }
    if (leader_line >= 0) close(leader_line);
    setpgid(0, 0);
    tcsetpgrp(slave, getpid());
    // An ignored signal would stay ignored across the exec. The defaults return only after
    // tcsetpgrp, which may itself be called from the background.
    signal(SIGHUP, SIG_DFL);
    signal(SIGTTOU, SIG_DFL);
  }
  if (report_write >= 0) close(report_write);
  // The program gets no descriptor of the terminal; it reaches it by opening its controlling
  // terminal, /dev/tty.
  if (slave >= 0) close(slave);

  const int null_input = open("/dev/null", O_RDONLY);
  dup2(null_input, 0);
  dup2(stdout_write, 1);
  dup2(stderr_write, 2);
  // If a low descriptor was free, the open may have returned 0, 1 or 2, which is now a standard
  // stream and must stay open.
  if (null_input > 2) close(null_input);
  close(stdout_write);
  close(stderr_write);

  if (chdir(directory_.c_str()) != 0) {
    std::fprintf(stderr, "pty session: chdir %s: %s\n", directory_.c_str(), std::strerror(errno));
    // _exit skips the exit handlers and stdio buffers copied from the test process. The message
    // before it went to the stderr pipe, so the test can read it with Stderr.
    _exit(127);
  }
  // Set after the opens above, so they do not fall under the limit; 0 leaves the limit as
  // inherited.
  if (options_.max_open_files != 0) {
    const rlimit limit{options_.max_open_files, options_.max_open_files};
    setrlimit(RLIMIT_NOFILE, &limit);
  }

  if (options_.command.empty()) {
    // No core files from the jobs that crash on purpose, and a last safety net for a job that
    // hangs where no bounded wait of the test can see it.
    const rlimit no_core{0, 0};
    setrlimit(RLIMIT_CORE, &no_core);
    alarm(60);
    JobChannel channel(message_line);
    // The job's result becomes the exit code, of which the system keeps the low 8 bits: 256 would
    // be seen as 0.
    _exit(options_.job(channel));
  }

  // Built from nothing, so the test's own variables do not leak into the program apart from the
  // ones copied by name below.
  std::vector<std::string> environment = {"PATH=/usr/local/bin:/usr/bin:/bin", "TERM=xterm",
                                          "HOME=" + directory_};
  if (!options_.locale.empty()) environment.push_back("LC_ALL=" + options_.locale);
  // A sanitized build keeps its settings.
  for (const char* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"}) {
    if (const char* value = std::getenv(name))
      environment.push_back(std::string(name) + "=" + value);
  }
  // "NAME=value" replaces a variable and a bare "NAME" removes it. "TERM=dumb" drops "TERM=xterm"
  // and is added, being longer than its name; "TERM" drops it too but equals its name in size, so
  // nothing is added. Comparing with the "=" included keeps "TERM" from matching "TERMINFO=...".
  for (const std::string& entry : options_.environment) {
    const std::string name = entry.substr(0, entry.find('='));
    std::erase_if(environment, [&](const std::string& present) {
      return present.compare(0, name.size() + 1, name + "=") == 0;
    });
    if (entry.size() > name.size()) environment.push_back(entry);
  }
  // These pointers lead into the strings of `environment`, which must not change from here to the
  // exec. Both arrays must end in a null pointer.
  std::vector<char*> envp;
  for (std::string& entry : environment) envp.push_back(entry.data());
  envp.push_back(nullptr);
  std::vector<char*> argv;
  for (std::string& argument : options_.command) argv.push_back(argument.data());
  argv.push_back(nullptr);

  // No search along PATH: the first word of the command must be a path, and a relative one counts
  // from the directory entered above. This returns only on failure.
  execve(argv[0], argv.data(), envp.data());
  std::fprintf(stderr, "pty session: exec %s: %s\n", argv[0], std::strerror(errno));
  _exit(127);
}

// The raw bytes are kept from the start and not trimmed, because terminal_bytes_taken_ and the
// `from` of WaitTerminalBytes are offsets into them.
void PtySession::Feed(std::string_view bytes) {
  terminal_bytes_.append(bytes);
  if (screen_) screen_->Feed(bytes);
}

// Waits once, at most `wait`, for anything to arrive, then takes all that is there without
// blocking. It may return well before `wait` is over, so callers with a condition loop around it.
void PtySession::Pump(Milliseconds wait) {
  // A master whose slave side nobody holds open reports a hang-up at once and forever, so it is
  // left out of the poll and only tried once per call.
  std::vector<pollfd> fds;
  // While reading is stopped the master is neither polled nor read, but the pipes still are.
  const bool read_master = master_ >= 0 && !terminal_reading_stopped_;
  const bool poll_master = read_master && !master_hung_up_;
  if (poll_master) fds.push_back({master_, POLLIN, 0});
  for (int fd : {stdout_read_, stderr_read_, report_read_, message_line_}) {
    if (fd >= 0) fds.push_back({fd, POLLIN, 0});
  }
  // A negative timeout would make poll wait forever.
  Milliseconds timeout = std::max(wait, Milliseconds(0));
  // A hung-up master cannot wake the poll, so it is tried again soon in case a process opens the
  // terminal anew.
  if (read_master && master_hung_up_) timeout = std::min(timeout, Milliseconds(10));
  // With no descriptors left, poll serves as a sleep, which keeps callers' loops from spinning.
  if (!fds.empty() || timeout.count() > 0) {
    poll(fds.data(), fds.size(), static_cast<int>(timeout.count()));
  }

  char buffer[4096];
  if (read_master) {
    for (;;) {
      const ssize_t got = read(master_, buffer, sizeof buffer);
      if (got > 0) {
        master_hung_up_ = false;
        Feed({buffer, static_cast<std::size_t>(got)});
        continue;
      }
      if (got < 0 && errno == EINTR) continue;
      // On Linux EIO on the master means that no one has the slave open. It need not be final: the
      // next successful read clears the flag.
      if (got < 0 && errno == EIO) master_hung_up_ = true;
      break;
    }
  }
  // Reads until the descriptor would block. End of file closes it and sets it to -1, which ends
  // the loop and is how DrainAfterExit and ReceiveMessage learn that the other side has gone.
  const auto drain = [&buffer](int& fd, std::string& into) {
    while (fd >= 0) {
      const ssize_t got = read(fd, buffer, sizeof buffer);
      if (got > 0) {
        into.append(buffer, static_cast<std::size_t>(got));
      } else if (got == 0) {
        CloseFd(fd);
      } else if (errno != EINTR) {
        break;
      }
    }
  };
  drain(stdout_read_, stdout_);
  drain(stderr_read_, stderr_);
  drain(report_read_, report_);
  drain(message_line_, messages_);
}

// Checks the condition at least once, on fresh data, even with a timeout of zero.
template <typename Predicate>
bool PtySession::PollUntil(Predicate done, Milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  Pump(Milliseconds(0));
  while (!done()) {
    const auto now = Clock::now();
    if (now >= deadline) return false;
    const auto left = std::chrono::duration_cast<Milliseconds>(deadline - now);
    // Steps last 1 to 50 ms. With 120 ms left the step is 50, because a condition such as Reap's
    // wait4 is not announced by any descriptor; 0.4 ms is cut to 0 and raised to 1, so the loop
    // does not spin.
    Pump(std::clamp(left, Milliseconds(1), Milliseconds(50)));
  }
  return true;
}

void PtySession::Send(std::string_view bytes) {
  // Writes everything, waiting (boundedly) when the terminal's input queue is full.
  const auto deadline = Clock::now() + kDefaultTimeout;
  while (!bytes.empty() && master_ >= 0 && Clock::now() < deadline) {
    const ssize_t written = write(master_, bytes.data(), bytes.size());
    if (written > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(written));
    } else if (written < 0 && errno != EINTR && errno != EAGAIN) {
      ADD_FAILURE() << "writing to the terminal: " << std::strerror(errno);
      return;
    } else {
      // Pumping matters more than the pause: a program blocked on writing its output would not get
      // round to reading this input.
      Pump(Milliseconds(10));
    }
  }
  // Something is left over when the time ran out or the master is closed.
  if (!bytes.empty()) ADD_FAILURE() << "the terminal took no more input: " << Escaped(bytes);
}

// Splits at bytes, not characters, so an escape sequence or a multi-byte character also arrives in
// pieces with `gap` between them.
void PtySession::SendKeys(std::string_view bytes, Milliseconds gap) {
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (i > 0) {
      // The pause is the point of the call (a key after a lone Esc, say), not a wait for the
      // program; the screen keeps being read meanwhile.
      const auto until = Clock::now() + gap;
      while (Clock::now() < until) {
        Pump(std::chrono::duration_cast<Milliseconds>(until - Clock::now()));
      }
    }
    Send(bytes.substr(i, 1));
  }
}

// Without a screen, after a start that failed early, there are no rows.
std::vector<std::string> PtySession::ScreenRows() const {
  return screen_ ? screen_->Rows() : std::vector<std::string>{};
}

CursorPosition PtySession::Cursor() const { return screen_ ? screen_->Cursor() : CursorPosition{}; }

// Shows the screen as last pumped; it does not read the terminal itself.
std::string PtySession::ScreenPicture() const {
  std::ostringstream out;
  const std::vector<std::string> rows = ScreenRows();
  for (std::size_t i = 0; i < rows.size(); ++i) {
    out << (i < 10 ? " " : "") << i << " |" << rows[i] << "\n";
  }
  const CursorPosition cursor = Cursor();
  out << "cursor row " << cursor.row << ", column " << cursor.column << "\n";
  return out.str();
}

// Compares the whole screen: rows not given must be blank, so two rows on a 25-row screen demand
// 23 empty ones below. Blanks at the end of a given row are ignored. The session must have got as
// far as making its screen.
testing::AssertionResult PtySession::ExpectScreen(const std::vector<std::string>& rows,
                                                  std::optional<CursorPosition> cursor,
                                                  Milliseconds timeout) {
  std::vector<std::string> expected(static_cast<std::size_t>(screen_->rows()));
  for (std::size_t i = 0; i < rows.size() && i < expected.size(); ++i) {
    expected[i] = TrimRight(rows[i]);
  }
  if (rows.size() > expected.size()) {
    return testing::AssertionFailure()
           << "expected " << rows.size() << " rows on a screen of " << screen_->rows();
  }
  const auto matches = [&] { return ScreenRows() == expected && (!cursor || Cursor() == *cursor); };
  if (PollUntil(matches, timeout)) return testing::AssertionSuccess();

  const std::vector<std::string> actual = ScreenRows();
  // Starts at the length of "expected", so the padding of the heading cannot go negative. With a
  // widest row of 20, the heading puts "actual" at 3 + 8 + 15 = 26 and each row puts its text at 4
  // + 20 + 2 = 26.
  std::size_t width = 8;
  for (const std::string& row : expected) width = std::max(width, Width(row));
  std::ostringstream out;
  out << "the screen did not become what was expected within " << timeout.count() << " ms\n"
      << "   "
      << "expected" << std::string(width - 8 + 3, ' ') << "actual\n";
  for (std::size_t i = 0; i < expected.size(); ++i) {
    const bool differs = expected[i] != actual[i];
    out << (differs ? "!" : " ") << (i < 10 ? " " : "") << i << "|" << expected[i]
        << std::string(width - Width(expected[i]), ' ') << " |" << actual[i] << "\n";
  }
  const CursorPosition at = Cursor();
  if (cursor) {
    out << (at == *cursor ? " " : "!") << "cursor expected row " << cursor->row << ", column "
        << cursor->column << "; actual row " << at.row << ", column " << at.column << "\n";
  } else {
    out << " cursor row " << at.row << ", column " << at.column << "\n";
  }
  return testing::AssertionFailure() << out.str();
}

testing::AssertionResult PtySession::WaitRow(int row, std::string_view text, Milliseconds timeout) {
  const std::string wanted = TrimRight(text);
  const auto matches = [&] {
    const std::vector<std::string> rows = ScreenRows();
    // A row outside the screen just does not match, and the wait runs into its timeout.
    return row >= 0 && row < static_cast<int>(rows.size()) && rows[row] == wanted;
  };
  if (PollUntil(matches, timeout)) return testing::AssertionSuccess();
  return testing::AssertionFailure() << "row " << row << " did not show \"" << wanted
                                     << "\" within " << timeout.count() << " ms\n"
                                     << ScreenPicture();
}

// Searches each row by itself, so text that wraps onto the next row is not found.
testing::AssertionResult PtySession::WaitText(std::string_view text, Milliseconds timeout) {
  const auto matches = [&] {
    for (const std::string& row : ScreenRows()) {
      if (row.find(text) != std::string::npos) return true;
    }
    return false;
  };
  if (PollUntil(matches, timeout)) return testing::AssertionSuccess();
  return testing::AssertionFailure()
         << "\"" << text << "\" did not show within " << timeout.count() << " ms\n"
         << ScreenPicture();
}

void PtySession::DrainAfterExit() {
  // The program has gone: everything it wrote is in the terminal's and the pipes' queues. The
  // terminal is read until it reports that no one holds it open any more.
  const auto drained = [this] {
    return (master_ < 0 || master_hung_up_) && stdout_read_ < 0 && stderr_read_ < 0 &&
           report_read_ < 0 && message_line_ < 0;
  };
  // A hang-up seen earlier may be out of date, as the program can have opened and written to the
  // terminal since. Clearing the flag demands a new EIO, after everything queued has been read.
  master_hung_up_ = false;
  terminal_reading_stopped_ = false;
  // Bounded, because a process the program left behind may still hold the terminal or a pipe open.
  PollUntil(drained, Milliseconds(2000));
}

testing::AssertionResult PtySession::WaitTerminalBytes(std::string_view bytes, std::size_t from,
                                                       Milliseconds timeout) {
  // `from` counts from the first byte ever received. At least one byte beyond it is required, so
  // even an empty text waits for new output.
  const auto matches = [&] {
    return terminal_bytes_.size() > from && terminal_bytes_.find(bytes, from) != std::string::npos;
  };
  if (PollUntil(matches, timeout)) return testing::AssertionSuccess();
  // substr throws when it starts beyond the end, so `from` is cut to the size.
  return testing::AssertionFailure()
         << "the terminal was not sent \"" << Escaped(bytes) << "\" within " << timeout.count()
         << " ms; it was sent \""
         << Escaped(terminal_bytes_.substr(std::min(from, terminal_bytes_.size()))) << "\"";
}

// Waits for the end or, with `until_stopped`, for a stop as well. A shell job's stops come from
// the leader's reports, and its end is known once the leader itself has exited. On a timeout, or
// when the child was already collected, the ProgramEnd is returned as constructed.
ProgramEnd PtySession::Reap(bool until_stopped, Milliseconds timeout) {
  ProgramEnd end;
  if (pid_ <= 0 || reaped_) return end;
  // Counts whole reports only. With a 4-byte pid and reports of 152 bytes, 308 bytes hold two and
  // 200 hold one. The size test first keeps the unsigned subtraction from wrapping.
  const auto report_count = [this] {
    return report_.size() < sizeof(pid_t) ? 0
                                          : (report_.size() - sizeof(pid_t)) / sizeof(LeaderReport);
  };
  const auto report_at = [this](std::size_t index) {
    LeaderReport report;
    // Copied out because a report behind the pid need not be aligned for its type.
    std::memcpy(&report, report_.data() + sizeof(pid_t) + index * sizeof report, sizeof report);
    return report;
  };

  if (options_.as_shell_job && until_stopped) {
    // reports_taken_ counts the stops already handed out, so each is returned once, even if it
    // came before this call.
    if (!PollUntil([&] { return report_count() > reports_taken_; }, timeout)) return end;
    const LeaderReport report = report_at(reports_taken_);
    if (WIFSTOPPED(report.status)) {
      ++reports_taken_;
      return EndFromStatus(report.status, report.usage);
    }
    // It ended instead of stopping: reap the leader and say how it ended.
  }

  int status = 0;
  rusage usage{};
  pid_t got = 0;
  // Waiting through PollUntil keeps the output flowing; a program blocked on a full pipe or
  // terminal could not end.
  PollUntil(
      [&] {
        got = wait4(pid_, &status, WNOHANG | (until_stopped ? WUNTRACED : 0), &usage);
        // An error, -1, also ends the wait and is sorted out below.
        return got != 0;
      },
      timeout);
  if (got <= 0) return end;
  if (WIFSTOPPED(status)) return EndFromStatus(status, usage);
  // From now on the pid may belong to another process, so Kill and the destructor check this flag
  // before they signal.
  reaped_ = true;
  // Must come before the reports are counted, as the leader's last one may still be in the pipe.
  DrainAfterExit();
  if (!options_.as_shell_job) return EndFromStatus(status, usage);
  if (report_count() == 0) {
    ADD_FAILURE() << "the shell job's leader ended without a report";
    return end;
  }
  // The leader exits right after reporting the program's end, so that report is the last.
  const LeaderReport last = report_at(report_count() - 1);
  return EndFromStatus(last.status, last.usage);
}

ProgramEnd PtySession::WaitExit(Milliseconds timeout) { return Reap(false, timeout); }

// Also returns when the program ends instead of stopping; the kind of the result tells which.
ProgramEnd PtySession::WaitStopped(Milliseconds timeout) { return Reap(true, timeout); }

// For a shell job pid_ is the leader's, so the program's own is taken from the head of the report
// pipe, waiting for it if needed. -1 means there is none to give.
pid_t PtySession::ProgramPid() {
  if (pid_ <= 0) return -1;
  if (!options_.as_shell_job) return pid_;
  PollUntil([this] { return report_.size() >= sizeof(pid_t); }, kDefaultTimeout);
  pid_t program = -1;
  if (report_.size() >= sizeof(pid_t)) std::memcpy(&program, report_.data(), sizeof program);
  return program;
}

void PtySession::SendMessage(std::string_view line) {
  if (message_line_ < 0) {
    ADD_FAILURE() << "no message line: a program has none, and this job has gone";
    return;
  }
  std::string message(line);
  message += '\n';
  if (!SendAll(message_line_, message)) ADD_FAILURE() << "the job has gone: " << Escaped(line);
}

// Lines already received are still handed out after the job has gone. From "ready\ndo" it returns
// "ready" and keeps "do" for later. nullopt stands for both a timeout and a job that left no
// complete line.
std::optional<std::string> PtySession::ReceiveMessage(Milliseconds timeout) {
  const auto line_or_gone = [this] {
    return messages_.find('\n') != std::string::npos || message_line_ < 0;
  };
  PollUntil(line_or_gone, timeout);
  const std::size_t end = messages_.find('\n');
  if (end == std::string::npos) return std::nullopt;
  std::string line = messages_.substr(0, end);
  messages_.erase(0, end + 1);
  return line;
}

// Returns what came since the last call, after pumping until one round of `quiet` adds nothing
// from the terminal.
std::string PtySession::TakeTerminalOutput(Milliseconds quiet) {
  // Without a quiet time this reads only what is there now.
  std::size_t seen = terminal_bytes_.size();
  Pump(quiet);
  while (quiet.count() > 0 && terminal_bytes_.size() != seen) {
    seen = terminal_bytes_.size();
    Pump(quiet);
  }
  std::string output = terminal_bytes_.substr(terminal_bytes_taken_);
  // Only the mark moves; the bytes stay for TerminalBytes and WaitTerminalBytes.
  terminal_bytes_taken_ = terminal_bytes_.size();
  return output;
}

// The reference is to the session's own buffer, which grows with later pumps; copy it to compare
// before and after.
const std::string& PtySession::Stdout() {
  Pump(Milliseconds(0));
  return stdout_;
}

const std::string& PtySession::Stderr() {
  Pump(Milliseconds(0));
  return stderr_;
}

const std::string& PtySession::TerminalBytes() {
  Pump(Milliseconds(0));
  return terminal_bytes_;
}

// Signals the program and not the leader of a shell job, and does nothing once the end has been
// collected.
void PtySession::Kill(int signal_number) {
  const pid_t target = ProgramPid();
  if (target > 0 && !reaped_) kill(target, signal_number);
}

void PtySession::MoveToBackground() { AskLeader('b'); }

void PtySession::MoveToForeground() { AskLeader('f'); }

// Returns once the leader has echoed the byte, which it does after its tcsetpgrp call, so the test
// need not wait for the move separately.
void PtySession::AskLeader(char what) {
  if (leader_line_ < 0) {
    ADD_FAILURE() << "only a shell job has a leader to move it";
    return;
  }
  char answer = 0;
  pollfd line{leader_line_, POLLIN, 0};
  if (write(leader_line_, &what, 1) != 1 ||
      poll(&line, 1, static_cast<int>(kDefaultTimeout.count())) != 1 ||
      read(leader_line_, &answer, 1) != 1 || answer != what) {
    ADD_FAILURE() << "the shell job's leader did not move the job ('" << what << "')";
  }
}

void PtySession::CloseMaster() {
  // Saves the output still queued, which closing the master would throw away.
  Pump(Milliseconds(0));
  CloseFd(master_);
}

void PtySession::ResizeWindow(int columns, int rows) {
  winsize window{};
  window.ws_col = static_cast<unsigned short>(columns);
  window.ws_row = static_cast<unsigned short>(rows);
  // The kernel sends SIGWINCH to the foreground group if the size changed. The emulated screen
  // keeps its own size.
  if (master_ >= 0) ioctl(master_, TIOCSWINSZ, &window);
}

// Writes from the slave side, as another process on the same terminal would, so the bytes reach
// the screen as output and not the program as input. O_NOCTTY keeps the test from acquiring the
// terminal.
void PtySession::WriteToTerminal(std::string_view bytes) {
  const int fd = open(slave_name_.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    ADD_FAILURE() << "opening " << slave_name_ << ": " << std::strerror(errno);
    return;
  }
  while (!bytes.empty()) {
    const ssize_t written = write(fd, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) break;
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  close(fd);
}

std::optional<termios> PtySession::ModesNow() const {
  // Once the master is closed, the system may give the slave's name to another terminal.
  if (slave_name_.empty() || master_ < 0) return std::nullopt;
  termios modes{};
  const int fd = open(slave_name_.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd >= 0) {
    const bool ok = tcgetattr(fd, &modes) == 0;
    close(fd);
    if (ok) return modes;
  }
  return std::nullopt;
}

// Asks the slave how many bytes are ready to be read; on Linux, with ICANON on, only finished
// lines count. It does not pump, so output stays unread meanwhile.
testing::AssertionResult PtySession::WaitInputQueued(int count, Milliseconds timeout) {
  if (slave_name_.empty() || master_ < 0) {
    return testing::AssertionFailure() << "the terminal is gone";
  }
  const int fd = open(slave_name_.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return testing::AssertionFailure() << "opening " << slave_name_;
  int queued = 0;
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < deadline) {
    if (ioctl(fd, FIONREAD, &queued) == 0 && queued >= count) {
      close(fd);
      return testing::AssertionSuccess();
    }
    std::this_thread::sleep_for(Milliseconds(2));
  }
  close(fd);
  return testing::AssertionFailure() << queued << " bytes queued, not " << count;
}

// Leaves modes_before_ alone, so ModesRestored still compares with the modes from the start.
void PtySession::SetModes(const termios& modes) const {
  if (slave_name_.empty() || master_ < 0) return;
  const int fd = open(slave_name_.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    ADD_FAILURE() << "opening " << slave_name_ << ": " << std::strerror(errno);
    return;
  }
  if (tcsetattr(fd, TCSANOW, &modes) != 0) {
    ADD_FAILURE() << "setting the modes of " << slave_name_ << ": " << std::strerror(errno);
  }
  close(fd);
}

testing::AssertionResult PtySession::ModesRestored() const {
  const std::optional<termios> now = ModesNow();
  if (!now) return testing::AssertionFailure() << "the terminal's modes cannot be read";
  if (testing::AssertionResult same = SameModes(*now, modes_before_); !same) {
    return testing::AssertionFailure() << "the terminal's modes were not given back:\n"
                                       << same.message();
  }
  return testing::AssertionSuccess();
}

// Lists each difference and not just the first. For flags it also shows the bits that changed:
// expected 0xb and found 0x3 differ in 0x8.
testing::AssertionResult SameModes(const termios& actual, const termios& expected) {
  std::ostringstream differences;
  const auto flags = [&](const char* name, tcflag_t was, tcflag_t is) {
    if (was != is) {
      differences << std::hex << name << " expected 0x" << was << ", is 0x" << is << " (bits 0x"
                  << (was ^ is) << " differ)\n"
                  << std::dec;
    }
  };
  flags("c_iflag", expected.c_iflag, actual.c_iflag);
  flags("c_oflag", expected.c_oflag, actual.c_oflag);
  flags("c_cflag", expected.c_cflag, actual.c_cflag);
  flags("c_lflag", expected.c_lflag, actual.c_lflag);
  if (expected.c_line != actual.c_line) {
    // The braces convert to int, since a cc_t would be printed as a character.
    differences << "c_line expected " << int{expected.c_line} << ", is " << int{actual.c_line}
                << "\n";
  }
  for (int i = 0; i < NCCS; ++i) {
    if (expected.c_cc[i] != actual.c_cc[i]) {
      differences << "c_cc[" << i << "] expected " << int{expected.c_cc[i]} << ", is "
                  << int{actual.c_cc[i]} << "\n";
    }
  }
  if (cfgetispeed(&expected) != cfgetispeed(&actual) ||
      cfgetospeed(&expected) != cfgetospeed(&actual)) {
    differences << "the line speed differs\n";
  }
  if (differences.str().empty()) return testing::AssertionSuccess();
  return testing::AssertionFailure() << differences.str();
}

// Makes bytes printable for messages: ESC followed by "[A" becomes \x1B[A. A backslash is doubled
// so that it cannot be mistaken for the start of an escape.
std::string Escaped(std::string_view bytes) {
  std::string out;
  for (char c : bytes) {
    // Unsigned, because a negative char would be widened and printed as FFFFFFC3 where C3 is
    // meant.
    const auto byte = static_cast<unsigned char>(c);
    if (byte == '\\') {
      out += "\\\\";
    } else if (byte >= 0x20 && byte < 0x7F) {
      out += c;
    } else {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", byte);
      out += hex;
    }
  }
  return out;
}

}  // namespace posix_test
