/*
 * Sets up and keeps the channel network of one subbasin: which tributaries and inflows drain to
 * its outlet, and how long water travels in each channel. Construct sizes the arrays,
 * SetChannelParams fills one channel row and has BuildTable turn its geometry into a discharge
 * table, and CheckAreas weights the rows by area. LinkFlowArrays then attaches the shared flow
 * arrays and hangs delay buffers into them, sized from those tables, and InitDelayBuffers sets the
 * write positions. Rows count from 1, single tributaries first, then groups, then inflows; slot 0
 * is the subbasin itself.
 */
#include "routing/routingdesc.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <new>

#include "framework/cfile.h"
#include "framework/teilmod.h"  // GuardConstructor
#include "routing/discharge.h"

namespace {

// Sizes a vector with zeroed entries; a failure prints `message` and
// raises 1.
template <typename V>
void Allocate(std::ostream& out, V& v, std::size_t n, const char* message) {
    try {
        v.assign(n, typename V::value_type{});
    } catch (const std::bad_alloc&) {
        out << message;
        RaiseError(1);
    }
}

// Rows of `columns` zeroed floats.
void AllocateRows(std::ostream& out, std::vector<std::vector<float>>& m, std::size_t rows,
                  std::size_t columns, const char* message) {
    try {
        m.assign(rows, std::vector<float>(columns, 0.0f));
    } catch (const std::bad_alloc&) {
        out << message;
        RaiseError(1);
    }
}

// A plain cast of a negative int would wrap to a huge size. Here Count(-3) is 0 and Count(5) is 5,
// so the function serves for array sizes as well as for turning an int index into a std::size_t.
std::size_t Count(int n) { return static_cast<std::size_t>(std::max(n, 0)); }

// Closes a table file that was written; false when a write or the close
// failed.
bool CloseWritten(CFile& file) {
    // The error flag has to be read before the close, which ends the stream. Close runs even after
    // a write error, so the file does not stay open, and its own result counts too, because
    // buffered text may reach the disk only at that point.
    const bool ok = std::ferror(file) == 0;
    const bool closed = file.Close();
    return ok && closed;
}

}  // namespace

routingclass::routingclass(int& status, std::ostream& stream, const RoutingDescriptionSettings& s)
    : modelobject(stream, s.controlFile, false, s.initialStateDirectory, s.defaultOutputDirectory) {
    GuardConstructor(status, [&] { Construct(s); });
    ready = 0;
}

// Copies the settings, checks them, and sizes the arrays afterwards, so that no size or index is
// taken from a refused setting. Arrays whose elements are numbered from 1 get one slot more than
// their count.
void routingclass::Construct(const RoutingDescriptionSettings& s) {
    SetObjectName("routingmodel");
    zoneCount = s.zoneCount;
    timeStep = s.timeStep;
    tgArea = static_cast<float>(s.tgArea);
    tgAreaFactor = static_cast<float>(s.tgAreaFactor);
    xllcorner = s.xllcorner;
    yllcorner = s.yllcorner;
    cellsize = s.cellsize;
    nodata_value = s.nodata_value;
    olCount = s.olCount;
    sumtribCount = s.sumtribCount;
    memberCount = s.memberCount;
    zlCount = s.zlCount;
    alCount = s.alCount;
    spCount = s.spCount;
    subbasinCode = s.subbasinCode;
    // The area record is shared, not copied: CheckAreas later writes the total of this catchment
    // into it for descriptions further downstream. The record therefore has to stay alive as long
    // as this object uses it.
    subbasinAreas = s.subbasinAreas;
    zoneIndex = s.zoneIndex;
    tracerCount = std::max(s.tracerCount, 0);
    tracerTable = s.tracerTable;
    gridinfo = s.gridinfo;
    zoneTable = s.zoneTable;
    rowRanges = s.rowRanges;
    maxZoneCode = s.maxZoneCode;
    ncols = s.ncols;
    nrows = s.nrows;
    lakeSwitch = s.lakeSwitch;
    readGrids = s.readGrids;
    subIntervals = s.subIntervals;

    // Both area arrays are read by zone position 1..zoneCount, and slot 0 has a use of its own,
    // hence the demand for zoneCount + 1 entries. With 50 zones they need at least 51.
    if (olCount < 0 || sumtribCount < 0 || memberCount < 0 || zlCount < 0 || alCount < 0 ||
        spCount < 0 || subbasinAreas == nullptr ||
        subbasinAreas->areaShare.size() < Count(zoneCount) + 1 ||
        subbasinAreas->areaFactor.size() < Count(zoneCount) + 1) {
        msg() << "routing description of subbasin " << subbasinCode
              << ": element counts below 0 or no area record of the zones\n";
        RaiseError(17);
    }
    // Once this test is passed the subbasin has a position of 1 or more. The lookup for
    // rowShare[0] below and the write to share[own] in CheckAreas rely on that and do not test
    // again.
    if (PositionOfCode(subbasinCode) < 1) {
        msg() << "there is no subbasin with code " << subbasinCode << "\n";
        RaiseError(41);
    }
    if (!(timeStep > 0) || subIntervals < 1) {
        msg() << "routing description of subbasin " << subbasinCode << ": the time step ("
              << timeStep << " min) and the sub-intervals per step (" << subIntervals
              << ") have to be above 0\n";
        RaiseError(17);
    }

    // In arrays indexed by tracer, slot 0 is the water itself and slots 1..tracerCount are the
    // tracers, so a run without tracers still gets one slot.
    const std::size_t tracers = Count(tracerCount) + 1;
    elementRecord.assign(tracers, 0.0f);
    fillValues.assign(tracers, 0.0f);

    std::ostream& out = msg();
    // Slot 0 stands for the subbasin itself, the others for its channel rows. With 2 single
    // tributaries, 1 group and 1 inflow there are 5 slots, 0 to 4.
    const std::size_t rows = Count(RowCount()) + 1;
    Allocate(out, rowCode, rows, "routing: memory allocation error 2 \n");
    Allocate(out, memberList, rows, "routing: memory allocation error 2 \n");
    Allocate(out, rowShare, rows + Count(memberCount), "routing: memory allocation error 3 \n");
    Allocate(out, mainRecession, rows, "routing: memory allocation error 0 \n");
    Allocate(out, floodRecession, rows, "routing: memory allocation error 1 \n");
    Allocate(out, mainWidth, rows, "routing: memory allocation error 4 \n");
    Allocate(out, floodWidth, rows, "routing: memory allocation error 5 \n");
    Allocate(out, mainManning, rows, "routing: memory allocation error 6 \n");
    Allocate(out, floodManning, rows, "routing: memory allocation error 7 \n");
    Allocate(out, bankfullDepth, rows, "routing: memory allocation error 8 \n");
    Allocate(out, sqrtSlope, rows, "routing: memory allocation error 9 \n");
    Allocate(out, channelLength, rows, "routing: memory allocation error 10 \n");
    Allocate(out, channelArea, rows, "routing: memory allocation error 11 \n");
    Allocate(out, logStep, rows, "routing: memory allocation error 12 \n");
    Allocate(out, qMin, rows, "routing: memory allocation error 13 \n");
    Allocate(out, qMax, rows, "routing: memory allocation error 14 \n");
    Allocate(out, intervals, rows, "routing: memory allocation error 15 \n");
    Allocate(out, wqtab, rows, "routing: memory allocation error 16 \n");

    rowCode[0] = subbasinCode;
    // A first value only; CheckAreas replaces it with the subbasin's weight within its whole
    // catchment.
    rowShare[0] = subbasinAreas->areaShare[static_cast<std::size_t>(PositionOfCode(subbasinCode))];

    // These arrays are indexed by the running number i of the inflow, 1..zlCount, and not by its
    // row, which is olCount + sumtribCount + i. In zlValue the tracer is the first index.
    if (zlCount > 0) {
        const std::size_t n = Count(zlCount) + 1;
        zlReader.assign(n, TimeSeriesReader{});
        zlNumber.assign(n, 0);
        zlMode.assign(n, 0);
        zlColumn.assign(n, 0);
        zlValue.assign(tracers, std::vector<float>(n, 0.0f));
    }
    // Every description has its working series, also one that routes only
    // its local runoff.
    AllocateRows(out, inflowSeries, tracers, Count(subIntervals) + 1,
                 "routing: memory allocation error 2 \n");
    AllocateRows(out, outflowSeries, tracers, Count(subIntervals) + 1,
                 "routing: memory allocation error 2 \n");

    Allocate(out, abstractions, Count(alCount) + 1,
             "memory allocation error in SetAblaufModus()\n");
    Allocate(out, alNumber, Count(alCount) + 1, "memory allocation error in SetAblaufModus()\n");
    Allocate(out, reservoirs, Count(spCount) + 1,
             "memory allocation error in SetSpeicherParams()\n");
    for (int l = 1; l <= alCount; ++l)
        abstractions[Count(l)].InitAbstraction(out, subbasinCode, timeStep,
                                               s.defaultOutputDirectory);
    for (int k = 1; k <= spCount; ++k)
        reservoirs[Count(k)].InitReservoir(out, subbasinCode, s.defaultOutputDirectory);
    // The grids are looked up once here, and SetSpeicherParams hands the same set to each
    // reservoir it reads.
    if (lakeSwitch != 0 && spCount > 0) FindLakeGrids();
}

