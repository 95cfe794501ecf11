/*
 * Replaces or extends whole files and works out the directory a file name lies in. A replacement
 * is written to a temporary sibling and then renamed over the target, while an append goes
 * straight into the target.
 */
#include "framework/cfile.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

int CreateFileBeside(const std::string& name, std::string& tempName) {
    std::string pattern = name + ".XXXXXX";
    // mkstemp overwrites the X's in place, so the pattern must be a writable string.
    const int fd = ::mkstemp(pattern.data());
    if (fd < 0) return -1;
    // mkstemp makes the file for its owner alone; fopen would honour umask.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ::fchmod(fd, static_cast<mode_t>(0666 & ~mask));
    tempName = pattern;
    return fd;
}

std::string DirectoryOf(const std::string& name) {
    const std::size_t slash = name.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return name.substr(0, slash);
}

bool DirectoryOfFileExists(const std::string& name) {
    struct stat info;
    return ::stat(DirectoryOf(name).c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool WriteFileAnew(const std::string& name, const std::string& text) {
    std::string temp;
    const int fd = CreateFileBeside(name, temp);
    if (fd < 0) return false;
    CFile f(::fdopen(fd, "w"));
    // When fdopen fails it has not taken over the descriptor, which must still be closed by hand.
    if (!f) {
        ::close(fd);
        std::remove(temp.c_str());
        return false;
    }
    // Close comes before rename because it flushes buffered text: a full disk then shows up while
    // the old file is still in place.
    const bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size() && f.Close() &&
                    std::rename(temp.c_str(), name.c_str()) == 0;
    if (!ok) std::remove(temp.c_str());
    return ok;
}

bool AppendToFile(const std::string& name, const std::string& text) {
    CFile f = CFile::Open(name, "a+");
    return f && std::fwrite(text.data(), 1, text.size(), f) == text.size() && f.Close();
}
