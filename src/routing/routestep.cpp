// One routing time step of a routing description: the local runoff, every
// channel row through its cascade of sub-channels, and the routed outflow
// left in the routing model's shared arrays.
#include <algorithm>
#include <cstddef>

#include "framework/tracerrecord.h"
#include "routing/channel.h"
#include "routing/discharge.h"
#include "routing/routingdesc.h"

namespace {

// Index cast for the vectors, which are mostly used from entry 1; a negative value would wrap to a
// huge index.
std::size_t At(int i) { return static_cast<std::size_t>(i); }

}  // namespace

// Reads entries 1 to subIntervals and leaves out entry 0, which is not a sub-step. There must be
// at least one sub-interval.
float routingclass::MaxSubstepInflow(const float* series) {
    float largest = series[1];
    for (int s = 2; s <= subIntervals; ++s) largest = std::max(largest, series[s]);
    return largest;
}

void routingclass::WithdrawRiverflow(int r) {
    // The withdrawal of a record (m^3/s) leaves the inflow of its position.
    auto withdraw = [&](int p) {
        const RiverflowRecord& rec = riverflowTable[p];
        // Sub-step flows are rates in mm per whole step, so each sub-step loses the full x and not
        // an S-th of it. For example, 1 m³/s over 10 km² in a step of 60 min is 3600 m³, or 0.36
        // mm.
        const float x = static_cast<float>(M3sToMm(rec.withdrawal, rec.channelArea, timeStep));
        for (int s = 1; s <= subIntervals; ++s) substepFlow[0][s][p] -= x;
    };
    const std::vector<int>& members = memberList[At(r)];
    // Starts at entry 1; the row's own position is served once by the call after the loop.
    for (std::size_t m = 1; m < members.size(); ++m) withdraw(PositionOfCode(members[m]));
    withdraw(PositionOfRow(r));
}

// Replaces the series at p by the weighted mean of the summed subbasins and returns the sum of the
// weights, with which AddRowOutflow turns the mean back into a total. With weights 0.2 and 0.3 and
// flows of 1 and 2 mm the water is 0.2 + 0.6 = 0.8, so p gets 0.8 / 0.5 = 1.6 mm.
double routingclass::AverageSummedTributaries(int r, int p) {
    // The row's first subbasin and its members, each weighted by its
    // catchment share over its area factor.
    const std::vector<float>& share = subbasinAreas->areaShare;
    const std::vector<float>& factor = subbasinAreas->areaFactor;
    const std::vector<int>& members = memberList[At(r)];
    auto weightOf = [&](int q) { return static_cast<double>(share[At(q)]) / factor[At(q)]; };
    double weightSum = weightOf(p);
    for (std::size_t m = 1; m < members.size(); ++m)
        weightSum += weightOf(PositionOfCode(members[m]));
    for (int s = 1; s <= subIntervals; ++s) {
        float* const* step = substepFlow[0] + s;
        double water = weightOf(p) * (*step)[p];
        for (std::size_t m = 1; m < members.size(); ++m) {
            const int q = PositionOfCode(members[m]);
            water += weightOf(q) * (*step)[q];
        }
        // Concentrations are weighted by water as well: in the example above, 5 and 10 give (0.2 x
        // 1 x 5 + 0.3 x 2 x 10) / 0.8 = 8.75. This has to happen before the water at p is
        // overwritten, because the load still needs p's own flow; without water the concentration
        // is 0.
        for (int t = 1; t <= tracerCount; ++t) {
            float* const* tracerStep = substepFlow[t] + s;
            double load = weightOf(p) * (*step)[p] * (*tracerStep)[p];
            for (std::size_t m = 1; m < members.size(); ++m) {
                const int q = PositionOfCode(members[m]);
                load += weightOf(q) * (*step)[q] * (*tracerStep)[q];
            }
            (*tracerStep)[p] = water != 0 ? static_cast<float>(load / water) : 0.0f;
        }
        (*step)[p] = weightSum > 0 ? static_cast<float>(water / weightSum) : 0.0f;
    }
    return weightSum;
}

