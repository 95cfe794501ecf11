// The soil part of the storage content file: the parameters of every zone
// (compared at the next start with the control file), the flow-time queues
// and the zone state of direct runoff and deep storage.
#include "soil/storagefile.h"

#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "framework/keyedtext.h"
#include "framework/strhelp.h"
#include "soil/bodenmod.h"

namespace {

// The parameters of the file, in the order of its lines.
struct StoredParameter {
    // Both the writer and the reader use this key to fetch the parameter's row of per-zone values.
    SoilParameter parameter;
    const char* name;   // in messages of the reader
    const char* label;  // behind the values of its line
};
// Writer and reader both walk this table, so its order is the line order of the file. The reader
// checks values by position and only skips the labels; a moved or inserted entry would make
// existing files compare against the wrong parameter.
const StoredParameter kStored[] = {
    {SoilParameter::m, "m", "(m:\trecession constant)\n"},
    {SoilParameter::Tkorr, "Tkorr", "(Tkorr:\ttransmissivity scaling for saturated zone)\n"},
    {SoilParameter::Kkorr, "Kkorr", "(Kkorr:\ttransmissivity scaling for unsaturated zone)\n"},
    {SoilParameter::k_ELS_QD, "k_ELS_QD", "(k_ELS_QD:\trecession constant surface flow)\n"},
    {SoilParameter::SHmax, "SD_QI_lim", "(SD_QI_lim:\tmaximum interflow storage capacity)\n"},
    {SoilParameter::k_ELS_QI, "k_ELS_QI", "(k_ELS_QI:\trecession constant interflow)\n"},
    {SoilParameter::SUZini, "anffuell", "(anffuell:\tinitial interflow storage content)\n"},
    {SoilParameter::SDini, "anfdefi", "(anfdefi:\tinitial saturation deficit)\n"},
    {SoilParameter::Pgrenz, "Pgrenz",
     "(Pgrenz:\tthreshold precipitation intensity for starting macropore flow)\n"},
    {SoilParameter::Rrueck, "rueck", "(rueck:\treinfiltrating fraction of infiltration excess)\n"},
    {SoilParameter::QDsnow, "SR_Anteil", "(SR_Anteil:\tsurface runoff fraction of snowmelt)\n"},
};

// Consumes the rest of the current line with its newline, or stops at the end of the file. The
// numbers are read with fscanf, which leaves the label behind them unread, so this has to run
// before the next line's numbers.
void SkipLine(std::FILE* f) {
    int c;
    while ((c = std::getc(f)) != EOF && c != '\n') {
    }
}

}  // namespace

bool StoredValueMatches(double stored, double current) noexcept {
    // The division needs the test for 0 first. A stored 200 accepts 200.001 (quotient 5e-6) and
    // rejects 200.01 (5e-5). As the comparison is negated, a NaN quotient counts as a match.
    if (stored != 0) return !(std::fabs((stored - current) / stored) > 1e-5);
    return current == 0;
}

bool ParseZoneStateLine(const std::string& line, int zone, float& qd, float& qbb, float& sdMean) {
    char label[64];
    // The brackets belong to the search text, so zone 1 does not accept the line of zone 12: "[1]"
    // does not occur in "[12]".
    std::snprintf(label, sizeof label, "(%s[%d])", kZoneStateLabel, zone);
    if (line.find(label) == std::string::npos) return false;
    // sscanf stores values as it goes, so a false return can leave the first outputs already
    // overwritten. Use them only after true.
    return std::sscanf(line.c_str(), "%f %f %f", &qd, &qbb, &sdMean) == 3;
}

