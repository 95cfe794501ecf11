#pragma once
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "framework/memhand.h"

// Bicubic spline interpolation of a station mesh onto the model grid. The
// stations form columns of equal length in a rotated frame (row 1 the top of
// every column, columns from west to east). Each step a natural cubic spline
// is fitted along every mesh column, the columns are evaluated on the rows
// of an intermediate grid of cell-size spacing, a second natural spline is
// fitted along every intermediate row across the columns and evaluated at
// the intermediate nodes that some model cell needs; every model cell then
// takes the value of its node.
//
// Missing node values split the splines into separate runs. A node value is
// missing when it is below missingValue + 1, missingValue being the owning
// variable's missing marker (-N - 1 for the nodata magnitude N), so that the
// test is the variable's own (valid means at least -N). Nodes that cannot be
// evaluated get that marker, and a model cell whose node holds no valid
// value gets the model nodata value, which the caller answers with its
// fallback method.
//
// Cells count as basin cells by the zone grid alone (a zone value above the
// model nodata value; every cell when there is no zone grid): coordinates
// are never taken as nodata markers, since rotated or local coordinates can
// take any value.
class TSplines : public memory_handling {
public:
    // meshX, meshY: rotated node coordinates, rows 1..meshRows, columns
    // 1..meshColumns; cellX, cellY: rotated cell coordinates, rows 1..nrows,
    // columns 1..ncols. All four and zoneGrid are kept by reference and stay
    // with their owner. stream and ownerName serve the allocation messages.
    TSplines(float** meshX, float** meshY, float** cellX, float** cellY, int64_t meshRows,
             double originX, double originY, double meshSpacingX, double meshSpacingY,
             double missingValue, double xllcorner, double yllcorner, double cellsize,
             int64_t meshColumns, int64_t nrows, int64_t ncols, double nodataValue,
             double meshAngle, double refinement, int64_t extendRuns, float** zoneGrid,
             std::ostream* stream = nullptr, const std::string& ownerName = std::string());
    ~TSplines() override;
    TSplines(const TSplines&) = delete;
    TSplines& operator=(const TSplines&) = delete;

    // Turns (x, y) about the grid corner by -angle (radians).
    virtual void RotatePoint(double& x, double& y, double angle);
    // Second derivatives of the cubic spline through first..last into
    // second[first..last]; a slope above 9.9e29 makes that end natural.
    // The abscissae must run strictly up or strictly down; two equal or
    // turning abscissae are reported and raise 82.
    virtual void ComputeSpline(const double* abscissa, const float* ordinate, int64_t first,
                               int64_t last, double* second, double startSlope, double endSlope);
    // Spline value at x over ascending abscissae 1..count (position count + 1
    // a sentinel); lower and upper carry the bracket from the previous call
    // of the same pass. A bracket outside the nodes or touching a missing
    // node (below lowestValid) yields fill; there is no extrapolation.
    virtual void EvaluateSpline(const double* abscissa, const float* ordinate, int64_t& lower,
                                int64_t& upper, const double* second, double x, double lowestValid,
                                double fill, int64_t count, float& out);
    // Second derivatives of the column splines of the node values.
    virtual void PrepareColumnSplines(float** values, float** second);
    // Evaluates the splines and writes result (rows 1..nrows, 1..ncols).
    virtual void FillSplineGrid(float** values, float** second, float** result);
    virtual void ComputeGridBounds();
    virtual void MapToModelGrid(float** result);
    virtual void PrepareCells();

    // The intermediate node of a point; false when it lies outside the
    // intermediate grid.
    bool NodeOfPoint(double x, double y, int64_t& row, int64_t& column) const;
    // Whether any model cell falls on the intermediate grid; without one
    // nothing is allocated for the window and nothing is interpolated.
    bool HasWindow() const { return hasWindow; }

    float** columnValues = nullptr;
    float** columnRowY = nullptr;
    float** columnX = nullptr;
    float** nodeValues = nullptr;
    float** meshX;
    float** meshY;
    float** cellX;
    float** cellY;
    float** zoneGrid;
    std::vector<double> colAbscissa;
    std::vector<double> colSecond;
    std::vector<double> rowAbscissa;
    std::vector<double> rowSecond;
    double refinement;
    double meshAngle;
    std::vector<float> colOrdinate;
    std::vector<float> rowOrdinate;
    double boxXMin = 0, boxXMax = 0, boxYMin = 0, boxYMax = 0;
    int64_t nodeRowLow = 0, nodeRowHigh = 0, nodeColLow = 0, nodeColHigh = 0;
    int64_t nodeRows = 0, nodeColumns = 0;
    int64_t extendRuns;
    int64_t meshRows, meshColumns, nrows, ncols;
    double originX, originY;
    double meshSpacingX, meshSpacingY;
    double missingValue;
    double xllcorner, yllcorner, nodeSpacing = 0, nodataValue;
    int64_t lowerNode = 1, upperNode = 1;
    double substituteX = 0, substituteY = 0;
    // 1 where some basin cell needs the node; window rows x columns.
    std::vector<int16_t> nodeFlags;

private:
    bool CellValid(int64_t row, int64_t column) const;
    // The lowest valid node value (the variable's -N).
    double LowestValid() const { return missingValue + 1.0; }
    void Release();

    double cellsize;
    bool hasWindow = false;
    int64_t windowRows = 0, windowColumns = 0;
    // Per model cell (row-major from 1,1) the window node it takes, -1 for
    // none: the same node test for the flags and for the mapping.
    std::vector<int64_t> cellNode;
    std::vector<double> work;  // the tridiagonal sweep
};
