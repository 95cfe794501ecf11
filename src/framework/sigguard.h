#pragma once
#include <csignal>
#include <string>

// SIGINT waits while a file is read or written: it is blocked, not ignored,
// so that an interrupt pressed during the output of a step reaches the run's
// handler as soon as the file is complete instead of being lost. The
// disposition itself is left as it was (the run's handler, or the default
// outside a run), also when the operation fails.
class InterruptGuard {
public:
    InterruptGuard();
    ~InterruptGuard();
    InterruptGuard(const InterruptGuard&) = delete;
    InterruptGuard& operator=(const InterruptGuard&) = delete;

private:
    sigset_t saved_;
    bool valid_ = false;
};

// Puts `directory` in front of a relative file name exactly as written (no
// separator added); names that begin with '/' or '~' and an empty directory
// leave the name unchanged.
void PrefixFileName(std::string& name, const std::string& directory);
