#pragma once
// One multilayer land-use type of "[multilayer_landuse]": a stack of
// vegetation layers, each a land-use type of the land-use table.
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "framework/records.h"

struct MultilayerLanduseEntry {
    MultilayerLanduseEntry() = default;
    explicit MultilayerLanduseEntry(int32_t c) : code(c) {}

    std::string name;
    int32_t code = 0;
    int32_t layerCount = 1;
    // Position 0 holds layerCount; 1..layerCount the land-use code of each
    // layer, land-use table positions once the codes are checked.
    std::vector<int32_t> Landuse_Layers;
    // The layer codes as read.
    std::vector<int32_t> layerCodes;
    double k_extinct = 0.3;
    double LAI_scale = 10.0;
};

// Fills one record from its entry text. Raises 110 on failure.
void ParseMultilayerLanduseEntry(MultilayerLanduseEntry& record, std::ostream& out,
                                 const std::string& text);

// Reads the integer list of key (codes separated by "," or ";") into list,
// position 0 holding the count, and gives the count. A part that holds
// more than one number (codes separated by blanks) is refused: false after
// a message.
bool ReadKeyIntList(const MultilayerLanduseEntry& record, std::ostream& out,
                    const std::string& text, const std::string& key, std::vector<int32_t>& list,
                    int32_t& count);
