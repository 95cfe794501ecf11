/*
 * Routes the runoff of the subbasins through the channels, inflows, abstractions and reservoirs of
 * a river network. Construct reads the control file, builds one routingclass per description and
 * opens the observed discharges. SetDischargeInput must then supply the runoff before InitRouting
 * links the shared flow arrays and warms the channels up. RunTimeStep refills these arrays from
 * the runoff, lets the descriptions route in list order, and passes the result to the statistics
 * and to the comparison with a sliding ring of observed rows. FreeMemory writes the final tables
 * before it drops the arrays.
 */
#include "routing/abfluss.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <new>
#include <system_error>

#include "framework/keyedtext.h"
#include "routing/descriptiontext.h"
#include "routing/goodnessoffit.h"
#include "routing/inflowlinks.h"

namespace {

// The value must not be negative: the cast would turn -1 into a huge index. Counts that could be
// negative are limited with std::max or checked before they get here.
std::size_t At(int i) { return static_cast<std::size_t>(i); }

// Dated tables may give the year with two digits.
int64_t FullYear(int64_t year) { return year <= 999 ? year + 1900 : year; }

// Longest line of a routing description before its line end.
constexpr std::size_t kMaxDescriptionLine = 1198;

// At most this many further subbasins in a SUMTRIB entry.
constexpr std::size_t kMaxSumtribMembers = 9;

// Byte budget of the reader of observed discharges.
constexpr uint64_t kObservedTableBudget = 1000000;

// Strips line feeds and carriage returns in any mix, so lines with either kind of ending compare
// and join alike. An empty line stays empty.
std::string WithoutLineEnd(std::string line) {
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
    return line;
}

// Rows of `columns` floats, with the row pointers.
void AllocateRows(std::vector<float>& data, std::vector<float*>& rows, std::size_t count,
                  std::size_t columns) {
    // The row pointers point into data, so data must not be resized on its own afterwards. With 2
    // rows of 5 columns, rows[1] points to element 5 of the block. A repeated call sets the values
    // back to zero.
    data.assign(count * columns, 0.0f);
    rows.assign(count, nullptr);
    for (std::size_t r = 0; r < count; ++r) rows[r] = data.data() + r * columns;
}

}  // namespace

// Errors raised while constructing do not leave the constructor as exceptions to handle; the guard
// turns them into status, which the caller has to test before it uses the object.
abflussmodellklasse::abflussmodellklasse(int& status, std::ostream& stream,
                                         const SubmodelSettings& s)
    : teilmodellklasse(stream, s) {
    GuardConstructor(status, [&] {
        RaiseHeaderStatus();
        Construct(s);
    });
    // Construct closes the control file as its last act, so after a failure the stream can still
    // be open and is dropped here.
    if (status != 0) controlStream.Reset();
}

abflussmodellklasse::~abflussmodellklasse() = default;

// Returns 0 for a code that belongs to no subbasin. Valid positions start at 1, so callers can use
// 0 as "none"; a table entry outside 1 to zoneCount counts as none too.
int abflussmodellklasse::PositionOfCode(int code) const {
    if (zoneIndex == nullptr || code < 0 || code > maxZoneCode) return 0;
    const int p = zoneIndex[code];
    return (p >= 1 && p <= zoneCount) ? p : 0;
}

// The order of the steps matters: the counts from the first reading of the descriptions size the
// arrays, and the descriptions then keep pointers into those arrays. The control file has to stay
// open until the rules, the lake section and the output unit have been read.
void abflussmodellklasse::Construct(const SubmodelSettings& s) {
    std::ostream& out = msg();
    // With routing switched off the object stays empty. The public methods test the same switch
    // and return early or hand out null pointers.
    if (flowControl == 0) return;
    if (flowControl < 0) {
        // The rest of the model takes only a switch above 0 as on.
        out << "flow control parameter for " << objectName << " is " << flowControl
            << ": use 0 (off), 1 (on) or 2 (on, observed discharges replace the simulated "
               "inflow of tributaries)\n";
        RaiseError(17);
    }
    if (s.runoffArray == nullptr) {
        out << "No valid discharges for discharge routing!\nYou have to run the model including "
               "at least precipitation interpolation and soil model\nif discharges are wished.\n";
        RaiseError(43);
    }
    out << "file abfluss, compiled at " << __DATE__ << ", " << __TIME__ << "\n";
    observedInflowMode = flowControl == 2 ? 1 : 0;
    // Routing is built with the start date of the run in place of the end
    // date.
    runStart = endDate;

    // Subbasins are numbered from 1, so each array has one slot more than there are subbasins.
    // Slot 0 of areaShare is used as well: AddRoutedDischarges multiplies by it.
    const std::size_t zones = At(std::max(zoneCount, 0)) + 1;
    subbasinAreas.areaShare.assign(zones, 0.0f);
    subbasinAreas.areaFactor.assign(zones, 1.0f);
    for (std::size_t p = 0; p < zones && zoneTable != nullptr; ++p)
        subbasinAreas.areaShare[p] = static_cast<float>(zoneTable[p].rel);
    // The list ends at its first 0. A subbasin can be listed once at most, so no more than
    // zoneCount slots are filled and a 0 remains behind the last entry.
    topology.tributaryList.assign(2 * zones, 0);
    topology.downstreamPosition.assign(zones, 0);
    topology.routingNumber.assign(zones, 0);
    observedColumn.assign(zones, 0);

    ReadSectionValues();
    // The description lines are kept in memory because they are needed twice: for counting, and
    // after the arrays have been sized for building. By then the stream has moved on to other
    // sections.
    std::vector<std::string> lines;
    CountDescriptions(lines);
    PrintSummary();

    int tracerStatus = 0;
    InitTracers(tracerStatus, s.tracerCount, s.tracerTable, statisticDescriptors,
                statisticDescriptorCount);
    if (tracerStatus != 0) RaiseError(tracerStatus);

    // One block holds two groups of tracerCount + 1 rows, the first for the subbasin exchange and
    // the second for the reservoir exchange. With a tracer count of 0 these are rows 0 and 1.
    AllocateRows(exchangeData, exchangeRows, 2 * (At(tracerCount) + 1), zones);
    subbasinExchange = exchangeRows.data();
    reservoirExchange = exchangeRows.data() + tracerCount + 1;
    routings.reserve(At(routingCount));
    // ReadColumnDescriptors has already stored its columns here, so the vector is resized and not
    // assigned anew. Positions added by this get 0, which means no comparison.
    observedColumn.resize(At(PositionCount()), 0);
    inflowUsedBy.assign(At(zlTotal) + 1, 0);

    InitLakeModel("[lake_model]");
    // For each row of the ring there is one set of kFitSums sums per subbasin, in plain and in
    // logarithmic form. The sums of subbasin i begin at kFitSums * i.
    rsquareLinear.assign(kRingRows, std::vector<double>(routing::kFitSums * zones, 0.0));
    rsquareLog.assign(kRingRows, std::vector<double>(routing::kFitSums * zones, 0.0));

    BuildDescriptions(lines);
    // These rules come from the control file too and belong to reservoirs and abstractions that
    // BuildDescriptions has just set up, so this loop can run neither earlier nor after the file
    // is closed.
    for (auto& d : routings) {
        d->ReadReservoirRules(controlStream);
        d->ReadAbstractionRules(controlStream);
    }
    for (auto& d : routings) {
        d->CheckAreas();
        d->SetElementAreas();
        d->WriteWqTables();
        d->SetExchangeBuffers(subbasinExchange, reservoirExchange);
    }
    // The names of the whole basin are checked before the first table is created, because an
    // output of one description could overwrite an input of another.
    CheckElementOutputNames();
    for (auto& d : routings) d->CreateElementOutputs();

    CreateRoutedStatistics();
    CreateDischargeArrays();
    OpenObservedDischarges();
    rsquareStepCount = 0;
    if (!controlStream.Close()) {
        out << "error closing " << controlFile;
        RaiseError(11);
    }
}

