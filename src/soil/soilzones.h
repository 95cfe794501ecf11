#pragma once
// The set-up arithmetic of the soil model that needs no grid: the soil zone
// code of a cell, the columns of the per-subbasin parameter rows, the
// conversion of each parameter to the units of the step, the flow-time
// class of a cell and the flow-time queue of a zone's direct runoff.
#include <cstdint>
#include <vector>

#include "framework/records.h"

// Limits of the soil zone set: codes 0..kMaxSoilZoneCode, at most
// kMaxSoilZoneCodes distinct codes in a grid and kMaxSoilZones zones in the
// soil model.
constexpr int kMaxSoilZoneCode = 32767;
constexpr int kMaxSoilZoneCodes = 16000;
constexpr int kMaxSoilZones = 8000;

// The soil zone code of a cell: its value rounded to the nearest whole
// number (floor(value + 0.5)). False for a value whose code lies outside
// 0..kMaxSoilZoneCode or that is no number; tested before the conversion.
bool SoilZoneCodeOf(float value, int& code) noexcept;

// --- per-subbasin parameter rows ---------------------------------------------------

// The fourteen parameters of the rows, in the order of the control file.
enum class SoilParameter : int {
    m = 0,
    Tkorr,
    Kkorr,
    k_ELS_QD,
    SHmax,
    k_ELS_QI,
    k_ELS_QBB,
    alpha,
    QBBini,
    SUZini,
    SDini,
    Pgrenz,
    Rrueck,
    QDsnow
};
constexpr int kSoilParameterCount = 14;

// The name of a parameter in messages ("m", "Tkorr", ...).
const char* SoilParameterName(SoilParameter p) noexcept;

// The value as the step uses it, from the value read and the time step dt
// in minutes: m in mm; the three storage constants in minutes (below 0.001
// h taken as 1 h), the interflow constant then as its step factor
// exp(-dt / k); alpha per step; Pgrenz per step (x (dt / 60)^0.6); the
// others as read.
float ConvertSoilParameter(SoilParameter p, float value, float dt) noexcept;

// How a zone position takes its column of the parameter rows.
enum class ColumnMark : unsigned char {
    unlisted,  // no code read for it (yet)
    listed,    // a column of its own
    copying    // the value of the position before it
};

// The listing marks of the zone positions 1..zoneCount while the code row
// is read; position 0 is unused.
class SubbasinColumns {
public:
    explicit SubbasinColumns(int zoneCount);

    // The code at `position` (1..zoneCount) is read: it gets a column of its
    // own; before the first position has a column, the first column serves
    // every position up to and including this one; otherwise the positions
    // strictly between the previous code's and this one copy the one before
    // them. A later mark replaces an earlier one.
    void Add(int position) noexcept;

    ColumnMark Mark(int position) const noexcept { return marks_[std::size_t(position)]; }
    int ListedCount() const noexcept;

private:
    std::vector<ColumnMark> marks_;
    int previous_ = 1;
};

// --- flow times --------------------------------------------------------------------

// The flow-time class of a flow time in seconds for a step of dt minutes:
// ceil(seconds / 60 / dt), in double precision.
double FlowTimeClassOf(float seconds, float dt) noexcept;

// The step sums of one flow-time class of a zone's queue.
struct QueueSums {
    double n = 0;           // cells
    double sx = 0;          // weighted sum of direct runoff
    double RelCellSum = 0;  // weight
};

// The queue of a zone's direct runoff on its way to the zone outlet: class
// c holds what reaches the outlet c - 1 steps from now. Advancing moves the
// classes by a ring index, so that a step costs the same whatever the
// largest class; the share of each class stays with its class.
class FlowTimeQueue {
public:
    // Classes 1..maxClass (at least 1), all sums and shares 0.
    void Reset(int maxClass);
    int MaxClass() const noexcept { return maxClass_; }

    QueueSums& At(int c) noexcept { return ring_[Slot(c)]; }
    const QueueSums& At(int c) const noexcept { return ring_[Slot(c)]; }
    // Share of the zone's weight whose flow time falls into class c.
    double& Share(int c) noexcept { return share_[std::size_t(c)]; }
    double Share(int c) const noexcept { return share_[std::size_t(c)]; }

    // A cell's direct runoff `value` with weight w joins class c.
    void Add(int c, double w, double value) noexcept {
        QueueSums& s = At(c);
        s.n += 1;
        s.sx += w * value;
        s.RelCellSum += w;
    }

    // Class c takes the sums of class c + 1; the last class becomes empty.
    void Advance() noexcept;

private:
    std::size_t Slot(int c) const noexcept {
        return static_cast<std::size_t>((head_ + c - 1) % maxClass_);
    }

    std::vector<QueueSums> ring_;
    std::vector<double> share_;  // classes 0..maxClass
    int maxClass_ = 1;
    int head_ = 0;
};

// --- the order of the zone sums ----------------------------------------------------

// The order in which the threads take the parts of the zones' sums: task
// (k - 1) * parts + p is part p of zone k (k = 1..zoneCells.size() - 1,
// position 0 unused), costing zoneCells[k] * partCosts[p]. The costliest
// come first, so that the largest zone's parts do not start last and keep
// the other threads waiting; equal costs keep the task order. The order
// changes no sum: each task adds its own cells in row order.
std::vector<int> LongestTasksFirst(const std::vector<int64_t>& zoneCells,
                                   const std::vector<int>& partCosts);
