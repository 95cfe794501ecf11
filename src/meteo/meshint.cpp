// The station meshes of a meteorological variable (the direction of the
// mesh, the station spacing, the corner stations of the bilinear methods,
// the spline mesh) and the elevation regression fitted per step. The
// geometry and the arithmetic live in meshes.cpp, splines.cpp and
// regfit.cpp.
#include "framework/errorcode.h"
#include "framework/gridfile.h"
#include "meteo/meteoint.h"
#include "meteo/regfit.h"

// ComputeStationSpacing has to run before this is used, since it sets the three members;
// ChooseLookupStations and BuildSplineMesh both take their steps from here.
MeshSteps meteointerpol::Steps() const {
    return MeshSteps{meshSpacingX, meshSpacingY, meshTolerance};
}

// The result only points into the coordinate vectors and owns nothing, so it must not outlive a
// resize of them.
MeshStations meteointerpol::RotatedStations(int file) const {
    return MeshStations{stationCount[file], stationXRot[file].data(), stationYRot[file].data()};
}

// Works on the unrotated coordinates, because the slope found here is what the frame is then
// turned by. For a method without a station mesh, slope and ratio keep their present values.
void meteointerpol::DetectMeshOrientation() {
    if (!UsesStationMesh(method)) return;
    const MeshOrientation o =
        DetectMeshDirection(MeshStations{stationCount[0], stationX[0].data(), stationY[0].data()});
    anisotropySlope = o.slope;
    anisotropyRatio = o.ratio;
}

void meteointerpol::ComputeStationSpacing() {
    // Set here on every call, so a tolerance assigned earlier does not survive.
    meshTolerance = 0.25;
    msg() << "calculating average horizontal and vertical distance to the next station...\n";
    const MeshSpacing m = MeanStationSpacing(RotatedStations(0));
    meshSpacingX = m.x;
    meshSpacingY = m.y;
    msg() << "avg. horizontal distance: " << meshSpacingX << " m\n"
          << "avg. vertical   distance: " << meshSpacingY << " m\n";
}

int meteointerpol::FindStationInBox(double x, double y, double dxMin, double dxMax, double dyMin,
                                    double dyMax) {
    // The leading :: selects the free function; inside the class the plain name would find this
    // member, which takes no stations.
    return ::FindStationInBox(RotatedStations(0), x, y, dxMin, dxMax, dyMin, dyMax);
}

int meteointerpol::AnyFlagSet(const int* flags, int n) { return AnyFlagRaised(flags, n) ? 1 : 0; }

void meteointerpol::ChooseLookupStations(int fileCount) {
    std::ostream& out = msg();
    out << "choosing look-up-stations...";
    const MeshSteps steps = Steps();
    // One extra row and column let the 1-based row and column index the flat table directly: with
    // ncols = 10, row 2 and column 3 land at 2 * 11 + 3 = 25. BilinearValue must use the same
    // formula.
    const std::size_t cells = static_cast<std::size_t>(nrows + 1) * (ncols + 1);
    for (int f = 0; f < fileCount && f < 2; ++f) {
        // The stations of a second file lie where those of the first do.
        const MeshStations stations = RotatedStations(f);
        // Cells skipped below, outside the row's range or without a zone, keep four zero corners,
        // which BilinearCell answers with its fallback.
        lookupStations[f].assign(cells, LookupCorners{});
        for (int r = 1; r <= nrows; ++r) {
            const RowRange range = GridRowRange(*this, r);
            for (int c = range.first; c <= range.last; ++c) {
                if (zoneGrid[r][c] == nodata_value) continue;
                lookupStations[f][static_cast<std::size_t>(r) * (ncols + 1) + c] =
                    ChooseCellCorners(stations, steps, cellX[r][c], cellY[r][c]);
            }
            out << ".";
        }
        out << "\n";
    }
}

// The point must be in the rotated frame, like the stations. If the lookup table is empty, before
// ChooseLookupStations or after ReleaseMeshes, the zero corners send the call to the inverse
// distance value. Station k has to be the same place in both files, since corners found in the
// first select values from the second.
float meteointerpol::BilinearValue(int file, int row, int column, double* work, double x,
                                   double y) {
    // The corners of the first file serve both files.
    const LookupCorners corners =
        lookupStations[0].empty()
            ? LookupCorners{}
            : lookupStations[0][static_cast<std::size_t>(row) * (ncols + 1) + column];
    const BilinearOutcome b =
        BilinearCell(corners, RotatedStations(file), stationValue[file].data(), nodataValue, x, y);
    if (!b.fallback) return b.value;
    return InverseDistanceAnisotropic(file, work, x, y);
}

