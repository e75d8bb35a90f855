// zbk_interrupt: the cancel of the statements in progress, for a signal handler. The registered
// targets live in a small table of atomic pointers, so that the handler reads a whole pointer
// whatever the program was doing when the signal came.
#include "common/interrupt.h"

#include <atomic>
#include <csignal>

#include "zbk/zbkapp.h"

namespace zbk::interrupt {

namespace {

constexpr int kPlaces = 8;
std::atomic<Target*> places[kPlaces];
volatile sig_atomic_t was_requested = 0;
volatile sig_atomic_t is_pending = 0;

static_assert(std::atomic<Target*>::is_always_lock_free, "a signal handler reads the places");

}  // namespace

void watch(Target* t) {
    for (auto& p : places) {
        Target* empty = nullptr;
        if (p.compare_exchange_strong(empty, t)) return;
    }
}

void unwatch(Target* t) {
    for (auto& p : places) {
        Target* mine = t;
        if (p.compare_exchange_strong(mine, nullptr)) return;
    }
}

bool requested() { return was_requested != 0; }

bool pending() { return is_pending != 0; }

void acted_on() { is_pending = 0; }

}  // namespace zbk::interrupt

extern "C" void zbk_interrupt(void) {
    using namespace zbk::interrupt;
    was_requested = 1;
    is_pending = 1;
    for (auto& p : places)
        if (Target* t = p.load()) t->cancel();
}