// Builds the whole section in memory and writes it in one call. The order of the appends is the
// order in which ReadStorageContent consumes the values, so the two must be changed together.
// Zones count from 1.
void bodenmodellklasse::WriteStorageContent() {
    const std::string& name = storageContentFile;
    // The queues and the zone state at the end of the run, each number with
    // the digits it needs to be read back as it was.
    std::string text = "[soil_model]\n";
    AppendFormat(text, "%d (number of subasins)\n", zoneCount);
    // Printed without decimals because the reader takes the codes back with %d.
    for (int k = 1; k <= zoneCount; ++k)
        AppendFormat(text, "%.0f\t", soilZoneTable[std::size_t(k)].zonenwert);
    text += "(code)\n";
    for (const StoredParameter& p : kStored) {
        const std::vector<float>& row = Parameter(p.parameter);
        // Nine significant digits restore any float exactly; the queue sums below get the
        // seventeen that a double needs.
        for (int k = 1; k <= zoneCount; ++k) AppendFormat(text, "%.9g\t", row[std::size_t(k)]);
        text += p.label;
    }
    for (int k = 1; k <= zoneCount; ++k) {
        const FlowTimeQueue& q = zoneFZT[std::size_t(k)];
        const int mz = static_cast<int>(maxzeit[std::size_t(k)]);
        AppendFormat(text, "%d %d (zone %d and maxzeit)\n", k, mz, k);
        for (int c = 1; c <= mz && c <= q.MaxClass(); ++c) {
            const QueueSums& s = q.At(c);
            AppendFormat(text,
                         "%.17g %.17g %.17g %.17g %.17g "
                         "(zoneFZT.n/.sx/.zonenwert/.rel/.RelCellSum)\n",
                         s.n, s.sx, static_cast<double>(c), q.Share(c), s.RelCellSum);
        }
        AppendFormat(text, "%.9g (QDd[%d])\n", QDd[std::size_t(k)], k);
        AppendFormat(text, "%.9g %.9g %.9g (%s[%d])\n", QD[std::size_t(k)], QBB[std::size_t(k)],
                     SDmean[std::size_t(k)], kZoneStateLabel, k);
    }
    text += "\n";

    // Behind the routing part when routing wrote this file in this run;
    // otherwise a file of its own, so that the next start reads this state.
    const bool append = stateFiles != nullptr && stateFiles->Holds(name);
    bool written = false;
    if (append) {
        CFile f = CFile::Open(name, "a");
        // Closing belongs to the success condition, because buffered output may fail only when it
        // is flushed. The order of the tests also keeps fwrite away from a file that did not open.
        written = f && std::fwrite(text.data(), 1, text.size(), f) == text.size() && f.Close();
    } else {
        written = WriteFileAnew(name, text);
    }
    if (!written) {
        msg() << "error writing storage content file " << name << ": " << std::strerror(errno)
              << "\n";
        // A failed write is reported through releaseError and a plain return, not through
        // RaiseError as in the reader.
        releaseError = 61;
        return;
    }
    // Reached only after a successful write; the Holds test above asks the same object whether to
    // append.
    if (stateFiles != nullptr) stateFiles->Add(name);
}

// Reports both values and raises 71, the code the reader uses for all faults in the content; a
// file that cannot be opened gets 61.
void bodenmodellklasse::StorageContentError(const std::string& name, double current,
                                            double stored) {
    msg() << "error in storage file content reading " << name
          << ":\nvalue in actual control is:   " << current
          << "\nbut value in storage file is: " << stored << "\nZelbo throws...\n";
    RaiseError(71);
}

// Reads the next number and compares it with the value of the control file. The stored number is
// never taken over, so the run keeps its current parameters.
void bodenmodellklasse::CheckStoredValue(std::FILE* file, const float* current,
                                         const std::string& name) {
    float stored = 0;
    if (std::fscanf(file, "%f", &stored) != 1) {
        msg() << "error in storage file content reading " << name
              << ":\nno value could be read from " << storageContentFile << "\nZelbo throws...\n";
        RaiseError(71);
    }
    if (!StoredValueMatches(stored, *current)) StorageContentError(name, *current, stored);
}

