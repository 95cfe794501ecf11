#pragma once
// Names of per-layer grids. The internal name of layer k is the base name
// followed by k ("%s%d"), layer 0 holding the total over the vegetation
// layers; the file of layer k >= 1 inserts "_Layer_" and k before the
// extension of the layer-0 file name.
#include <string>

std::string LayerGridName(const std::string& baseName, int layer);

// The extension starts at the first '.' after the directory part, as in the
// names of the output grids; a name without one gets "_Layer_k" appended.
std::string LayerFileName(const std::string& fileName, int layer);

// The layer a file name of LayerFileName stands for: the text after
// "_Layer_" up to the next '.', or "1" for a name without "_Layer_".
std::string LayerOfFileName(const std::string& fileName);
