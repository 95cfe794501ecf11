/*
 * Carries one reservoir, or a lake spread over grid cells, through a run: it reads the parameters
 * and the release table, computes one water balance per step and collects the results as rows of a
 * text table. InitReservoir comes first, because msg() needs the stream, then ReadReservoirParams,
 * for a lake InitLake, and after it ReadReleaseRule, since the spill volume needs the lake's level
 * table. The volume in state[0] links the steps: ReservoirTimeStep reads and replaces it, and
 * leaves outflow, area and balance for BufferOutputLine. Rows wait in memory until the buffer is
 * full or FlushOutput is called with a flag above 0.
 */
#include "routing/reservoirelement.h"

#include <algorithm>
#include <cstdio>

#include "framework/cfile.h"
#include "framework/errorcode.h"
#include "framework/sigguard.h"
#include "routing/elemententries.h"
#include "routing/rulesection.h"

namespace {

// The 34 names must keep the order in which BufferOutputLine fills a row: four date values, W, A
// and V, then nine balance terms in three units each, as BalanceColumns writes them.
constexpr const char* kColumns =
    "YY\tMM\tDD\tHH\tW[m]\tA[m2]\tV[m3]\tQin[m3]\tQin[mm]\tQin[m3s]\tQout[m3]\tQout[mm]\tQout["
    "m3s]\tIrrig[m3]\tIrrig[mm]\tIrrig[m3s]\tQGW[m3]\tQGW[mm]\tQGW[m3s]\tETR[m3]\tETR[mm]\tETR["
    "m3s]\tPREC[m3]\tPREC[mm]\tPREC[m3s]\tdV[m3]\tdV[mm]\tdV[m3s]\tAbstr[m3]\tAbstr[mm]\tAbstr["
    "m3s]\tErr[m3]\tErr[mm]\tErr[m3s]";

}  // namespace

void SP_class::InitReservoir(std::ostream& stream, int code, const std::string& directory) {
    // Only the address is kept, so the stream must outlive this object.
    stream_ = &stream;
    subbasinCode = code;
    outputDirectory = directory;
}

void SP_class::ReadReservoirParams(int number, const std::string& entryText, double stepMinutes) {
    reservoirNumber = number;
    routing::ReservoirEntry e;
    std::string message;
    const int code = routing::ParseReservoirEntry(number, entryText, e, message);
    if (code != 0) {
        msg() << message;
        RaiseError(code);
    }
    outputFile = e.outputFile;
    PrefixFileName(outputFile, outputDirectory);
    state.assign(1, e.initialVolume);
    dTmin = e.dTmin;
    // The release is solved exactly in every sub-step, so their number
    // changes only the time it takes; a tiny dTmin would never end.
    if (routing::ReleaseSubsteps(60.0 * stepMinutes, dTmin) > kMaxSubsteps) {
        // A step of 60 min has 3600 s; with dTmin = 0.001 s it would need 3600000 sub-steps, more
        // than the limit of 1000000, and ends here with error 17.
        msg() << "for reservoir " << number << " (subbasin " << subbasinCode
              << "): dTmin = " << dTmin << " s splits a time step of " << stepMinutes
              << " min into more than " << kMaxSubsteps << " sub-steps\n";
        RaiseError(17);
    }
    // A row takes 8 x 35 = 280 bytes, so 262143 / 280 gives 936 whole rows. The lower bound of 1
    // keeps room for a row even if the constants change.
    const int rowBytes = 8 * kRowValues;
    bufferCapacity = std::max(1, kBufferBytes / rowBytes);
    bufferRows = 0;
    buffer.assign(static_cast<std::size_t>(bufferCapacity) * kRowValues, 0.0);
}

void SP_class::ReadReleaseRule(std::FILE* controlFile) {
    const std::string section =
        "[abstraction_rule_reservoir_" + std::to_string(reservoirNumber) + "]";
    std::string message;
    int code = routing::ReadRuleSection(controlFile, section, releaseTable, nullptr, message);
    if (code == 0) {
        // The table is checked only after it was read without error, so a message from the reading
        // is not replaced. Row numbers start at 1, which makes keys[rows] the top volume; it is
        // looked up only when the check found no fault.
        const routing::ReleaseTableCheck check = routing::CheckReleaseTable(releaseTable);
        // A lake spills above the level of the table's top volume.
        if (code == 0 && lake && check.fault == routing::ReleaseTableFault::kNone)
            spillVolume = routing::LakeSpillVolume(
                levelTable, releaseTable.keys[static_cast<std::size_t>(releaseTable.rows)]);
        if (check.fault == routing::ReleaseTableFault::kTooFewRows) {
            message = "the release table " + section + " has " + std::to_string(releaseTable.rows) +
                      " row(s); it needs at least two\n";
            code = 39;
        } else if (check.fault == routing::ReleaseTableFault::kVolumesDescend) {
            message = "the volume of row " + std::to_string(check.row) + " of the release table " +
                      section + " lies below the volume of the row before\n";
            code = 39;
        }
    }
    if (code != 0) {
        msg() << message;
        RaiseError(code);
    }
}

