// Output grids by write code: the accumulators of a registered grid and the
// files its write code asks for at each step.
#include <algorithm>
#include <cstdio>
#include <string>

#include "framework/gridfile.h"
#include "framework/layernames.h"
#include "framework/modelobject.h"

namespace {

// Which moments the current step of an object reaches.
struct Moments {
    // Set for a normal step and left false for the final flush, so that files written per step are
    // not written again.
    bool everyStep = false;
    bool lastStep = false;
    bool dayEnd = false;
    bool monthEnd = false;
    bool yearEnd = false;
};

Moments MomentsOf(const modelobject& o) {
    const ModelDate& d = o.currentDate;
    Moments m;
    m.everyStep = true;
    // A step past the end date also counts as the last one, so the end need not be hit exactly.
    m.lastStep = o.KeyOf(d.year, d.month, d.day, d.hour) >= o.endKey;
    // The shift is cut to whole hours before it is added: hour 23 with a shift of 1 ends the day,
    // and so does hour 24 with a shift of 0.
    m.dayEnd = d.hour + static_cast<int64_t>(o.hourShift) == 24;
    m.monthEnd = m.dayEnd && d.day == WriteCodeMonthLength(d.month, d.year, o.monthDays);
    m.yearEnd = m.dayEnd && d.day == 31 && d.month == 12;
    return m;
}

// Only the moments a run that ended early still owes.
Moments FinalMoments() {
    // With lastStep alone set, OnesDue accepts only digit 3 and TensDue only 1 and 5; daily,
    // monthly and yearly outputs stay undue.
    Moments m;
    m.lastStep = true;
    return m;
}

// Digits 1 and 2 share their moment, as do 4 and 5; they differ in the file name that
// WriteDueOutputs chooses. Digit 0 and digits above 7 are never due.
bool OnesDue(int ones, const Moments& m) {
    switch (ones) {
        case 1:
        case 2:
            return m.everyStep;
        case 3:
            return m.lastStep;
        case 4:
        case 5:
            return m.dayEnd;
        case 6:
            return m.monthEnd;
        case 7:
            return m.yearEnd;
        default:
            return false;
    }
}

// Digits 1 to 4 ask for a sum and 5 to 8 for a mean over the same spans: the whole run, a year, a
// month, a day.
bool TensDue(int tens, const Moments& m) {
    switch (tens) {
        case 1:
        case 5:
            return m.lastStep;
        case 2:
        case 6:
            return m.yearEnd;
        case 3:
        case 7:
            return m.monthEnd;
        case 4:
        case 8:
            return m.dayEnd;
        default:
            return false;
    }
}

// Must name the same codes that WriteDueOutputs serves at the last step. A code missing here would
// not be marked as pending, and a run that ends early would not write it.
bool HasLastStepOutput(const GridTableEntry& e) {
    return e.writeOnes == 3 || e.writeTens == 1 || e.writeTens == 5 || e.minFlag == 1 ||
           e.maxFlag == 1;
}

long L(int64_t v) { return static_cast<long>(v); }

// 7 March 2004, hour 5, gives "_20040307.005".
std::string StampSuffix(const ModelDate& d) {
    char text[96];
    std::snprintf(text, sizeof text, "_%04ld%02ld%02ld.%03ld", L(d.year), L(d.month), L(d.day),
                  L(d.hour));
    return text;
}

// For 7 March 2004, digit 1 gives ".sum", 2 gives "_0400.sum", 3 gives "_0403.sum", 7 gives
// "_0403.mit", 4 gives "_0403.07s" and 8 gives "_0403.07m".
std::string SumSuffix(int tens, const ModelDate& d) {
    const bool mean = tens >= 5;
    const char* kind = mean ? "mit" : "sum";
    char text[96];
    switch (tens) {
        case 1:
        case 5:
            std::snprintf(text, sizeof text, ".%s", kind);
            break;
        case 2:
        case 6:
            std::snprintf(text, sizeof text, "_%02ld00.%s", L(d.year % 100), kind);
            break;
        case 3:
        case 7:
            std::snprintf(text, sizeof text, "_%02ld%02ld.%s", L(d.year % 100), L(d.month), kind);
            break;
        default:
            std::snprintf(text, sizeof text, "_%02ld%02ld.%02ld%c", L(d.year % 100), L(d.month),
                          L(d.day), mean ? 'm' : 's');
            break;
    }
    return text;
}

// Grids of fewer cells are passed on one thread: starting the threads
// would take longer than the pass.
constexpr long kParallelOutputCells = 1L << 16;

// Cells of the row ranges: counted cells (zone grid above nodata, region
// of this object) go to `counted`, the others to `other`. The rows of a
// large grid run in parallel: each call touches its own cell only and
// cannot fail.
template <typename Counted, typename Other>
void ForRangeCells(const modelobject& o, Counted counted, Other other) {
    // Position 1 of the grid table is read as the zone grid. While it has no data, the zone test
    // lets every cell pass; a missing region grid does the same for the region test.
    float** zone = o.gridinfo[1].data;
    float** regions = o.mpiRegions;
    const float nodata = o.nodata_value;
    const float region = static_cast<float>(o.mpiRegion);
    // The thread limit looks at the full grid, not at the row ranges: 256 rows of 256 columns are
    // 65536 cells and run in parallel, 255 rows do not. The product is formed in long so that it
    // does not overflow int.
    const int rows = o.nrows;
#pragma omp parallel for schedule(runtime) if (long{rows} * o.ncols >= kParallelOutputCells)
    for (int r = 1; r <= rows; ++r) {
        const RowRange range = GridRowRange(o, r);
        // Rows and columns count from 1 and range.last is included. Cells outside the range go to
        // neither function and keep their values.
        for (int c = range.first; c <= range.last; ++c) {
            const bool isCounted = (zone == nullptr || zone[r][c] > nodata) &&
                                   (regions == nullptr || regions[r][c] == region);
            if (isCounted)
                counted(r, c);
            else
                other(r, c);
        }
    }
}

template <typename Counted>
void ForCountedCells(const modelobject& o, Counted counted) {
    ForRangeCells(o, counted, [](int, int) {});
}

}  // namespace