// The values are read strictly in the order in which they stand in the section. A value added or
// left out here would shift the reading of those behind it, including the routing descriptions.
void abflussmodellklasse::ReadSectionValues() {
    std::ostream& out = msg();
    std::string line;
    if (std::fscanf(controlStream, "%f%f%f%d", &minSpecificDischarge, &maxSpecificDischarge,
                    &tableIntervals, &subIntervals) != 4) {
        out << "values for min/max specific discharge and/or discharge and time interval "
               "splitting   \nnot found in control file\n";
        RaiseError(17);
    }
    ReadRestOfLine(controlStream, line);
    // The sub-intervals count the rows that CopyFlowToSubsteps fills for each time step. With 0
    // the routing would receive no discharge.
    if (subIntervals < 1) {
        out << "the number of sub-intervals of a routing time step in " << objectName << " is "
            << subIntervals << ": it has to be 1 or more\n";
        RaiseError(17);
    }
    ReadTwoValues(controlStream, "%s%d", &statisticsFile, &statisticsCode,
                  "name of the Qstatfiles for ", line);
    ReadValue(controlStream, "%s", &observedFile, "name of spec.discharge files for ", line);
    ReadValue(controlStream, "%d", &columnDescriptorCount, "number column descriptors for", line);
    if (columnDescriptorCount < 0) {
        out << "the number of column descriptors in " << objectName << " is "
            << columnDescriptorCount << ": it cannot be negative\n";
        RaiseError(17);
    }
    ReadColumnDescriptors();
    ReadValue(controlStream, "%d", &rsquareOffset,
              "Zeitoffset fuer Beginn der R-square-Berechnung fuer ", line);
}

// Each line pairs a subbasin code with a column of the observed table. A line with an unknown code
// is reported and passed over, but it has been read in full, so the next line still starts in the
// right place. If a subbasin is named twice, the later line counts.
void abflussmodellklasse::ReadColumnDescriptors() {
    std::ostream& out = msg();
    std::string rest;
    for (int n = 1; n <= columnDescriptorCount; ++n) {
        int code = 0;
        int column = 0;
        if (std::fscanf(controlStream, "%d", &code) != 1) {
            out << "error reading a subbasin index for column indexing in routing model\n";
            RaiseError(17);
        }
        if (std::fscanf(controlStream, "%d", &column) != 1) {
            out << "error reading a column number for column indexing in routing model\n";
            RaiseError(17);
        }
        ReadRestOfLine(controlStream, rest);
        const int p = PositionOfCode(code);
        if (p == 0) {
            out << "column descriptor " << n << ": there is no subbasin with code " << code
                << ", its column " << column << " is not compared\n";
            continue;
        }
        // Column 0 marks a subbasin without comparison, and AddGoodnessOfFit skips it. Columns
        // beyond the width of the file can be recognised only later, in OpenObservedDischarges.
        if (column < 0) {
            out << "column descriptor " << n << ": column " << column << " of subbasin " << code
                << " is no column of the observed discharges (they count from 1), it is not "
                   "compared\n";
            column = 0;
        }
        observedColumn[At(p)] = column;
    }
}

// Reads up to the first line that is no description line, and that line is used up as well.
// Reaching the end of the file before it is an error, with code 35 at the first line and 38 at a
// later one.
void abflussmodellklasse::CountDescriptions(std::vector<std::string>& lines) {
    std::ostream& out = msg();
    const char* const kEndOfFile =
        "error reading a routing description from control file! (eof reached).\n";
    std::string line;
    if (!keyedtext::ReadLine(controlStream, line)) {
        out << kEndOfFile;
        RaiseError(35);
    }
    while (routing::IsDescriptionLine(line)) {
        line = WithoutLineEnd(line);
        if (routing::HasKeyword(line, "TG")) ++routingCount;
        const routing::ElementCounts c = routing::CountElements(line);
        olTotal += c.ol;
        memberTotal += c.members;
        sumtribTotal += c.sumtrib;
        zlTotal += c.zl;
        alTotal += c.al;
        spTotal += c.sp;
        lines.push_back(line);
        if (!keyedtext::ReadLine(controlStream, line)) {
            out << kEndOfFile;
            RaiseError(38);
        }
    }
}

// The subbasins of a SUMTRIB entry share one channel, so tributaries and channels differ in
// number. With 2 OL entries and 1 SUMTRIB entry with 3 further members there are 2 + 3 + 1 = 6
// tributaries, 4 of them joined at the start, but 2 + 1 = 3 channels.
void abflussmodellklasse::PrintSummary() {
    msg() << "number inbetween areas (routings)    : " << routingCount << "\n"
          << "number tributaries  total      (OL)  : " << olTotal + memberTotal + sumtribTotal
          << "\n"
          << " - flowing into another at the end   : " << olTotal << "\n"
          << " - flowing into another at the start : " << memberTotal + sumtribTotal << "\n"
          << "so the total of routingchannels is   : " << olTotal + sumtribTotal << "\n"
          << "number of inflows              (ZL)  : " << zlTotal << "\n"
          << "number of abstractions         (AL)  : " << alTotal << "\n"
          << "number reservoirs              (SP)  : " << spTotal << "\n";
}