// Gathers the rule for one call of the release arithmetic. The rule points to releaseTable instead
// of copying it, so it must not outlive this object. For a reservoir the spill volume keeps its
// infinite default.
routing::ReleaseRule SP_class::Rule(int64_t day, int64_t month) const {
    routing::ReleaseRule rule;
    rule.table = &releaseTable;
    rule.period = routing::RulePeriod(releaseTable, routing::RuleDayOfYear(day, month));
    rule.dTmin = dTmin;
    if (lake) {
        rule.lake = true;
        rule.spillVolume = spillVolume;
    }
    return rule;
}

// Needs the number and, unless readGrids is set, the initial volume in state[0], so
// ReadReservoirParams must have run before. The cells are checked before the level table is built
// from them.
void SP_class::InitLake(const LakeGrids& grids, const LakePlace& place, int readGrids) {
    std::ostream& out = msg();
    lake = true;
    // Copies the pointers, not the grids: every later step works on the caller's arrays, which
    // must stay allocated.
    lakeGrids = grids;
    lakeCells.clear();
    const float n = static_cast<float>(reservoirNumber);
    // The basin cells of the lake, in row order, once for every pass.
    for (int r = 1; r <= place.nrows; ++r) {
        const RowRange cols = GridRowRange(place.rowRanges, place.ncols, r);
        for (int c = cols.first; c <= cols.last; ++c) {
            const float zone = grids.zones[r][c];
            if (zone == place.nodata || grids.codes[r][c] != n) continue;
            routing::LakeCell cell;
            cell.row = r;
            cell.col = c;
            cell.elevation = grids.elevation[r][c];
            cell.maxPonding = grids.maxPonding[r][c];
            cell.area = routing::LakeCellArea(place.cellsize);
            const int code = static_cast<int>(zone);
            // A zone code outside 0..maxZoneCode, or a missing index, gives position 0 instead of
            // a read beyond the array.
            cell.zonePosition =
                (code >= 0 && code <= place.maxZoneCode && place.zoneIndex != nullptr)
                    ? place.zoneIndex[code]
                    : 0;
            lakeCells.push_back(cell);
        }
    }
    const routing::LakeCheck check = routing::CheckLakeCells(lakeCells, place.subbasinPosition);
    // The fault cases have no break: they rely on RaiseError not coming back.
    switch (check.fault) {
        case routing::LakeFault::kNoCells:
            out << "Lake " << reservoirNumber << " of subbasin " << subbasinCode
                << " has no cell in the grid lake_codes within the basin\n";
            RaiseError(226);
        case routing::LakeFault::kUnequalTop: {
            const routing::LakeCell& cell = lakeCells[check.cell];
            out << "\n\n=======================================\n"
                << "!!!! ERROR !!!! \n\n"
                << "Error in initialization for lake " << reservoirNumber << ".\n"
                << "All Cells for a lake must have the same Altitude value for DEM + MAXPOND\n"
                << "Value at row " << cell.row << ", col " << cell.col << " is " << cell.elevation
                << "\n"
                << "but first value of dhm for this lake was " << check.reference << "\n"
                << "\n\n=======================================\n\n";
            RaiseError(213);
        }
        case routing::LakeFault::kOtherSubbasin:
            out << " error in routing description or LAKE grid:\n"
                << " Lake " << reservoirNumber << " must be located completely within subbasin "
                << subbasinCode << ".\n";
            RaiseError(224);
        case routing::LakeFault::kNone:
            break;
    }
    levelTable = routing::BuildLevelVolumeTable(lakeCells);
    const std::string name = routing::LevelVolumeFileName(reservoirNumber);
    if (!WriteFileAnew(name, routing::LevelVolumeText(reservoirNumber, levelTable))) {
        out << "error opening " << name << " for writing the waterlevel-volume-relation to disk.\n";
        RaiseError(225);
    }
    const routing::LakeTracers none;
    // Either the cells give the volume or the volume fills the cells, so that state[0] and the
    // ponding grid agree before the first step.
    if (readGrids != 0)
        state[0] =
            routing::VolumeFromLakeCells(levelTable, lakeCells, grids.ponding, none, state.data());
    else
        SpreadVolume();
}

void SP_class::SpreadVolume() {
    if (!lake) return;
    const routing::LakeTracers none;
    // The levelling also returns the flooded area, so area fits the volume before any step has
    // run.
    area = routing::LevelToLakeCells(levelTable, lakeCells, lakeGrids.ponding, none, state.data(),
                                     state[0]);
}

void SP_class::SetInitialOutflow(double stepMinutes) {
    outflow = routing::RuleOutflow(Rule(0, 0), state[0], 0.0, stepMinutes);
    // A release beyond the store is cut to what empties it within the step: with 1000 m³ and 60
    // min, 0.5 m³/s would take 1800 m³, so the outflow becomes 1000 / 3600 = 0.28 m³/s.
    if (state[0] < 60.0 * stepMinutes * outflow) outflow = state[0] / 60.0 / stepMinutes;
}

