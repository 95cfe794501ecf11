/*
 * Carries values from the nodes of a mesh, whose columns may slant, to the cells of the model grid
 * with two passes of one-dimensional natural cubic splines. The constructor lays an intermediate
 * grid of finer or equal nodes over the mesh and ties each valid cell to one node.
 * PrepareColumnSplines then yields the second derivatives down the mesh columns, which
 * FillSplineGrid needs together with the same values. It evaluates the columns on the intermediate
 * rows, splines along those rows and hands each cell its node's value. Line buffers and search
 * positions are members shared by both passes, so one object works on one field at a time.
 */
#include "meteo/splines.h"

#include <algorithm>
#include <cmath>

#include "framework/angles.h"
#include "framework/errorcode.h"

namespace {

// An end slope this large is above the 9.9e29 limit in ComputeSpline and selects the natural end,
// where the second derivative is zero.
constexpr double kNaturalSlope = 1e30;
// An intermediate grid beyond this many rows or columns cannot be held.
constexpr double kMaxNodes = 1e9;

// Truncation toward zero of a node offset, or false when the offset cannot
// be a node index at all.
bool TruncatedIndex(double t, int64_t& index) {
    // Written as a negated comparison so that NaN fails too; converting NaN or an oversized double
    // to an integer is undefined.
    if (!(std::fabs(t) < kMaxNodes)) return false;
    index = static_cast<int64_t>(t);
    return true;
}

}  // namespace

// The mesh and cell arrays count from 1 and are kept as pointers, not copied. meshX and meshY are
// read again on every fill, so they must outlive the object; the window and the node of each cell
// are fixed here and do not follow later changes of the cells or the zone grid.
TSplines::TSplines(float** meshX_, float** meshY_, float** cellX_, float** cellY_,
                   int64_t meshRows_, double originX_, double originY_, double meshSpacingX_,
                   double meshSpacingY_, double missingValue_, double xllcorner_, double yllcorner_,
                   double cellsize_, int64_t meshColumns_, int64_t nrows_, int64_t ncols_,
                   double nodataValue_, double meshAngle_, double refinement_, int64_t extendRuns_,
                   float** zoneGrid_, std::ostream* stream, const std::string& ownerName)
    : meshX(meshX_),
      meshY(meshY_),
      cellX(cellX_),
      cellY(cellY_),
      zoneGrid(zoneGrid_),
      refinement(refinement_),
      meshAngle(meshAngle_),
      extendRuns(extendRuns_),
      meshRows(meshRows_),
      meshColumns(meshColumns_),
      nrows(nrows_),
      ncols(ncols_),
      originX(originX_),
      originY(originY_),
      meshSpacingX(meshSpacingX_),
      meshSpacingY(meshSpacingY_),
      missingValue(missingValue_),
      xllcorner(xllcorner_),
      yllcorner(yllcorner_),
      nodataValue(nodataValue_),
      cellsize(cellsize_) {
    messageStream = stream;
    if (!ownerName.empty()) SetObjectName(ownerName);
    try {
        // The box starts as the origin point and only grows, so it encloses the origin as well as
        // the outer nodes. The loops take x as rising with the column and y as falling with the
        // row: row 1 is the upper edge.
        boxXMin = boxXMax = originX;
        boxYMin = boxYMax = originY;
        // Without a node there is nothing to interpolate: no window.
        const bool hasNodes = meshRows >= 1 && meshColumns >= 1;
        for (int64_t r = 1; hasNodes && r <= meshRows; ++r) {
            boxXMin = std::min(boxXMin, static_cast<double>(meshX[r][1]));
            boxXMax = std::max(boxXMax, static_cast<double>(meshX[r][meshColumns]));
        }
        for (int64_t c = 1; hasNodes && c <= meshColumns; ++c) {
            boxYMin = std::min(boxYMin, static_cast<double>(meshY[meshRows][c]));
            boxYMax = std::max(boxYMax, static_cast<double>(meshY[1][c]));
        }

        // A cell size of 100 with a refinement of 4 gives nodes 25 apart; a box 1000 wide then has
        // 40.49999 truncated to 40 intervals, hence 41 node columns.
        nodeSpacing = cellsize / refinement;
        const double rowsSpan = (boxYMax - boxYMin) / nodeSpacing + 0.49999;
        const double columnsSpan = (boxXMax - boxXMin) / nodeSpacing + 0.49999;
        // The negated tests also catch NaN, as from a refinement and cell size of zero, before the
        // casts below.
        if (!(nodeSpacing > 0) || !(rowsSpan >= 0 && rowsSpan < kMaxNodes) ||
            !(columnsSpan >= 0 && columnsSpan < kMaxNodes))
            memory_error(1);
        nodeRows = static_cast<int64_t>(rowsSpan) + 1;
        nodeColumns = static_cast<int64_t>(columnsSpan) + 1;

        // The bounds must be known first: they size the window arrays, and PrepareCells needs the
        // flags already allocated.
        if (hasNodes) ComputeGridBounds();
        if (hasWindow) {
            windowRows = nodeRowHigh - nodeRowLow + 1;
            windowColumns = nodeColHigh - nodeColLow + 1;
            nodeValues = matrix(1, windowRows + 2, 1, windowColumns + 2);
            nodeFlags.assign(static_cast<std::size_t>(windowRows * windowColumns), 0);
            PrepareCells();
            columnValues = matrix(1, nodeRows + 2, 1, meshColumns + 2);
            columnRowY = matrix(1, nodeRows + 2, 1, meshColumns + 2);
            columnX = matrix(1, nodeRows + 2, 1, meshColumns + 2);
        }
        // Lines count from 1 and need one more place behind the last node for the extension or the
        // end marker, hence the 2. The lower limit of 0 keeps a negative count from becoming a
        // huge size.
        const auto columnLine = static_cast<std::size_t>(std::max<int64_t>(meshRows, 0) + 2);
        const auto rowLine = static_cast<std::size_t>(std::max<int64_t>(meshColumns, 0) + 2);
        colAbscissa.assign(columnLine, 0.0);
        colSecond.assign(columnLine, 0.0);
        colOrdinate.assign(columnLine, 0.0f);
        rowAbscissa.assign(rowLine, 0.0);
        rowSecond.assign(rowLine, 0.0);
        rowOrdinate.assign(rowLine, 0.0f);
        // ComputeSpline uses this buffer for columns and rows alike, so it takes the longer of the
        // two.
        work.assign(std::max(columnLine, rowLine), 0.0);

        substituteX = originX;
        substituteY = originY;
        RotatePoint(substituteX, substituteY, meshAngle);
    } catch (...) {
        // The destructor does not run for an object whose constructor throws, so the matrices
        // allocated so far are freed here.
        Release();
        throw;
    }
}