void routingclass::FillInflowSeries(int p) {
    // A tributary with an observed discharge in this step enters with it.
    if (observedInflowMode == 1 && p <= zoneCount && observedColumn != nullptr &&
        observedRing != nullptr && observedColumn[p] >= 1) {
        const float observed = observedRing[10][observedColumn[p]];
        // A negative value counts as no observation, and the computed flow below is used instead.
        if (observed >= 0) {
            for (int s = 1; s <= subIntervals; ++s) inflowSeries[0][At(s)] = observed;
            return;
        }
    }
    for (int t = 0; t <= tracerCount; ++t)
        for (int s = 1; s <= subIntervals; ++s) inflowSeries[At(t)][At(s)] = substepFlow[t][s][p];
}

// Sends the inflow series through the row's sub-channels, each with a translation followed by
// linear storages. inflowSeries is input and output at once: after the loop it holds the row's
// outflow, which AddRowOutflow takes from there.
void routingclass::RouteThroughSubChannels(int r, int p) {
    WqTable& w = wqtab[At(r)];
    const int S = subIntervals;
    const int L = SegmentLength(r);
    const int K = static_cast<int>(w.subChannels);
    float* water = delayBuffers[0][p];
    const float Xm = mainRecession[At(r)];
    const float Xf = floodRecession[At(r)];
    // From the last sub-channel to the first: what leaves sub-channel k
    // enters sub-channel k - 1, and the first one's outflow leaves the row.
    for (int k = K; k >= 1; --k) {
        const std::size_t kk = At(k);
        // The delay is looked up once per sub-channel by the largest inflow, so all sub-steps of
        // the step share it.
        const int d = w.delta[At(FindTableRow(r, MaxSubstepInflow(inflowSeries[0].data())))];
        // The tracers are translated first, while the water buffer and the transit record are as
        // they stood before TranslateSubChannel is called for this step.
        for (int t = 1; t <= tracerCount; ++t) {
            const float decay =
                channel::TracerDecayFactor(d, timeStep, S, tracerTable[t].half_time);
            channel::TranslateTracer(delayBuffers[t][p], water, k, L, S, d, inflowSeries[0].data(),
                                     inflowSeries[At(t)].data(), w.lastWritten[kk],
                                     w.transit[0][kk], w.transit[At(t)][kk], decay);
        }
        channel::TranslateSubChannel(water, k, L, S, d, inflowSeries[0].data(), w.lastWritten[kk],
                                     w.transit[0][kk]);
        // Each sub-channel owns L consecutive buffer entries, of which the first S are this step's
        // translated flow. With L = 30, sub-channel 3 starts after entry 60, and its flow is read
        // from 61 on.
        const int first = (k - 1) * L;
        float leaving = water[first + 1];
        for (int s = 2; s <= S; ++s) leaving = std::max(leaving, water[first + s]);
        const float f = w.floodShare[At(FindTableRow(r, leaving))];
        const float fOld = w.qvzuq[kk];
        std::vector<float>& outflow = w.Qaus[kk];
        for (int s = 1; s <= S; ++s) {
            // outflow[s] still holds the result of the same sub-step one time step earlier, so it
            // must be read here before it is overwritten below. The storages thus carry on from
            // step to step, separately for each sub-step.
            const float out =
                channel::LinearStoragesOutflow(water[first + s], outflow[At(s)], f, fOld, Xm, Xf);
            inflowSeries[0][At(s)] = out;
            outflow[At(s)] = out;
        }
        // The storages hold water only: the concentrations leave as they
        // left the translation.
        for (int t = 1; t <= tracerCount; ++t)
            for (int s = 1; s <= S; ++s) inflowSeries[At(t)][At(s)] = delayBuffers[t][p][first + s];
        // Kept as fOld for the next time step, so it may be replaced only after the sub-steps
        // above have used the old share.
        w.qvzuq[kk] = f;
    }
}

