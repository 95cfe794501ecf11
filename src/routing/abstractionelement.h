#pragma once
// An abstraction of a routing description ("AL n"): it takes water out of
// the routed discharge of the description's subbasin in every step by one
// of five modes (routing/abstraction.h). The water of "intern" and
// "intern_with_rule" goes to the internal inflow "ZL n" of another
// description, which the routing model links to it; the other modes write
// what they take to their output table. This object reads the entry, the
// input table and the rule section "[abstraction_rule_abstraction_n]", and
// writes the table.
#include <cstdint>
#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

#include "routing/abstraction.h"
#include "routing/datedtable.h"

class AL_class {
public:
    static constexpr int kBufferBytes = 262143;
    // Byte budget of the reader of the input table.
    static constexpr uint64_t kInputTableBudget = 1000000;

    virtual ~AL_class() = default;
    // The context: message stream, the description's subbasin code, its
    // time step in minutes, the output directory.
    virtual void InitAbstraction(std::ostream& stream, int subbasinCode, double stepMinutes,
                                 const std::string& outputDirectory);
    // Reads the entry text (what follows "AL n"; 44, 35, 40) and, for
    // "from_file", opens the input table on the row of the start date
    // (37, 38).
    virtual void ReadAbstractionParams(int number, const std::string& entryText, int64_t year,
                                       int64_t month, int64_t day, int64_t hour);
    // The rule section of the rule modes (34, 39).
    virtual void ReadAbstractionRule(std::FILE* controlFile);
    // The catchment area the element converts with (the description's area
    // over its area factor, after the area check); the fixed rule given in
    // m³/s turns into mm per step here.
    virtual void SetArea(double areaKm2);
    // Creates the output table of the modes that have one (37).
    virtual void CreateOutputTable();
    // The receiving description's routed outflow (m³/s), for the cap.
    virtual void LinkTarget(const double* receivingFlowM3s);
    // Abstraction of the step in mm per step; adds it to the running sum. A
    // "from_file" element reads its table's row of the step in dated steps
    // (35 past the end of the table, 36 a row of another date).
    virtual float ComputeAbstraction(double& runningSum, double available, int64_t year,
                                     int64_t month, int64_t day, int64_t hour);
    virtual void BufferOutputLine(int64_t year, int64_t month, int64_t day, int64_t hour,
                                  double valueM3s);
    virtual void FlushOutput(int flag);

    static std::string HeaderText(int number);
    static std::string RowText(const float* row);

    bool IsInternal() const { return routing::IsInternalAbstraction(element.mode); }
    bool HasTable() const { return routing::HasAbstractionTable(element.mode); }

    int abstractionNumber = 0;
    int subbasinCode = 0;
    std::string unitWord;
    std::string outputFile;
    std::string inputFile;
    std::string outputDirectory;
    int inputColumn = 0;
    routing::AbstractionElement element;
    routing::AbstractionRule rule;
    TimeSeriesReader reader;
    const double* receivingFlow = nullptr;  // linked: the receiver's routed outflow, m³/s

    std::vector<float> buffer;  // rows of 5 floats: date and m³/s
    int bufferRows = 0;
    int bufferCapacity = 1;

private:
    std::ostream& msg() const { return *stream_; }
    std::ostream* stream_ = nullptr;
    bool areaSet = false;
};
