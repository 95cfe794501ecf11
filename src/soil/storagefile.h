#pragma once
// Pieces of the soil part of the storage content file that need no model
// object: the comparison of a stored parameter and the zone state line.
#include <string>

#include "framework/cfile.h"  // WriteFileAnew

// The label of the line of a zone's end state (direct-runoff storage, deep
// storage, mean deficit) behind its queue: "(QD/QBB/SDmean[k])".
inline constexpr const char* kZoneStateLabel = "QD/QBB/SDmean";

// A stored value matches the current one when it lies within a relative
// 1e-5 of it (taken against the stored value); a stored 0 only matches 0.
bool StoredValueMatches(double stored, double current) noexcept;

// The three values of zone k's state line; false for a line that is not
// the state line of zone k or whose values cannot be read.
bool ParseZoneStateLine(const std::string& line, int zone, float& qd, float& qbb, float& sdMean);
