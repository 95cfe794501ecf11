/*
 * Turns an irregular list of stations into a usable mesh by plain searches over 1-based arrays, so
 * index 0 can stand for no station throughout. The mean spacing sizes the boxes in which a step
 * looks for a neighbour, and both the cell corners and the spline columns are built by chaining
 * such steps. A step that fails yields 0, which the next step passes on, so a gap in the mesh
 * reaches the bilinear code as missing corners and the spline check as short columns. Nothing is
 * kept between calls; the results travel through the arguments and return values.
 */
#include "meteo/meshes.h"

#include <cmath>
#include <deque>

#include "framework/angles.h"
#include "framework/errorcode.h"
#include "meteo/idw.h"

namespace {

constexpr int kNone = -9999;
constexpr int kClasses = 18;

}  // namespace

// Stations are handled in order, and a station counts as taken only if it has already picked the
// current one, so the result can depend on the station order. Without this preference two close
// stations would pick each other and count the same line twice.
MeshOrientation DetectMeshDirection(const MeshStations& s) {
    const int n = s.count;
    std::vector<int> chosen(static_cast<std::size_t>(n) + 1, kNone);
    for (int i = 1; i <= n; ++i) {
        int pick = kNone, remembered = kNone;
        // A negative d means that no eligible station has been found yet; until then the distance
        // test accepts every candidate.
        double d = -9999, a = 0;
        for (int j = 1; j <= n; ++j) {
            if (j == i) continue;
            const double dx = s.x[j] - s.x[i], dy = s.y[j] - s.y[i];
            const double q = dx * dx + dy * dy;
            const bool eligible = chosen[static_cast<std::size_t>(j)] != i;
            if (d < 0 || q < d) {
                remembered = j;
                a = q;
                if (eligible) {
                    pick = j;
                    d = q;
                }
            }
        }
        // Both values are squared distances, so the factor 1.01 is about half a percent in length.
        // With d = 100 and a = 98 the limit is 98.98 and the remembered station wins; with a =
        // 99.5 it is 100.495 and the eligible one stays. A d still negative leaves the station
        // without a pick.
        if (d > 0 && d > 1.01 * a) pick = remembered;
        chosen[static_cast<std::size_t>(i)] = pick;
    }

    std::vector<double> direction(static_cast<std::size_t>(n) + 1, 0.0);
    std::vector<int> stationClass(static_cast<std::size_t>(n) + 1, -1);
    std::array<int, kClasses> histogram{};
    for (int j = 1; j <= n; ++j) {
        const int k = chosen[static_cast<std::size_t>(j)];
        if (k == kNone) continue;
        double phi = std::atan2(s.y[k] - s.y[j], s.x[k] - s.x[j]);
        // A mesh line has no sense of direction, so the angle is folded into -90 to 90 degrees: a
        // neighbour at 170 degrees counts as -10.
        if (phi > kHalfPi11) phi -= kPi11;
        if (phi < -kHalfPi11) phi += kPi11;
        const double delta = phi * 180.0 / kPi11;
        // Adding 365 keeps the number positive and centres class c on 10c degrees, and the modulo
        // joins the two ends of the folded range. A delta of -3 gives 362, then 2, class 0; 87
        // gives 92, class 9; -87 gives 278, class 27, which is 9 again.
        const int c = static_cast<int>(std::fmod(delta + 365.0, 360.0) / 10.0) % kClasses;
        direction[static_cast<std::size_t>(j)] = delta;
        stationClass[static_cast<std::size_t>(j)] = c;
        ++histogram[static_cast<std::size_t>(c)];
    }
    int dominant = 0;
    // The strict comparison gives a tie to the lower class. With an empty histogram class 0
    // remains, no station matches it, and the default orientation is returned.
    for (int c = 1; c < kClasses; ++c)
        if (histogram[static_cast<std::size_t>(c)] > histogram[static_cast<std::size_t>(dominant)])
            dominant = c;

    double sum = 0;
    int counted = 0;
    for (int j = 1; j <= n; ++j) {
        if (stationClass[static_cast<std::size_t>(j)] != dominant) continue;
        // The angles of one class must lie side by side before they are averaged: -87 becomes 93
        // and joins 87 around 90. Class 0 straddles the wrap, so there 177 is moved back to -3.
        double f = std::fmod(direction[static_cast<std::size_t>(j)] + 360.0, 180.0);
        if (dominant == 0 && f > 5) f -= 180.0;
        if (f >= 10.0 * dominant - 5.0 && f <= 10.0 * dominant + 5.0) {
            sum += f;
            ++counted;
        }
    }
    MeshOrientation o;
    if (counted == 0) return o;
    float slope = static_cast<float>(sum / counted);
    // The mesh has two perpendicular axes, so a line at 93 degrees is treated as a turn of 3.
    if (slope > 45) slope -= 90;
    if (std::fabs(slope) > 0.001f) {
        o.slope = slope;
        o.ratio = 0.995f;
    }
    return o;
}

