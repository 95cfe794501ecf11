#pragma once
// A routing description on a small basin of its own with the routing
// model's shared arrays, for the tests of a routing step and of inflows.
#include <cstddef>
#include <sstream>
#include <vector>

#include "framework/tracerrecord.h"
#include "routing/routingdesc.h"

namespace routingtest {

inline std::size_t At(int i) { return static_cast<std::size_t>(i); }

// Subbasins with the given codes (positions 1..n in this order) and area
// shares of a basin of 100 km^2.
struct Basin {
    std::vector<int> zoneIndex;
    std::vector<ZoneRecord> zones;
    SubbasinAreas areas;
    std::vector<TracerRecord> tracers = std::vector<TracerRecord>(2);
    std::ostringstream out;
    int subIntervals = 4;

    Basin(const std::vector<int>& codes, const std::vector<float>& shares) {
        int largest = 0;
        for (int c : codes) largest = std::max(largest, c);
        zoneIndex.assign(At(largest) + 1, 0);
        zones.assign(codes.size() + 1, ZoneRecord{});
        areas.areaShare = {100};
        areas.areaFactor = {1};
        zones[0].rel = 100;
        for (std::size_t p = 1; p <= codes.size(); ++p) {
            zoneIndex[At(codes[p - 1])] = static_cast<int>(p);
            zones[p].zonenwert = codes[p - 1];
            zones[p].rel = shares[p - 1];
            areas.areaShare.push_back(shares[p - 1]);
            areas.areaFactor.push_back(1);
        }
    }
    int ZoneCount() const { return static_cast<int>(zones.size()) - 1; }

    RoutingDescriptionSettings Settings(int tg, int ol, int sumtrib, int members, int zl,
                                        double area = 100, double factor = 1, int tracers = 0) {
        RoutingDescriptionSettings s;
        s.zoneCount = ZoneCount();
        s.timeStep = 60;
        s.tgArea = area;
        s.tgAreaFactor = factor;
        s.olCount = ol;
        s.sumtribCount = sumtrib;
        s.memberCount = members;
        s.zlCount = zl;
        s.subbasinCode = tg;
        s.subbasinAreas = &areas;
        s.zoneIndex = zoneIndex.data();
        s.zoneTable = zones.data();
        s.maxZoneCode = static_cast<int>(zoneIndex.size()) - 1;
        s.subIntervals = subIntervals;
        s.tracerCount = tracers;
        s.tracerTable = this->tracers.data();
        return s;
    }
};

// The ten channel values and the table limits of one channel. With
// qMin = qMax every row of the table is the same: 10 l/s/km^2 over 100 km^2
// is 1 m^3/s, which flows at about 0.285 m/s in the 10 m wide main channel
// (Strickler 30, slope 0.0004: area Q / v, depth area / 10, radius area /
// (2 depth + 10), v = 30 radius^0.66667 0.02 settles near 0.2852), far
// below its bankfull depth of 5 m: no flood share, and 650 m take 0.633 h,
// 2.53 sub-steps of 15 minutes: a translation of 2 sub-steps.
struct Channel {
    float kMain = 1, kFlood = 1, widthMain = 10, widthFlood = 100, depth = 5;
    float manningMain = 30, manningFlood = 10, slope = 0.0004f, length = 650, area = 100;
    float qMin = 10, qMax = 10, intervals = 1;
    int observedMode = 0;
};

inline void Add(routingclass& d, int row, int code, const Channel& c = Channel{},
                std::vector<int> members = {}) {
    d.SetChannelParams(row, code, members.empty() ? nullptr : members.data(), d.subIntervals,
                       c.observedMode, c.kMain, c.kFlood, c.widthMain, c.widthFlood, c.depth,
                       c.manningMain, c.manningFlood, c.slope, c.length, c.area, c.qMin, c.qMax,
                       c.intervals);
}

// The routing model's shared arrays over positions 0..positions - 1 for
// tracers 0..tracers, S sub-steps, and a ring of observations with
// `columns` columns.
struct SharedArrays {
    int positions = 0;
    int subIntervals = 0;
    std::vector<std::vector<float>> flowData;
    std::vector<float*> flowRows;
    std::vector<std::vector<std::vector<float>>> substepData;
    std::vector<std::vector<float*>> substepRows;
    std::vector<float**> substepTracers;
    std::vector<std::vector<float*>> bufferData;
    std::vector<float**> bufferRows;
    std::vector<std::vector<float>> ring;
    std::vector<float*> ringRows;
    std::vector<int> observedColumn;

    SharedArrays(int positionCount, int steps, int tracers = 0, int columns = 2)
        : positions(positionCount), subIntervals(steps) {
        const std::size_t t = At(tracers) + 1;
        flowData.assign(t, std::vector<float>(At(positions), 0.0f));
        substepData.assign(t, std::vector<std::vector<float>>(
                                  At(steps) + 1, std::vector<float>(At(positions), 0.0f)));
        bufferData.assign(t, std::vector<float*>(At(positions), nullptr));
        for (std::size_t i = 0; i < t; ++i) {
            flowRows.push_back(flowData[i].data());
            substepRows.emplace_back();
            for (auto& s : substepData[i]) substepRows[i].push_back(s.data());
            bufferRows.push_back(bufferData[i].data());
        }
        for (auto& r : substepRows) substepTracers.push_back(r.data());
        ring.assign(21, std::vector<float>(At(columns) + 1, -9999.0f));
        for (auto& r : ring) ringRows.push_back(r.data());
        observedColumn.assign(At(positions), 0);
    }
    float** flow() { return flowRows.data(); }
    float*** substeps() { return substepTracers.data(); }
    void Link(routingclass& d, bool withRing = false) {
        d.LinkFlowArrays(flowRows.data(), substepTracers.data(), bufferRows.data(),
                         withRing ? ringRows.data() : nullptr, observedColumn.data());
    }
    // Every sub-step of every position takes the step's flow, as the
    // routing model does before the descriptions route.
    void FlowToSubsteps() {
        for (std::size_t t = 0; t < flowData.size(); ++t)
            for (int s = 1; s <= subIntervals; ++s) substepData[t][At(s)] = flowData[t];
    }
    float& Substep(int s, int p, int t = 0) { return substepData[At(t)][At(s)][At(p)]; }
};

}  // namespace routingtest
