#pragma once
#include <csignal>
#include <string>

// SIGINT is ignored while a file is read or written; afterwards the
// disposition in force before comes back (the run's interrupt handler, or
// the default outside a run), also when the operation fails.
class InterruptGuard {
public:
    InterruptGuard();
    ~InterruptGuard();
    InterruptGuard(const InterruptGuard&) = delete;
    InterruptGuard& operator=(const InterruptGuard&) = delete;

private:
    struct sigaction saved_;
    bool valid_ = false;
};

// Puts `directory` in front of a relative file name exactly as written (no
// separator added); names that begin with '/' or '~' and an empty directory
// leave the name unchanged.
void PrefixFileName(std::string& name, const std::string& directory);