TSplines::~TSplines() { Release(); }

// The bounds passed must equal those of the allocation, so the window and mesh sizes may not
// change in between. Setting the pointers to null makes a second call do nothing.
void TSplines::Release() {
    if (nodeValues != nullptr) free_matrix(nodeValues, 1, windowRows + 2, 1, windowColumns + 2);
    if (columnValues != nullptr) free_matrix(columnValues, 1, nodeRows + 2, 1, meshColumns + 2);
    if (columnRowY != nullptr) free_matrix(columnRowY, 1, nodeRows + 2, 1, meshColumns + 2);
    if (columnX != nullptr) free_matrix(columnX, 1, nodeRows + 2, 1, meshColumns + 2);
    nodeValues = columnValues = columnRowY = columnX = nullptr;
}

// Turns the point clockwise by the angle in radians about the lower left corner of the model grid,
// through polar coordinates. With the corner at (0, 0), the point (10, 0) turned by a quarter
// circle lands at (0, -10).
void TSplines::RotatePoint(double& x, double& y, double angle) {
    const double dx = x - xllcorner;
    const double dy = y - yllcorner;
    double a;
    // At the corner itself the direction picked is irrelevant, since the radius is 0 and the point
    // stays where it is.
    if (dx == 0)
        a = dy > 0 ? kHalfPi : -kHalfPi;
    else
        a = std::atan2(dy, dx);
    const double r = std::sqrt(dx * dx + dy * dy);
    x = xllcorner + r * std::cos(a - angle);
    y = yllcorner + r * std::sin(a - angle);
}

