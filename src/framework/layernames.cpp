/*
 * Builds the names of per-layer grids and reads the layer back out of a file name, by plain string
 * work without checking the layer's range.
 */
#include "framework/layernames.h"

#include "framework/gridfile.h"

std::string LayerGridName(const std::string& baseName, int layer) {
    return baseName + std::to_string(layer);
}

std::string LayerFileName(const std::string& fileName, int layer) {
    const std::size_t slash = fileName.rfind('/');
    const std::size_t dot = fileName.find('.', slash == std::string::npos ? 0 : slash + 1);
    const std::string extension = dot == std::string::npos ? std::string() : fileName.substr(dot);
    return DerivedFileName(fileName, "_Layer_" + std::to_string(layer) + extension);
}

std::string LayerOfFileName(const std::string& fileName) {
    const std::size_t at = fileName.find("_Layer_");
    if (at == std::string::npos) return "1";
    // 7 is the length of "_Layer_", so "x_Layer_12.grd" leaves "12.grd", then "12".
    const std::string rest = fileName.substr(at + 7);
    return rest.substr(0, rest.find('.'));
}
