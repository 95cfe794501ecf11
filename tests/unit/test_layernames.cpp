// Internal and file names of the per-layer grids.
#include <gtest/gtest.h>

#include "framework/layernames.h"

TEST(LayerNames, InternalNameIsTheBaseNameAndTheLayer) {
    EXPECT_EQ(LayerGridName("throughfall", 0), "throughfall0");
    EXPECT_EQ(LayerGridName("root_depth", 1), "root_depth1");
    // The layer number is appended as plain decimal digits, without separator or padding, so layer
    // 12 gives leaf_area_index12.
    EXPECT_EQ(LayerGridName("leaf_area_index", 12), "leaf_area_index12");
}

// The suffix goes before the first '.' that follows the last '/', or at the end when the file part
// has none: a.b/etr.tab with layer 10 keeps its directory and becomes a.b/etr_Layer_10.tab.
TEST(LayerNames, FileNameTakesTheLayerBeforeTheExtension) {
    struct Case {
        const char* file;
        int layer;
        const char* expected;
    } cases[] = {
        {"etr.grd", 1, "etr_Layer_1.grd"},
        {"etr.v2.grd", 3, "etr_Layer_3.v2.grd"},  // the extension from the first '.'
        {"out/etr.grd", 2, "out/etr_Layer_2.grd"},
        {"./out/etr", 2, "./out/etr_Layer_2"},  // a '.' of the directory is no extension
        {"a.b/etr.tab", 10, "a.b/etr_Layer_10.tab"},
        {"etr", 4, "etr_Layer_4"},
        {"", 1, "_Layer_1"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(LayerFileName(c.file, c.layer), c.expected) << c.file << " layer " << c.layer;
}

TEST(LayerNames, LayerIsReadBackFromTheFileName) {
    EXPECT_EQ(LayerOfFileName("etr_Layer_12.grd"), "12");
    EXPECT_EQ(LayerOfFileName("out/etr_Layer_3"), "3");
    EXPECT_EQ(LayerOfFileName("etr.grd"), "1") << "a grid without layers is layer 1";
    // The round trip goes through a.b/etr_Layer_7.v2.tab, so reading must stop at the '.' after
    // the digits.
    EXPECT_EQ(LayerOfFileName(LayerFileName("a.b/etr.v2.tab", 7)), "7");
}