std::string SP_class::HeaderText(int number) {
    return std::string(kColumns) + "\nreservoir_" + std::to_string(number) + "\n" + kColumns + "\n";
}

std::string SP_class::RowText(const double* row, int count) {
    char text[64];
    std::snprintf(text, sizeof text, "%2.0lf\t%2.0lf\t%2.0lf\t%2.0lf", row[0], row[1], row[2],
                  row[3]);
    std::string line = text;
    for (int i = 4; i < count; ++i) {
        // Six significant digits are kept, so 1234567.8 is written as 1.23457e+06; a balance
        // recomputed from the table carries that rounding.
        std::snprintf(text, sizeof text, "\t%lg", row[i]);
        line += text;
    }
    return line + "\n";
}

void SP_class::WriteOutputHeader() {
    if (!WriteFileAnew(outputFile, HeaderText(reservoirNumber))) {
        msg() << "error opening " << outputFile << " for reservoir " << reservoirNumber << "\n";
        RaiseError(37);
    }
}

void SP_class::ReservoirTimeStep(float inflow, int64_t year, int64_t month, int64_t day,
                                 int64_t hour, double stepMinutes, double irrigation,
                                 double abstraction) {
    routing::ReservoirStepInput in;
    in.volume = state[0];
    in.inflow = inflow;
    in.stepMinutes = stepMinutes;
    in.irrigation = irrigation;
    in.abstraction = abstraction;
    in.realStep = year > 0;
    date[0] = year;
    date[1] = month;
    date[2] = day;
    date[3] = hour;
    const routing::LakeTracers none;
    if (lake) {
        // The lake's own fluxes on the cells flooded at the start, then its
        // water levelled to one surface.
        const double seconds = 60.0 * stepMinutes;
        // Must come before the levelling below, which redistributes the water and can change which
        // cells are flooded.
        const routing::LakeFluxes f = routing::SumLakeFluxes(
            lakeCells, lakeGrids.ponding, lakeGrids.transpiration, lakeGrids.waterInput,
            lakeGrids.qDown, lakeGrids.baseflow, seconds);
        double sums[1] = {0};
        // A lake's balance starts from the water that lies on its cells now, not from state[0],
        // since the ponding grid may have changed after the last step. The old state[0] goes along
        // as previousVolume for comparison.
        const double water = routing::SumLakeCellWater(lakeCells, lakeGrids.ponding, none, sums);
        in.lake.area = routing::LevelToLakeCells(levelTable, lakeCells, lakeGrids.ponding, none,
                                                 state.data(), water);
        in.lake.precipitation = f.precipitation;
        in.lake.evaporation = f.evaporation;
        in.lake.groundwater = f.groundwater;
        in.lake.previousVolume = state[0];
        in.volume = water;
    }
    const routing::ReservoirStepResult r = routing::ReservoirStep(in, Rule(day, month));
    state[0] = r.volume;
    // Puts the new volume back on the cells, where the next step's SumLakeCellWater finds it. A
    // warm-up pass leaves the cells as levelled above.
    if (lake && in.realStep)
        routing::LevelToLakeCells(levelTable, lakeCells, lakeGrids.ponding, none, state.data(),
                                  state[0]);
    outflow = r.outflow;
    area = r.area;
    balance = r.balance;
}

void SP_class::BufferOutputLine(int64_t year, int64_t month, int64_t day, int64_t hour) {
    // Makes room before the row is written, so the index below stays within the buffer.
    if (bufferRows >= bufferCapacity) FlushOutput(1);
    double* row = buffer.data() + static_cast<std::size_t>(bufferRows) * kRowValues;
    row[0] = static_cast<double>(year);
    row[1] = static_cast<double>(month);
    row[2] = static_cast<double>(day);
    row[3] = static_cast<double>(hour);
    row[4] = lake ? routing::LevelFromVolume(levelTable, state[0]) : 0.0;
    row[5] = area;
    row[6] = state[0];
    // Fills entries 7 to 33. Entry 34, the last of the 35, is not set here and RowText does not
    // write it.
    routing::BalanceColumns(balance, row + 7);
    ++bufferRows;
}

void SP_class::FlushOutput(int flag) {
    if (flag <= 0 || bufferRows == 0) return;
    InterruptGuard guard;
    msg() << "flushing to disk: " << outputFile << " (" << kBufferBytes << " buffersize)\n";
    std::string text;
    for (int r = 0; r < bufferRows; ++r)
        text += RowText(buffer.data() + static_cast<std::size_t>(r) * kRowValues, kWrittenValues);
    // Emptied before the append, so rows whose writing fails are not written again by a later
    // flush.
    bufferRows = 0;
    if (!AppendToFile(outputFile, text)) {
        msg() << "error opening reservoir file " << outputFile << "\n";
        RaiseError(61);
    }
}