// tracerCount stays 0 whatever is passed in, so the loops over t from 0 to tracerCount run once,
// for water. A positive count is reported through status, which Construct turns into an error; a
// negative one is taken as 0.
void abflussmodellklasse::InitTracers(int& status, int count, TracerRecord* table,
                                      StatisticDescriptor*, int) {
    status = 0;
    tracerCount = 0;
    tracerTable = table;
    if (count > 0) {
        msg() << objectName << " routes water only: the tracer count has to be 0 (here " << count
              << ")\n";
        status = 17;
    }
}

// Without a lake grid both switches are set to 0 and the section is not searched for, so a control
// file without lakes may leave it out. A readGrids value other than 0 makes InitRouting skip the
// warm-up.
void abflussmodellklasse::InitLakeModel(const std::string& section) {
    std::ostream& out = msg();
    if (FindGrid("lake_codes") == 0) {
        out << "WARNING --> no LAKE-grid was found in " << objectName << "\n"
            << "Lake modelling is switched off for " << objectName << ".\n";
        lakeSwitch = 0;
        readGrids = 0;
        return;
    }
    FindSection(section, 1);
    std::string line;
    ReadValue(controlStream, "%d", &lakeSwitch, "flow control parameter for ", line);
    for (int n = 2; n <= 4; ++n) ReadRestOfLine(controlStream, line);
    ReadValue(controlStream, "%d", &readGrids, "readgrids for ", line);
}

int abflussmodellklasse::CountOccurrences(const std::string& text, const std::string& pattern) {
    return routing::CountOccurrences(text, pattern);
}

// A description begins at a line with TG and takes in the lines up to the next TG line. If the
// list does not start with a TG line, nothing is built. The numbers count from 1 and are the ones
// used in messages and in the topology.
void abflussmodellklasse::BuildDescriptions(const std::vector<std::string>& lines) {
    std::ostream& out = msg();
    auto checkLength = [&](const std::string& line) {
        if (line.size() > kMaxDescriptionLine) {
            out << "string is too long (max. " << kMaxFileName << " chars):\n" << line << "\n";
            RaiseError(40);
        }
    };
    std::size_t i = 0;
    int number = 0;
    while (i < lines.size() && routing::HasKeyword(lines[i], "TG")) {
        ++number;
        out << "routing description " << number << "\n";
        checkLength(lines[i]);
        // The blank in front of each line keeps the last word of one line and the first word of
        // the next apart once they are joined.
        std::string text = " " + lines[i];
        // The lines after the TG line up to the next TG line.
        for (++i; i < lines.size() && !routing::HasKeyword(lines[i], "TG"); ++i) {
            checkLength(lines[i]);
            text += " " + lines[i];
        }
        BuildDescription(text, number);
    }
}