bool TSplines::CellValid(int64_t row, int64_t column) const {
    if (zoneGrid == nullptr) return true;
    // The margin of 0.01 keeps a float nodata value that differs slightly from the double from
    // passing as a zone.
    return zoneGrid[row][column] > nodataValue + 0.01;
}

// Rows count downward from the top, so y = boxYMin is row nodeRows. y goes to the nearest row, x
// to the node on its left: with a spacing of 25 and a box from 0, the point (70, 65) gives k = 3
// and j = 2, that is row nodeRows - 3 and column 3. The outputs count only when the result is
// true.
bool TSplines::NodeOfPoint(double x, double y, int64_t& row, int64_t& column) const {
    int64_t k, j;
    if (!TruncatedIndex((y - boxYMin) / nodeSpacing + 0.4999, k)) return false;
    if (!TruncatedIndex((x - boxXMin) / nodeSpacing, j)) return false;
    row = nodeRows - k;
    column = j + 1;
    return row >= 1 && row <= nodeRows && column >= 1 && column <= nodeColumns;
}

void TSplines::ComputeGridBounds() {
    // The bounds start inverted so that the first node found sets all four; without a valid cell
    // on the grid they stay unusable and hasWindow is false.
    nodeRowLow = nodeRows;
    nodeColLow = nodeColumns;
    nodeRowHigh = 1;
    nodeColHigh = 1;
    hasWindow = false;
    for (int64_t r = 1; r <= nrows; ++r) {
        for (int64_t c = 1; c <= ncols; ++c) {
            if (!CellValid(r, c)) continue;
            int64_t k, j;
            if (!NodeOfPoint(cellX[r][c], cellY[r][c], k, j)) continue;
            hasWindow = true;
            nodeRowLow = std::min(nodeRowLow, k);
            nodeRowHigh = std::max(nodeRowHigh, k);
            nodeColLow = std::min(nodeColLow, j);
            nodeColHigh = std::max(nodeColHigh, j);
        }
    }
    if (!hasWindow) return;
    // One node of margin on each side, as far as the grid reaches: rows 5 to 9 become 4 to 10.
    if (nodeColLow > 1) --nodeColLow;
    if (nodeRowLow > 1) --nodeRowLow;
    if (nodeColHigh < nodeColumns) ++nodeColHigh;
    if (nodeRowHigh < nodeRows) ++nodeRowHigh;
}

void TSplines::PrepareCells() {
    // -1 marks a cell without a node, which MapToModelGrid turns into nodata.
    cellNode.assign(static_cast<std::size_t>(nrows * ncols), -1);
    if (!hasWindow) return;
    for (int64_t r = 1; r <= nrows; ++r) {
        for (int64_t c = 1; c <= ncols; ++c) {
            if (!CellValid(r, c)) continue;
            int64_t k, j;
            if (!NodeOfPoint(cellX[r][c], cellY[r][c], k, j)) continue;
            if (k < nodeRowLow || k > nodeRowHigh || j < nodeColLow || j > nodeColHigh) continue;
            // Row by row position in the window, from 0. With a window from row 4 and column 3
            // that is 10 columns wide, node (6, 5) gets 2 * 10 + 2 = 22. Several cells may share a
            // node, which is then evaluated once.
            const int64_t node = (k - nodeRowLow) * windowColumns + (j - nodeColLow);
            nodeFlags[static_cast<std::size_t>(node)] = 1;
            cellNode[static_cast<std::size_t>((r - 1) * ncols + (c - 1))] = node;
        }
    }
}