// Collects the data pointers of the grids that the lakes work on. The grids q_down and baseflow
// are optional: a position of 0 from FindGrid means not found and leaves their pointer as it was.
void routingclass::FindLakeGrids() {
    auto grid = [&](int position) { return gridinfo[position].data; };
    LakeGrids& g = lakeGrids;
    g.codes = grid(RequireGrid("lake_codes"));
    g.maxPonding = grid(RequireGrid("max_ponding_storage"));
    // The grid ponding_storage wins; ponding_storage_top is asked for only when the first one is
    // absent.
    g.ponding = grid(FindGrid("ponding_storage") != 0 ? FindGrid("ponding_storage")
                                                      : RequireGrid("ponding_storage_top"));
    g.zones = grid(RequireGrid("zonegrid_soilmodel"));
    g.elevation = grid(RequireGrid("[elevation_model]"));
    g.transpiration = grid(RequireGrid("real_transpiration1"));
    const int qDown = FindGrid("q_down");
    if (qDown != 0) {
        const GridTableEntry& e = gridinfo[qDown];
        // A grid with layers contributes its first layer, one without contributes its single data
        // array.
        g.qDown = e.layerData != nullptr ? e.layerData[0] : e.data;
    }
    const int baseflow = FindGrid("baseflow");
    if (baseflow != 0) g.baseflow = grid(baseflow);
    g.waterInput = grid(RequireGridOf3("throughfall0", "snowcover_outflow", "precipitation"));
}

// Rows, abstractions and reservoirs share one numbering of entries, in this order. With 4 channel
// rows and 2 abstractions, entry 5 gives l = 1 and entry 6 gives l = 2, while entry 7 is the first
// reservoir and is refused here.
void routingclass::SetAblaufModus(int index, int number, const std::string& entryText, int64_t year,
                                  int64_t month, int64_t day, int64_t hour) {
    const int l = index - olCount - sumtribCount - zlCount;
    if (l < 1 || l > alCount) {
        msg() << "routing description of subbasin " << subbasinCode << ": entry " << index
              << " is no abstraction (abstractions are entries " << RowCount() + 1 << ".."
              << RowCount() + alCount << ")\n";
        RaiseError(17);
    }
    alNumber[Count(l)] = number;
    abstractions[Count(l)].ReadAbstractionParams(number, entryText, year, month, day, hour);
}

// Reservoirs are the last group of entries: with 4 channel rows and 2 abstractions, entry 7 gives
// k = 1. The parameters are read first; after that, if lakes are switched on, the reservoir is
// placed on the grids.
void routingclass::SetSpeicherParams(int index, int number, const std::string& entryText) {
    const int k = index - olCount - sumtribCount - zlCount - alCount;
    if (k < 1 || k > spCount) {
        msg() << "routing description of subbasin " << subbasinCode << ": entry " << index
              << " is no reservoir (reservoirs are entries " << RowCount() + alCount + 1 << ".."
              << RowCount() + alCount + spCount << ")\n";
        RaiseError(17);
    }
    SP_class& sp = reservoirs[Count(k)];
    sp.ReadReservoirParams(number, entryText, timeStep);
    if (lakeSwitch == 0) return;
    // lakeGrids has been filled by now: Construct looks the grids up when lakes are on and there
    // is at least one reservoir, and the check of k above implies the latter.
    LakePlace place;
    place.rowRanges = rowRanges;
    place.nrows = nrows;
    place.ncols = ncols;
    place.nodata = nodata_value;
    place.cellsize = cellsize;
    place.zoneIndex = zoneIndex;
    place.maxZoneCode = maxZoneCode;
    place.subbasinPosition = PositionOfCode(subbasinCode);
    sp.InitLake(lakeGrids, place, readGrids);
}

