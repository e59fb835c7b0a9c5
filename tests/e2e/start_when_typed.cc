// start_when_typed COUNT PROGRAM [ARGUMENT...]: waits until COUNT bytes typed at the
// controlling terminal wait in its input queue, then runs PROGRAM in its own place, so that a
// test can type ahead of a program's start without racing it. Exits 3 when the bytes do not
// arrive within five seconds.
#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdlib>

int main(int argc, char** argv) {
  if (argc < 3) return 2;
  const int count = std::atoi(argv[1]);
  const int terminal = open("/dev/tty", O_RDONLY | O_NOCTTY | O_CLOEXEC);
  if (terminal < 0) return 2;
  for (int i = 0; i < 2500; ++i) {
    int waiting = 0;
    if (ioctl(terminal, FIONREAD, &waiting) == 0 && waiting >= count) {
      close(terminal);
      execv(argv[2], argv + 2);
      return 2;
    }
    usleep(2000);
  }
  return 3;
}
