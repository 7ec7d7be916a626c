/*
 * Tests InterruptHold, which blocks SIGINT and SIGTERM while it lasts, notes whether one arrived,
 * and on release lets a pending signal end the process by that signal. The death tests run their
 * bodies in a child, which uses an _exit code to report what went wrong if it survives the
 * release. Signals that were already ignored or blocked when the hold began are left as they were.
 */
#include "platform/interrupt_hold.h"

#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <thread>

namespace {

using tvq::sys::InterruptHold;

// Reads the calling thread's mask without changing it, because the new set passed is null.
bool blocked(int signal_number) {
  sigset_t mask;
  sigemptyset(&mask);
  ::pthread_sigmask(SIG_BLOCK, nullptr, &mask);
  return sigismember(&mask, signal_number) == 1;
}

// Exit codes of the child that tell what went wrong before the release.
constexpr int kNotRequested = 3;
constexpr int kNotSeenByThread = 4;
constexpr int kSurvived = 5;

TEST(InterruptHoldDeathTest, ASignalWaitsForTheReleaseAndThenEndsTheProcessByIt) {
  for (int signal_number : {SIGINT, SIGTERM}) {
    // The worker sends the signal itself and polls requested, so the signal arrives while every
    // thread has it blocked.
    EXPECT_EXIT(
        {
          InterruptHold hold;
          // A thread started under the hold blocks the signal too and sees it.
          bool seen = false;
          std::thread worker([&] {
            ::kill(::getpid(), signal_number);
            while (!hold.requested()) ::usleep(1000);
            seen = true;
          });
          worker.join();
          if (!seen) ::_exit(kNotSeenByThread);
          if (!hold.requested()) ::_exit(kNotRequested);
          hold.release();
          ::_exit(kSurvived);
        },
        ::testing::KilledBySignal(signal_number), "")
        << signal_number;
  }
}

TEST(InterruptHoldDeathTest, AHandlerDoesNotKeepTheProcessAlive) {
  // Even with a handler installed before the hold, release must end the process by SIGTERM instead
  // of running the handler.
  EXPECT_EXIT(
      {
        ::signal(SIGTERM, [](int) {});
        InterruptHold hold;
        ::kill(::getpid(), SIGTERM);
        hold.release();
        ::_exit(kSurvived);
      },
      ::testing::KilledBySignal(SIGTERM), "");
}

TEST(InterruptHoldDeathTest, AnIgnoredOrAlreadyBlockedSignalIsLeftAlone) {
  // SIGTERM is ignored and SIGINT already blocked before the hold, so neither may count as
  // requested, and afterwards SIGINT must stay blocked and SIGTERM unblocked, which exit code 0
  // reports.
  EXPECT_EXIT(
      {
        ::signal(SIGTERM, SIG_IGN);
        sigset_t interrupt;
        sigemptyset(&interrupt);
        sigaddset(&interrupt, SIGINT);
        ::pthread_sigmask(SIG_BLOCK, &interrupt, nullptr);
        {
          InterruptHold hold;
          ::kill(::getpid(), SIGTERM);
          ::kill(::getpid(), SIGINT);
          if (hold.requested()) ::_exit(kNotRequested);
        }
        ::_exit(blocked(SIGINT) && !blocked(SIGTERM) ? 0 : kSurvived);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST(InterruptHold, WithoutASignalTheRunGoesOnWithTheSignalsAsBefore) {
  ASSERT_FALSE(blocked(SIGINT));
  {
    InterruptHold hold;
    EXPECT_TRUE(blocked(SIGINT));
    EXPECT_TRUE(blocked(SIGTERM));
    EXPECT_FALSE(hold.requested());
    // Release restores the earlier mask at once, and leaving the scope afterwards changes nothing
    // more.
    hold.release();
    EXPECT_FALSE(blocked(SIGINT));
    EXPECT_FALSE(blocked(SIGTERM));
  }
  EXPECT_FALSE(blocked(SIGINT));
}

}  // namespace