int WriteCodeMonthLength(int64_t month, int64_t year, const int monthDays[13]) {
    // An invalid month has length 0, which no day from 1 upwards equals, so it never reaches a
    // month end.
    if (month < 1 || month > 12) return 0;
    // February follows the leap-year rule and not the table, which has a single fixed entry for
    // it.
    if (month == 2) return IsGregorianLeapYear(year) ? 29 : 28;
    return monthDays[month];
}

std::string DerivedFileName(const std::string& fileName, const std::string& suffix) {
    const std::size_t slash = fileName.rfind('/');
    const std::size_t baseAt = slash == std::string::npos ? 0 : slash + 1;
    // The search begins behind the last slash, so a dot in a directory name does not cut the path.
    // The first dot of the base name ends the stem: "out.d/temp.mod.grd" with ".min" becomes
    // "out.d/temp.min".
    const std::size_t dot = fileName.find('.', baseAt);
    const std::size_t stemEnd = dot == std::string::npos ? fileName.size() : dot;
    return fileName.substr(0, stemEnd) + suffix;
}

namespace {

// Steps 7 to 9 of the output step: the grid itself, the minimum and
// maximum, the sum or mean, each when its moment has come. A step computed
// in sub-steps writes its stamped files at every sub-step (the stamp ends
// with subStepTag) and everything else once its last sub-step is done
// (stepEnds).
void WriteDueOutputs(modelobject& o, GridTableEntry& e, const Moments& m,
                     const std::string& subStepTag, bool stepEnds) {
    // Objects of other regions write no files but still go through the averaging and clearing
    // below, so their sums restart at the same moments.
    const bool writeFiles = o.mpiRegion == 0;
    const ModelDate& d = o.currentDate;
    if (OnesDue(e.writeOnes, m) && writeFiles) {
        // Digits 1, 3 and 4 write to the same file name each time, so within a step only the last
        // sub-step's grid is worth writing. The other digits get a new name per date.
        const bool sameFile = e.writeOnes == 1 || e.writeOnes == 3 || e.writeOnes == 4;
        if (sameFile) {
            if (stepEnds) o.WriteGrid(e.fileName, e.data, o.writeAsciiGrids);
        } else {
            // With sub-step tag "_02", "temp.grd" on 7 March 2004, hour 5, is written as
            // "temp_20040307.005_02".
            o.WriteGrid(DerivedFileName(e.fileName, StampSuffix(d) + subStepTag), e.data,
                        o.writeAsciiGrids);
        }
    }
    if (!stepEnds) return;
    if (m.lastStep && writeFiles) {
        if (e.minFlag == 1 && e.minGrid != nullptr) {
            e.minFileName = DerivedFileName(e.fileName, ".min");
            o.WriteGrid(e.minFileName, e.minGrid, o.writeAsciiGrids);
        }
        if (e.maxFlag == 1 && e.maxGrid != nullptr) {
            e.maxFileName = DerivedFileName(e.fileName, ".max");
            o.WriteGrid(e.maxFileName, e.maxGrid, o.writeAsciiGrids);
        }
    }
    // The order matters: the mean is formed before the file is written, and the sum is cleared
    // only afterwards.
    if (TensDue(e.writeTens, m) && e.sumGrid != nullptr) {
        double** sum = e.sumGrid;
        // The sum is divided in place, which is harmless because it is cleared right after. The
        // divisor is the number of updates since the last output: with digit 8 and hourly steps, a
        // full day divides by 24.
        if (e.writeTens >= 5 && e.stepCount > 0) {
            const double steps = e.stepCount;
            ForCountedCells(o, [&](int r, int c) { sum[r][c] /= steps; });
        }
        if (writeFiles) {
            e.sumFileName = DerivedFileName(e.fileName, SumSuffix(e.writeTens, d));
            o.WriteDoubleGrid(e.sumFileName, sum, o.writeAsciiGrids);
        }
        // Count and sum restart together, or the next mean would have the wrong divisor. Cells
        // that are not counted keep the nodata value AddToSum gave them.
        e.stepCount = 0;
        ForCountedCells(o, [&](int r, int c) { sum[r][c] = 0; });
    }
}

// A multi-layer grid shows its layer 1 in its data grid.
void CopyLayerOne(modelobject& o, GridTableEntry& e) {
    // The copy is made only for sums, means, minima and maxima, which read the data grid; it has
    // to run before AddToSum and UpdateMinMax. A nonzero noLayerCopy leaves the data grid as it
    // is.
    if (e.layerData == nullptr || e.noLayerCopy != 0 ||
        !(e.writeTens > 0 || e.minFlag > 0 || e.maxFlag > 0))
        return;
    float** data = e.data;
    float*** layers = e.layerData;
    ForCountedCells(o, [&](int r, int c) { data[r][c] = layers[r][c][1]; });
}

void AddToSum(modelobject& o, GridTableEntry& e) {
    if (e.writeTens == 0 || e.sumGrid == nullptr) return;
    float** data = e.data;
    double** sum = e.sumGrid;
    const float nodata = o.nodata_value;
    // Cells that are not counted are set to nodata at each update, so a written sum grid shows
    // them as empty.
    ForRangeCells(
        o, [&](int r, int c) { sum[r][c] += data[r][c]; },
        [&](int r, int c) { sum[r][c] = nodata; });
}

// The first step sets the minimum and maximum, every later one moves them.
void UpdateMinMax(modelobject& o, GridTableEntry& e) {
    float** data = e.data;
    const float nodata = o.nodata_value;
    // A null pointer stands for an extreme that is not wanted or has no grid, so one pass over the
    // cells can serve both.
    float** mins = e.minFlag == 1 ? e.minGrid : nullptr;
    float** maxs = e.maxFlag == 1 ? e.maxGrid : nullptr;
    if (e.minMaxStarted == 1) {
        if (mins != nullptr || maxs != nullptr)
            ForCountedCells(o, [&](int r, int c) {
                if (mins != nullptr && data[r][c] < mins[r][c]) mins[r][c] = data[r][c];
                if (maxs != nullptr && data[r][c] > maxs[r][c]) maxs[r][c] = data[r][c];
            });
    } else {
        // Seeding with the first data makes the earlier contents of the two grids irrelevant.
        // Nodata outside the counted cells is set here only, since later passes do not touch those
        // cells.
        if (mins != nullptr || maxs != nullptr)
            ForRangeCells(
                o,
                [&](int r, int c) {
                    if (mins != nullptr) mins[r][c] = data[r][c];
                    if (maxs != nullptr) maxs[r][c] = data[r][c];
                },
                [&](int r, int c) {
                    if (mins != nullptr) mins[r][c] = nodata;
                    if (maxs != nullptr) maxs[r][c] = nodata;
                });
        e.minMaxStarted = 1;
    }
}

// The vegetation-period sum or mean: the cells inside the period count;
// written when the vegetation update raised the write flag, restarted when
// it raised the reset flag.
void UpdateVegetationPeriod(modelobject& o, int position) {
    GridTableEntry& e = o.gridinfo[position];
    if (e.writeThousands == 0 || e.vegGrid == nullptr) return;
    float** data = e.data;
    const float nodata = o.nodata_value;
    // The owner of the grid looks them up when it is built; a grid updated
    // by an object that did not still finds them here.
    o.RequireVegetationPeriodGrids(position);
    double** veg = e.vegGrid;
    float** start = e.vegStartGrid;
    float** stop = e.vegStopGrid;
    float** duration = e.vegDurationGrid;
    if (start != nullptr && stop != nullptr)
        ForCountedCells(o, [&](int r, int c) {
            // A cell adds its value while its start is 0 or more and its stop is 0 or less; nodata
            // values are left out.
            if (start[r][c] >= 0 && stop[r][c] <= 0 && data[r][c] != nodata)
                veg[r][c] += data[r][c];
        });
    // The current step has already been added, so it is part of what is written. Writing comes
    // before the reset test, so a step with both flags raised saves the old period before clearing
    // it.
    if (e.vegWriteFlag == 1) {
        e.vegWriteFlag = 0;
        // The division replaces the sums by means in the grid itself, where they stay until the
        // reset flag restarts it.
        if (e.writeThousands == 2 && duration != nullptr)
            // A cell without vegetation days has no mean.
            ForCountedCells(o, [&](int r, int c) {
                veg[r][c] = duration[r][c] != 0 ? veg[r][c] / duration[r][c] : nodata;
            });
        if ((e.writeThousands == 1 || e.writeThousands == 2) && o.mpiRegion == 0) {
            char suffix[64];
            // The two-digit year is padded to four places: for 2004, "temp.grd" gives
            // "temp_0004_vegper.sum" or "temp_0004_vegper.mit".
            std::snprintf(suffix, sizeof suffix, "_%04ld_vegper.%s",
                          static_cast<long>(o.currentDate.year % 100),
                          e.writeThousands == 1 ? "sum" : "mit");
            e.vegFileName = DerivedFileName(e.fileName, suffix);
            o.WriteDoubleGrid(e.vegFileName, veg, o.writeAsciiGrids);
        }
    }
    if (e.vegResetFlag == 1) {
        ForRangeCells(
            o, [&](int r, int c) { veg[r][c] = 0; }, [&](int r, int c) { veg[r][c] = nodata; });
        e.vegResetFlag = 0;
    }
}

}  // namespace

