#pragma once
// Geometry of station meshes: the main direction of a roughly regular mesh
// of stations, the mean station spacing along the turned axes, the step
// searches from a station to its mesh neighbours, the four stations around
// a cell with the bilinear value between them, and the columns of a mesh
// for the splines. Pure functions over station arrays (positions 1..count),
// safe to call from any thread.
#include <array>
#include <ostream>
#include <vector>

// Coordinates of the stations of one file, positions 1..count.
struct MeshStations {
    int count = 0;
    const double* x = nullptr;
    const double* y = nullptr;
};

// Direction of a mesh: the slope in degrees by which the frame is turned to
// align it (a mean direction of 0..175 degrees, less 90 above 45, so rows
// and columns may change places) and the anisotropy ratio that turns the
// frame (0.995), or slope 0 and ratio 1 when the mesh lies along the grid
// axes or has no direction.
struct MeshOrientation {
    float slope = 0;
    float ratio = 1;
};

// From the unrotated coordinates: every station picks its nearest
// neighbour (preferring one that has not picked it), the directions are
// counted in 18 classes of 10 degrees, and the mean direction of the
// fullest class is the slope. A station left without a neighbour (every
// other one has picked it) has no direction and is not counted.
MeshOrientation DetectMeshDirection(const MeshStations& s);

// Mean distance from a station to its nearest station to the right and
// above it (rotated frame); -9999 when no station has such a neighbour.
struct MeshSpacing {
    double x = -9999;
    double y = -9999;
};
MeshSpacing MeanStationSpacing(const MeshStations& rotated);

// The first station k with x + dxMin < x_k < x + dxMax and
// y + dyMin < y_k < y + dyMax; 0 when there is none.
int FindStationInBox(const MeshStations& s, double x, double y, double dxMin, double dxMax,
                     double dyMin, double dyMax);

// Whether any of flags[1..n] is not 0.
bool AnyFlagRaised(const int* flags, int n);

// One mesh step from a station: the station about one spacing away along
// the axis, within the relative tolerance across and along it.
enum class MeshStep { MinusX, PlusX, MinusY, PlusY };
struct MeshSteps {
    double spacingX = -9999;
    double spacingY = -9999;
    double tolerance = 0.25;
};
// 0 when `from` is 0 or no station lies in the step's box; a spacing that
// was never measured (no neighbours) finds nothing.
int StepFrom(const MeshStations& s, const MeshSteps& steps, int from, MeshStep step);

// The station nearest to (x, y), the first on ties; 0 without stations.
int NearestMeshStation(const MeshStations& s, double x, double y);

// The corners of the mesh cell around a point (rotated frame): k2 the
// corner with the smaller x and larger y, k1 its neighbour along x, k3 its
// neighbour along y, k4 the opposite corner; 0 for a corner not found.
struct LookupCorners {
    int k1 = 0, k2 = 0, k3 = 0, k4 = 0;
};
LookupCorners ChooseCellCorners(const MeshStations& s, const MeshSteps& steps, double x, double y);

// Bilinear value between the four corners at (x, y), not clamped to the
// mesh cell. `fallback` is set when the caller must use its inverse
// distance value instead: a corner missing or without a valid value, or a
// mesh cell of zero width or height. value[1..count] with the variable's
// nodata magnitude N (valid means at least -N).
struct BilinearOutcome {
    bool fallback = true;
    float value = 0;
};
BilinearOutcome BilinearCell(const LookupCorners& corners, const MeshStations& rotated,
                             const double* value, float nodataValue, double x, double y);

// value + elevation x perMetre, the combination of two station files; the
// missing marker (-N - 1) when either of them is missing.
float AddElevationTerm(float value, float perMetre, float elevation, float nodataValue);

// The stations arranged as mesh columns, each listed from the top (largest
// y): a column starts at the westernmost station not yet placed and walks
// down and then up by mesh steps.
std::vector<std::vector<int>> FormMeshColumns(const MeshStations& s, const MeshSteps& steps);
// Whether every column holds as many stations as the first.
bool ColumnsOfEqualLength(const std::vector<std::vector<int>>& columns);

// The columns as a spline mesh: every column as long as the first, and at
// least two rows and two columns, without which no node could be
// interpolated. Otherwise prints the mesh message and raises 70.
void RequireSplineMesh(const std::vector<std::vector<int>>& columns, std::ostream& out);
