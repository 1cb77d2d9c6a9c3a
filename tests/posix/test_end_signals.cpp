/*
 * Raises end signals in the test process itself and checks that the catcher turns each one into a
 * readable descriptor and a single Take. Destroying the catcher must give SIGTERM its default
 * action back.
 */
#include <gtest/gtest.h>
#include <poll.h>

#include <csignal>

#include "platform/posix/end_signals.h"

namespace {

bool Readable(int fd) {
  pollfd ready{fd, POLLIN, 0};
  // A timeout of 0 makes poll return at once, so an idle descriptor gives false.
  return poll(&ready, 1, 0) == 1;
}

TEST(EndSignals, EachIsNotedForTheLoopAndTheProcessGoesOn) {
  auto signals = platform::posix::EndSignals::Catch();
  ASSERT_NE(signals, nullptr);
  EXPECT_EQ(signals->Take(), 0);
  for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
    SCOPED_TRACE(signal);
    std::raise(signal);
    EXPECT_TRUE(Readable(signals->Fd()));
    EXPECT_EQ(signals->Take(), signal);
    EXPECT_FALSE(Readable(signals->Fd()));
    EXPECT_EQ(signals->Take(), 0);
  }
  // Two before the loop looks: the first is told, and both are used up.
  std::raise(SIGHUP);
  std::raise(SIGTERM);
  EXPECT_EQ(signals->Take(), SIGHUP);
  EXPECT_EQ(signals->Take(), 0);
  signals.reset();
  struct sigaction now = {};
  sigaction(SIGTERM, nullptr, &now);
  EXPECT_EQ(now.sa_handler, SIG_DFL);
}

}  // namespace