void modelobject::UpdateOutputGrid(int position) { UpdateSubStepOutputGrid(position, 1, 1); }

// First brings the accumulators up to date with the data grid, then writes what is due, so that an
// output includes the step at which it is written. Call it once per sub-step, in ascending order,
// after the data grid has been computed: the last sub-step releases the outputs of the whole step.
void modelobject::UpdateSubStepOutputGrid(int position, int subStep, int subStepCount) {
    if (position < 1 || position > gridmaxanzahl || gridinfo == nullptr) return;
    GridTableEntry& e = gridinfo[position];
    // A grid whose write code asks for nothing costs no pass over its cells.
    if (e.writeOnes == 0 && e.writeTens == 0 && e.minFlag == 0 && e.maxFlag == 0 &&
        e.writeThousands == 0)
        return;
    if (e.data == nullptr) return;
    if (!regionGridSought) {
        // Without a region grid every cell belongs to region 0.
        regionGridSought = true;
        // The result of this one search is kept, absent or not, so the region grid must be
        // registered before the object's first output.
        const int p = FindGrid("MPIRegions");
        if (p != 0) mpiRegions = gridinfo[p].data;
    }
    // Counts sub-steps and not steps, matching AddToSum: 24 steps of 4 sub-steps give 96 additions
    // and a divisor of 96.
    e.stepCount += 1;
    CopyLayerOne(*this, e);
    AddToSum(*this, e);
    UpdateMinMax(*this, e);
    const Moments m = MomentsOf(*this);
    UpdateVegetationPeriod(*this, position);
    std::string subStepTag;
    if (subStepCount > 1) {
        // The width follows the number of sub-steps so that file names sort in order: sub-step 3
        // is "_03" of 12 and "_003" of 120.
        const int width = std::max(2, static_cast<int>(std::to_string(subStepCount).size()));
        char text[32];
        std::snprintf(text, sizeof text, "_%0*d", width, subStep);
        subStepTag = text;
    }
    const bool stepEnds = subStep >= subStepCount;
    WriteDueOutputs(*this, e, m, subStepTag, stepEnds);
    // FlushPendingOutputs goes by this owner: the object that updated the grid last is the one
    // that writes what it still owes.
    e.outputOwner = this;
    // After the regular last step nothing is owed. Before the final sub-step the flag keeps its
    // value from the previous step.
    if (stepEnds) e.lastStepPending = HasLastStepOutput(e) && !m.lastStep;
}