// The reservoirs get the same open file in the order 1..spCount, so its read position passes from
// one to the next. Each rule is read before SetInitialOutflow, which can then start from a
// reservoir that has its rule.
void routingclass::ReadReservoirRules(std::FILE* controlFile) {
    for (int k = 1; k <= spCount; ++k) {
        SP_class& sp = reservoirs[Count(k)];
        sp.ReadReleaseRule(controlFile);
        sp.SetInitialOutflow(timeStep);
    }
}

void routingclass::ReadAbstractionRules(std::FILE* controlFile) {
    for (int l = 1; l <= alCount; ++l) abstractions[Count(l)].ReadAbstractionRule(controlFile);
}

// Hands over the area with which this description converts between mm and m^3/s, the same one
// InitDelayBuffers uses for the outflow.
void routingclass::SetElementAreas() {
    for (int l = 1; l <= alCount; ++l) abstractions[Count(l)].SetArea(ConversionArea());
}

void routingclass::CreateElementOutputs() {
    for (int l = 1; l <= alCount; ++l) abstractions[Count(l)].CreateOutputTable();
    for (int k = 1; k <= spCount; ++k) reservoirs[Count(k)].WriteOutputHeader();
}

// FreeMemory calls this before it clears the elements, since a cleared abstraction or reservoir
// can no longer flush its output.
void routingclass::FlushElementOutputs() {
    for (int l = 1; l <= alCount; ++l) abstractions[Count(l)].FlushOutput(1);
    for (int k = 1; k <= spCount; ++k) reservoirs[Count(k)].FlushOutput(1);
}

// Maps a subbasin code to its place 1..zoneCount in the zone arrays. The answer is 0 when there is
// no index table, the code lies outside 0..maxZoneCode, or the index entry lies outside
// 1..zoneCount. The lookup needs maxZoneCode + 1 entries in zoneIndex. Callers have to test for 0
// before they use the result as an index, because slot 0 of the area shares means something else.
int routingclass::PositionOfCode(int code) const {
    if (zoneIndex == nullptr || code < 0 || code > maxZoneCode) return 0;
    const int p = zoneIndex[code];
    return (p >= 1 && p <= zoneCount) ? p : 0;
}

// Inflows belong to no zone, so their positions are put behind the zones: with 50 zones, inflow 3
// has position 53 and cannot collide with a subbasin. An inflow number below 1 gives 0, the same
// answer as an unknown code.
int routingclass::PositionOfRow(int r) const {
    if (r == 0) return PositionOfCode(subbasinCode);
    if (IsInflowRow(r))
        return rowCode[static_cast<std::size_t>(r)] >= 1
                   ? zoneCount + rowCode[static_cast<std::size_t>(r)]
                   : 0;
    return PositionOfCode(rowCode[static_cast<std::size_t>(r)]);
}

void routingclass::SetExchangeRecords(double** records) { exchangeRecords = records; }

// Writes the entries that do not depend on the current flow for each subbasin that feeds a built
// channel, then has FillRiverflowTable add the flows. LinkFlowArrays has to come first: without
// flow arrays just the table and its number are kept. Inflow rows lie behind the end of the loop
// and get no record here.
void routingclass::SetRiverflowTable(RiverflowRecord* table, int number) {
    riverflowTable = table;
    riverflowNumber = number;
    if (riverflowTable == nullptr || flow == nullptr) return;
    for (int r = 1; r <= olCount + sumtribCount; ++r) {
        if (!wqtab[static_cast<std::size_t>(r)].built) continue;
        const std::vector<int>& members = memberList[static_cast<std::size_t>(r)];
        // Slot 0 of a member list is the number of members and the codes start at slot 1. The
        // row's own code is not part of the list, so its record is written separately after the
        // loop. For a row that is no group the list is empty and the loop does nothing.
        for (std::size_t m = 1; m < members.size(); ++m) {
            RiverflowRecord& rec = riverflowTable[PositionOfCode(members[m])];
            rec.channelArea = channelArea[static_cast<std::size_t>(r)];
            rec.routingNumber = number;
            rec.channelRow = r;
        }
        RiverflowRecord& rec = riverflowTable[PositionOfRow(r)];
        rec.channelArea = channelArea[static_cast<std::size_t>(r)];
        rec.routingNumber = number;
        rec.channelRow = r;
    }
    FillRiverflowTable();
}

// Refreshes the values that change with the flow at position p, using the area and the table of
// row r. The speed is taken from one table row and not interpolated, so it changes in steps. Row r
// has to be built, and p has to be a valid position.
void routingclass::FillRiverflowRecord(int r, int p) {
    RiverflowRecord& rec = riverflowTable[p];
    // The copy stops at index 9, so with 12 tracers the water and tracers 1 to 9 are recorded and
    // the rest are left out.
    for (int t = 0; t <= std::min(tracerCount, 9); ++t) rec.flow_mm[t] = flow[t][p];
    rec.flowm3s = MmToM3s(flow[0][p], channelArea[static_cast<std::size_t>(r)], timeStep);
    rec.speed =
        wqtab[static_cast<std::size_t>(r)].v[static_cast<std::size_t>(FindTableRow(r, flow[0][p]))];
    rec.withdrawal = 0;
    rec.extra = 0;
}

// Covers the same rows as SetRiverflowTable. A built row has passed CheckRowPositions, so the
// positions used as indices here are 1 or more.
void routingclass::FillRiverflowTable() {
    if (riverflowTable == nullptr || flow == nullptr) return;
    for (int r = 1; r <= olCount + sumtribCount; ++r) {
        if (!wqtab[static_cast<std::size_t>(r)].built) continue;
        const std::vector<int>& members = memberList[static_cast<std::size_t>(r)];
        for (std::size_t m = 1; m < members.size(); ++m)
            FillRiverflowRecord(r, PositionOfCode(members[m]));
        FillRiverflowRecord(r, PositionOfRow(r));
    }
}

// The result is never below the value passed in, so a caller can hand the answer of one
// description to the next and end up with the longest buffer of them all. A negative value counts
// as 0.
int routingclass::MaxBufferLength(int value) {
    int longest = std::max(value, 0);
    for (int r = 1; r <= RowCount(); ++r)
        longest = std::max(longest, wqtab[static_cast<std::size_t>(r)].bufferLength);
    return longest;
}

// Takes the flow in mm per time step. A row number out of range or a row without a table gives 1
// and no error, so a caller that goes on to index the table has to check for itself that the row
// is built.
int routingclass::FindTableRow(int row, float x) {
    if (row < 1 || row > RowCount() || !wqtab[static_cast<std::size_t>(row)].built) return 1;
    const std::size_t r = static_cast<std::size_t>(row);
    return channel::TableRowOf(x, timeStep, qMin[r], logStep[r], intervals[r]);
}

