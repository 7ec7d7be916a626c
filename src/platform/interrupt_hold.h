// SIGINT and SIGTERM held back while work must not be cut short. While a
// hold lives, the two signals are blocked in the thread that made it and in
// every thread it starts afterwards, so one that arrives stays pending: the
// work asks requested() and winds down, and release() then lets the signal
// end the process with its default action, as if it had just arrived.
//
// No handler runs: nothing happens asynchronously, and the winding down is
// ordinary code. A signal that the process ignores (as a parent may arrange)
// or blocks already is not held: it stays ignored or blocked.
#pragma once

namespace tvq::sys {

class InterruptHold {
 public:
  InterruptHold();
  // Releases the hold if release() was not called.
  ~InterruptHold();
  InterruptHold(const InterruptHold&) = delete;
  InterruptHold& operator=(const InterruptHold&) = delete;

  // Whether SIGINT or SIGTERM has arrived since the hold began. Safe on
  // every thread.
  bool requested() const;

  // Unblocks the signals again. If one arrived meanwhile, the process ends
  // here, killed by that signal. Only the thread that made the hold may
  // call it, once the threads it started have ended.
  void release();

 private:
  bool held_int_ = false;
  bool held_term_ = false;
};

}  // namespace tvq::sys