// Parses one joined description, creates its routingclass and hands over the elements in the order
// OL, SUMTRIB, ZL, AL, SP. The topology is filled on the way, so checks against earlier
// descriptions depend on the list being worked through from the front.
void abflussmodellklasse::BuildDescription(const std::string& text, int number) {
    std::ostream& out = msg();
    routing::DescriptionText d;
    std::string error;
    if (!routing::ParseDescriptionText(text, d, error)) {
        out << "error in routing description " << number << ": " << error << "\n";
        RaiseError(17);
    }
    const int own = PositionOfCode(d.subbasinCode);
    if (own == 0) {
        out << "there is no subbasin with code " << d.subbasinCode << "\n";
        RaiseError(41);
    }
    // Written as a negated comparison so that a value that is not a number is refused along with
    // zero and negative factors.
    if (!(d.areaFactor > 0)) {
        out << "routing description " << number << " (TG " << d.subbasinCode
            << "): the area factor " << d.areaFactor << " has to be above 0\n";
        RaiseError(17);
    }
    RoutingDescriptionSettings rs;
    rs.controlFile = controlFile;
    rs.zoneCount = zoneCount;
    rs.timeStep = timeStep;
    rs.tgArea = d.area;
    rs.tgAreaFactor = d.areaFactor;
    rs.xllcorner = xllcorner;
    rs.yllcorner = yllcorner;
    rs.cellsize = cellsize;
    rs.nodata_value = nodata_value;
    rs.olCount = d.counts.ol;
    rs.sumtribCount = d.counts.sumtrib;
    rs.memberCount = d.counts.members;
    rs.zlCount = d.counts.zl;
    rs.alCount = d.counts.al;
    rs.spCount = d.counts.sp;
    rs.subbasinCode = d.subbasinCode;
    // All descriptions share this one record through its address, so it has to remain in place as
    // long as they exist.
    rs.subbasinAreas = &subbasinAreas;
    rs.zoneIndex = zoneIndex;
    rs.tracerCount = tracerCount;
    rs.tracerTable = tracerTable;
    rs.gridinfo = gridinfo;
    rs.zoneTable = zoneTable;
    rs.rowRanges = rowRanges;
    rs.maxZoneCode = maxZoneCode;
    rs.ncols = ncols;
    rs.nrows = nrows;
    rs.lakeSwitch = lakeSwitch;
    rs.readGrids = readGrids;
    rs.initialStateDirectory = initialStateDirectory;
    rs.defaultOutputDirectory = defaultOutputDirectory;
    rs.subIntervals = subIntervals;
    int status = 0;
    routings.push_back(std::make_unique<routingclass>(status, out, rs));
    if (status != 0) RaiseError(status);
    routingclass& r = *routings.back();
    topology.routingNumber[At(own)] = number;

    // A subbasin flows into one channel of the basin; its position goes to
    // the topology.
    std::size_t listed = 0;
    while (topology.tributaryList[listed + 1] >= 1) ++listed;
    // The search above leaves listed at the last used slot, so tributaries are appended behind
    // those of earlier descriptions: after 3 entries the next position goes to slot 4. The
    // downstream position is recorded in the same step, which keeps both tables in agreement.
    auto addTributary = [&](int code, int index) {
        const int p = PositionOfCode(code);
        if (p == 0) {
            out << "there cant be a tributary with code " << code
                << " for no subbasin (according to zones)\n";
            RaiseError(41);
        }
        if (code == d.subbasinCode) {
            out << "subbasin " << d.subbasinCode << ": code of tributary " << index << " (" << code
                << ") is equal to subbasin code!\nIt is not allowed to rout the outflow "
                << "of a subbasin back into \nthe same subbasin. Use a reservoir instead.\n";
            RaiseError(41);
        }
        const int downstream = topology.downstreamPosition[At(p)];
        // A nonzero entry means that the subbasin has been used before. This also catches a
        // tributary named twice within the same description, as the first naming has already set
        // the entry.
        if (downstream != 0) {
            out << "routing description " << number << " (TG " << d.subbasinCode << "): subbasin "
                << code << " flows into subbasin " << zoneTable[downstream].zonenwert
                << " already; a subbasin can flow into one channel only\n";
            RaiseError(41);
        }
        topology.tributaryList[++listed] = p;
        topology.downstreamPosition[At(p)] = own;
    };
    // Adds the settings common to the whole section to the values of one entry. A null members
    // pointer stands for a channel without further subbasins.
    auto setChannel = [&](int index, int code, const int* members,
                          const channel::ChannelParameters& v) {
        r.SetChannelParams(index, code, members, subIntervals, observedInflowMode, v.kMain,
                           v.kFlood, v.mainWidth, v.floodWidth, v.bankfullDepth, v.mainManning,
                           v.floodManning, v.slope, v.length, v.area, minSpecificDischarge,
                           maxSpecificDischarge, tableIntervals);
    };

    // One index runs on through all kinds of elements. With 2 OL, 1 SUMTRIB and 1 ZL entries these
    // get 1 to 4, and the first abstraction gets 5.
    int index = 0;
    for (const routing::TributaryEntry& e : d.tributaries) {
        ++index;
        addTributary(e.code, index);
        setChannel(index, e.code, nullptr, e.values);
    }
    for (const routing::TributaryEntry& e : d.summed) {
        ++index;
        if (e.members.size() > kMaxSumtribMembers) {
            out << "routing description " << number << " (TG " << d.subbasinCode
                << "): the entry SUMTRIB " << e.code << " sums " << e.members.size() + 1
                << " subbasins; at most " << kMaxSumtribMembers + 1 << " are allowed\n";
            RaiseError(41);
        }
        addTributary(e.code, index);
        // The first element tells how many codes follow, since only a bare pointer is passed on.
        // Members 12 and 15 become 2, 12, 15. The code of the entry itself is passed separately
        // and not counted.
        std::vector<int> members{static_cast<int>(e.members.size())};
        for (const int m : e.members) {
            addTributary(m, index);
            members.push_back(m);
        }
        setChannel(index, e.code, members.data(), e.values);
    }
    for (const routing::InflowEntry& e : d.inflows) {
        ++index;
        // This check has to come before the number is used as an index: inflowUsedBy has zlTotal +
        // 1 slots, of which 1 to zlTotal are valid inflow numbers.
        if (e.number < 1 || e.number > zlTotal) {
            out << "there is/are only " << zlTotal << " inflow(s) for the entire basin,\n but the "
                << "codes ranges from 1.." << e.number << "! in " << objectName << "\n";
            RaiseError(42);
        }
        // 0 stands for a word that was not recognised, so none of the three mode constants may
        // have that value.
        int mode = 0;
        if (e.modeWord == "constant")
            mode = routingclass::kInflowConstant;
        else if (e.modeWord == "intern")
            mode = routingclass::kInflowIntern;
        else if (e.modeWord == "extern")
            mode = routingclass::kInflowExtern;
        if (mode == 0) {
            out << "the modus \"" << e.modeWord << "\" is not supported for inflow " << e.number
                << "\n";
            RaiseError(42);
        }
        // Each inflow number names one flow position of the basin.
        int& usedBy = inflowUsedBy[At(e.number)];
        if (usedBy != 0) {
            out << "inflow " << e.number << " is named in routing description " << usedBy
                << " and in routing description " << number
                << "; each inflow number can be used once only\n";
            RaiseError(42);
        }
        usedBy = number;
        // The constant and the start column are passed on for the mode that uses them and are 0
        // otherwise, so stray values in the entry have no effect.
        r.SetInflowMode(index, e.number, mode, e.fileName, e.startRow,
                        mode == routingclass::kInflowConstant ? e.constant : 0.0f,
                        mode == routingclass::kInflowExtern ? e.startColumn : 0, runStart.year,
                        runStart.month, runStart.day, runStart.hour);
        setChannel(index, e.number, nullptr, e.values);
    }
    for (const routing::ElementEntry& e : d.abstractions)
        r.SetAblaufModus(++index, e.number, e.text, runStart.year, runStart.month, runStart.day,
                         runStart.hour);
    for (const routing::ElementEntry& e : d.reservoirs)
        r.SetSpeicherParams(++index, e.number, e.text);
}

void abflussmodellklasse::CheckElementOutputNames() {
    // An output table created over an input of the run would destroy it.
    std::vector<std::string> inputs{controlFile, observedFile};
    // Two inputs are already in the list; the files of external inflows and those read by
    // abstractions are added from all descriptions before any output name is compared.
    for (const auto& d : routings) {
        for (int i = 1; i <= d->zlCount; ++i)
            if (d->zlMode[At(i)] == routingclass::kInflowExtern)
                inputs.push_back(d->zlReader[At(i)].fileName);
        for (int l = 1; l <= d->alCount; ++l)
            if (!d->abstractions[At(l)].inputFile.empty())
                inputs.push_back(d->abstractions[At(l)].inputFile);
    }
    // Equal names match even if no such file exists yet. Otherwise the file system decides, which
    // finds one file behind two spellings or a link. If it reports an error, for example because
    // the output does not exist, the names count as different.
    auto sameFile = [](const std::string& a, const std::string& b) {
        if (a == b) return true;
        std::error_code ec;
        return std::filesystem::equivalent(a, b, ec) && !ec;
    };
    auto check = [&](const std::string& output, const char* kind, int n) {
        for (const std::string& input : inputs)
            if (!input.empty() && sameFile(output, input)) {
                msg() << "the output table " << output << " of " << kind << " " << n
                      << " is an input file of the run (" << input
                      << "); give the table another name\n";
                RaiseError(37);
            }
    };
    for (const auto& d : routings) {
        for (int l = 1; l <= d->alCount; ++l) {
            const AL_class& al = d->abstractions[At(l)];
            if (al.HasTable()) check(al.outputFile, "abstraction", al.abstractionNumber);
        }
        for (int k = 1; k <= d->spCount; ++k) {
            const SP_class& sp = d->reservoirs[At(k)];
            check(sp.outputFile, "reservoir", sp.reservoirNumber);
        }
    }
}