// Refuses a row that is fed from an unknown position, names one position twice, or takes a
// position that another built row already uses. Comparing positions and not codes keeps inflow 3
// and subbasin 3 apart. It looks at this description only; the same clash between two descriptions
// shows up in AllocateDelayBuffers.
void routingclass::CheckRowPositions(int r) {
    // The positions this row's channel is fed from, with their codes.
    auto feeding = [&](int j, std::vector<std::pair<int, int>>& out) {
        out.clear();
        const std::size_t jj = static_cast<std::size_t>(j);
        if (IsInflowRow(j)) {
            out.emplace_back(PositionOfRow(j), rowCode[jj]);
            return;
        }
        const std::vector<int>& members = memberList[jj];
        for (std::size_t m = 1; m < members.size(); ++m)
            out.emplace_back(PositionOfCode(members[m]), members[m]);
        out.emplace_back(PositionOfCode(rowCode[jj]), rowCode[jj]);
    };
    std::vector<std::pair<int, int>> mine;
    feeding(r, mine);
    for (const auto& [p, code] : mine) {
        if (p >= 1) continue;
        if (IsInflowRow(r)) {
            msg() << "routing description of subbasin " << subbasinCode << ": inflow number "
                  << code << " of channel row " << r << " is no inflow number (1 or more)\n";
            RaiseError(42);
        }
        msg() << "there cant be a tributary with code " << code
              << " for no subbasin (according to zones)\n";
        RaiseError(41);
    }
    auto refuse = [&](int code, int otherRow) {
        if (IsInflowRow(r)) {
            msg() << "routing description of subbasin " << subbasinCode << ": inflow " << code
                  << " feeds channel row " << otherRow << " and channel row " << r
                  << "; each inflow number can be used once only\n";
            RaiseError(42);
        }
        msg() << "routing description of subbasin " << subbasinCode << ": subbasin " << code
              << " feeds channel row " << otherRow << " and channel row " << r
              << "; a subbasin can flow into one channel only\n";
        RaiseError(41);
    };
    // Single tributaries and inflows have one entry and form no pair, so a repeat can only come
    // from a group, for instance own code 14 with the members 14 and 15.
    for (std::size_t a = 0; a < mine.size(); ++a)
        for (std::size_t b = a + 1; b < mine.size(); ++b)
            if (mine[a].first == mine[b].first) {
                msg() << "routing description of subbasin " << subbasinCode << ": subbasin "
                      << mine[a].second << " is named twice in channel row " << r
                      << "; a subbasin can flow into one channel only\n";
                RaiseError(41);
            }
    std::vector<std::pair<int, int>> theirs;
    for (int j = 1; j <= RowCount(); ++j) {
        // Skipping row r lets its parameters be set a second time without clashing with
        // themselves. Rows without a finished table claim no position.
        if (j == r || !wqtab[static_cast<std::size_t>(j)].built) continue;
        feeding(j, theirs);
        for (const auto& m : mine)
            for (const auto& t : theirs)
                if (m.first == t.first) refuse(m.second, j);
    }
}

// Takes one row from raw parameters to a finished table. The codes come first, because
// CheckRowPositions reads rowCode and memberList of the row; the geometry follows, and BuildTable
// comes last since it works from the stored arrays.
void routingclass::SetChannelParams(int row, int code, const int* members, int steps,
                                    int observedMode, float kMain, float kFlood, float widthMain,
                                    float widthFlood, float depth, float manningMain,
                                    float manningFlood, float slope, float length, float area,
                                    float minSpecific, float maxSpecific, float tableIntervals) {
    if (row < 1 || row > RowCount()) {
        msg() << "routing description of subbasin " << subbasinCode << ": there is no channel row "
              << row << " (rows 1.." << RowCount() << ")\n";
        RaiseError(17);
    }
    const std::size_t r = static_cast<std::size_t>(row);
    // Cleared before the first check, so that a row set anew does not go on with its former table
    // when the new parameters are refused.
    wqtab[r].built = false;
    rowCode[r] = code;
    memberList[r].clear();
    if (IsSumtribRow(row) && members != nullptr) {
        // The list carries its length in front: {2, 14, 15} names the subbasins 14 and 15. A
        // negative length counts as 0. The codes are copied in the same layout, so the caller's
        // array is not needed afterwards.
        const int count = std::max(members[0], 0);
        memberList[r].assign(members, members + count + 1);
        memberList[r][0] = count;
    }
    CheckRowPositions(row);

    channel::ChannelParameters p;
    p.kMain = kMain;
    p.kFlood = kFlood;
    p.mainWidth = widthMain;
    p.floodWidth = widthFlood;
    p.bankfullDepth = depth;
    p.mainManning = manningMain;
    p.floodManning = manningFlood;
    p.slope = slope;
    p.length = length;
    p.area = area;
    p = channel::WithDefaults(p);
    mainWidth[r] = p.mainWidth;
    floodWidth[r] = p.floodWidth;
    bankfullDepth[r] = p.bankfullDepth;
    mainManning[r] = p.mainManning;
    floodManning[r] = p.floodManning;
    sqrtSlope[r] = channel::SqrtSlope(slope);
    channelLength[r] = p.length;
    channelArea[r] = p.area;
    qMin[r] = minSpecific;
    qMax[r] = maxSpecific;
    intervals[r] = tableIntervals;
    if (steps < 1) {
        msg() << "routing description of subbasin " << subbasinCode
              << ": the sub-intervals per step (" << steps << ") have to be above 0\n";
        RaiseError(17);
    }
    // There is one subIntervals for the whole description, while each table is built with the
    // value valid at that moment. All rows therefore have to be given the same number of steps.
    subIntervals = steps;
    observedInflowMode = observedMode;
    // Construct sized the working series with the sub-intervals from the settings. Row 1 brings
    // the number that counts for the channels and sizes them again, which also sets them back to
    // 0.
    if (row == 1) {
        const std::size_t tracers = Count(tracerCount) + 1;
        AllocateRows(msg(), outflowSeries, tracers, Count(subIntervals) + 1,
                     "routing: memory allocation error 2 \n");
        AllocateRows(msg(), inflowSeries, tracers, Count(subIntervals) + 1,
                     "routing: memory allocation error 2 \n");
    }
    mainRecession[r] = channel::RecessionFactor(p.kMain);
    floodRecession[r] = channel::RecessionFactor(p.kFlood);
    BuildTable(row);
}