// Finds the second derivatives of the cubic spline through the points first to last by solving the
// tridiagonal system: a forward sweep leaves its factors in second and u, a backward sweep turns
// them into the result. The abscissae may rise or fall, but strictly.
void TSplines::ComputeSpline(const double* x, const float* y, int64_t first, int64_t last,
                             double* second, double startSlope, double endSlope) {
    // A lone point has no curvature, and an empty range writes nothing.
    if (last <= first) {
        if (last == first) second[first] = 0;
        return;
    }
    // Equal abscissae would divide by zero, turning ones mix the intervals.
    const bool ascending = x[first + 1] > x[first];
    for (int64_t i = first + 1; i <= last; ++i) {
        const bool up = x[i] > x[i - 1];
        if (x[i] == x[i - 1] || up != ascending) {
            msg() << "The two input coordinates " << x[i - 1] << " (index " << i - 1 << ") \n"
                  << "and " << x[i] << " (index " << i << ") for the 1-D-Splineevaluation "
                  << (x[i] == x[i - 1] ? "are the same!\n" : "are not in order!\n");
            RaiseError(82);
        }
    }
    double* u = work.data();
    if (startSlope > 9.9e29) {
        second[first] = u[first] = 0;
    } else {
        second[first] = -0.5;
        const double h = x[first + 1] - x[first];
        u[first] = 3.0 / h * ((y[first + 1] - y[first]) / h - startSlope);
    }
    for (int64_t i = first + 1; i <= last - 1; ++i) {
        // For the points (0, 0), (1, 1), (3, 1) with natural ends, sig is 1/3, p is 2, the factor
        // is -1/3 and u becomes -1; the backward sweep then gives the second derivatives 0, -1, 0.
        const double sig = (x[i] - x[i - 1]) / (x[i + 1] - x[i - 1]);
        const double p = sig * second[i - 1] + 2.0;
        second[i] = (sig - 1.0) / p;
        u[i] = (static_cast<double>(y[i + 1]) - y[i]) / (x[i + 1] - x[i]) -
               (static_cast<double>(y[i]) - y[i - 1]) / (x[i] - x[i - 1]);
        u[i] = (6.0 * u[i] / (x[i + 1] - x[i - 1]) - sig * u[i - 1]) / p;
    }
    double qn, un;
    if (endSlope > 9.9e29) {
        qn = un = 0;
    } else {
        qn = 0.5;
        const double h = x[last] - x[last - 1];
        un = 3.0 / h * (endSlope - (static_cast<double>(y[last]) - y[last - 1]) / h);
    }
    second[last] = (un - qn * u[last - 1]) / (qn * second[last - 1] + 1.0);
    for (int64_t k = last - 1; k >= first; --k) second[k] = second[k] * second[k + 1] + u[k];
}

// Evaluates the spline at x on abscissae rising from 1 to count. lower and upper keep their place
// between calls, so neighbouring x values need few steps. Position count + 1 must be filled by the
// caller.
void TSplines::EvaluateSpline(const double* abscissa, const float* ordinate, int64_t& lower,
                              int64_t& upper, const double* second, double x, double lowestValid,
                              double fill, int64_t count, float& out) {
    while (lower > 0 && x < abscissa[lower]) --lower;
    while (lower < count && lower + 1 <= count && abscissa[lower + 1] <= x) ++lower;
    // An x exactly on the last node pairs it with position count + 1, so what the caller put there
    // decides between a value and the fill.
    upper = lower + 1;
    while (upper <= count && x > abscissa[upper]) ++upper;

    if (lower < 1 || lower > count || upper < 2 || upper > count + 1) {
        out = static_cast<float>(fill);
        return;
    }
    double yLow = ordinate[lower];
    double yHigh = ordinate[upper];
    double sLow = second[lower];
    double sHigh = second[upper];
    // Extended runs carry the last value of a run one node further.
    if (extendRuns != 0 && yHigh < lowestValid) {
        yHigh = yLow;
        sHigh = sLow;
    }
    if (yLow < lowestValid || yHigh < lowestValid) {
        out = static_cast<float>(fill);
        return;
    }
    const double h = abscissa[upper] - abscissa[lower];
    if (h == 0) {
        msg() << "The two input coordinates " << abscissa[lower] << " (index " << lower << ") \n"
              << "and " << abscissa[upper] << " (index " << upper
              << ") for the 1-D-Splineevaluation are the same!\n";
        RaiseError(82);
    }
    // Linear weights plus a cubic term that vanishes at both nodes. Between (0, 0) and (1, 1) with
    // second derivatives 0 and -1, x = 0.5 gives 0.5 + 0.0625 = 0.5625.
    const double b = (x - abscissa[lower]) / h;
    const double a = (abscissa[upper] - x) / h;
    out = static_cast<float>(a * yLow + b * yHigh +
                             ((a * a * a - a) * sLow + (b * b * b - b) * sHigh) * h * h / 6.0);
}

