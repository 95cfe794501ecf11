#pragma once
// One land-use type of "[landuse_table]" and the readers of its two entry
// forms.
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "framework/records.h"
#include "parameters/vegparams.h"

// Longest land-use, multilayer or soil name.

// Series hold positions 0..n (n = JulDaysCount): position i at sample day
// JulDays[i], position 0 a copy of position n (the last sample day of the
// previous year, JulDays[0] = JulDays[n] - 366). The resistances of a
// one-line entry are monthly: 1..12 January..December, 0 December, 13
// January. Entry 0 of the table is a header: its code holds the number of
// types, its reset and write days those of the whole table.
struct LanduseTableEntry {
    LanduseTableEntry() = default;
    explicit LanduseTableEntry(int32_t c) : code(c) {}

    std::string name;
    int32_t code = 0;
    int32_t method = 0;
    int32_t JulDaysCount = 0;
    int32_t maxJulDaysCount = 0;
    int32_t StartVegetationPeriodForBalance = 0;
    int32_t StopVegetationPeriodForBalance = 1000;
    int32_t JDVegetationResetForBalance = 1;
    int32_t JDVegetationWriteForBalance = 0;
    // Per-layer arrays of the set-up object's phenology state; not owned.
    float**** multipleStartTimes = nullptr;
    float*** phenoStart = nullptr;
    float*** fStarForcingThreshold = nullptr;
    float*** sumOfForcingUnits = nullptr;
    int32_t tStart = 0;
    int32_t tStartIndex = 0;
    std::vector<int32_t> JulDays;
    std::vector<int32_t> fixpointDays;
    std::vector<float> rsc;
    std::vector<float> rs_interception;
    std::vector<float> rs_evaporation;
    std::vector<float> Albedo;
    std::vector<float> LAI;
    std::vector<float> Z0;
    std::vector<float> VCF;
    std::vector<float> RootDepth;
    std::vector<float> AltDep;
    std::vector<float> ForcingThreshold;
    float RootDist = 0;
    float HReduDry = 0;
    float TReduWet = 0;
    float LimitReduWet = 0;
    float FStar = 0;
    int32_t JDReset_TStart = 0;
    int32_t DP1_t1_dorm = 0;
    float DP1_T_Bf = 0;
    int32_t DP2_t0_dorm = 0;
    int32_t DP2_t1_dorm = 0;
    float DP2_T_Bc = 0;
    float DP2_T_Bf = 0;
    float DP2_Par_a = 0;
    float DP2_Par_b = 0;
    float DP2_Offset_1 = 0;
    float DP2_Offset_2 = 0;
    int32_t DP4_t0_dorm = 0;
    int32_t DP4_t1_dorm = 0;
    float DP4_T0 = 0;
    float DP4_T1 = 0;
    float DP4_Par_a = 0;
    float DP4_Par_b = 0;
    float DP4_T_xylstop = 0;
    int32_t DP4_t_xs1 = 0;
    int32_t DP4_SPSLF = 0;
    int32_t maxStartJDforDP1 = 0;
    uint8_t phenologyActive = 0;
    float StressFactorDynPhen = 0;
    float IntercepCap = -1;
    std::vector<int32_t> SoilTillage;
    int32_t SoilTillageCount = 0;
    int32_t SR_cultivation = 0;
    std::vector<float> SR_StemDiameter;
    std::vector<float> SR_ResidCovrg;
    float SR_CropDistX = 0;
    float SR_CropDistY = 0;
    float SR_K_ST = 0;
    float SR_C_WR = 0;
    std::vector<float> SR_rough_coeff1;
    std::vector<float> SR_rough_coeff2;
    int32_t monthDays[13] = {31, 31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

    const std::string& GetName() const { return name; }
    int32_t GetCode() const noexcept { return code; }
    void SetCode(int32_t c) { code = c; }
    int32_t GetMethod() const noexcept { return method; }
    int32_t GetJulDaysCount() const noexcept { return JulDaysCount; }
    int32_t GetStartVegetationPeriodForBalance() const noexcept {
        return StartVegetationPeriodForBalance;
    }
    int32_t GetStopVegetationPeriodForBalance() const noexcept {
        return StopVegetationPeriodForBalance;
    }
    int32_t GetJDVegetationResetForBalance() const noexcept { return JDVegetationResetForBalance; }
    void SetJDVegetationResetForBalance(int32_t d) { JDVegetationResetForBalance = d; }
    int32_t GetJDVegetationWriteForBalance() const noexcept { return JDVegetationWriteForBalance; }
    void SetJDVegetationWriteForBalance(int32_t d) { JDVegetationWriteForBalance = d; }
    int32_t GetTStart() const noexcept { return tStart; }
    void SetTStart(int32_t t) { tStart = t; }
    int32_t GetTStartIndex() const noexcept { return tStartIndex; }
    float GetRootDist() const noexcept { return RootDist; }
    float GetHReduDry() const noexcept { return HReduDry; }
    float GetTReduWet() const noexcept { return TReduWet; }
    float GetLimitReduWet() const noexcept { return LimitReduWet; }
    float GetFStar() const noexcept { return FStar; }
    int32_t GetJDReset_TStart() const noexcept { return JDReset_TStart; }
    int32_t GetDP1_t1_dorm() const noexcept { return DP1_t1_dorm; }
    float GetDP1_T_Bf() const noexcept { return DP1_T_Bf; }
    int32_t GetDP2_t0_dorm() const noexcept { return DP2_t0_dorm; }
    int32_t GetDP2_t1_dorm() const noexcept { return DP2_t1_dorm; }
    float GetDP2_T_Bc() const noexcept { return DP2_T_Bc; }
    float GetDP2_T_Bf() const noexcept { return DP2_T_Bf; }
    float GetDP2_Par_a() const noexcept { return DP2_Par_a; }
    float GetDP2_Par_b() const noexcept { return DP2_Par_b; }
    float GetDP2_Offset_1() const noexcept { return DP2_Offset_1; }
    float GetDP2_Offset_2() const noexcept { return DP2_Offset_2; }
    int32_t GetDP4_t0_dorm() const noexcept { return DP4_t0_dorm; }
    int32_t GetDP4_t1_dorm() const noexcept { return DP4_t1_dorm; }
    float GetDP4_T0() const noexcept { return DP4_T0; }
    float GetDP4_T1() const noexcept { return DP4_T1; }
    float GetDP4_Par_a() const noexcept { return DP4_Par_a; }
    float GetDP4_Par_b() const noexcept { return DP4_Par_b; }
    float GetDP4_T_xylstop() const noexcept { return DP4_T_xylstop; }
    int32_t GetDP4_t_xs1() const noexcept { return DP4_t_xs1; }
    int32_t GetDP4_SPSLF() const noexcept { return DP4_SPSLF; }
    int32_t GetMaxStartJDforDP1() const noexcept { return maxStartJDforDP1; }
    uint8_t GetPhenologyActive() const noexcept { return phenologyActive; }
    void SetPhenologyActive(uint8_t flag) { phenologyActive = flag; }
    float GetStressFactorDynPhen() const noexcept { return StressFactorDynPhen; }
    float GetIntercepCap() const noexcept { return IntercepCap; }
    int32_t GetSR_cultivation() const noexcept { return SR_cultivation; }
    float GetSR_CropDistX() const noexcept { return SR_CropDistX; }
    float GetSR_CropDistY() const noexcept { return SR_CropDistY; }
    float GetSR_K_ST() const noexcept { return SR_K_ST; }
    float GetSR_C_WR() const noexcept { return SR_C_WR; }

    // JulDays[i] for 0 <= i <= n, else -1.
    int32_t GetJulDay(int i) const noexcept;
    // AltDep[i] for 0 <= i <= n, else 0.
    float GetAltDep(int i) const noexcept;
    // ForcingThreshold[i] for method 5 and 0 <= i <= n, else -1.
    float GetForcingThreshold(int i) const noexcept;
    const std::vector<int32_t>& GetJulDaysArray() const { return JulDays; }
    const std::vector<float>& GetAltDepArray() const { return AltDep; }
    const std::vector<float>& GetForcingThresholdArray() const { return ForcingThreshold; }
    // Count and list of the tillage days (positions 0..count).
    void GetSoilTillage(int32_t& count, const std::vector<int32_t>*& days) const;
    // Positions 1, 2 and 3 of the roughness coefficients (0 when absent).
    void GetSR_rough_coeff1(float& c1, float& c2, float& c3) const noexcept;
    void GetSR_rough_coeff2(float& c1, float& c2, float& c3) const noexcept;

    void SetMultipleStartTimes(float**** source, int32_t count) {
        multipleStartTimes = source;
        maxJulDaysCount = count;
    }
    void SetPhenoStart(float*** source) { phenoStart = source; }
    void SetFStarForcingThreshold(float*** source) { fStarForcingThreshold = source; }
    void SetSumOfForcingUnits(float*** source) { sumOfForcingUnits = source; }

    // y1 when x2 - x1 is 0, else the straight line through both points at x.
    static float InterpolateLinear(double x1, double y1, double x2, double y2, double x) noexcept;

    // --- Vegetation parameters at a day or a date ---
    // A cell is layer k, row r, column c with elevation z. No operation writes
    // the record: every working value is local to the call, so concurrent
    // calls on one record are safe. Every value has two forms: the one taking
    // a VegStatus prints nothing, raises nothing and is the one a cell loop
    // calls (a parallel loop keeps the first failure and reports and raises
    // it after the loop); the one taking a stream reports a failure on it and
    // raises the code.

    // Day of the year of a date under the records' February rule; 150
    // outside 0..366.
    int DayOfYear(int64_t day, int64_t month, int64_t year) const;
    VegStatus DayOfYear(int64_t day, int64_t month, int64_t year, int& dayOfYear) const noexcept;
    // The sample days moved for one cell (positions 0..n) for the dynamic
    // start day s.
    void GetFixpointDays(std::ostream& out, int s, float z, std::vector<int32_t>& days) const;
    // Index m (1..n + 1) of the interval of the moved sample days that holds d.
    int FindFixpointInterval(std::ostream& out, int d, int s, float z) const;
    VegStatus FindFixpointInterval(int d, int s, float z, int& interval) const noexcept;
    // Where day d lies for cell (k, r, c): the shared part of every value and
    // of the vegetation-period tests of that day.
    VegStatus LocateDay(int d, int k, int r, int c, float z, SamplePoint& point) const noexcept;
    // The value of a series at a located day; `dynamicHold` applies the
    // pre-start hold of the dynamic methods.
    static float ValueAt(const std::vector<float>& series, const SamplePoint& point,
                         bool dynamicHold) noexcept;
    // Whether the pre-start hold applies to the canopy resistance (methods 3
    // and 4) and to the other series (methods 3, 4 and 6).
    bool RscHold() const noexcept { return method == 3 || method == 4; }
    bool SeriesHold() const noexcept { return method == 3 || method == 4 || method == 6; }
    // The diagnostic of a cell whose evaluation failed on day d.
    void ReportCell(std::ostream& out, int d, int k, int r, int c, float z) const;

    // Values at day d of the year.
    float GetVCFAtDay(int d, int k, int r, int c, float z, VegStatus& status) const noexcept;
    float GetLAIAtDay(int d, int k, int r, int c, float z, VegStatus& status) const noexcept;
    float GetAlbedoAtDay(int d, int k, int r, int c, float z, VegStatus& status) const noexcept;
    float GetZ0AtDay(int d, int k, int r, int c, float z, VegStatus& status) const noexcept;
    float GetRootDepthAtDay(int d, int k, int r, int c, float z, VegStatus& status) const noexcept;
    float GetSR_ResidCovrgAtDay(int d, int k, int r, int c, float z,
                                VegStatus& status) const noexcept;
    float GetSR_StemDiameterAtDay(int d, int k, int r, int c, float z,
                                  VegStatus& status) const noexcept;
    // Method 1 and below: the day turned into a date, then the monthly mode.
    float GetRsEvaporationAtDay(int d, int k, int r, int c, float z,
                                VegStatus& status) const noexcept;
    float GetRsInterceptionAtDay(int d, int k, int r, int c, float z,
                                 VegStatus& status) const noexcept;
    float GetRscAtDay(int d, int k, int r, int c, float z, VegStatus& status) const noexcept;
    // d when the day opens (closes) the vegetation period of the balance,
    // else -1; 0 when the record defines no such bound.
    int GetVegetationStartDay(int d, int k, int r, int c, float z,
                              VegStatus& status) const noexcept;
    int GetVegetationStopDay(int d, int k, int r, int c, float z, VegStatus& status) const noexcept;

    float GetVCFAtDay(std::ostream& out, int d, int k, int r, int c, float z) const;
    float GetLAIAtDay(std::ostream& out, int d, int k, int r, int c, float z) const;
    float GetAlbedoAtDay(std::ostream& out, int d, int k, int r, int c, float z) const;
    float GetZ0AtDay(std::ostream& out, int d, int k, int r, int c, float z) const;
    // On a failure also prints the cell diagnostic.
    float GetRootDepthAtDay(std::ostream& out, int d, int k, int r, int c, float z) const;
    float GetSR_ResidCovrgAtDay(std::ostream& out, int d, int k, int r, int c, float z) const;
    float GetSR_StemDiameterAtDay(std::ostream& out, int d, int k, int r, int c, float z) const;
    float GetRsEvaporationAtDay(std::ostream& out, int d, int k, int r, int c, float z) const;
    float GetRsInterceptionAtDay(std::ostream& out, int d, int k, int r, int c, float z) const;
    float GetRscAtDay(std::ostream& out, int d, int k, int r, int c, float z) const;
    int GetVegetationStartDay(std::ostream& out, int d, int k, int r, int c, float z) const;
    int GetVegetationStopDay(std::ostream& out, int d, int k, int r, int c, float z) const;

    // Values at a date: the day of the year, then the day-based value; the
    // resistances of method 1 and below in the monthly mode.
    float GetVCFAtDate(int64_t day, int64_t month, int64_t year, int k, int r, int c, float z,
                       VegStatus& status) const noexcept;
    float GetLAIAtDate(int64_t day, int64_t month, int64_t year, int k, int r, int c, float z,
                       VegStatus& status) const noexcept;
    float GetZ0AtDate(int64_t day, int64_t month, int64_t year, int k, int r, int c, float z,
                      VegStatus& status) const noexcept;
    float GetRootDepthAtDate(int64_t day, int64_t month, int64_t year, int k, int r, int c, float z,
                             VegStatus& status) const noexcept;
    float GetSR_ResidCovrgAtDate(int64_t day, int64_t month, int64_t year, int k, int r, int c,
                                 float z, VegStatus& status) const noexcept;
    float GetSR_StemDiameterAtDate(int64_t day, int64_t month, int64_t year, int k, int r, int c,
                                   float z, VegStatus& status) const noexcept;
    int GetVegetationStartDayAtDate(int64_t day, int64_t month, int64_t year, int k, int r, int c,
                                    float z, VegStatus& status) const noexcept;
    int GetVegetationStopDayAtDate(int64_t day, int64_t month, int64_t year, int k, int r, int c,
                                   float z, VegStatus& status) const noexcept;
    // The form the snow model calls from its parallel loop.
    float GetAlbedoAtDate(int64_t day, int64_t month, int64_t year, int k, int r, int c, float z,
                          VegStatus& status) const noexcept;
    float GetRsEvaporationAtDate(int64_t day, int64_t month, int64_t year, int k, int r, int c,
                                 float z, VegStatus& status) const noexcept;
    float GetRsInterceptionAtDate(int64_t day, int64_t month, int64_t year, int k, int r, int c,
                                  float z, VegStatus& status) const noexcept;
    float GetRscAtDate(int64_t day, int64_t month, int64_t year, int k, int r, int c, float z,
                       VegStatus& status) const noexcept;

    float GetVCFAtDate(std::ostream& out, int64_t day, int64_t month, int64_t year, int k, int r,
                       int c, float z) const;
    float GetLAIAtDate(std::ostream& out, int64_t day, int64_t month, int64_t year, int k, int r,
                       int c, float z) const;
    float GetZ0AtDate(std::ostream& out, int64_t day, int64_t month, int64_t year, int k, int r,
                      int c, float z) const;
    float GetRootDepthAtDate(std::ostream& out, int64_t day, int64_t month, int64_t year, int k,
                             int r, int c, float z) const;
    float GetSR_ResidCovrgAtDate(std::ostream& out, int64_t day, int64_t month, int64_t year, int k,
                                 int r, int c, float z) const;
    float GetSR_StemDiameterAtDate(std::ostream& out, int64_t day, int64_t month, int64_t year,
                                   int k, int r, int c, float z) const;
    int GetVegetationStartDayAtDate(std::ostream& out, int64_t day, int64_t month, int64_t year,
                                    int k, int r, int c, float z) const;
    int GetVegetationStopDayAtDate(std::ostream& out, int64_t day, int64_t month, int64_t year,
                                   int k, int r, int c, float z) const;
    float GetAlbedoAtDate(std::ostream& out, int64_t day, int64_t month, int64_t year, int k, int r,
                          int c, float z) const;
    float GetRsEvaporationAtDate(std::ostream& out, int64_t day, int64_t month, int64_t year, int k,
                                 int r, int c, float z) const;
    float GetRsInterceptionAtDate(std::ostream& out, int64_t day, int64_t month, int64_t year,
                                  int k, int r, int c, float z) const;
    float GetRscAtDate(std::ostream& out, int64_t day, int64_t month, int64_t year, int k, int r,
                       int c, float z) const;
    // A resistance at a date for a cell whose day `point` already locates
    // (the day of the year of that date), sharing the search.
    VegStatus ResistanceAtDate(const std::vector<float>& series, bool dynamicHold, int64_t day,
                               int64_t month, int64_t year, const SamplePoint& point,
                               float& value) const noexcept;
    // The monthly mode of a one-line entry's resistance series (150 never,
    // 154 for a month outside 1..12).
    VegStatus MonthlyValue(const std::vector<float>& series, int64_t day, int64_t month,
                           int64_t year, float& value) const noexcept;

    // Methods 3, 4 and 6: raises phenologyActive and forces tStart when the
    // date lies after maxStartJDforDP1.
    void InitStartDay(int64_t day, int64_t month, int64_t year);
};

// Fills one record from a block entry (code, name, then between braces
// key "=" value ";"); the method word is "VariableDayCount" or
// "DynamicPhenology_1" to "DynamicPhenology_4". Raises 29 on failure.
void ParseLanduseEntry(LanduseTableEntry& record, std::ostream& out, const std::string& text,
                       const std::string& methodWord);

// Fills one record from a one-line entry. Raises 29 on failure.
void ReadOldLanduseEntry(LanduseTableEntry& record, std::ostream& out, const std::string& line,
                         int modelVariant);

// "JulDays" of a block body into JulDaysCount, JulDays and fixpointDays with
// the sample-day bounds of method 5; false (after any message of its own)
// when the list is missing, malformed or out of bounds.
bool ReadJulDays(LanduseTableEntry& record, std::ostream& out, const std::string& body);

// count numbers of key into positions 1..count of series, position 0 a copy
// of position count. Returns 1 when read, 0 when the key is absent and -1
// when it holds fewer than count numbers separated by white space.
int ReadKeySeries(const std::string& body, const std::string& key, std::vector<float>& series,
                  int count);

// "SoilTillage" into SoilTillage and SoilTillageCount; without the key (or
// without days) the count is 0 and the list holds -9999. False when the
// days cannot be read.
bool ReadSoilTillage(LanduseTableEntry& record, const std::string& body);