// Consumes the section in the order WriteStorageContent wrote it. Zone count, codes, parameters
// and class counts are only compared with the current set-up. Queues and QDd are assigned zone by
// zone while reading, whereas the zone state is held back until the last zone has been read.
void bodenmodellklasse::ReadStorageContent() {
    const std::string& name = storageContentFile;
    CFile f = CFile::Open(name, "r");
    if (!f) {
        msg() << "error opening storage content file " << name << "\n";
        RaiseError(61);
    }
    std::string line;
    bool found = false;
    // The name may stand anywhere in a line, and whatever precedes the section, such as a routing
    // part, is passed over.
    while (keyedtext::ReadLine(f, line))
        if (line.find("soil_model") != std::string::npos) {
            found = true;
            break;
        }
    if (!found) {
        msg() << "error locking for the section soil_model in " << name << "\n";
        RaiseError(71);
    }
    auto readInt = [&](const char* what) {
        int v = 0;
        if (std::fscanf(f, "%d", &v) != 1) {
            msg() << "error in storage file content reading " << what
                  << ":\nno value could be read from " << name << "\nZelbo throws...\n";
            RaiseError(71);
        }
        return v;
    };
    const int count = readInt("number of subbasins");
    SkipLine(f);
    if (count != zoneCount) StorageContentError("number of subbasins", zoneCount, count);
    for (int k = 1; k <= zoneCount; ++k) {
        const int code = readInt("subbasin code");
        const double current = soilZoneTable[std::size_t(k)].zonenwert;
        if (code != static_cast<int>(current)) StorageContentError("subbasin code", current, code);
    }
    SkipLine(f);
    for (const StoredParameter& p : kStored) {
        const std::vector<float>& row = Parameter(p.parameter);
        for (int k = 1; k <= zoneCount; ++k) CheckStoredValue(f, &row[std::size_t(k)], p.name);
        SkipLine(f);
    }
    // One zone without its state line turns this off, and then QD, QBB, SDmean, QB and the cell
    // deficits of all zones stay as they were before the call.
    bool zoneState = true;
    std::vector<float> storedQD(QD.size()), storedQBB(QBB.size()), storedSD(SDmean.size());
    for (int k = 1; k <= zoneCount; ++k) {
        const int zone = readInt("actual zone");
        const int mz = readInt("maxzeit of actual subbasin");
        SkipLine(f);
        if (zone != k) StorageContentError("actual zone", k, zone);
        const int current = static_cast<int>(maxzeit[std::size_t(k)]);
        if (mz != current) StorageContentError("maxzeit of actual subbasin", current, mz);
        FlowTimeQueue& q = zoneFZT[std::size_t(k)];
        for (int c = 1; c <= mz; ++c) {
            double v[5] = {0, 0, 0, 0, 0};
            const int n = std::fscanf(f, "%lf %lf %lf %lf %lf", &v[0], &v[1], &v[2], &v[3], &v[4]);
            // At the end of the file fscanf returns the negative EOF, which is reported as 0
            // fields.
            if (n != 5)
                StorageContentError("number of fields for zonal statistics QD", 5, n < 0 ? 0 : n);
            SkipLine(f);
            // v[2] is the class number; it is parsed to get past it and not stored.
            QueueSums& s = q.At(c);
            s.n = v[0];
            s.sx = v[1];
            q.Share(c) = v[3];
            s.RelCellSum = v[4];
        }
        float qdd = 0;
        if (std::fscanf(f, "%f", &qdd) != 1) {
            msg() << "error in storage file content reading QDd:\nno value could be read from "
                  << name << "\nZelbo throws...\n";
            RaiseError(71);
        }
        QDd[std::size_t(k)] = qdd;
        SkipLine(f);
        // The zone state line, when the file has one.
        const long at = std::ftell(f);
        float qd = 0, qbb = 0, sd = 0;
        if (keyedtext::ReadLine(f, line) && ParseZoneStateLine(line, k, qd, qbb, sd)) {
            storedQD[std::size_t(k)] = qd;
            storedQBB[std::size_t(k)] = qbb;
            storedSD[std::size_t(k)] = sd;
        } else {
            zoneState = false;
            // The line just read was not this zone's state line, so the position returns to its
            // start and the next zone's number is read from there. This lets a file without state
            // lines still supply its queues.
            if (at >= 0) std::fseek(f, at, SEEK_SET);
        }
    }
    if (zoneState && zoneCount > 0) {
        // The run goes on from the end state of the run that wrote the file:
        // the linear storages, the mean deficits and, with the state grids
        // read, the deficits of the cells as they were.
        const std::vector<float>& m = Parameter(SoilParameter::m);
        for (int k = 1; k <= zoneCount; ++k) {
            const std::size_t K = std::size_t(k);
            QD[K] = storedQD[K];
            QBB[K] = storedQBB[K];
            SDmean[K] = storedSD[K];
            // QB is not in the file but follows from the restored mean deficit: QB0 = 2, SDmean =
            // 30 and m = 15 give 2 * exp(-2), about 0.27.
            QB[K] = static_cast<float>(QB0[K] * std::exp(-static_cast<double>(SDmean[K]) / m[K]));
        }
        // Runs only together with a complete zone state, so cell deficits and zone means are
        // replaced together or not at all. Cells with zone 0 keep their grid value.
        if (!readDeficits.empty()) {
            float** sd = grids[gSD].data;
            for (int r = 1; r <= nrows; ++r)
                for (int c = 1; c <= ncols; ++c)
                    if (cellZone[Cell(r, c)] != 0) sd[r][c] = readDeficits[Cell(r, c)];
        }
    }
    // Emptied even when the deficits were not used. clear alone keeps the capacity, so
    // shrink_to_fit then asks for the memory back.
    readDeficits.clear();
    readDeficits.shrink_to_fit();
}
