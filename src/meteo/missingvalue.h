#pragma once
// Missing values of a meteorological variable with nodata magnitude N: a
// station, regression or interpolated value is valid when it is at least -N;
// a missing one is held as the marker -N - 1.

// The marker a missing value of a variable with nodata magnitude N is held as.
inline float MissingMarker(float nodataValue) { return -nodataValue - 1.0f; }

// A value outside -N..N (and a value that is no number at all) is missing.
inline float ApplyValueRule(float v, float nodataValue) {
    return (v >= -nodataValue && v <= nodataValue) ? v : MissingMarker(nodataValue);
}
inline double ApplyValueRule(double v, float nodataValue) {
    return (v >= -nodataValue && v <= nodataValue)
               ? v
               : static_cast<double>(MissingMarker(nodataValue));
}

// Valid: at least -N.
inline bool IsValidValue(double value, float nodataValue) {
    return value >= -static_cast<double>(nodataValue);
}