// Splits each mesh column into runs of valid values and splines each run by itself, so a missing
// node never bends its neighbours. Missing nodes get the missing value as second derivative.
void TSplines::PrepareColumnSplines(float** values, float** second) {
    if (!hasWindow) return;
    const double lowest = LowestValid();
    for (int64_t c = 1; c <= meshColumns; ++c) {
        int64_t r = 1;
        while (r <= meshRows) {
            if (values[r][c] < lowest) {
                second[r][c] = static_cast<float>(missingValue);
                ++r;
                continue;
            }
            const int64_t first = r;
            while (r <= meshRows && values[r][c] >= lowest) ++r;
            const int64_t last = r - 1;
            for (int64_t i = first; i <= last; ++i) {
                colAbscissa[i] = meshY[i][c];
                colOrdinate[i] = values[i][c];
            }
            int64_t end = last;
            if (extendRuns != 0) {
                // y falls with the row, so the added node lies one mesh spacing lower and repeats
                // the last value. It needs no restoring, because each run loads its own positions.
                colAbscissa[last + 1] = colAbscissa[last] - meshSpacingY;
                colOrdinate[last + 1] = colOrdinate[last];
                end = last + 1;
            }
            ComputeSpline(colAbscissa.data(), colOrdinate.data(), first, end, colSecond.data(),
                          kNaturalSlope, kNaturalSlope);
            for (int64_t i = first; i <= last; ++i) second[i][c] = static_cast<float>(colSecond[i]);
        }
    }
}