// Tabulates velocity, travel time and delay of the channel over a range of discharges, then
// derives the number of sub-channels and the buffer length from the travel times. The built flag
// is set as the very last step, so a table refused on the way does not pass for a finished one.
void routingclass::BuildTable(int row) {
    const std::size_t r = static_cast<std::size_t>(row);
    if (!channel::TableLimitsValid(qMin[r], qMax[r], intervals[r])) {
        msg() << "routing description of subbasin " << subbasinCode
              << ": the waterlevel-discharge table of channel row " << row
              << " needs a smallest and a largest specific discharge above 0 and at least one "
                 "interval (here: "
              << qMin[r] << ", " << qMax[r] << " l/s/km^2 and " << intervals[r] << " intervals)\n";
        RaiseError(17);
    }
    // The table has one row more than it has intervals. With 10 intervals it uses rows 1 to 11 and
    // needs 12 slots, because slot 0 stays unused.
    const int n = static_cast<int>(intervals[r]);
    const std::size_t size = Count(n) + 2;
    WqTable& w = wqtab[r];
    w = WqTable{};
    std::ostream& out = msg();
    Allocate(out, w.q, size, "memory allocation error 1017 \n");
    Allocate(out, w.qmm, size, "memory allocation error 1018 \n");
    Allocate(out, w.Q, size, "memory allocation error 1019 \n");
    Allocate(out, w.v, size, "memory allocation error 1020 \n");
    Allocate(out, w.vm, size, "memory allocation error 1021 \n");
    Allocate(out, w.vf, size, "memory allocation error 1022 \n");
    Allocate(out, w.t, size, "memory allocation error 1023 \n");
    Allocate(out, w.rm, size, "memory allocation error 1024 \n");
    Allocate(out, w.rf, size, "memory allocation error 1025 \n");
    Allocate(out, w.dm, size, "memory allocation error 1026 \n");
    Allocate(out, w.df, size, "memory allocation error 1027 \n");
    Allocate(out, w.delta, size, "memory allocation error 1028 \n");
    Allocate(out, w.floodShare, size, "memory allocation error 1029 \n");

    // Specific discharges logarithmically spaced from qMax (row n + 1)
    // down to qMin (row 1); the main-channel velocity carries over from the
    // larger discharge to the next smaller one.
    logStep[r] = channel::LogStep(qMin[r], qMax[r], intervals[r]);
    // Starts one step above qMax because the loop subtracts a step before each use. With qMin 1,
    // qMax 100 and 2 intervals, rows 3, 2 and 1 get 100, 10 and 1 l/s/km^2.
    double running = std::log(static_cast<double>(qMax[r])) + logStep[r];
    const channel::ChannelGeometry g{mainWidth[r],     floodWidth[r],   bankfullDepth[r],
                                     mainManning[r],   floodManning[r], sqrtSlope[r],
                                     channelLength[r], channelArea[r]};
    // The starting velocity for the largest discharge, which has no larger one to take it over
    // from.
    float vm = 1.0f;
    for (int i = n + 1; i >= 1; --i) {
        running -= logStep[r];
        const float q = static_cast<float>(std::exp(running));
        const channel::TableRow t = channel::ComputeTableRow(q, g, timeStep, vm);
        const std::size_t k = static_cast<std::size_t>(i);
        w.q[k] = t.q;
        w.qmm[k] = t.qmm;
        w.Q[k] = t.Q;
        w.v[k] = t.v;
        w.vm[k] = t.vm;
        w.vf[k] = t.vf;
        w.t[k] = t.t;
        w.rm[k] = t.rm;
        w.rf[k] = t.rf;
        w.dm[k] = t.dm;
        w.df[k] = t.df;
        w.floodShare[k] = t.floodShare;
    }
    for (int i = 1; i <= n + 1; ++i) {
        const std::size_t k = static_cast<std::size_t>(i);
        // A travel time of 0 passes; negative, infinite and NaN values do not. The number of
        // sub-channels and the delays below are computed from these times and need finite input.
        if (std::isfinite(w.t[k]) && w.t[k] >= 0) continue;
        msg() << "routing description of subbasin " << subbasinCode << ": the channel of row "
              << row << " has no finite travel time at " << w.q[k] << " l/s/km^2 (velocity "
              << w.v[k] << " m/s); check its widths, depth, Manning coefficients, slope and "
              << "length\n";
        RaiseError(17);
    }
    auto unbounded = [&] {
        msg() << "routing description of subbasin " << subbasinCode << ": the channel of row "
              << row << " would need an unbounded number of sub-channels or translation steps "
              << "(travel times " << w.t[1] << " h at " << w.q[1] << " l/s/km^2 and "
              << w.t[static_cast<std::size_t>(n + 1)] << " h at "
              << w.q[static_cast<std::size_t>(n + 1)] << " l/s/km^2, time step " << timeStep
              << " min)\n";
        RaiseError(17);
    };

    // The two ends of the table, the travel times at the smallest and at the largest discharge,
    // decide how many parallel sub-channels the row gets. A count below 1 refuses the channel.
    const int subChannels =
        channel::SubChannelCount(w.t[1], w.t[static_cast<std::size_t>(n + 1)], timeStep);
    if (subChannels < 1) unbounded();
    w.subChannels = static_cast<float>(subChannels);
    const std::size_t kSlots = Count(subChannels) + 2;
    // Qaus has the sub-channel as first index and the sub-interval as second, whereas transit has
    // the tracer first and the sub-channel second.
    AllocateRows(out, w.Qaus, kSlots, Count(subIntervals) + 2, "memory allocation error 1030 \n");
    Allocate(out, w.qvzuq, kSlots, "memory allocation error 1031 \n");
    Allocate(out, w.lastWritten, kSlots, "memory allocation error 1032 \n");
    AllocateRows(out, w.transit, Count(tracerCount) + 1, kSlots, "memory allocation error 1033 \n");

    w.maxDelta = 0;
    for (int i = 1; i <= n + 1; ++i) {
        const std::size_t k = static_cast<std::size_t>(i);
        // The delay of each table row is a whole number of sub-intervals; a negative result is
        // treated as a delay that cannot be used and refuses the channel.
        const int d = channel::TranslationSteps(w.t[k], w.subChannels, timeStep, subIntervals);
        if (d < 0) unbounded();
        w.delta[k] = d;
        w.maxDelta = std::max(w.maxDelta, d);
    }
    // Every segment holds the longest translation of the table, so that
    // water delayed longer than at the smallest discharge still leaves.
    const int64_t length =
        static_cast<int64_t>(subChannels) * (static_cast<int64_t>(subIntervals) + w.maxDelta);
    // The length is worked out in 64 bits so that it can be tested before it is narrowed to int.
    // With 3 sub-channels, 4 sub-intervals and a longest delay of 6 it is 3 * (4 + 6) = 30. The
    // limit leaves room for the subIntervals + 1 entries that AllocateDelayBuffers adds, which
    // makes 35 here.
    if (length > static_cast<int64_t>(INT_MAX) - subIntervals - 1) unbounded();
    w.bufferLength = static_cast<int>(length);
    w.built = true;
}

