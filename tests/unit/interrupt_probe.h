#pragma once
#include <pthread.h>

#include <csignal>

// True while SIGINT is blocked for the calling thread (file operations
// hold it back until they are complete).
inline bool InterruptBlocked() {
    sigset_t now;
    pthread_sigmask(SIG_BLOCK, nullptr, &now);
    return sigismember(&now, SIGINT) == 1;
}