// Only neighbours to the right and above are measured, so a pair is not counted from both ends,
// and stations on the right or upper edge add nothing to that mean.
MeshSpacing MeanStationSpacing(const MeshStations& s) {
    double sumRight = 0, sumUp = 0;
    int right = 0, up = 0;
    for (int i = 1; i <= s.count; ++i) {
        double r = -9999, u = -9999;
        for (int j = 1; j <= s.count; ++j) {
            if (j == i) continue;
            const double dx = s.x[j] - s.x[i], dy = s.y[j] - s.y[i];
            const double d = std::sqrt(dx * dx + dy * dy);
            // The larger component decides the axis, with an exact diagonal going to x. The full
            // distance is averaged, not its projection. A coincident station fails both sign tests
            // and is ignored.
            if (std::fabs(dy) > std::fabs(dx)) {
                if (dy > 0 && (d < u || u < -1000)) u = d;
            } else {
                if (dx > 0 && (d < r || r < -1000)) r = d;
            }
        }
        if (r > -1000) {
            sumRight += r;
            ++right;
        }
        if (u > -1000) {
            sumUp += u;
            ++up;
        }
    }
    MeshSpacing m;
    if (right > 0) m.x = sumRight / right;
    if (up > 0) m.y = sumUp / up;
    return m;
}

int FindStationInBox(const MeshStations& s, double x, double y, double dxMin, double dxMax,
                     double dyMin, double dyMax) {
    // The bounds are strict and the lowest index wins, not the station closest to the centre of
    // the box.
    for (int k = 1; k <= s.count; ++k)
        if (x + dxMin < s.x[k] && s.x[k] < x + dxMax && y + dyMin < s.y[k] && s.y[k] < y + dyMax)
            return k;
    return 0;
}

bool AnyFlagRaised(const int* flags, int n) {
    for (int i = 1; i <= n; ++i)
        if (flags[i] != 0) return true;
    return false;
}

int StepFrom(const MeshStations& s, const MeshSteps& steps, int from, MeshStep step) {
    if (from == 0) return 0;
    // The tolerance across the step is a share of the other axis' spacing. With spacings 200 and
    // 100 and tolerance 0.25, PlusX searches 150 to 250 along x and -25 to 25 along y.
    const double a = steps.spacingX, b = steps.spacingY, t = steps.tolerance;
    // The boxes of an unmeasured spacing (-9999) are empty anyway; say so.
    if (!(a > 0) || !(b > 0)) return 0;
    const double x = s.x[from], y = s.y[from];
    switch (step) {
        case MeshStep::MinusX:
            return FindStationInBox(s, x, y, -a * (1 + t), -a * (1 - t), -b * t, b * t);
        case MeshStep::PlusX:
            return FindStationInBox(s, x, y, a * (1 - t), a * (1 + t), -b * t, b * t);
        case MeshStep::MinusY:
            return FindStationInBox(s, x, y, -a * t, a * t, -b * (1 + t), -b * (1 - t));
        case MeshStep::PlusY:
            return FindStationInBox(s, x, y, -a * t, a * t, b * (1 - t), b * (1 + t));
    }
    return 0;
}

int NearestMeshStation(const MeshStations& s, double x, double y) {
    int best = 0;
    double bestDistance = 1e30;
    for (int k = 1; k <= s.count; ++k) {
        const double dx = s.x[k] - x, dy = s.y[k] - y;
        const double d = std::sqrt(dx * dx + dy * dy);
        if (d < bestDistance) {
            bestDistance = d;
            best = k;
        }
    }
    return best;
}

// The nearest station becomes the corner on its own side of the point, and the other three are
// reached from it by steps, so the order of the assignments matters. A point exactly on a station
// takes the below-left case, where that station is k3.
LookupCorners ChooseCellCorners(const MeshStations& s, const MeshSteps& steps, double x, double y) {
    LookupCorners k;
    const int nearest = NearestMeshStation(s, x, y);
    if (nearest == 0) return k;
    const double dx = s.x[nearest] - x, dy = s.y[nearest] - y;
    auto step = [&](int from, MeshStep direction) { return StepFrom(s, steps, from, direction); };
    if (dx > 0 && dy > 0) {  // above right
        k.k1 = nearest;
        k.k2 = step(k.k1, MeshStep::MinusX);
        k.k3 = step(k.k2, MeshStep::MinusY);
        k.k4 = step(k.k1, MeshStep::MinusY);
    } else if (dx > 0) {  // below right
        k.k4 = nearest;
        k.k3 = step(k.k4, MeshStep::MinusX);
        k.k2 = step(k.k3, MeshStep::PlusY);
        k.k1 = step(k.k4, MeshStep::PlusY);
    } else if (dy <= 0) {  // below left
        k.k3 = nearest;
        k.k2 = step(k.k3, MeshStep::PlusY);
        k.k1 = step(k.k2, MeshStep::PlusX);
        k.k4 = step(k.k3, MeshStep::PlusX);
    } else {  // above left
        k.k2 = nearest;
        k.k3 = step(k.k2, MeshStep::MinusY);
        k.k4 = step(k.k3, MeshStep::PlusX);
        k.k1 = step(k.k2, MeshStep::PlusX);
    }
    return k;
}