// The statistics object receives the address of the area shares, so that vector must not change
// its size from here on. The output unit is read before the header is written because the header
// text depends on it.
void abflussmodellklasse::CreateRoutedStatistics() {
    int status = 0;
    std::string fileName = statisticsFile;
    routedStatistics = std::make_unique<routstatistic>(
        status, msg(), nullptr, nrows, ncols, zoneTable, subbasinAreas.areaShare.data(), zoneCount,
        statisticsCode, 5, fileName, defaultOutputDirectory, outputListCount, outputList.data());
    ReadOutputUnit();
    if (status != 0) RaiseError(status);
    const char* description = outputUnit == 0   ? "routed discharge [mm per subbasin] "
                              : outputUnit == 1 ? "routed discharge [ m3 per sec ] "
                                                : "routed discharge (unknown measure)";
    routedStatistics->WriteHeader(description, objectName, statisticDescriptors,
                                  statisticDescriptorCount);
}

// The unit stands on the third line of the section. A missing line, text without a leading number
// or a number beyond the range of int leaves the unit at 0, which is mm; the range is tested
// before the cast so that nothing is cut off.
void abflussmodellklasse::ReadOutputUnit() {
    FindSection("[output_interval]", 1);
    std::string line;
    for (int n = 1; n <= 2; ++n) keyedtext::ReadLine(controlStream, line);
    outputUnit = 0;
    long unit = 0;
    if (keyedtext::ReadLine(controlStream, line) && keyedtext::LeadingInteger(line, unit) &&
        unit >= INT_MIN && unit <= INT_MAX)
        outputUnit = static_cast<int>(unit);
}

// Builds substepFlow, addressed as tracer, sub-interval, position, and delayBuffers, addressed as
// tracer, position. Sub-intervals count from 1, so with 4 of them each tracer has 5 rows and the
// rows of tracer t begin at row 5 * t. The delay buffer pointers start as null.
void abflussmodellklasse::CreateDischargeArrays() {
    const std::size_t tracers = At(tracerCount) + 1;
    const std::size_t positions = At(PositionCount());
    const std::size_t steps = At(subIntervals) + 1;
    try {
        bufferPointers.assign(tracers * positions, nullptr);
        bufferRows.assign(tracers, nullptr);
        for (std::size_t t = 0; t < tracers; ++t)
            bufferRows[t] = bufferPointers.data() + t * positions;
        AllocateRows(substepData, substepRows, tracers * steps, positions);
        substepTracers.assign(tracers, nullptr);
        for (std::size_t t = 0; t < tracers; ++t)
            substepTracers[t] = substepRows.data() + t * steps;
    } catch (const std::bad_alloc&) {
        msg() << "error allocating memory for flow-arrays\n";
        RaiseError(1);
    }
    delayBuffers = bufferRows.data();
    substepFlow = substepTracers.data();
}

// Columns count from 1 in the ring and from 0 in the reader: column 3 of the descriptors is reader
// column 2. Slot 0 of a row is not written here.
void abflussmodellklasse::FillRingRow(int row) {
    float* values = ringRows[At(row)];
    for (int j = 1; j <= observedColumnCount; ++j) values[j] = observedReader.GetColumnValue(j - 1);
}

// Prepares the ring so that row kOwnStepRow holds the observation of the start date, lower rows
// hold earlier observations and higher rows later ones. A file that cannot be opened is no error,
// the run merely goes on without comparison; a file without data rows ends it.
void abflussmodellklasse::OpenObservedDischarges() {
    std::ostream& out = msg();
    observedReader.messageStream = &out;
    try {
        observedReader.OpenAndScan(observedFile, kObservedTableBudget);
    } catch (const ErrorCode& e) {
        if (e.code == 202)
            out << "error reading " << observedFile << ": the file holds no data row\n";
        throw;
    }
    if (observedReader.readerState == TimeSeriesReader::kCannotOpen) {
        out << "error opening " << observedFile
            << "\nRouting will be done without comparison to observed discharge data!\n";
        observedOpened = false;
        observedEndCount = kRingRows;
        observedRing = nullptr;
        return;
    }
    observedOpened = true;
    // The limit lies one below the largest int so that the loop counter in FillRingRow can still
    // step past the last column without overflow.
    observedColumnCount = static_cast<int>(
        std::min<int64_t>(observedReader.columnCount, static_cast<int64_t>(INT_MAX) - 1));
    // After this each remaining column fits into a ring row, so AddGoodnessOfFit can index the
    // rows without a further test.
    for (int& c : observedColumn)
        if (c > observedColumnCount) c = 0;
    // The values stay where they are and the ring turns by rotating the pointers in ringRows.
    // observedRing points to that pointer array, so the descriptions that receive it later see the
    // new order without being linked again.
    ringData.assign(kRingRows, std::vector<float>(At(observedColumnCount) + 1, kNoObservation));
    ringRows.assign(kRingRows, nullptr);
    for (int r = 0; r < kRingRows; ++r) ringRows[At(r)] = ringData[At(r)].data();
    observedRing = ringRows.data();
    observedEndCount = 0;

    // The row of the start date; the ten rows before it, where the file has
    // them, go to rows 0 to 9.
    observedReader.SetRow(-1);
    bool found = false;
    int history = 0;
    while (true) {
        observedReader.NextRow();
        if (observedReader.readerState == TimeSeriesReader::kPastLastRow) break;
        int64_t y = 0, m = 0, d = 0, h = 0;
        observedReader.GetRowDate(y, m, d, h);
        observedDate[0] = FullYear(y);
        observedDate[1] = m;
        observedDate[2] = d;
        observedDate[3] = h;
        // Year, month, day and hour must all agree. A file whose rows step over the start hour
        // counts as not reaching it, even if it holds later rows.
        if (observedDate[0] == runStart.year && m == runStart.month && d == runStart.day &&
            h == runStart.hour) {
            found = true;
            break;
        }
        // Rows 0..9 keep the last ten rows passed, the latest in row 9.
        float* oldest = ringRows[0];
        // Only the rows in front of the own step turn here. The pointer of the oldest row moves to
        // the last of these places and its values are overwritten with the row just passed.
        std::rotate(ringRows.begin(), ringRows.begin() + 1, ringRows.begin() + kOwnStepRow);
        ringRows[kOwnStepRow - 1] = oldest;
        FillRingRow(kOwnStepRow - 1);
        history = std::min(history + 1, kOwnStepRow);
    }
    // If just 3 rows came before the start date, they stand in rows 7 to 9 and rows 0 to 6 are
    // marked as having no observation.
    for (int r = 0; r < kOwnStepRow - history; ++r)
        std::fill(ringRows[At(r)], ringRows[At(r)] + observedColumnCount + 1, kNoObservation);
    if (!found) {
        // The file does not reach the start of the run: no step has its
        // observation.
        for (int r = 0; r < kRingRows; ++r)
            std::fill(ringRows[At(r)], ringRows[At(r)] + observedColumnCount + 1, kNoObservation);
        observedEndCount = kRingRows;
        return;
    }
    FillRingRow(kOwnStepRow);
    // Reads ahead for the later rows. Where the file ends too soon, the rows keep the
    // kNoObservation they were created with, and observedEndCount tells how many at the end of the
    // ring are empty.
    for (int r = kOwnStepRow + 1; r < kRingRows; ++r) {
        observedReader.NextRow();
        if (observedReader.readerState == TimeSeriesReader::kPastLastRow) {
            ++observedEndCount;
            continue;
        }
        FillRingRow(r);
        int64_t y = 0;
        observedReader.GetRowDate(y, observedDate[1], observedDate[2], observedDate[3]);
        observedDate[0] = FullYear(y);
    }
}

