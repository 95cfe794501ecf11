#pragma once
#include <cstdint>
#include <string>

// One registration of a statistics table in the application's registry.
struct StatisticDescriptor {
    int64_t rowDate[4] = {0, 0, 0, 0};  // year, month, day, hour of the last completed row
    int64_t columnCount = 0;
    const double* rowValues = nullptr;
    const double* auxValues = nullptr;
    const double* areaFractions = nullptr;
    const std::string* descriptionText = nullptr;
    const int64_t* zoneCodes = nullptr;
};

constexpr int kStatisticDescriptorCount = 100;
