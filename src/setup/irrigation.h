#pragma once
// One irrigation type of "[irrigation_table]"; position 0 of the table
// carries the number of types in its code.
#include <cstdint>

struct IrrigationTableEntry {
    int32_t code = 0;
};
