#pragma once
// What every unit test may need: a temporary directory, a working directory
// for the length of a test, the text of a file, the code a body raised, and a
// small basin that passes the whole set-up.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

#include "framework/errorcode.h"

// A fresh directory under the system's temporary directory, removed with
// everything in it when the test ends.
class TempDir {
public:
    TempDir() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "zelbo-test-XXXXXX").string();
        char* made = mkdtemp(pattern.data());
        if (made == nullptr) std::abort();
        path_ = made;
    }
    ~TempDir() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::string file(const std::string& name) const { return (path_ / name).string(); }

    // Writes text to a file of the directory and returns its path.
    std::string write(const std::string& name, const std::string& text) const {
        std::string p = file(name);
        std::ofstream(p, std::ios::binary) << text;
        return p;
    }

private:
    std::filesystem::path path_;
};

// Runs the test inside another working directory (files a test object
// writes to its working directory, such as "modell.log", land there).
class WorkingDirectory {
public:
    explicit WorkingDirectory(const std::filesystem::path& dir)
        : previous_(std::filesystem::current_path()) {
        std::filesystem::current_path(dir);
    }
    ~WorkingDirectory() { std::filesystem::current_path(previous_); }
    WorkingDirectory(const WorkingDirectory&) = delete;
    WorkingDirectory& operator=(const WorkingDirectory&) = delete;

private:
    std::filesystem::path previous_;
};

// The whole content of a file, empty when it cannot be read.
inline std::string ReadFileText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Runs `body` and returns the code of the ErrorCode it raised, 0 when it
// raised none (0 is no error code of the model).
template <typename Body>
int CodeOf(Body&& body) {
    try {
        body();
    } catch (const ErrorCode& e) {
        return e.code;
    }
    return 0;
}

// A small basin that passes the whole set-up and runs without
// meteorological variables (one step): two zones on 4 x 5 cells of 100 m,
// an elevation model, a land-use grid and table, an albedo grid, every module
// switched off; outputs go to the directory. Returns the path of its control
// file.
inline std::string WriteSmallBasin(const TempDir& dir) {
    const std::string header =
        "ncols 5\nnrows 4\nxllcorner 1000\nyllcorner 2000\ncellsize 100\nnodata_value -9999\n";
    dir.write("zones.asc", header +
                               "-9999 -9999 7 7 -9999\n-9999 7 7 3 3\n7 7 3 3 -9999\n"
                               "-9999 -9999 -9999 3 -9999\n");
    const std::string plane = "500 510 520 530 540\n";
    dir.write("dem.asc", header + plane + plane + plane + plane);
    const std::string uniform = "5 5 5 5 5\n";
    dir.write("landuse.asc", header + uniform + uniform + uniform + uniform);
    std::string text =
        "[output_interval]\n24\n0\n0\n60\nDefaultOutputDirectory = " + dir.file("") +
        "\n\n"
        "[output_list]\n2\n3\n7\n\n"
        "[coordinates]\n50.5\n12.25\n15\n1\n\n"
        "[meteo_data_count]\n0\n\n[meteo_names]\n\n"
        "[model_time]\n0\n1\n1\n2000\n24\n2\n1\n2000\n\n"
        "[zone_grid]\n" +
        dir.file("zones.asc") +
        "\n\n"
        "[elevation_model]\n" +
        dir.file("dem.asc") +
        "\n\n"
        "[standard_grids]\n1\n" +
        dir.file("landuse.asc") +
        " landuse 0\n\n"
        "[variable_grids]\n1\nalbedo.grd albedo 0 0.2\n0\n0\n\n"
        "[radiation_correction]\n0\n60\n\n"
        "[region_transition_distance]\n500\n\n"
        "[landuse_table]\n1\n5 forest 0.15 91 92 93 94 95 96 97 98 99 100 101 102 1 120 240 366 "
        "4 5 6 4.5 1 1.1 1.2 1.3 0.8 0.9 0.95 0.85 1.0 1.2 1.25 1.1\n\n"
        "[soil_table]\n0\n\n"
        "[substance_transport]\n0\n";
    for (const char* module :
         {"RegionalSuperposition", "evapotranspiration", "snow_model", "interception_model",
          "infiltration_model", "soil_model", "routing_model"})
        text += std::string("\n[") + module + "]\n0\n60\n";
    text += "\n[precipitation_correction]\n0\n0\n1\n0\n1\n0\n";
    return dir.write("basin.ctl", text);
}