void routingclass::AddRowOutflow(int r, double weightSum) {
    const int own = PositionOfRow(0);
    const std::vector<float>& share = subbasinAreas->areaShare;
    const std::vector<float>& factor = subbasinAreas->areaFactor;
    // mm over the row's catchment -> mm over the description's catchment.
    double scale = 0;
    // An inflow row is scaled by area: with a channel area of 50, a tgArea of 200 and a factor of
    // 1, 4 mm become 1 mm. A summed row multiplies its mean by weightSum, so
    // AverageSummedTributaries must have run for it in this step.
    if (IsInflowRow(r))
        scale = static_cast<double>(channelArea[At(r)]) / tgArea * tgAreaFactor;
    else if (IsSumtribRow(r))
        scale = static_cast<double>(tgAreaFactor) / share[At(own)] * weightSum;
    else
        scale = static_cast<double>(rowShare[At(r)]) / factor[At(PositionOfRow(r))];
    for (int s = 1; s <= subIntervals; ++s) {
        const std::size_t ss = At(s);
        const float add = static_cast<float>(inflowSeries[0][ss] * scale);
        // The concentrations are mixed before the water is added, because the mixing needs the
        // amount that was there before.
        for (int t = 1; t <= tracerCount; ++t)
            outflowSeries[At(t)][ss] = static_cast<float>(routing::MixConcentration(
                outflowSeries[At(t)][ss], inflowSeries[At(t)][ss], outflowSeries[0][ss], add));
        outflowSeries[0][ss] += add;
    }
}

// Starts from the local runoff, adds the outflow of each built channel row, and then lets
// abstractions and reservoirs change the sum. The rows share inflowSeries, so filling, routing and
// adding must be finished for one row before the next begins.
void routingclass::RouteTimeStep(int64_t year, int64_t month, int64_t day, int64_t hour) {
    (void)year;
    (void)day;
    (void)hour;
    const int S = subIntervals;
    const int own = PositionOfRow(0);

    // The local runoff, scaled from the subbasin to the description's
    // catchment.
    for (int s = 1; s <= S; ++s) {
        // Only the water is scaled; concentrations do not depend on the area they are related to.
        outflowSeries[0][At(s)] = rowShare[0] * substepFlow[0][s][own];
        for (int t = 1; t <= tracerCount; ++t) outflowSeries[At(t)][At(s)] = substepFlow[t][s][own];
    }

    for (int r = 1; r <= RowCount(); ++r) {
        if (!wqtab[At(r)].built) continue;
        const int p = PositionOfRow(r);
        const bool inflow = IsInflowRow(r);
        // Withdrawals are left out in warm-up passes (month below 1) and for inflow rows. They
        // come before the averaging, so that a summed row mixes flows already reduced.
        if (riverflowTable != nullptr && month >= 1 && !inflow) WithdrawRiverflow(r);
        double weightSum = 0;
        if (IsSumtribRow(r)) weightSum = AverageSummedTributaries(r, p);
        // Inflow rows follow the olCount and sumtribCount rows, so with 3 and 2 of them row 6 is
        // inflow 1. The conversion is done in place and expects a value in m³/s that
        // RouteAbstractions has delivered.
        if (inflow && zlMode[At(r - olCount - sumtribCount)] == kInflowIntern) {
            // An internal abstraction delivered m^3/s.
            for (int s = 1; s <= S; ++s)
                substepFlow[0][s][p] =
                    static_cast<float>(M3sToMm(substepFlow[0][s][p], channelArea[At(r)], timeStep));
            // Sub-step 1 can stand for the whole step, since RouteAbstractions writes the same
            // water flow into every sub-step.
            for (int t = 0; t <= tracerCount; ++t) flow[t][p] = substepFlow[t][1][p];
        }
        FillInflowSeries(p);
        RouteThroughSubChannels(r, p);
        AddRowOutflow(r, weightSum);
    }

    // The routed outflow: per sub-step for the descriptions downstream and
    // as the mean of the step.
    for (int t = 0; t <= tracerCount; ++t) outflowSeries[At(t)][0] = 0;
    for (int s = 1; s <= S; ++s) {
        for (int t = 0; t <= tracerCount; ++t) substepFlow[t][s][own] = outflowSeries[At(t)][At(s)];
        outflowSeries[0][0] += outflowSeries[0][At(s)];
    }
    const float total = outflowSeries[0][0];
    // The mean concentration is weighted by water: flows of 1 and 3 mm with concentrations 8 and 4
    // give 0.25 x 8 + 0.75 x 4 = 5. A total not above 0 gives 0 and avoids the division.
    for (int t = 1; t <= tracerCount; ++t) {
        double mean = 0;
        if (total > 0)
            for (int s = 1; s <= S; ++s)
                mean += static_cast<double>(outflowSeries[0][At(s)]) / total *
                        outflowSeries[At(t)][At(s)];
        outflowSeries[At(t)][0] = static_cast<float>(mean);
        flow[t][own] = static_cast<float>(mean);
    }
    // Sub-step flows are rates per whole step, so the step's flow is their mean: 2, 2, 4 and 4 mm
    // give 3 mm.
    flow[0][own] = total / static_cast<float>(S);

    // Reset even without abstractions, because RouteReservoirs reads it. The abstractions run
    // first, since the last reservoir has to give up their total; the outflow in m³/s is taken
    // after both.
    abstractionTotal = 0;
    if (alCount >= 1) RouteAbstractions(year, month, day, hour);
    if (spCount >= 1) RouteReservoirs(year, month, day, hour);
    routedOutflowM3s = MmToM3s(flow[0][own], ConversionArea(), timeStep);
}

