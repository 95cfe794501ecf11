#pragma once
#include <functional>
#include <string>
#include <vector>

#include "framework/modelobject.h"
#include "framework/settings.h"
#include "meteo/methods.h"

class meteointerpol;

// The factors of the precipitation correction: rain above the limit
// temperature, snow at or below it, each growing linearly with wind speed.
struct PrecipitationCorrection {
    double limitTemperature = 0;  // Grenztemperatur
    double rainConstant = 0;      // KonstanteRegen
    double rainSlope = 0;         // AnstiegRegen
    double snowConstant = 0;      // KonstanteSchnee
    double snowSlope = 0;         // AnstiegSchnee
};

// The correction factor at a temperature and a wind speed.
double CorrectionFactor(const PrecipitationCorrection& p, double temperature, double wind);

// A station value corrected at the station's temperature and wind speed;
// a value below validFrom (missing) is returned as it is.
double CorrectedStationValue(const PrecipitationCorrection& p, double value, double validFrom,
                             double temperature, double wind);

// Which grid values count as valid in the grid mode: values at or above the
// thresholds; a missing input (no grid at all) is none of the cell's concern.
struct GridCellValidity {
    float precipitationFrom = 0;
    float temperatureFrom = 0;
    float windFrom = 0;
    bool temperatureMissing = false;  // no temperature input: rain
    bool windMissing = false;         // no wind input: no wind
};

// One cell of the grid mode: precipitation corrected at the cell's
// temperature and wind speed. Invalid precipitation, and precipitation at a
// cell whose temperature or wind value is missing, stays as it is.
float CorrectedGridCell(const PrecipitationCorrection& p, const GridCellValidity& v,
                        float precipitation, float temperature, float wind);

// The three elevation bands of a regression set: band 1 below h1 (a[1] +
// b[1] z), band 2 from h1 to h2, band 3 above h2; position 0 is carried
// along.
struct ElevationBands {
    float a[4] = {0, 0, 0, 0};
    float b[4] = {0, 0, 0, 0};
    float h1 = 0;
    float h2 = 0;
};

// Refits the bands to the corrected precipitation: every band the model
// elevations 0 to maxElevation reach is sampled at 11 elevations, each
// sample G = (b z + a) times factorAt(z), and fitted by least squares; band
// 2 then joins band 1 at h1 with band 3 at h2 (h1 > 0), or h2 moves to where
// bands 2 and 3 meet. A band whose intercept or gradient is below validFrom
// (missing) is neither refitted nor used; a set whose a[1] is missing stays
// as it is. h1 never changes.
void RefitElevationBands(ElevationBands& bands, float maxElevation, float validFrom,
                         const std::function<double(double)>& factorAt);

// Wind-dependent correction of precipitation for rain and snow, of the
// station values before the interpolation or of the grid after the
// regional superposition.
class precicorrclass : public modelobject {
public:
    // Failures go to the status only.
    precicorrclass(int& status, std::ostream& stream, meteointerpol** meteoInterpol,
                   const std::vector<std::string>& meteoNames, const ModelSettings& settings,
                   GridTableEntry* gridinfo);

    void FreeMemory() override;
    virtual void CorrectStationData();
    virtual void CorrectGrid();
    virtual void SetMaxElevation(float elevation);

    int do_it = 1;
    double Grenztemperatur = 0;
    double KonstanteRegen = 0;
    double AnstiegRegen = 0;
    double KonstanteSchnee = 0;
    double AnstiegSchnee = 0;
    meteointerpol** meteoInterpol = nullptr;  // positions 1..meteoCount, not owned
    int meteoCount = 0;
    int precipitationIndex = 0;  // 0 without a variable "precipitation"
    int temperatureIndex = -1;
    int windIndex = -1;
    int temperatureMissing = 0;
    int windMissing = 0;
    unsigned char gridInputs = 0;
    float** precipitationGrid = nullptr;
    float** temperatureGrid = nullptr;
    float** windGrid = nullptr;
    InterpolationMethod precipitationMethod{};
    int correctionStations = 0;
    std::vector<double> stationTemperature;  // positions 1..correctionStations
    std::vector<double> stationWind;
    float bandA[4] = {0, 0, 0, 0};
    float bandB[4] = {0, 0, 0, 0};
    float bandH1 = 0;
    float bandH2 = 0;
    float maxElevation = 0;
    float** zoneGrid = nullptr;

    PrecipitationCorrection Parameters() const;

private:
    void Construct(const std::vector<std::string>& meteoNames);
    // Position of the variable of that name, 0 when there is none.
    int VariableIndex(const std::vector<std::string>& meteoNames, const std::string& name) const;
    // The threshold from which values of the named input count as valid.
    float ValidFrom(int variableIndex) const;
};
