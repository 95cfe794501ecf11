/*
 * Remembers the paths written in this run and recognises them again.
 */
#include "framework/statefiles.h"

#include <filesystem>
#include <system_error>

void StateFileLog::Add(const std::string& path) {
    if (!Holds(path)) paths_.push_back(path);
}

bool StateFileLog::Holds(const std::string& path) const {
    for (const std::string& p : paths_) {
        if (p == path) return true;
        std::error_code ec;
        // Without an existing file the comparison reports through `ec`, which counts as no match.
        if (std::filesystem::equivalent(p, path, ec) && !ec) return true;
    }
    return false;
}