void routingclass::RouteAbstractions(int64_t year, int64_t month, int64_t day, int64_t hour) {
    const int own = PositionOfRow(0);
    const double area = ConversionArea();
    const int S = subIntervals;
    // With reservoirs the water is taken from the last one's store, which
    // receives the total as a volume.
    availableAmount = spCount >= 1
                          ? static_cast<float>(M3sToMm(
                                reservoirs[At(spCount)].state[0] / timeStep / 60.0, area, timeStep))
                          : flow[0][own];
    for (int l = 1; l <= alCount; ++l) {
        AL_class& al = abstractions[At(l)];
        const float x =
            al.ComputeAbstraction(abstractionTotal, availableAmount, year, month, day, hour);
        const double m3s = MmToM3s(x, area, timeStep);
        elementRecord[0] = static_cast<float>(m3s);
        if (month >= 1) al.BufferOutputLine(year, month, day, hour, m3s);
        // With reservoirs the flow stays untouched here: RouteReservoirs takes the total from the
        // last store, and taking it here too would count it twice.
        if (spCount == 0) {
            flow[0][own] -= x;
            for (int s = 1; s <= S; ++s) substepFlow[0][s][own] -= x;
        }
        // An internal inflow receives the water in m^3/s; its row converts
        // it with its own catchment.
        if (al.IsInternal() && al.receivingFlow != nullptr) {
            // Internal inflows have their positions behind the zones: with 40 zones, number 2 is
            // position 42. The channel rows of this step are already done, so a row of this
            // description routes the water in the next step.
            const int q = zoneCount + alNumber[At(l)];
            for (int s = 1; s <= S; ++s) substepFlow[0][s][q] = elementRecord[0];
            flow[0][q] = elementRecord[0];
        }
    }
}

// The reservoirs form a chain through flow[0][own]: each one's release overwrites it and is the
// inflow of the next.
void routingclass::RouteReservoirs(int64_t year, int64_t month, int64_t day, int64_t hour) {
    const int own = PositionOfRow(0);
    const double area = ConversionArea();
    for (int k = 1; k <= spCount; ++k) {
        SP_class& sp = reservoirs[At(k)];
        const float inflow = static_cast<float>(MmToM3s(flow[0][own], area, timeStep));
        // Only the last reservoir pays for the abstractions, and only in dated steps. The total is
        // turned from mm into a volume: 0.36 mm over 100 km² in 60 min is 10 m³/s, times 3600 s
        // gives 36000 m³.
        const double abstraction = (k == spCount && month >= 1)
                                       ? 60.0 * timeStep * MmToM3s(abstractionTotal, area, timeStep)
                                       : 0.0;
        sp.ReservoirTimeStep(inflow, year, month, day, hour, timeStep, 0.0, abstraction);
        flow[0][own] = static_cast<float>(M3sToMm(sp.outflow, area, timeStep));
        // The release is a mean over the step, so every sub-step gets the same value and the
        // earlier course within the step is replaced.
        for (int s = 1; s <= subIntervals; ++s) substepFlow[0][s][own] = flow[0][own];
        // A warm-up pass still updates the flow above, but writes no output row and hands no
        // stored volume to reservoirExchange.
        if (month < 1) continue;
        if (k == spCount && reservoirExchange != nullptr)
            reservoirExchange[0][own] =
                static_cast<float>(M3sToMm(sp.state[0] / 60.0 / timeStep, area, timeStep));
        sp.BufferOutputLine(year, month, day, hour);
    }
}
