// The runtime's interruption: zbk_interrupt, which a signal handler may call, cancels the
// statement in progress at each open connection through the target its engine registered, and
// the engines map the failure it causes to 57014.
#pragma once

namespace zbk::interrupt {

// How an engine cancels the statement in progress at one connection. Called from a signal
// handler: async-signal-safe, and harmless when no statement is running.
class Target {
public:
    virtual void cancel() noexcept = 0;

protected:
    ~Target() = default;
};

// A connection's target, registered while the connection is open. A connection beyond the
// few places there are is not cancelled (the caller still stops at its next check).
void watch(Target* t);
void unwatch(Target* t);

// True once zbk_interrupt was called in this process: a cancelled statement's failure is then
// the interruption's, not a timeout's.
bool requested();

// True from zbk_interrupt to the program's next ROLLBACK, by which it has acted on it: no lock
// wait starts or goes on meanwhile, also when the signal came between two statements, where
// there was nothing to cancel.
bool pending();
void acted_on();

}  // namespace zbk::interrupt