// Turns the area shares of the subbasin and its tributaries into weights within this catchment.
// The entry of a tributary should already hold that tributary's whole catchment, so upstream
// descriptions go first. Each description runs this once: its own entry is overwritten with the
// sum, and a second run would add the tributaries again.
void routingclass::CheckAreas() {
    std::vector<float>& share = subbasinAreas->areaShare;
    auto shareAt = [&](int p) {
        return (p >= 1 && p <= zoneCount) ? share[static_cast<std::size_t>(p)] : 0.0f;
    };
    const int own = PositionOfRow(0);
    double sum = 0;
    for (int i = 0; i <= olCount; ++i) {
        const std::size_t k = static_cast<std::size_t>(i);
        float a = 0;
        if (i == 0 || wqtab[k].built) {
            const int p = PositionOfRow(i);
            // A row that names the subbasin itself counts 0, because that area is already in slot
            // 0 and would otherwise enter the sum twice.
            a = (i >= 1 && p == own) ? 0.0f : shareAt(p);
        }
        rowShare[k] = a;
        sum += a;
    }
    for (int r = olCount + 1; r <= olCount + sumtribCount; ++r) {
        const std::size_t k = static_cast<std::size_t>(r);
        float a = 0;
        if (wqtab[k].built) {
            // A group gets one common weight: the share of its own code plus those of all its
            // members.
            a = shareAt(PositionOfRow(r));
            for (std::size_t m = 1; m < memberList[k].size(); ++m)
                a += shareAt(PositionOfCode(memberList[k][m]));
        }
        rowShare[k] = a;
        sum += a;
    }
    // Written as a negation so that a NaN sum is refused too. The division below needs a sum above
    // 0.
    if (!(sum > 0)) {
        msg() << "routing description of subbasin " << subbasinCode
              << ": its catchment has no area (the zone grid holds no cell of the subbasin or "
                 "of its tributaries)\n";
        RaiseError(41);
    }
    // With an own share of 0.2, one tributary of 0.3 and an area factor of 1, the sum is 0.5 and
    // the weights become 0.4 and 0.6. Inflow rows bring no area of their own and keep the 0 they
    // got in Construct.
    for (int i = 0; i <= olCount + sumtribCount; ++i) {
        const std::size_t k = static_cast<std::size_t>(i);
        rowShare[k] = static_cast<float>(rowShare[k] / sum * tgAreaFactor);
    }
    // Descriptions further downstream weight this subbasin by its whole
    // catchment.
    share[static_cast<std::size_t>(own)] = static_cast<float>(sum);
    subbasinAreas->areaFactor[static_cast<std::size_t>(own)] = tgAreaFactor;

    // Slot 0 holds the area to which the shares refer, so 200 in it and a sum of 0.5 make a
    // catchment of 100. If tgArea differs from that by more than 0.001 in either direction, the
    // zone grid wins. With 0 in the slot there is nothing to compare and tgArea stays.
    if (share[0] > 0) {
        const double zoneArea = share[0] * sum;
        if (zoneArea - 0.001 > tgArea || tgArea > zoneArea + 0.001) {
            msg() << "Basin " << subbasinCode << ": area in contr.file: " << tgArea
                  << " <-> zone-grid " << zoneArea << " (adjusted to the latter)\n";
            tgArea = static_cast<float>(sum * share[0]);
        }
    }
}

