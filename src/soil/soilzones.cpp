/*
 * Turns raw control-file and grid values into what the soil step works with, and keeps the two
 * small bookkeeping structures of the zones. Codes and parameters pass through stateless
 * conversions, while the column marks depend on the order in which codes are added. The queue must
 * be reset before use and then moves its classes by shifting a ring start instead of copying sums.
 * The last function only orders work and touches no sums.
 */
#include "soil/soilzones.h"

#include <algorithm>
#include <cmath>

bool SoilZoneCodeOf(float value, int& code) noexcept {
    const double rounded = std::floor(static_cast<double>(value) + 0.5);
    // The negated range test also rejects NaN, and `code` stays untouched on failure. For example,
    // -0.5 gives 0, while 32767.5 rounds to 32768 and is refused.
    if (!(rounded >= 0 && rounded <= kMaxSoilZoneCode)) return false;
    code = static_cast<int>(rounded);
    return true;
}

const char* SoilParameterName(SoilParameter p) noexcept {
    static const char* const names[kSoilParameterCount] = {
        "m",     "Tkorr",  "Kkorr",  "k_ELS_QD", "SHmax",  "k_ELS_QI", "k_ELS_QBB",
        "alpha", "QBBini", "SUZini", "SDini",    "Pgrenz", "Rrueck",   "QDsnow"};
    return names[static_cast<int>(p)];
}

namespace {

// A storage constant in hours as minutes; below 0.001 h it is one hour.
float StorageMinutes(float hours) noexcept {
    const double h = hours;
    return static_cast<float>(h < 0.001 ? 60.0 : h * 60.0);
}

}  // namespace

float ConvertSoilParameter(SoilParameter p, float value, float dt) noexcept {
    switch (p) {
        case SoilParameter::m:
            return value * 1000.0f;
        case SoilParameter::k_ELS_QD:
        case SoilParameter::k_ELS_QBB:
            return StorageMinutes(value);
        case SoilParameter::k_ELS_QI:
            // With dt = 60 and 2 h read, this is exp(-60 / 120), about 0.61.
            return static_cast<float>(std::exp(-static_cast<double>(dt) / StorageMinutes(value)));
        case SoilParameter::alpha:
            return value * dt / 60.0f;
        case SoilParameter::Pgrenz:
            return static_cast<float>(value * std::pow(static_cast<double>(dt) / 60.0, 0.6));
        default:
            return value;
    }
}

SubbasinColumns::SubbasinColumns(int zoneCount)
    : marks_(static_cast<std::size_t>(std::max(zoneCount, 0)) + 1, ColumnMark::unlisted) {}

void SubbasinColumns::Add(int position) noexcept {
    const int last = static_cast<int>(marks_.size()) - 1;
    if (position < 1 || position > last) return;
    marks_[std::size_t(position)] = ColumnMark::listed;
    if (marks_[1] != ColumnMark::listed) {
        marks_[1] = ColumnMark::listed;
        // Runs up to and including `position`, so it overwrites the mark just set: a first code at
        // 4 leaves 1 listed and 2 to 4 copying. A following 7 makes 5 and 6 copying and 7 listed.
        for (int k = 2; k <= position; ++k) marks_[std::size_t(k)] = ColumnMark::copying;
    } else if (position > previous_ + 1) {
        for (int k = previous_ + 1; k < position; ++k) marks_[std::size_t(k)] = ColumnMark::copying;
    }
    previous_ = position;
}

int SubbasinColumns::ListedCount() const noexcept {
    return static_cast<int>(std::count(marks_.begin() + 1, marks_.end(), ColumnMark::listed));
}

double FlowTimeClassOf(float seconds, float dt) noexcept {
    // 5400 s at dt = 60 gives 1.5, hence class 2; a flow time of 0 gives class 0.
    return std::ceil(static_cast<double>(seconds) / 60.0 / static_cast<double>(dt));
}

void FlowTimeQueue::Reset(int maxClass) {
    maxClass_ = std::max(maxClass, 1);
    head_ = 0;
    ring_.assign(static_cast<std::size_t>(maxClass_), QueueSums{});
    share_.assign(static_cast<std::size_t>(maxClass_) + 1, 0.0);
}

void FlowTimeQueue::Advance() noexcept {
    // The slot of class 1 becomes the empty last class.
    ring_[std::size_t(head_)] = QueueSums{};
    // With three classes and head 0, head becomes 1 and class 3 maps to the cleared slot 0.
    head_ = (head_ + 1) % maxClass_;
}

std::vector<int> LongestTasksFirst(const std::vector<int64_t>& zoneCells,
                                   const std::vector<int>& partCosts) {
    const int parts = static_cast<int>(partCosts.size());
    const int zones = std::max(0, static_cast<int>(zoneCells.size()) - 1);
    std::vector<int> order(static_cast<std::size_t>(zones) * std::size_t(parts));
    for (std::size_t t = 0; t < order.size(); ++t) order[t] = static_cast<int>(t);
    auto cost = [&](int t) {
        // Task t maps back to zone t / parts + 1; without parts the order is empty, so this never
        // divides by zero.
        return zoneCells[std::size_t(t / parts) + 1] * int64_t{partCosts[std::size_t(t % parts)]};
    };
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return cost(a) > cost(b); });
    return order;
}
