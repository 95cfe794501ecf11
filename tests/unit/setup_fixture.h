#pragma once
// Helpers of the set-up object tests, on top of the shared test utilities.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "framework/errorcode.h"
#include "framework/gridtable.h"
#include "setup/defltuzr.h"
#include "testutil.h"

namespace setup_test {

inline int CountOf(const std::string& text, const std::string& pattern) {
    int n = 0;
    for (std::size_t at = text.find(pattern); at != std::string::npos;
         at = text.find(pattern, at + 1))
        ++n;
    return n;
}

// A grid table as the application creates it.
inline std::vector<GridTableEntry> FreshTable() {
    std::vector<GridTableEntry> t(kGridTableSize, FreshGridTableEntry());
    t[0] = GridTableEntry();
    return t;
}

}  // namespace setup_test
