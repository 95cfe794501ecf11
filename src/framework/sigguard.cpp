#include "framework/sigguard.h"

#include <cstring>

InterruptGuard::InterruptGuard() {
    struct sigaction ignore;
    std::memset(&ignore, 0, sizeof ignore);
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    valid_ = sigaction(SIGINT, &ignore, &saved_) == 0;
}

InterruptGuard::~InterruptGuard() {
    if (valid_) sigaction(SIGINT, &saved_, nullptr);
}

void PrefixFileName(std::string& name, const std::string& directory) {
    if (directory.empty()) return;
    if (!name.empty() && (name[0] == '/' || name[0] == '~')) return;
    name.insert(0, directory);
}