// Writes one text file per built row. The file name carries the position and the text inside the
// code: with 50 zones, inflow 3 goes to wq_tabZL.053. A file that cannot be opened or written is
// reported, and the loop goes on to the next row.
void routingclass::WriteWqTables() {
    for (int row = 1; row <= RowCount(); ++row) {
        const std::size_t r = static_cast<std::size_t>(row);
        const WqTable& w = wqtab[r];
        if (!w.built) continue;
        const bool inflow = IsInflowRow(row);
        char name[64];
        std::snprintf(name, sizeof name, inflow ? "wq_tabZL.%.3d" : "wq_table.%.3d",
                      PositionOfRow(row));
        CFile file = CFile::Open(name, "w");
        if (!file) {
            msg() << "error opening file " << name << " (check user rights or disk space)\n";
            continue;
        }
        // A borrowed handle for the print calls; the file object still owns the stream and closes
        // it through CloseWritten.
        std::FILE* f = file;
        if (inflow) {
            std::fprintf(f,
                         "waterlevel-discharge-table for the channel of inflow %d to the outlet of "
                         "subbasin %d\n",
                         rowCode[r], subbasinCode);
        } else if (IsSumtribRow(row)) {
            const std::vector<int>& members = memberList[r];
            const int count = members.empty() ? 0 : members[0];
            std::fprintf(f, "waterlevel-discharge-table for the channel of subbasins %d",
                         rowCode[r]);
            // The last member is held back for the closing "and": code 13 with the members 14 and
            // 15 prints as "13, 14 and 15".
            for (int m = 1; m < count; ++m)
                std::fprintf(f, ", %d", members[static_cast<std::size_t>(m)]);
            // A sum of one subbasin names no second one.
            if (count >= 1) std::fprintf(f, " and %d", members[static_cast<std::size_t>(count)]);
            std::fprintf(f, " to the outlet of subbasin %d\n", subbasinCode);
        } else {
            std::fprintf(f,
                         "waterlevel-discharge-table for the channel of subbasin %d to the outlet "
                         "of subbasin %d\n",
                         rowCode[r], subbasinCode);
        }
        std::fprintf(f, "input parameters from the control file:\n");
        std::fprintf(f, "------------------------------------------\n");
        // The arrays keep recession factors, so the storage constants in hours are computed back
        // from them for this line and the next.
        std::fprintf(f, "storage constant mean channel [h] : %7.2f\n",
                     channel::StorageConstantOf(mainRecession[r]));
        std::fprintf(f, "storage constant flood plain [h]  : %7.2f\n",
                     channel::StorageConstantOf(floodRecession[r]));
        std::fprintf(f, "width of the mean channel [m]     : %7.2f\n", mainWidth[r]);
        std::fprintf(f, "width of flood plains  [m]        : %7.2f\n", floodWidth[r]);
        std::fprintf(f, "depth of mean channel  [m]        : %7.2f\n", bankfullDepth[r]);
        std::fprintf(f, "Manning-coef. mean chan[m^(1/3)/s]: %7.2f\n", mainManning[r]);
        std::fprintf(f, "Manning-ceof. flood pl.[m^(1/3)/s]: %7.2f\n", floodManning[r]);
        // Only the root of the slope is stored, so it is squared again for the output: 0.05 prints
        // as 0.0025.
        std::fprintf(f, "slope angle            [1/1]      : %7.4f\n", sqrtSlope[r] * sqrtSlope[r]);
        std::fprintf(f, "channel length         [m]        : %7.1f\n", channelLength[r]);
        std::fprintf(f, "catchment area         [km^2]     : %7.2f\n", channelArea[r]);
        std::fprintf(f, "min. spec. discharge   [l/s/km^2] : %7.1f\n", qMin[r]);
        std::fprintf(f, "max. spec. discharge   [l/s/km^2] : %7.1f\n", qMax[r]);
        // Prints the number of table lines, which is one more than the intervals.
        std::fprintf(f, "intervals for w-q-table[-]        : %7.0f\n", intervals[r] + 1);
        std::fprintf(f, "sub-intervals (time)   [-]        : %7d  \n", subIntervals);
        std::fprintf(f, "number of sub-channels            : %7.0f\n", w.subChannels);
        // This is the size of one delay buffer without its unused slot 0, for example 30 + 4 = 34.
        std::fprintf(f, "total number of storage elements  : %7d  \n",
                     w.bufferLength + subIntervals);
        std::fprintf(
            f,
            "-------------------------------------------------------------------------------\n"
            "  #    q      q       Q     dm    df     v      vm     vf     t   delta   Qm/Q \n"
            "     [mm]  l/s/km2 [m^3/s]  [m]   [m]   [m/s]  [m/s]  [m/s]  [h]  [Int]   [1/1]\n"
            "-------------------------------------------------------------------------------\n");
        const int n = static_cast<int>(intervals[r]);
        for (int i = 1; i <= n + 1; ++i) {
            const std::size_t k = static_cast<std::size_t>(i);
            std::fprintf(f,
                         "%3d  %5.3f %6.1f %7.2f  %5.2f %5.2f %5.2f  %5.2f  %5.2f  %5.2f  %3d   "
                         "%5.3f\n",
                         i, w.qmm[k], w.q[k], w.Q[k], w.dm[k], w.df[k], w.v[k], w.vm[k], w.vf[k],
                         w.t[k], w.delta[k], w.floodShare[k]);
        }
        if (!CloseWritten(file))
            msg() << "error writing file " << name << " (check user rights or disk space)\n";
    }
}

// The velocity is read before it is written: it goes into ManningStrickler as a starting value and
// comes back as the result, so a caller has to set it before the call.
void routingclass::ManningVelocity(float discharge, float width, float& depth, float& radius,
                                   float& velocity, float manning, float sqrtSlopeValue,
                                   float tolerance, int maxIterations) {
    const channel::ManningResult m = channel::ManningStrickler(
        discharge, width, velocity, manning, sqrtSlopeValue, tolerance, maxIterations);
    depth = m.depth;
    radius = m.radius;
    velocity = m.velocity;
}

// Creates one delay series per tracer for position p and links them into the shared array. The
// series belong to this object, and the shared array gets plain pointers that ReleaseDelayBuffers
// takes back.
void routingclass::AllocateDelayBuffers(int r, int p, int code, bool observedFill) {
    const std::size_t row = static_cast<std::size_t>(r);
    const bool inflow = IsInflowRow(r);
    for (int t = 0; t <= tracerCount; ++t) {
        // A slot already in use means that the position feeds another channel, possibly one of
        // another routing description. For the same reason ReleaseDelayBuffers has to run before
        // LinkFlowArrays can be called again on the same arrays.
        if (delayBuffers[t][p] == nullptr) continue;
        if (inflow) {
            msg() << "inflow " << code << " feeds more than one channel (routing description of "
                  << "subbasin " << subbasinCode << ", channel row " << r
                  << "); each inflow number can be used once only\n";
            RaiseError(42);
        }
        msg() << "subbasin " << code << " feeds more than one channel (routing description of "
              << "subbasin " << subbasinCode << ", channel row " << r
              << "); a subbasin can flow into one channel only\n";
        RaiseError(41);
    }
    // A tributary whose observed discharge replaces its simulated inflow
    // starts with the observed value, unless that is missing.
    bool observed = false;
    float observedValue = 0;
    // Column 0 means that the position has no observed series. A negative observed value counts as
    // missing, and the buffer then starts with the simulated flow.
    if (observedFill && observedInflowMode == 1 && observedColumn != nullptr &&
        observedRing != nullptr && observedColumn[p] != 0) {
        observedValue = observedRing[10][observedColumn[p]];
        observed = observedValue >= 0;
    }
    OwnedBuffer owned;
    owned.position = p;
    // The final + 1 is for slot 0, which is set to 0 and not counted in the buffer length.
    const std::size_t entries =
        Count(wqtab[row].bufferLength) + static_cast<std::size_t>(subIntervals) + 1;
    // The series are completed in a local object and stored before any pointer to them is handed
    // out, so a failed allocation leaves nothing dangling in the shared array.
    try {
        owned.series.resize(Count(tracerCount) + 1);
        for (int t = 0; t <= tracerCount; ++t) {
            std::vector<float>& s = owned.series[static_cast<std::size_t>(t)];
            s.assign(entries, observed ? observedValue : flow[t][p]);
            s[0] = 0;
        }
        ownedBuffers.push_back(std::move(owned));
    } catch (const std::bad_alloc&) {
        msg() << "error allocating memory for flow-arrays\n";
        RaiseError(1);
    }
    OwnedBuffer& kept = ownedBuffers.back();
    for (int t = 0; t <= tracerCount; ++t)
        delayBuffers[t][p] = kept.series[static_cast<std::size_t>(t)].data();
}

