#pragma once
// Fixtures of the table and code-check tests: a temporary control file and a
// set-up object with a small grid table.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "framework/errorcode.h"
#include "framework/gridtable.h"
#include "setup/defltuzr.h"

namespace tables_test {

// A fresh directory under /tmp, removed with its files at the end.
class TempDir {
public:
    TempDir() {
        std::string pattern = "/tmp/zelbo_tables_XXXXXX";
        std::vector<char> buffer(pattern.begin(), pattern.end());
        buffer.push_back('\0');
        char* made = mkdtemp(buffer.data());
        if (made == nullptr) throw std::runtime_error("mkdtemp failed");
        path_ = made;
    }
    ~TempDir() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    std::string Write(const std::string& name, const std::string& text) const {
        std::string file = path_ + "/" + name;
        std::ofstream(file, std::ios::binary) << text;
        return file;
    }

private:
    std::string path_;
};

// A set-up object reading `controlText` as its control file.
struct SetupUnderTest {
    explicit SetupUnderTest(const std::string& controlText = "")
        : gridinfo(kGridTableSize, FreshGridTableEntry()) {
        const std::string file = dir.Write("run.cntrl", controlText);
        int status = -1;
        ini = std::make_unique<defaultini>(status, out, file, 1, gridinfo.data());
        EXPECT_EQ(status, 0);
        out.str("");
    }
    ~SetupUnderTest() {
        ini->FreeTables();
        for (int p = 1; p < gridmaxanzahl; ++p) {
            if (gridinfo[p].data != nullptr)
                ini->free_matrix(gridinfo[p].data, 1, ini->nrows, 1, ini->ncols);
            gridinfo[p].data = nullptr;
        }
        ini->FreeMemory();
    }

    // Runs `action` and gives the code it raised (0 when none).
    template <typename Action>
    int CodeOf(Action action) {
        try {
            action();
        } catch (const ErrorCode& e) {
            return e.code;
        }
        return 0;
    }

    TempDir dir;
    std::ostringstream out;
    std::vector<GridTableEntry> gridinfo;
    std::unique_ptr<defaultini> ini;
};

}  // namespace tables_test
