#include "framework/cfile.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

int CreateFileBeside(const std::string& name, std::string& tempName) {
    std::string pattern = name + ".XXXXXX";
    const int fd = ::mkstemp(pattern.data());
    if (fd < 0) return -1;
    // mkstemp makes the file for its owner alone; fopen would honour umask.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ::fchmod(fd, static_cast<mode_t>(0666 & ~mask));
    tempName = pattern;
    return fd;
}
