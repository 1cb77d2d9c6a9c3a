#include "platform/posix/end_signals.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>

namespace platform::posix {

namespace {

constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP};

volatile sig_atomic_t write_fd = -1;

void Note(int signal) {
  const int saved = errno;
  const unsigned char byte = static_cast<unsigned char>(signal);
  // A full pipe has a signal waiting already: this one may be lost.
  [[maybe_unused]] const ssize_t written = write(write_fd, &byte, 1);
  errno = saved;
}

void Handle(void (*handler)(int)) {
  struct sigaction action = {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  // Whatever the main thread was waiting in goes on: the loop looks at the pipe afterwards.
  action.sa_flags = SA_RESTART;
  for (const int signal : kSignals) sigaction(signal, &action, nullptr);
}

}  // namespace

std::unique_ptr<EndSignals> EndSignals::Catch() {
  int ends[2];
  if (pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0) return nullptr;
  write_fd = ends[1];
  Handle(Note);
  return std::unique_ptr<EndSignals>(new EndSignals(ends[0], ends[1]));
}

EndSignals::EndSignals(int read_end, int write_end) : read_end_(read_end), write_end_(write_end) {}

EndSignals::~EndSignals() {
  Handle(SIG_DFL);
  write_fd = -1;
  close(read_end_);
  close(write_end_);
}

int EndSignals::Take() {
  unsigned char bytes[16];
  int taken = 0;
  for (ssize_t n; (n = read(read_end_, bytes, sizeof bytes)) > 0 || (n < 0 && errno == EINTR);) {
    if (n > 0 && taken == 0) taken = bytes[0];
  }
  return taken;
}

}  // namespace platform::posix