void TSplines::FillSplineGrid(float** values, float** second, float** result) {
    // Without a window the matrices were never allocated; the mapping then sets every cell to
    // nodata.
    if (!hasWindow) {
        MapToModelGrid(result);
        return;
    }
    const double lowest = LowestValid();
    const double shift = extendRuns != 0 ? nodeSpacing : 0.0;

    // Columns, evaluated on every intermediate row.
    for (int64_t c = 1; c <= meshColumns; ++c) {
        for (int64_t r = 1; r <= meshRows; ++r) {
            // Reverses the column, since EvaluateSpline needs rising abscissae: of 5 rows, row 5
            // goes to position 1. Second derivatives do not depend on the direction and carry over
            // unchanged.
            const int64_t t = meshRows - r + 1;
            colAbscissa[t] = meshY[r][c];
            colOrdinate[t] = values[r][c];
            colSecond[t] = second[r][c];
        }
        // A missing value behind the last node makes points on or above it come out missing,
        // unless the extension below replaces it.
        colAbscissa[meshRows + 1] = missingValue;
        colOrdinate[meshRows + 1] = static_cast<float>(missingValue);
        colSecond[meshRows + 1] = missingValue;
        if (extendRuns != 0 && values[1][c] >= lowest) {
            colAbscissa[meshRows + 1] = colAbscissa[meshRows] + meshSpacingY;
            colOrdinate[meshRows + 1] = values[1][c];
            colSecond[meshRows + 1] = second[1][c];
        }
        lowerNode = upperNode = 1;
        // y only falls as k grows, so p moves forward and never has to return.
        int64_t p = 2;
        for (int64_t k = 1; k <= nodeRows; ++k) {
            const double y = boxYMin + static_cast<double>(nodeRows - k) * nodeSpacing + shift;
            columnRowY[k][c] = static_cast<float>(y);
            // The segment of the column that holds y (nodes run down in y).
            while (p < meshRows && meshY[p][c] > y) ++p;
            // A mesh column need not be vertical, so its x at this y is interpolated linearly for
            // the row pass: between (10, 100) and (20, 50), y = 75 gives s = 0.5 and x = 15.
            // Beyond the end nodes the line is extrapolated.
            double x = meshX[1][c];
            if (meshRows >= 2) {
                const double y0 = meshY[p - 1][c], y1 = meshY[p][c];
                const double s = (y - y0) / (y1 - y0);
                x = (1.0 - s) * meshX[p - 1][c] + s * meshX[p][c];
            }
            columnX[k][c] = static_cast<float>(x);
            EvaluateSpline(colAbscissa.data(), colOrdinate.data(), lowerNode, upperNode,
                           colSecond.data(), y, lowest, missingValue, meshRows, columnValues[k][c]);
        }
    }

    // Rows of the window, evaluated at the flagged nodes.
    for (int64_t k = nodeRowLow; k <= nodeRowHigh; ++k) {
        for (int64_t c = 1; c <= meshColumns; ++c) {
            rowAbscissa[c] = columnX[k][c];
            rowOrdinate[c] = columnValues[k][c];
        }
        int64_t c = 1;
        while (c <= meshColumns) {
            if (rowOrdinate[c] < lowest) {
                rowSecond[c] = missingValue;
                ++c;
                continue;
            }
            const int64_t first = c;
            while (c <= meshColumns && rowOrdinate[c] >= lowest) ++c;
            const int64_t last = c - 1;
            if (extendRuns != 0) {
                // The place behind the run may hold the missing node that ends it. Left
                // overwritten, that node would pass as valid and start a run of its own.
                const double keptX = rowAbscissa[last + 1];
                const float keptValue = rowOrdinate[last + 1];
                rowAbscissa[last + 1] = substituteX + static_cast<double>(last) * meshSpacingX;
                rowOrdinate[last + 1] = rowOrdinate[last];
                ComputeSpline(rowAbscissa.data(), rowOrdinate.data(), first, last + 1,
                              rowSecond.data(), kNaturalSlope, kNaturalSlope);
                rowAbscissa[last + 1] = keptX;
                rowOrdinate[last + 1] = keptValue;
            } else {
                ComputeSpline(rowAbscissa.data(), rowOrdinate.data(), first, last, rowSecond.data(),
                              kNaturalSlope, kNaturalSlope);
            }
        }
        rowAbscissa[meshColumns + 1] = missingValue;
        rowOrdinate[meshColumns + 1] = static_cast<float>(missingValue);
        rowSecond[meshColumns + 1] = missingValue;
        if (extendRuns != 0 && rowOrdinate[meshColumns] >= lowest) {
            rowAbscissa[meshColumns + 1] =
                substituteX + static_cast<double>(meshColumns) * meshSpacingX;
            rowOrdinate[meshColumns + 1] = rowOrdinate[meshColumns];
            rowSecond[meshColumns + 1] = rowSecond[meshColumns];
        }
        lowerNode = upperNode = 1;
        const int64_t wr = k - nodeRowLow;
        for (int64_t j = nodeColLow; j <= nodeColHigh; ++j) {
            const int64_t wc = j - nodeColLow;
            // No cell reads an unflagged node, so its place in nodeValues stays unset and must not
            // be used elsewhere.
            if (nodeFlags[static_cast<std::size_t>(wr * windowColumns + wc)] == 0) continue;
            const double x = boxXMin + static_cast<double>(j - 1) * nodeSpacing;
            EvaluateSpline(rowAbscissa.data(), rowOrdinate.data(), lowerNode, upperNode,
                           rowSecond.data(), x, lowest, missingValue, meshColumns,
                           nodeValues[wr + 1][wc + 1]);
        }
    }

    MapToModelGrid(result);
}

void TSplines::MapToModelGrid(float** result) {
    const double lowest = LowestValid();
    const auto nodata = static_cast<float>(nodataValue);
    for (int64_t r = 1; r <= nrows; ++r) {
        for (int64_t c = 1; c <= ncols; ++c) {
            // cellNode is filled only when there is a window, so hasWindow has to be tested before
            // the index is used.
            const int64_t node =
                hasWindow ? cellNode[static_cast<std::size_t>((r - 1) * ncols + (c - 1))] : -1;
            float v = nodata;
            if (node >= 0) {
                // Undoes the numbering of PrepareCells for a matrix counting from 1: node 22 in a
                // window 10 columns wide is row 3, column 3. A missing spline result leaves the
                // cell at nodata, which may be a different number from the missing value.
                const float n = nodeValues[node / windowColumns + 1][node % windowColumns + 1];
                if (n >= lowest) v = n;
            }
            result[r][c] = v;
        }
    }
}
