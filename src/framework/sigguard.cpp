/*
 * Blocks SIGINT during a guard's lifetime, and completes relative file names with a directory.
 */
#include "framework/sigguard.h"

#include <pthread.h>

InterruptGuard::InterruptGuard() {
    sigset_t block;
    sigemptyset(&block);
    sigaddset(&block, SIGINT);
    valid_ = pthread_sigmask(SIG_BLOCK, &block, &saved_) == 0;
}

InterruptGuard::~InterruptGuard() {
    // Restoring the saved mask lets guards nest: an inner one leaves SIGINT blocked.
    if (valid_) pthread_sigmask(SIG_SETMASK, &saved_, nullptr);
}

void PrefixFileName(std::string& name, const std::string& directory) {
    if (directory.empty()) return;
    if (!name.empty() && (name[0] == '/' || name[0] == '~')) return;
    name.insert(0, directory);
}