// Moves the ring on by one time step: each row comes one place nearer to the front, and the
// storage of the dropped oldest row is used again for the newest. It has to run once per step
// after the comparison, or observations and simulation drift apart.
void abflussmodellklasse::AdvanceObservedRing() {
    float* oldest = ringRows[0];
    std::rotate(ringRows.begin(), ringRows.begin() + 1, ringRows.end());
    ringRows[kRingRows - 1] = oldest;
    // Once the reader is past its last row it is not moved any further. From then on each step
    // adds one empty row, up to a full ring of them.
    if (observedReader.readerState != TimeSeriesReader::kPastLastRow) observedReader.NextRow();
    if (observedReader.readerState == TimeSeriesReader::kPastLastRow) {
        std::fill(oldest, oldest + observedColumnCount + 1, kNoObservation);
        if (observedEndCount < kRingRows) ++observedEndCount;
        // The message is repeated while the ring runs empty. When the count exceeds kOwnStepRow,
        // RunTimeStep reports the missing observation instead, with the date of the last row read.
        if (observedEndCount <= kOwnStepRow) msg() << "end of discharge file reached!\n";
        return;
    }
    FillRingRow(kRingRows - 1);
    int64_t y = 0;
    observedReader.GetRowDate(y, observedDate[1], observedDate[2], observedDate[3]);
    observedDate[0] = FullYear(y);
}

// Keeps the pointer to the runoff and does not copy the values, so the array must outlive the
// routing and is read anew in each step. The flow rows created here are handed to the descriptions
// by InitRouting, which therefore has to come later.
void abflussmodellklasse::SetDischargeInput(float** runoff) {
    if (flowControl == 0) return;
    if (runoff == nullptr) {
        msg() << "No valid discharges for discharge routing!\nYou have to run the model including "
                 "at least precipitation interpolation and soil model\nif discharges are wished.\n";
        RaiseError(43);
    }
    runoffInput = runoff;
    try {
        AllocateRows(flowData, flowRows, At(tracerCount) + 1, At(PositionCount()));
    } catch (const std::bad_alloc&) {
        msg() << "error allocating memory for flow-arrays\n";
        RaiseError(1);
    }
    flow = flowRows.data();
}

// Each sub-interval starts with the full value of the time step, not with a share of it. Positions
// 1 to zoneCount are subbasins and the next zlTotal are inflows: with 5 subbasins and 2 inflows,
// elements 1 to 7 are copied and element 0 is left alone.
void abflussmodellklasse::CopyFlowToSubsteps() {
    const int last = zoneCount + zlTotal;
    for (int t = 0; t <= tracerCount; ++t)
        for (int s = 1; s <= subIntervals; ++s)
            std::copy(flow[t] + 1, flow[t] + last + 1, substepFlow[t][s] + 1);
}

// Joins each internal abstraction to the internal inflow with the same number. The elements are
// collected per description first and matched over the whole basin, since giver and receiver lie
// in different descriptions. Any fault ends the run.
void abflussmodellklasse::PairInternalElements() {
    std::vector<routing::InternalElements> elements(routings.size());
    for (std::size_t d = 0; d < routings.size(); ++d) {
        const routingclass& r = *routings[d];
        elements[d].subbasinCode = r.subbasinCode;
        for (int i = 1; i <= r.zlCount; ++i)
            if (r.zlMode[At(i)] == routingclass::kInflowIntern)
                elements[d].inflows.push_back(r.zlNumber[At(i)]);
        for (int l = 1; l <= r.alCount; ++l)
            if (r.abstractions[At(l)].IsInternal())
                elements[d].abstractions.push_back(r.alNumber[At(l)]);
    }
    const routing::InternalLinks links = routing::LinkInternalElements(elements);
    const routing::InternalLinkFault& f = links.fault;
    if (f.code == 0) {
        // Each internal abstraction reads the routed outflow of the
        // description that receives its water.
        for (std::size_t d = 0; d < routings.size(); ++d) {
            routingclass& r = *routings[d];
            // n counts the internal abstractions alone, in the order in which they were collected
            // above. Other abstractions must not advance it, or the targets would be assigned to
            // the wrong elements.
            std::size_t n = 0;
            for (int l = 1; l <= r.alCount; ++l) {
                AL_class& al = r.abstractions[At(l)];
                if (!al.IsInternal()) continue;
                const int target = links.target[d][n++];
                // Targets count descriptions from 1. The stored address remains valid because each
                // description lies in its own allocation for as long as routings holds it.
                al.LinkTarget(&routings[At(target - 1)]->routedOutflowM3s);
            }
        }
        return;
    }
    auto codeOf = [&](int description) { return routings[At(description - 1)]->subbasinCode; };
    std::ostream& out = msg();
    out << "\n ---> Error in connecting internal abstractions with internal inflows:\n";
    switch (f.code) {
        case 300:
            out << "in routing description " << f.abstractionDescription << " for TG "
                << codeOf(f.abstractionDescription) << ":\nInflow " << f.number
                << " is already connected to an internal abstraction.\nEach abstaction "
                   "(AL-element) must be conencted to exactly one internal inflow(ZL-element)\n";
            break;
        case 301:
            out << "Abstraction AL " << f.number << " from routing description "
                << f.abstractionDescription << " and inflow ZL " << f.number
                << " are both defined for the same routing-subbasin TG "
                << codeOf(f.inflowDescription) << ".\nthis is not allowed\n";
            break;
        case 302:
            out << "in routing description " << f.inflowDescription << " for TG "
                << codeOf(f.inflowDescription) << ":\nInternal Inflow ZL " << f.number
                << " has no conenction to an internal abstraction.\nthis is not allowed\n";
            break;
        default:
            out << "in routing description " << f.abstractionDescription << " for TG "
                << codeOf(f.abstractionDescription) << ":\nInternal abstraction AL " << f.number
                << " is not connected to any internal inflow.\n";
            break;
    }
    out << "\n";
    RaiseError(f.code);
}

