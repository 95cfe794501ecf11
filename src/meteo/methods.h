#pragma once
// The numbers in a variable's section that choose how it is interpolated,
// named with the numbers the control file holds: the interpolation method
// and the scenario method. A method number without a name here is refused
// when the variable is built; a scenario method without a name weights by
// its table like `factorTable`.

enum class InterpolationMethod : int {
    inverseDistance = 1,                     // "idw"
    regression = 2,                          // the regression file's elevation bands
    regressionAndInverseDistance = 3,        // "idw+regr"
    nearestStation = 4,                      // "thiessen"
    bilinear = 5,                            // of the station mesh
    bilinearWithElevation = 6,               // gradients and residuals ("BIGRES")
    spline = 7,                              // bicubic spline of the station mesh
    splineWithElevation = 8,                 // gradients and residuals ("SPLINERES")
    gridList = 9,                            // grids read as they are ("ReadGrid")
    fittedRegression = 10,                   // "EDR from station data", fitted every step
    fittedRegressionAndInverseDistance = 11  // "IDW + EDR from station data"
};

// Methods 1, 3 to 8, 10 and 11 read station files (and interpolate with
// the station geometry).
inline bool UsesStationFiles(InterpolationMethod m) {
    using M = InterpolationMethod;
    return m == M::inverseDistance ||
           (m >= M::regressionAndInverseDistance && m <= M::splineWithElevation) ||
           m == M::fittedRegression || m == M::fittedRegressionAndInverseDistance;
}
// Methods 6 and 8 read a second station file, the gradients.
inline int StationFileCount(InterpolationMethod m) {
    return m == InterpolationMethod::bilinearWithElevation ||
                   m == InterpolationMethod::splineWithElevation
               ? 2
               : 1;
}
// Methods 2 and 3 read a regression file.
inline bool UsesRegressionFile(InterpolationMethod m) {
    return m == InterpolationMethod::regression ||
           m == InterpolationMethod::regressionAndInverseDistance;
}
// Methods 10 and 11 fit the regression to the stations before every step.
inline bool FitsRegressionPerStep(InterpolationMethod m) {
    return m == InterpolationMethod::fittedRegression ||
           m == InterpolationMethod::fittedRegressionAndInverseDistance;
}
// Methods 2, 3, 10 and 11 hold a regression set, read or fitted.
inline bool UsesRegressionSet(InterpolationMethod m) {
    return UsesRegressionFile(m) || FitsRegressionPerStep(m);
}
// Methods 2 and 10 take the regression alone, without station values.
inline bool UsesRegressionAlone(InterpolationMethod m) {
    return m == InterpolationMethod::regression || m == InterpolationMethod::fittedRegression;
}
// Methods 5 to 8 interpolate in a mesh of the stations.
inline bool UsesStationMesh(InterpolationMethod m) {
    return m >= InterpolationMethod::bilinear && m <= InterpolationMethod::splineWithElevation;
}
// Methods 7 and 8 fill spline grids before the cell loop.
inline bool UsesSplines(InterpolationMethod m) {
    return m == InterpolationMethod::spline || m == InterpolationMethod::splineWithElevation;
}

enum class ScenarioMethod : int {
    factorTable = 0,    // a table of factors (so is every number not named here)
    additiveTable = 1,  // a table of addends
    percentTable = 3,   // a table of percentages, read as factors
    factorGrids = 5,    // twelve monthly grids of factors
    additiveGrids = 6   // twelve monthly grids of addends
};

// Scenario methods 1 and 6 add, the others multiply.
inline bool ScenarioIsAdditive(ScenarioMethod m) {
    return m == ScenarioMethod::additiveTable || m == ScenarioMethod::additiveGrids;
}
// Scenario methods 5 and 6 read monthly grids, the others a table.
inline bool ScenarioUsesGrids(ScenarioMethod m) {
    return m == ScenarioMethod::factorGrids || m == ScenarioMethod::additiveGrids;
}
