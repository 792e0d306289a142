#include "platform/signals.h"

#ifndef _WIN32
#include <signal.h>

#include <iterator>
#endif

namespace torvane {

#ifdef _WIN32

// Windows ends a process without signals: nothing to ignore or to hold.
void ignoreOutputSignals() {}
uint32_t holdTerminationSignals() { return 0; }
void releaseTerminationSignals(uint32_t) {}

#else

namespace {

// Every catchable signal whose default action ends the process, but those
// that report a fault of the process itself (SIGSEGV and the like), which
// cannot wait. SIGKILL and SIGSTOP cannot be held back.
constexpr int kTerminationSignals[] = {SIGHUP,  SIGINT,  SIGQUIT,   SIGTERM, SIGPIPE, SIGALRM,
                                       SIGUSR1, SIGUSR2, SIGVTALRM, SIGPROF, SIGXCPU, SIGXFSZ,
                                       SIGPOLL};
constexpr uint32_t kSignalCount = std::size(kTerminationSignals);
static_assert(kSignalCount <= 32, "one bit of the held set per signal");

}  // namespace

void ignoreOutputSignals() {
  signal(SIGPIPE, SIG_IGN);
  signal(SIGXFSZ, SIG_IGN);
}

uint32_t holdTerminationSignals() {
  sigset_t wanted, before;
  sigemptyset(&wanted);
  for (int signal : kTerminationSignals) sigaddset(&wanted, signal);
  if (sigprocmask(SIG_BLOCK, &wanted, &before) != 0) return 0;
  // Only those not blocked already are released again later.
  uint32_t held = 0;
  for (uint32_t i = 0; i < kSignalCount; ++i)
    if (sigismember(&before, kTerminationSignals[i]) == 0) held |= 1u << i;
  return held;
}

void releaseTerminationSignals(uint32_t held) {
  if (held == 0) return;
  sigset_t released;
  sigemptyset(&released);
  for (uint32_t i = 0; i < kSignalCount; ++i)
    if ((held >> i & 1) != 0) sigaddset(&released, kTerminationSignals[i]);
  sigprocmask(SIG_UNBLOCK, &released, nullptr);
}

#endif

}  // namespace torvane
