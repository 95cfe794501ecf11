#pragma once
// Fixtures of the table and code-check tests: a temporary control file and a
// set-up object with a small grid table.
#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "framework/errorcode.h"
#include "framework/gridtable.h"
#include "setup/defltuzr.h"
#include "testutil.h"

namespace tables_test {

// A set-up object reading `controlText` as its control file.
struct SetupUnderTest {
    explicit SetupUnderTest(const std::string& controlText = "")
        : gridinfo(kGridTableSize, FreshGridTableEntry()) {
        const std::string file = dir.write("run.cntrl", controlText);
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

    TempDir dir;
    std::ostringstream out;
    std::vector<GridTableEntry> gridinfo;
    std::unique_ptr<defaultini> ini;
};

}  // namespace tables_test
