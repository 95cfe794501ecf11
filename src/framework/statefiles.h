#pragma once
// The state files written in one run. Routing writes the storage content
// file anew and the soil model adds its part behind it: a writer that finds
// its file here adds to what this run wrote before, any other writer
// creates its file anew, so that a file never holds parts of an older run.
#include <string>
#include <vector>

class StateFileLog {
public:
    // `path` has been written in this run.
    void Add(const std::string& path);
    // True when `path` names a file written in this run: the same name, or
    // another name of the same file.
    bool Holds(const std::string& path) const;
    void Clear() { paths_.clear(); }

private:
    std::vector<std::string> paths_;
};