void modelobject::RequireVegetationPeriodGrids(int position) {
    if (position < 1 || position > gridmaxanzahl || gridinfo == nullptr) return;
    GridTableEntry& e = gridinfo[position];
    if (e.writeThousands == 0 || e.vegGrid == nullptr) return;
    // Once all three are known the call returns at once, so calling it at each step is cheap.
    if (e.vegStartGrid != nullptr && e.vegStopGrid != nullptr && e.vegDurationGrid != nullptr)
        return;
    const std::string k = LayerOfFileName(e.fileName);
    // RequireGrid raises an error for a missing grid, so its result can be used as an index
    // directly. The layer part of the file name picks the matching period grids.
    e.vegStartGrid = gridinfo[RequireGrid("VegetationStart" + k)].data;
    e.vegStopGrid = gridinfo[RequireGrid("VegetationStop" + k)].data;
    e.vegDurationGrid = gridinfo[RequireGrid("VegetationDuration" + k)].data;
}

void modelobject::FlushPendingOutputs() {
    if (gridinfo == nullptr) return;
    for (int p = 1; p < gridmaxanzahl; ++p) {
        GridTableEntry& e = gridinfo[p];
        // Objects can share the grid table; the owner test keeps each of them to its own grids, so
        // none is written twice.
        if (e.outputOwner != this || !e.lastStepPending || e.data == nullptr) continue;
        // Cleared before writing, so a second flush does not repeat the output, even if this write
        // raises an error.
        e.lastStepPending = false;
        // An early end gives a mean over the steps actually run, since the divisor is the count so
        // far.
        WriteDueOutputs(*this, e, FinalMoments(), "", true);
    }
}

