/*
 * Waits on one descriptor through ppoll or, where that is lacking, through pselect, translating
 * poll's event bits into descriptor sets and the sets back into revents.
 */
#include "host/posix/descriptor_wait.h"

#include <sys/select.h>

#include <cerrno>

namespace host {

#if VIGENERE_HAVE_PPOLL

int WaitForDescriptor(pollfd& descriptor, const timespec* timeout, const sigset_t& mask) {
  return ppoll(&descriptor, 1, timeout, &mask);
}

#else

int WaitForDescriptor(pollfd& descriptor, const timespec* timeout, const sigset_t& mask) {
  descriptor.revents = 0;
  // FD_SET with a number outside 0 to FD_SETSIZE - 1 would write outside the set.
  if (descriptor.fd < 0 || descriptor.fd >= FD_SETSIZE) {
    errno = EINVAL;
    return -1;
  }
  fd_set readable;
  fd_set writable;
  FD_ZERO(&readable);
  FD_ZERO(&writable);
  if ((descriptor.events & POLLIN) != 0) FD_SET(descriptor.fd, &readable);
  if ((descriptor.events & POLLOUT) != 0) FD_SET(descriptor.fd, &writable);
  const int ready = pselect(descriptor.fd + 1, &readable, &writable, nullptr, timeout, &mask);
  // After an error the sets are unspecified, so they go unread and revents stays 0.
  if (ready <= 0) return ready;
  if (FD_ISSET(descriptor.fd, &readable)) descriptor.revents |= POLLIN;
  if (FD_ISSET(descriptor.fd, &writable)) descriptor.revents |= POLLOUT;
  return 1;
}

#endif

}  // namespace host
