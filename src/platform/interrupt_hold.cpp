#include "platform/interrupt_hold.h"

#include <pthread.h>
#include <signal.h>

namespace tvq::sys {

namespace {

// Whether one of the held signals is pending for the process or this
// thread; `which` names it.
bool pending_among(bool held_int, bool held_term, int* which) {
  sigset_t pending;
  sigemptyset(&pending);
  if (::sigpending(&pending) != 0) return false;
  if (held_int && sigismember(&pending, SIGINT) == 1) {
    if (which != nullptr) *which = SIGINT;
    return true;
  }
  if (held_term && sigismember(&pending, SIGTERM) == 1) {
    if (which != nullptr) *which = SIGTERM;
    return true;
  }
  return false;
}

// A signal is held unless the process ignores it or blocks it already. An
// ignored signal must not be blocked: a blocked signal stays pending even
// when ignored, and releasing it would then end the process.
bool holdable(int signal_number, const sigset_t& blocked) {
  struct sigaction current {};
  if (::sigaction(signal_number, nullptr, &current) != 0) return false;
  return current.sa_handler != SIG_IGN && sigismember(&blocked, signal_number) == 0;
}

}  // namespace

InterruptHold::InterruptHold() {
  sigset_t blocked;
  sigemptyset(&blocked);
  if (::pthread_sigmask(SIG_BLOCK, nullptr, &blocked) != 0) return;
  held_int_ = holdable(SIGINT, blocked);
  held_term_ = holdable(SIGTERM, blocked);
  sigset_t ours;
  sigemptyset(&ours);
  if (held_int_) sigaddset(&ours, SIGINT);
  if (held_term_) sigaddset(&ours, SIGTERM);
  if (::pthread_sigmask(SIG_BLOCK, &ours, nullptr) != 0) held_int_ = held_term_ = false;
}

InterruptHold::~InterruptHold() { release(); }

bool InterruptHold::requested() const { return pending_among(held_int_, held_term_, nullptr); }

void InterruptHold::release() {
  if (!held_int_ && !held_term_) return;
  int signal_number = 0;
  const bool arrived = pending_among(held_int_, held_term_, &signal_number);
  sigset_t ours;
  sigemptyset(&ours);
  if (held_int_) sigaddset(&ours, SIGINT);
  if (held_term_) sigaddset(&ours, SIGTERM);
  held_int_ = held_term_ = false;
  if (arrived) {
    // The default action, whatever was installed: the run ends as the
    // signal asks, and the parent sees which signal it was.
    struct sigaction default_action {};
    default_action.sa_handler = SIG_DFL;
    sigemptyset(&default_action.sa_mask);
    ::sigaction(signal_number, &default_action, nullptr);
  }
  // A pending signal is delivered as soon as it is unblocked.
  ::pthread_sigmask(SIG_UNBLOCK, &ours, nullptr);
  if (arrived) ::raise(signal_number);
}

}  // namespace tvq::sys