// Stores the shared arrays and gives each built row its delay buffers. The tables have to be built
// first, because their bufferLength decides the size of the buffers.
void routingclass::LinkFlowArrays(float** flowArray, float*** substepFlowArray,
                                  float*** delayBufferArray, float** observedRingRows,
                                  int* observedColumns) {
    flow = flowArray;
    substepFlow = substepFlowArray;
    delayBuffers = delayBufferArray;
    observedRing = observedRingRows;
    observedColumn = observedColumns;
    const int firstInflowRow = olCount + sumtribCount;
    // Inflow values arrive in m^3/s and are converted to mm over the channel's area. This has to
    // come before the buffers are allocated, since these are filled from flow and would otherwise
    // start with its former content.
    for (int i = 1; i <= zlCount; ++i) {
        const int r = firstInflowRow + i;
        if (!wqtab[static_cast<std::size_t>(r)].built) continue;
        flow[0][PositionOfRow(r)] =
            static_cast<float>(M3sToMm(zlValue[0][static_cast<std::size_t>(i)],
                                       channelArea[static_cast<std::size_t>(r)], timeStep));
    }
    for (int r = 1; r <= firstInflowRow; ++r) {
        if (!wqtab[static_cast<std::size_t>(r)].built) continue;
        const std::vector<int>& members = memberList[static_cast<std::size_t>(r)];
        for (std::size_t m = 1; m < members.size(); ++m)
            AllocateDelayBuffers(r, PositionOfCode(members[m]), members[m], true);
        AllocateDelayBuffers(r, PositionOfRow(r), rowCode[static_cast<std::size_t>(r)], true);
    }
    // Inflows are never filled from observed discharges; the flow written above is their starting
    // value.
    for (int r = firstInflowRow + 1; r <= RowCount(); ++r) {
        if (!wqtab[static_cast<std::size_t>(r)].built) continue;
        AllocateDelayBuffers(r, PositionOfRow(r), rowCode[static_cast<std::size_t>(r)], false);
    }
}

// Puts the channels into a steady state that matches the current flow. It reads flow and the
// tables, so LinkFlowArrays has to run first; the delay buffers themselves were already filled
// there.
void routingclass::InitDelayBuffers() {
    routedOutflowM3s = MmToM3s(flow[0][PositionOfRow(0)], ConversionArea(), timeStep);
    for (int row = 1; row <= RowCount(); ++row) {
        const std::size_t r = static_cast<std::size_t>(row);
        WqTable& w = wqtab[r];
        if (!w.built) continue;
        const float x = flow[0][PositionOfRow(row)];
        const int g = FindTableRow(row, x);
        const int segment = SegmentLength(row);
        const int k = static_cast<int>(w.subChannels);
        // Every sub-channel starts as if the current flow had always been
        // flowing, with the delay that belongs to it.
        for (int c = 1; c <= k; ++c) {
            const std::size_t cc = static_cast<std::size_t>(c);
            for (int s = 1; s <= subIntervals; ++s) w.Qaus[cc][static_cast<std::size_t>(s)] = x;
            w.qvzuq[cc] = 0;
            // Each sub-channel has its own segment of the delay buffer, so the write position
            // moves on by one segment from one to the next. With 4 sub-intervals, a delay of 3 and
            // segments of 10, the positions are 7, 17 and 27.
            w.lastWritten[cc] =
                subIntervals + w.delta[static_cast<std::size_t>(g)] + segment * (c - 1);
        }
    }
}

void routingclass::SetExchangeBuffers(float** subbasinExchangeArray,
                                      float** reservoirExchangeArray) {
    subbasinExchange = subbasinExchangeArray;
    reservoirExchange = reservoirExchangeArray;
}

// Area is in km^2 and the time in minutes: 10 m^3/s for 60 minutes are 36000 m^3, which is 1 mm on
// 36 km^2. MmToM3s goes the opposite way, with the same area and time.
double routingclass::M3sToMm(double q, double area, double minutes) {
    return routing::M3sToMm(q, area, minutes);
}

double routingclass::MmToM3s(double x, double area, double minutes) {
    return routing::MmToM3s(x, area, minutes);
}

// Clears the shared slots before the series are destroyed, because the array would otherwise keep
// pointers to freed memory.
void routingclass::ReleaseDelayBuffers() {
    for (OwnedBuffer& b : ownedBuffers) {
        if (delayBuffers == nullptr) break;
        for (int t = 0; t <= tracerCount; ++t) {
            float*& shared = delayBuffers[t][b.position];
            // A slot that points elsewhere by now is not this object's to clear and is left alone.
            if (shared == b.series[static_cast<std::size_t>(t)].data()) shared = nullptr;
        }
    }
    ownedBuffers.clear();
}

// Can be called repeatedly: the released flag lets this class's part run once, while the base
// class is called each time. The order matters, since the log needs the codes and member lists,
// and unlinking needs the buffers, before they are cleared.
void routingclass::FreeMemory() {
    if (!released) {
        released = true;
        std::ostream& out = msg();
        out << " free memory TG " << subbasinCode << "\n";
        for (int row = 1; row <= RowCount(); ++row) {
            const std::size_t r = static_cast<std::size_t>(row);
            if (IsInflowRow(row)) {
                out << ",(only ZL's) ";
            } else {
                out << ", OL " << row << " (Subb. " << rowCode[r];
                for (std::size_t m = 1; m < memberList[r].size(); ++m)
                    out << ", " << memberList[r][m];
                out << ")";
            }
            wqtab[r] = WqTable{};
            memberList[r].clear();
        }
        // The shared array is detached first, then the elements write out what they still hold,
        // and only after that are they destroyed.
        ReleaseDelayBuffers();
        FlushElementOutputs();
        abstractions.clear();
        alNumber.clear();
        reservoirs.clear();
        inflowSeries.clear();
        outflowSeries.clear();
        if (zlCount > 0) {
            out << "\n --> ZLs...";
            for (int i = 1; i <= zlCount; ++i)
                out << " " << rowCode[static_cast<std::size_t>(olCount + sumtribCount + i)] << ",";
            zlReader.clear();
        }
        out << " Rest...";
        rowCode.clear();
        memberList.clear();
        rowShare.clear();
        for (std::vector<float>* v :
             {&mainRecession, &floodRecession, &mainWidth, &floodWidth, &mainManning, &floodManning,
              &bankfullDepth, &sqrtSlope, &channelLength, &channelArea, &logStep, &qMin, &qMax,
              &intervals, &elementRecord, &fillValues})
            v->clear();
        wqtab.clear();
        zlNumber.clear();
        zlMode.clear();
        zlValue.clear();
        zlColumn.clear();
        // With all counts at 0, later loops over rows, abstractions or reservoirs run zero times
        // and do not index the emptied arrays.
        olCount = sumtribCount = zlCount = memberCount = alCount = spCount = 0;
        out << " ok\n";
    }
    modelobject::FreeMemory();
}
