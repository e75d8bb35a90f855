// The handler of SIGINT, SIGTERM and SIGHUP. It does only what a handler may: it notes the
// signal, has the runtime cancel the statement in progress, and gives all three signals back
// their default action, so that a second one ends the process at once.
#include "run/signals.h"

#include <zbk/zbkapp.h>

#include <csignal>

#include "db/interruption.h"

namespace {

constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};

void set_action(void (*handler)(int)) {
    struct sigaction act = {};
    act.sa_handler = handler;
    sigemptyset(&act.sa_mask);
    for (int s : kSignals) sigaddset(&act.sa_mask, s);
    act.sa_flags = SA_RESTART;
    for (int s : kSignals) sigaction(s, &act, nullptr);
}

extern "C" void on_signal(int sig) {
    set_action(SIG_DFL);
    interrupt_signal = sig;
    zbk_interrupt();
}

}  // namespace

void catch_interruptions() { set_action(on_signal); }
