#pragma once
// The owner of a C stream. Whoever opens a FILE* holds it in a CFile, so
// that every way out of a reader or writer closes it; Close() tells whether
// closing succeeded, for the callers that report a failed close.
#include <cstdio>
#include <string>

class CFile {
public:
    CFile() noexcept = default;
    explicit CFile(std::FILE* file) noexcept : file_(file) {}
    ~CFile() { Reset(); }
    CFile(const CFile&) = delete;
    CFile& operator=(const CFile&) = delete;
    CFile(CFile&& other) noexcept : file_(other.Release()) {}
    CFile& operator=(CFile&& other) noexcept {
        if (this != &other) Reset(other.Release());
        return *this;
    }

    // std::fopen; the owner is empty when the file cannot be opened.
    static CFile Open(const std::string& name, const char* mode) noexcept {
        return CFile(std::fopen(name.c_str(), mode));
    }

    // The stream for the C library's functions (null when none is open). It
    // stays owned: never hand it to fclose.
    std::FILE* get() const noexcept { return file_; }
    operator std::FILE*() const noexcept { return file_; }

    // Closes the stream; true when it closed without error or none was open.
    bool Close() noexcept {
        if (file_ == nullptr) return true;
        std::FILE* file = Release();
        return std::fclose(file) == 0;
    }
    // Closes the stream held, if any, without looking at the result, and
    // takes `file` instead.
    void Reset(std::FILE* file = nullptr) noexcept {
        if (file_ != nullptr && file_ != file) std::fclose(file_);
        file_ = file;
    }
    // Gives the stream up without closing it.
    std::FILE* Release() noexcept {
        std::FILE* file = file_;
        file_ = nullptr;
        return file;
    }

private:
    std::FILE* file_ = nullptr;
};

// The directory part of a file name (up to its last '/'; "." for a name
// without one, "/" for a file at the root).
std::string DirectoryOf(const std::string& name);
// True when the directory a file would be created in exists: no file can be
// created in a directory that does not.
bool DirectoryOfFileExists(const std::string& name);

// Creates a new, empty file beside `name` under a fresh name of its own
// (`name` followed by ".XXXXXX"): exclusively, so never through a link, and
// with the permissions std::fopen gives a new file. A writer fills it and
// renames it into place, so that no reader sees a half-written file. Returns
// its descriptor and puts its name in `tempName`; -1 when it cannot be made.
int CreateFileBeside(const std::string& name, std::string& tempName);

// Writes `text` as the whole content of the file `name`: into a new file
// beside it that is then renamed into place, so that a failed write leaves
// the old file as it was. False when any part fails.
bool WriteFileAnew(const std::string& name, const std::string& text);

// Appends `text` to the file `name` (created when missing); false when it
// cannot be opened, written or closed.
bool AppendToFile(const std::string& name, const std::string& text);