// Uses the ones digit alone and writes the layers as they stand; no sums or extremes are involved.
void modelobject::Write3DGridByCode(int position) {
    if (position < 1 || position > gridmaxanzahl || gridinfo == nullptr) return;
    GridTableEntry& e = gridinfo[position];
    if (e.writeOnes == 0 || e.layerData == nullptr) return;
    const Moments m = MomentsOf(*this);
    bool due = false;
    switch (e.writeOnes) {
        case 1:
        case 2:
            due = true;
            break;
        case 3:
            due = m.lastStep;
            break;
        case 4:
        case 5:
            due = m.dayEnd;
            break;
        default:
            break;
    }
    if (!due || mpiRegion != 0) return;
    std::string name = e.fileName;
    // Digits 2 and 5 get a name per date, the others reuse the registered file name.
    if (e.writeOnes == 2 || e.writeOnes == 5) {
        // The directory part, at most four characters of the stem, then the date.
        const std::size_t slash = e.fileName.rfind('/');
        const std::size_t baseAt = slash == std::string::npos ? 0 : slash + 1;
        const std::size_t dot = e.fileName.find('.', baseAt);
        const std::size_t stemLength =
            (dot == std::string::npos ? e.fileName.size() : dot) - baseAt;
        char suffix[96];
        std::snprintf(suffix, sizeof suffix, "%02ld%02ld.%03ld", L(currentDate.month),
                      L(currentDate.day), L(currentDate.hour));
        // "out/moisture.grd" on 7 March, hour 5, becomes "out/mois0307.005"; a stem shorter than
        // four characters is kept whole.
        name = e.fileName.substr(0, baseAt + std::min<std::size_t>(stemLength, 4)) + suffix;
    }
    Write3DGrid(name, e.layerData, e.layerCount);
}