BilinearOutcome BilinearCell(const LookupCorners& corners, const MeshStations& s,
                             const double* value, float nodataValue, double x, double y) {
    auto usable = [&](int k) { return k != 0 && IsValidValue(value[k], nodataValue) ? k : 0; };
    const int k1 = usable(corners.k1), k2 = usable(corners.k2), k3 = usable(corners.k3),
              k4 = usable(corners.k4);
    BilinearOutcome out;
    // Four equal indices are either all 0, which keeps the fallback, or one station, whose value
    // needs no weighting.
    if (k1 == k2 && k2 == k3 && k3 == k4) {
        if (k1 != 0) {
            out.fallback = false;
            out.value = static_cast<float>(value[k1]);
        }
        return out;
    }
    if (k1 == 0 || k2 == 0 || k3 == 0 || k4 == 0) return out;
    const double lx = s.x[k1] - s.x[k2];
    // k3 lies below k2, so ly is negative, as is y minus the y of k2, and w grows downwards from 0
    // to 1. With k2 at (0, 100), k1 at (100, 100) and k3 at (0, 0), the point (25, 25) has u =
    // 0.25 and w = 0.75, so k3 weighs 0.5625. The position of k4 is not used.
    const double ly = s.y[k3] - s.y[k2];
    if (lx == 0 || ly == 0) return out;
    const double u = (x - s.x[k2]) / lx;
    const double w = (y - s.y[k2]) / ly;
    out.fallback = false;
    out.value = static_cast<float>((1 - u) * (1 - w) * value[k2] + u * (1 - w) * value[k1] +
                                   (1 - u) * w * value[k3] + u * w * value[k4]);
    return out;
}

float AddElevationTerm(float value, float perMetre, float elevation, float nodataValue) {
    // Testing before adding keeps a marker from turning into a plausible number: with N = 9999,
    // -10000 plus 5 would be -9995, which passes as valid.
    if (!IsValidValue(value, nodataValue) || !IsValidValue(perMetre, nodataValue))
        return MissingMarker(nodataValue);
    return value + elevation * perMetre;
}

// Each pass places at least its start station, so the loop ends. With an unmeasured spacing no
// step succeeds and every station forms a column of its own.
std::vector<std::vector<int>> FormMeshColumns(const MeshStations& s, const MeshSteps& steps) {
    std::vector<std::vector<int>> columns;
    std::vector<int> unassigned(static_cast<std::size_t>(s.count) + 1, 1);
    unassigned[0] = 0;
    auto isFree = [&](int k) { return unassigned[static_cast<std::size_t>(k)] != 0; };
    while (AnyFlagRaised(unassigned.data(), s.count)) {
        int start = 0;
        for (int k = 1; k <= s.count; ++k)
            if (isFree(k) && (start == 0 || s.x[k] < s.x[start])) start = k;
        std::deque<int> column;
        int p = start;
        do {
            // The flag is cleared before the step, so a walk cannot return to a station already
            // placed, and no station enters two columns.
            unassigned[static_cast<std::size_t>(p)] = 0;
            column.push_back(p);
            p = StepFrom(s, steps, p, MeshStep::MinusY);
        } while (p != 0 && isFree(p));
        // The upward walk begins again at the start station, which is already placed; pushing to
        // the front keeps the column ordered from top to bottom.
        p = StepFrom(s, steps, start, MeshStep::PlusY);
        while (p != 0 && isFree(p)) {
            column.push_front(p);
            unassigned[static_cast<std::size_t>(p)] = 0;
            p = StepFrom(s, steps, p, MeshStep::PlusY);
        }
        columns.emplace_back(column.begin(), column.end());
    }
    return columns;
}

bool ColumnsOfEqualLength(const std::vector<std::vector<int>>& columns) {
    for (const std::vector<int>& c : columns)
        if (c.size() != columns.front().size()) return false;
    return true;
}

void RequireSplineMesh(const std::vector<std::vector<int>>& columns, std::ostream& out) {
    const bool usable =
        columns.size() >= 2 && columns.front().size() >= 2 && ColumnsOfEqualLength(columns);
    if (usable) return;
    out << "Error converting the station coordinates into a grid:\nThe actual version of "
           "Zelbo-QVT accepts only station meshs\nwith an equal number of more or less equally "
           "spaced stations\nin each column, whereas the total number of both, rows \nand "
           "columns, are each virtually unlimited\n"
        << "\n";
    RaiseError(70);
}