// Estimates how many time steps water needs to pass through the whole system at low flow. Summing
// over the list treats the descriptions as lying one behind the other, which gives a long estimate
// for parallel branches.
int abflussmodellklasse::WarmUpPasses() {
    // The longest travel time at the smallest discharge of each
    // description, in whole hours, summed down the list.
    double hours = 0;
    for (const auto& d : routings) {
        double longest = 0;
        for (int r = 1; r <= d->RowCount(); ++r) {
            const WqTable& w = d->wqtab[At(r)];
            if (w.built && w.t.size() > 1) longest = std::max(longest, std::floor(double(w.t[1])));
        }
        hours += longest;
    }
    // timeStep is in minutes. Travel times of 5.7 h and 3.2 h count as 5 + 3 = 8 h, which makes 8
    // passes at 60 minutes; at 1440 minutes the result is 0.33, rounded up to 1.
    const float steps = static_cast<float>(hours) / timeStep * 60.0f;
    const double passes = std::ceil(static_cast<double>(steps));
    // The negated comparison also refuses infinity and values that are not numbers, before the
    // conversion to int would become undefined.
    if (!(passes < static_cast<double>(INT_MAX))) {
        msg() << "the channels of " << objectName << " take " << hours
              << " h at their smallest discharge: too many warm-up passes (" << passes << ")\n";
        RaiseError(17);
    }
    return std::max(1, static_cast<int>(passes));
}

// Sets the starting state: the arrays are filled and linked, internal elements are paired, and the
// delay buffers are prepared before anything is routed. The passes then repeat the first
// discharges until the channels carry them. SetDischargeInput must have been called.
void abflussmodellklasse::InitRouting() {
    if (flowControl == 0) return;
    std::ostream& out = msg();
    if (runoffInput == nullptr || flow == nullptr) {
        out << "No valid discharges for discharge routing!\nYou have to run the model including "
               "at least precipitation interpolation and soil model\nif discharges are wished.\n";
        RaiseError(43);
    }
    const int last = zoneCount + zlTotal;
    for (int t = 0; t <= tracerCount; ++t) {
        for (int i = 1; i <= zoneCount; ++i) flow[t][i] = runoffInput[t][i];
        for (int i = zoneCount + 1; i <= last; ++i) flow[t][i] = 0;
    }
    for (auto& d : routings)
        d->LinkFlowArrays(flow, substepFlow, delayBuffers, observedRing, observedColumn.data());
    CopyFlowToSubsteps();
    out << "checking connection of internal inflows and abstractions\n";
    PairInternalElements();
    for (auto& d : routings) d->InitDelayBuffers();
    const int passes = WarmUpPasses();
    // The number of passes has been worked out before this point, so travel times that are too
    // long stop the run even when the warm-up is skipped.
    if (readGrids != 0) return;

    out << "routing the initialization discharges (" << passes << " times)\n";
    warmUpSaved.assign(At(tracerCount + 1) * At(last + 1), 0.0f);
    // Addresses the flat copy as tracer and position. With 7 positions a tracer takes 8 elements,
    // so position 3 of tracer 1 would be element 11.
    auto saved = [&](int t, int i) -> float& { return warmUpSaved[At(t) * At(last + 1) + At(i)]; };
    // Routing writes its results into flow. The subbasin values are therefore saved and put back,
    // so that each pass starts from the same unrouted discharges; without this the routed water of
    // one pass would enter the next as runoff.
    for (int pass = 1; pass <= passes; ++pass) {
        for (int t = 0; t <= tracerCount; ++t)
            for (int i = 1; i <= last; ++i) saved(t, i) = flow[t][i];
        CopyFlowToSubsteps();
        for (auto& d : routings) d->RouteTimeStep(0, 0, 0, 0);
        out << ".";
        // The inflow positions keep what the pass left.
        for (int t = 0; t <= tracerCount; ++t)
            for (int i = 1; i <= zoneCount; ++i) flow[t][i] = saved(t, i);
    }
    out << "\n";
}

// Each description gets its number from 1 in list order, the same one that BuildDescriptions gave
// it. With a null table RunTimeStep leaves out the filling.
void abflussmodellklasse::SetRiverflowTable(RiverflowRecord* table) {
    if (flowControl == 0) return;
    riverflowTable = table;
    int number = 0;
    for (auto& d : routings) d->SetRiverflowTable(table, ++number);
}

// Compares the simulated discharge of this step with each row of the ring, which yields the fit
// for a range of time shifts. Row kOwnStepRow is the same time, row kOwnStepRow - 3 the
// observation three rows earlier.
void abflussmodellklasse::AddGoodnessOfFit() {
    ++rsquareStepCount;
    // The counter has already been raised, so with an offset of 24 the first step that counts is
    // the 25th.
    if (rsquareStepCount <= rsquareOffset) return;
    for (int i = 1; i <= zoneCount; ++i) {
        const int column = observedColumn[At(i)];
        if (column < 1) continue;
        const float simulated = flow[0][i];
        const std::size_t at = At(routing::kFitSums * i);
        for (int j = 0; j < kRingRows; ++j)
            routing::AddFitPair(rsquareLinear[At(j)].data() + at, rsquareLog[At(j)].data() + at,
                                simulated, observedRing[j][column]);
    }
}

