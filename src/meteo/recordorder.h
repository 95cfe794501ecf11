#pragma once
// The order of the records of one meteorological input file as a run takes
// them: the model steps from record to record, so a record that is not
// later than the one before it (a row given twice, two rows swapped) would
// run a date twice, and a gap would be stepped over unnoticed.
#include <cstdint>

#include "framework/modeldate.h"

// What the next record of a file means for its order.
enum class RecordOrder {
    kInOrder,   // later than the record before it
    kGap,       // in order, and the first gap of the file (see RecordSequence)
    kNotLater,  // not later than the record before it
};

// The records of one file taken so far.
struct RecordSequence {
    int count = 0;  // records taken
    ModelDate last;
    // The step: the shortest distance in hours of two records taken so far,
    // and the two records that gave the distance first seen.
    int64_t step = 0;
    ModelDate stepFrom;
    ModelDate stepTo;
    bool gapSeen = false;  // one gap is reported per file
};

// The outcome of taking one record, and for kGap the two records on either
// side of the gap and their distance in hours.
struct RecordCheck {
    RecordOrder order = RecordOrder::kInOrder;
    ModelDate gapFrom;
    ModelDate gapTo;
    int64_t gapHours = 0;
    int64_t stepHours = 0;
};

// Takes the date of the next record (years already full). Order is that of
// DateKey, by which the run ends; distances are calendar hours. A gap is a
// distance longer than the step: found when it follows a shorter distance,
// or, when the first distance of the file was the longer one, when a shorter
// distance first follows it. A record that is not later changes nothing.
RecordCheck TakeRecord(RecordSequence& sequence, const ModelDate& date) noexcept;
