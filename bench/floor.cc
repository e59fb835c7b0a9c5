// floor: the least a program can do to hold the vigenere dialogue on a terminal, as the yardstick
// for the session benchmark. It opens /dev/tty, takes the same raw mode as vigenere, writes the
// whole start screen in one write and echoes every key with one write (Enter as CR LF). It ends
// after the given number of Enters, or when the terminal's input ends, giving the modes back.
//
// Usage: floor START-SCREEN [ENTERS]
//   START-SCREEN  the exact bytes of the start screen (the session driver passes the bytes that
//                 vigenere itself drew, so both draw the same)
//   ENTERS        end after this many Enters; 0 or absent: run until the input ends
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>

namespace {

int tty = -1;
termios original_modes{};

void GiveModesBack() { tcsetattr(tty, TCSADRAIN, &original_modes); }

// A signal ends the floor at once; the terminal gets its modes back first.
void EndOnSignal(int signal_number) {
  GiveModesBack();
  _exit(128 + signal_number);
}

// Writes all of `bytes` in one call; a short write or EINTR is finished, as any careful program
// must, but it does not happen on a terminal with room in its queue.
bool WriteAll(const char* bytes, std::size_t count) {
  while (count > 0) {
    const ssize_t written = write(tty, bytes, count);
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes += written;
    count -= static_cast<std::size_t>(written);
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  const char* start_screen = argc > 1 ? argv[1] : "";
  const long enters_to_end = argc > 2 ? std::strtol(argv[2], nullptr, 10) : 0;

  tty = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (tty < 0 || tcgetattr(tty, &original_modes) != 0) {
    static const char kNoTerminal[] = "floor: no terminal\n";
    [[maybe_unused]] ssize_t ignored = write(2, kNoTerminal, sizeof kNoTerminal - 1);
    return 1;
  }
  struct sigaction action {};
  action.sa_handler = EndOnSignal;
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
  sigaction(SIGHUP, &action, nullptr);

  // The same modes as vigenere takes: no echo, no line editing, no flow control, no translation,
  // one byte at a time; only the interrupt character stays.
  termios raw = original_modes;
  raw.c_iflag &=
      ~static_cast<tcflag_t>(IXON | IXOFF | ICRNL | INLCR | IGNCR | ISTRIP | INPCK | BRKINT);
  raw.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ICANON | IEXTEN);
  raw.c_cflag |= CS8;
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  raw.c_cc[VSUSP] = _POSIX_VDISABLE;
  raw.c_cc[VQUIT] = _POSIX_VDISABLE;
  tcsetattr(tty, TCSANOW, &raw);

  int status = 0;
  if (!WriteAll(start_screen, std::strlen(start_screen))) status = 129;
  long enters = 0;
  char keys[64];
  while (status == 0 && (enters_to_end == 0 || enters < enters_to_end)) {
    const ssize_t count = read(tty, keys, sizeof keys);
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) {
      status = 129;  // The terminal hung up or its input ended.
      break;
    }
    for (ssize_t i = 0; i < count && (enters_to_end == 0 || enters < enters_to_end); ++i) {
      const auto key = static_cast<unsigned char>(keys[i]);
      bool written = true;
      if (key == '\r') {
        written = WriteAll("\r\n", 2);
        ++enters;
      } else if (key >= 0x20) {
        written = WriteAll(&keys[i], 1);
      }  // Other control keys are ignored, as vigenere ignores most of them.
      if (!written) {
        status = 129;
        break;
      }
    }
  }
  GiveModesBack();
  return status;
}