// Lays the columns out as 1-based matrices, with row 1 at the top and column 1 starting from the
// westernmost station. ReleaseMeshes frees them and has to run before another build, because the
// pointers are simply replaced here.
void meteointerpol::BuildSplineMesh(int) {
    const std::vector<std::vector<int>> columns = FormMeshColumns(RotatedStations(0), Steps());
    // Has to come before the matrices: the loops below read every column up to the length of the
    // first.
    RequireSplineMesh(columns, msg());
    meshRows = static_cast<int64_t>(columns.front().size());
    meshColumns = static_cast<int64_t>(columns.size());
    meshStation = matrix(1, meshRows, 1, meshColumns);
    meshValues = matrix(1, meshRows, 1, meshColumns);
    meshWork = matrix(1, meshRows, 1, meshColumns);
    meshX = matrix(1, meshRows, 1, meshColumns);
    meshY = matrix(1, meshRows, 1, meshColumns);
    for (int64_t j = 1; j <= meshColumns; ++j)
        for (int64_t i = 1; i <= meshRows; ++i) {
            const int k = columns[static_cast<std::size_t>(j - 1)][static_cast<std::size_t>(i - 1)];
            // The station number is stored as a float, which is exact up to 16777216, and
            // ComputeSplineGrids casts it back to an index.
            meshStation[i][j] = static_cast<float>(k);
            meshX[i][j] = static_cast<float>(stationXRot[0][static_cast<std::size_t>(k)]);
            meshY[i][j] = static_cast<float>(stationYRot[0][static_cast<std::size_t>(k)]);
        }
    if (method == InterpolationMethod::splineWithElevation)
        secondSplineGrid = matrix(1, nrows, 1, ncols);
    // Missing node values are the variable's own missing marker.
    splines = std::make_unique<TSplines>(
        meshX, meshY, cellX, cellY, meshRows, meshX[meshRows][1], meshY[meshRows][1], meshSpacingX,
        meshSpacingY, MissingMarker(nodataValue), xllcorner, yllcorner, cellsize, meshColumns,
        nrows, ncols, nodata_value, anisotropySlope, 1.0, 0, zoneGrid, &msg(), objectName);
}

// The mesh positions are shared by the files and only the values change. Both spline calls use the
// same meshValues and meshWork, so one file must be finished before the next overwrites them. A
// second file goes to secondSplineGrid, which BuildSplineMesh allocates only for
// splineWithElevation.
void meteointerpol::ComputeSplineGrids() {
    if (!splines) return;
    const int files = StationFileCount(method);
    for (int f = 0; f < files; ++f) {
        for (int64_t i = 1; i <= meshRows; ++i)
            for (int64_t j = 1; j <= meshColumns; ++j)
                meshValues[i][j] = static_cast<float>(
                    stationValue[f][static_cast<std::size_t>(meshStation[i][j])]);
        splines->PrepareColumnSplines(meshValues, meshWork);
        splines->FillSplineGrid(meshValues, meshWork, f == 0 ? resultGrid : secondSplineGrid);
    }
}

// Can be called repeatedly: the pointers are null afterwards, so a second call frees nothing.
void meteointerpol::ReleaseMeshes() {
    for (std::vector<LookupCorners>& l : lookupStations) {
        l.clear();
        // clear() alone would keep the capacity, and the table has an entry for every grid cell.
        l.shrink_to_fit();
    }
    // The splines were built from meshX and meshY, so they go before those matrices are freed.
    splines.reset();
    if (secondSplineGrid != nullptr) free_matrix(secondSplineGrid, 1, nrows, 1, ncols);
    // free_matrix needs the bounds used at allocation, so meshRows and meshColumns may be zeroed
    // only after this loop.
    for (float** m : {meshStation, meshValues, meshWork, meshX, meshY})
        if (m != nullptr) free_matrix(m, 1, meshRows, 1, meshColumns);
    secondSplineGrid = meshStation = meshValues = meshWork = meshX = meshY = nullptr;
    meshRows = meshColumns = 0;
}

double meteointerpol::Determinant3(const double* c1, const double* c2, const double* c3) {
    // Without the leading :: this would call itself without end.
    return ::Determinant3(c1, c2, c3);
}

// Copies the fit into the members used by the variable. On an early return the earlier
// coefficients stay as they are. Unlike the mesh methods, the fit receives the unrotated
// coordinates.
void meteointerpol::FitElevationRegression(int file) {
    // A variable holds one regression set, fitted from its first file.
    if (file != 0 || stationValue[0].empty()) return;
    ElevationFitParameters p;
    p.lowerInversion = lowerInversion;
    p.upperInversion = upperInversion;
    p.tolerance = tolerance;
    p.clusterRange = clusterRange;
    p.overlap = overlap;
    p.nodataValue = nodataValue;
    const FitStations s{stationCount[0], stationValue[0].data(), stationAltitude[0].data(),
                        stationX[0].data(), stationY[0].data()};
    const RegressionSet r = FitElevationBands(s, p);
    // Coefficient positions run from 1 to 3; position 0 is not copied.
    for (int k = 1; k <= 3; ++k) {
        regressionA[k] = r.a[k];
        regressionB[k] = r.b[k];
    }
    h1 = r.h1;
    h2 = r.h2;
    c0 = r.c0;
    cx = r.cx;
    cy = r.cy;
}