// Hands the discharge of each subbasin to the statistics table. It must run after the routing, as
// flow then holds routed values. With a unit other than 1 they are passed on as they are, in mm.
void abflussmodellklasse::AddRoutedDischarges(int64_t year, int64_t month, int64_t day,
                                              int64_t hour) {
    routstatistic& table = *routedStatistics;
    table.BeginStep();
    const std::vector<float>& share = subbasinAreas.areaShare;
    for (int i = 1; i <= zoneCount; ++i) {
        double value = flow[0][i];
        if (outputUnit == 1) {
            // 1 mm on 1 km2 is 1000 m3, and 1000 / 60 gives the factor, with timeStep in minutes.
            // For shares of 100 and 0.3, 2 mm in 60 minutes become 2 * 30 * 16.6666667 / 60 =
            // 16.67 m3/s.
            value = value * share[0] * share[At(i)] * 16.6666667 / timeStep;
            // Subbasins with a routing description of their own are divided by their area factor:
            // with a factor of 2, 16.67 becomes 8.33. The others keep their value.
            if (topology.routingNumber[At(i)] > 0) value /= subbasinAreas.areaFactor[At(i)];
        }
        table.SetZoneSums(i, 1, value, 1);
    }
    table.EndStepNoTotal(year, month, day, hour);
}

// The arguments run from hour to year here, while the methods called below take the year first.
// The steps inside depend on each other: runoff and external inflows, copy to the sub-intervals,
// routing, evaluation, and last the turn of the ring.
void abflussmodellklasse::RunTimeStep(int64_t hour, int64_t day, int64_t month, int64_t year) {
    teilmodellklasse::RunTimeStep(hour, day, month, year);
    if (flowControl <= 0 || mpiRegion > 0) return;
    // observedEndCount counts empty rows from the end of the ring. The test matches an empty own
    // row when the ring has as many rows behind kOwnStepRow as before it.
    if (observedOpened && observedEndCount > kOwnStepRow)
        msg() << "observed runoff: actual date " << day << "." << month << "." << year << " "
              << hour << "h not found (end of discharge file at " << observedDate[2] << "."
              << observedDate[1] << "." << observedDate[0] << ", " << observedDate[3] << "h)\n";

    for (int t = 0; t <= tracerCount; ++t)
        for (int i = 1; i <= zoneCount; ++i) flow[t][i] = runoffInput[t][i];
    // External inflows are written into flow, so they have to be read before the copy below;
    // otherwise the sub-intervals would route the values of an earlier step.
    for (auto& d : routings) d->ReadExternalInflows(flow, year, month, day, hour);
    CopyFlowToSubsteps();
    // All descriptions work on the same flow arrays, so a later one finds what an earlier one has
    // left there. The order in the control file therefore affects the result.
    for (auto& d : routings) {
        d->RouteTimeStep(year, month, day, hour);
        if (riverflowTable != nullptr) d->FillRiverflowTable();
    }
    if (observedOpened) AddGoodnessOfFit();
    AddRoutedDischarges(year, month, day, hour);
    // The ring moves on to the next step's observation.
    if (observedOpened) AdvanceObservedRing();
}

void abflussmodellklasse::FlushStatistics() {
    if (flowControl == 0) return;
    if (routedStatistics) routedStatistics->FlushBuffer();
    for (auto& d : routings) d->FlushElementOutputs();
}

// May be called more than once: released keeps the writing and freeing from being repeated, and
// the base class is called in each case. Storage content and efficiency tables are written first
// because they need the descriptions and sums that are dropped further down.
void abflussmodellklasse::FreeMemory() {
    if (flowControl > 0 && !released) {
        released = true;
        if (ready) WriteStorageContent();
        storageFileName.clear();
        FreeTracers();
        if (ready && observedOpened && routedStatistics) {
            std::vector<const double*> linear(kRingRows), logarithmic(kRingRows);
            for (int j = 0; j < kRingRows; ++j) {
                linear[At(j)] = rsquareLinear[At(j)].data();
                logarithmic[At(j)] = rsquareLog[At(j)].data();
            }
            routedStatistics->WriteEfficiencyTables(linear.data(), logarithmic.data());
        }
        observedReader = TimeSeriesReader{};
        if (routedStatistics) routedStatistics->FreeMemory();
        routedStatistics.reset();
        // The descriptions hold pointers into the arrays below, so they go first.
        for (auto& d : routings) d->FreeMemory();
        routings.clear();
        observedRing = nullptr;
        flow = nullptr;
        substepFlow = nullptr;
        delayBuffers = nullptr;
        for (std::vector<float>* v : {&flowData, &substepData, &exchangeData, &warmUpSaved})
            *v = {};
        flowRows = {};
        substepRows = {};
        substepTracers = {};
        bufferPointers = {};
        bufferRows = {};
        exchangeRows = {};
        ringData = {};
        ringRows = {};
        rsquareLinear = {};
        rsquareLog = {};
        subbasinExchange = reservoirExchange = nullptr;
    }
    teilmodellklasse::FreeMemory();
}

// Returns null when routing is off and again after FreeMemory, so callers have to test the pointer
// and must not keep it beyond that call.
float** abflussmodellklasse::GetSubbasinExchange() {
    return flowControl != 0 ? subbasinExchange : nullptr;
}
float** abflussmodellklasse::GetReservoirExchange() {
    return flowControl != 0 ? reservoirExchange : nullptr;
}
TributaryTopology* abflussmodellklasse::GetTopology() {
    return flowControl != 0 ? &topology : nullptr;
}
SubbasinAreas* abflussmodellklasse::GetSubbasinAreas() {
    return flowControl != 0 ? &subbasinAreas : nullptr;
}
// Takes effect with the next step: for 1 AddRoutedDischarges converts to m3 per second, for other
// values it passes on mm.
void abflussmodellklasse::SetOutputUnit(int unit) {
    if (flowControl != 0) outputUnit = unit;
}
