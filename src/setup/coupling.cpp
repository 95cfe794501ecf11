// External-coupling settings of the set-up object: the optional section
// "[ExternalCoupling]", its accessors and the file exchange with an
// external model.
#include "setup/coupling.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <ctime>

#include "framework/cfile.h"
#include "framework/sigguard.h"
#include "framework/statistics.h"
#include "setup/defltuzr.h"

// The prefix alone decides, so "SumTotal" and "SumTotalDM" both qualify while "Sum" does not.
// Letters after the prefix are looked at only in WriteExternalOutput.
bool IsSumTotalCode(const std::string& code) { return code.rfind("SumTotal", 0) == 0; }

// Decides whether ReadExternalCoupling allocates an accumulator. A grid with some other write code
// has none and is written straight from its source grid.
bool HasCouplingAccumulator(const std::string& code) {
    return code == "Mean" || code == "Sum" || IsSumTotalCode(code);
}

namespace {

// Ends a failed read of the list entries, which are taken word by word instead of through
// ReadValue, and raises code 10. It does not return, so callers go on without a check of their
// own.
[[noreturn]] void DirectReadError(std::ostream& out, const char* what,
                                  const std::string& objectName) {
    out << "\n-----------------error------------\n"
        << what << objectName
        << "\npossible reason: parameter missing or a linefeed \nbefore the end of the parameter "
           "block\n";
    RaiseError(10);
}

// True when `name` is itself a symbolic link (which the exchange never follows).
bool IsSymbolicLink(const std::string& name) {
    // lstat looks at the link itself where stat would report its target. A name that cannot be
    // examined, such as a missing file, counts as no link and is left for the later read to deal
    // with.
    struct stat st;
    return ::lstat(name.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

// A new file beside `name` (CreateFileBeside). Returns its descriptor and
// the suffix added to the name; code 26 when it cannot be made.
int OpenTempBeside(std::ostream& out, const std::string& name, std::string& suffix) {
    std::string tempName;
    const int fd = CreateFileBeside(name, tempName);
    if (fd < 0) {
        out << "error creating " << name << " for writing\n";
        RaiseError(26);
    }
    // The temporary name is the given name with something appended, so cutting off name.size()
    // characters leaves the suffix. WriteCouplingGrid needs the suffix alone because it appends it
    // to two forms of the same name.
    suffix = tempName.substr(name.size());
    return fd;
}

// The same, closed again, for a writer that opens the file by its name.
std::string CreateTempBeside(std::ostream& out, const std::string& name) {
    // The empty file stays on disk after the close and keeps the name taken until the writer opens
    // it.
    std::string suffix;
    ::close(OpenTempBeside(out, name, suffix));
    return suffix;
}

// Puts a completed file in place under its name; a link at that name is
// replaced, never followed.
void MoveIntoPlace(std::ostream& out, const std::string& temp, const std::string& name) {
    // Both names lie in the same directory, so the rename stays within one file system and swaps
    // the file in as one step. If it fails, the temporary file is removed before code 26 is
    // raised, so no stray file is left.
    if (std::rename(temp.c_str(), name.c_str()) != 0) {
        std::remove(temp.c_str());
        out << "error creating " << name << " (from " << temp << ")\n";
        RaiseError(26);
    }
}

// Writes a text file whole under a temporary name, then renames it into place.
void WriteTextFile(std::ostream& out, const std::string& name, const std::string& text) {
    InterruptGuard guard;
    std::string suffix;
    const int fd = OpenTempBeside(out, name, suffix);
    const std::string temp = name + suffix;
    // fdopen takes over the descriptor only when it succeeds. In the failure branch it still
    // belongs to this function and has to be closed by hand.
    CFile f(::fdopen(fd, "w"));
    if (!f) {
        ::close(fd);
        std::remove(temp.c_str());
        out << "error creating " << name << " for writing in text mode.\n";
        RaiseError(26);
    }
    // Both results are gathered before either is judged: buffered data may fail only at the close,
    // and the file should be closed before it is removed. A short write gives code 18, a failed
    // close 27, and in both cases the file under the final name stays as it was.
    const bool written = std::fwrite(text.data(), 1, text.size(), f) == text.size();
    const bool closed = f.Close();
    if (!written || !closed) {
        std::remove(temp.c_str());
        out << (written ? "error closing " : "write error ") << name << "\n";
        RaiseError(written ? 27 : 18);
    }
    MoveIntoPlace(out, temp, name);
}

// Directory part of a file name (through its last '/' or '\\') and the rest.
void SplitDirectory(const std::string& name, std::string& directory, std::string& rest) {
    // The separator stays with the directory, so directory + rest gives the name back:
    // "out/qges.grd" becomes "out/" and "qges.grd". Without a separator the directory is empty and
    // the rest is the whole name.
    const std::size_t at = name.find_last_of("/\\");
    directory = at == std::string::npos ? std::string() : name.substr(0, at + 1);
    rest = at == std::string::npos ? name : name.substr(at + 1);
}

// Formats twice: the first call only measures, the second fills a string of exactly that length.
// The size passed is one larger because snprintf also writes the terminating null, for which the
// string has room. Arguments go through C varargs, so strings must be passed as c_str() and
// integers must match their conversion.
template <typename... Args>
std::string Format(const char* format, Args... args) {
    const int n = std::snprintf(nullptr, 0, format, args...);
    std::string text(static_cast<std::size_t>(n > 0 ? n : 0), '\0');
    std::snprintf(text.data(), text.size() + 1, format, args...);
    return text;
}

}  // namespace

// Reads the section strictly in file order, so a new setting must be read at the place where it
// stands in the control file. The mode is set to 0 first, which leaves coupling off when the
// section is absent. Grid dimensions must already be known, since accumulators are allocated here;
// set-up step 6 provides them.
void defaultini::ReadExternalCoupling() {
    couplingMode = 0;
    controlStream = CFile::Open(controlFile, "r");
    if (!controlStream) {
        msg() << "error opening " << controlFile << "\n";
        RaiseError(21);
    }
    // Left open: the last set-up step closes it.
    if (FindSection("[ExternalCoupling]", 0) == 0) return;
    std::string rest;
    ReadValue(controlStream, "%d", &couplingMode, "Coupling mode ", rest);
    // Mode 0 ends the section here and the lines after it are not read. Any other value reads the
    // full settings, although IsCouplingActive accepts only 1.
    if (couplingMode == 0) return;

    std::FILE* in = controlStream;
    ReadValue(in, "%s", &semaphoreFile, "name of the semaphore file ", rest, kMaxCouplingText);
    // "%ld" needs the address of a long, so the value goes through a local variable instead of
    // straight into waitInterval.
    long wait = 0;
    ReadValue(in, "%ld", &wait, "wait interval for scanning for external grids ", rest);
    waitInterval = wait;
    // The first character of its line, whatever it is.
    const int c = std::getc(in);
    if (c != EOF) exchangeMode = static_cast<char>(c);
    FinishRead(in, c == EOF ? 0 : 1, "%c", &exchangeMode,
               "Coupling mode for external grids (I, H, D, M or Y) ", rest);
    if (exchangeMode != 'I' && exchangeMode != 'H' && exchangeMode != 'D' && exchangeMode != 'M' &&
        exchangeMode != 'Y')
        DirectReadError(msg(),
                        "error reading Coupling Mode (I, H, D, M or Y) for external gw "
                        "table grid ",
                        objectName);

    ReadValue(in, "%d", &externalTimeStep, "the external model's timestep in minutes ", rest);
    int count = 0;
    ReadValue(in, "%d", &count, "number external grids (to read)", rest);
    externalReadGrids.clear();
    // A count of 0 or less skips the loop and leaves the list empty.
    for (int k = 0; k < count; ++k) {
        ExternalReadGrid g;
        // The fields are read in the order name, entity, fill code, rename code, and the chain
        // stops at the first failure. fscanf has to deliver both integers, so a single number
        // before a word is an error too.
        const bool ok = ReadWord(in, g.fileName, kMaxCouplingText, msg()) &&
                        ReadWord(in, g.entity, kMaxCouplingText, msg()) &&
                        std::fscanf(in, "%d%d", &g.fillCode, &g.renameCode) == 2;
        if (!ok)
            DirectReadError(msg(),
                            "error reading external (read) grid name/entity/fill code/rename code ",
                            objectName);
        externalReadGrids.push_back(std::move(g));
    }
    // The last entry was read only up to its last field, so the remainder of its line has to go
    // before the next setting is read. With a count of 0 no entry was started and there is no such
    // remainder.
    if (count > 0) ReadRestOfLine(in, rest);

    ReadValue(in, "%d", &count, "number external grids (to write)", rest);
    // The list holds raw pointers, so clearing it would lose the matrices of an earlier read. They
    // must be freed with the same bounds they were allocated with.
    for (ExternalWriteGrid& g : externalWriteGrids)
        if (g.accumulator != nullptr) free_matrix(g.accumulator, 1, nrows, 1, ncols);
    externalWriteGrids.clear();
    for (int k = 0; k < count; ++k) {
        ExternalWriteGrid g;
        const bool ok = ReadWord(in, g.fileName, kMaxCouplingText, msg()) &&
                        ReadWord(in, g.entity, kMaxCouplingText, msg()) &&
                        ReadWord(in, g.writeCode, kMaxCouplingWriteCode, msg());
        if (!ok)
            DirectReadError(msg(), "error reading external (write) grid name/entity/Writecode",
                            objectName);
        // The entry owns this matrix until the next read of the section or FreeCouplingSettings
        // frees it. Entries without an accumulator keep the null pointer, which later code uses as
        // its test for writing the source grid directly.
        if (HasCouplingAccumulator(g.writeCode)) g.accumulator = matrix(1, nrows, 1, ncols);
        externalWriteGrids.push_back(std::move(g));
    }
    if (count > 0) ReadRestOfLine(in, rest);

    // Statistics carry a write code like the output grids but allocate nothing here. Their sums
    // are sized in ResolveExternalNames, once the table and its column count are known.
    ReadValue(in, "%d", &count, "number external Stats (to write)", rest);
    externalStats.clear();
    for (int k = 0; k < count; ++k) {
        ExternalStatEntry s;
        const bool ok = ReadWord(in, s.fileName, kMaxCouplingText, msg()) &&
                        ReadWord(in, s.entity, kMaxCouplingText, msg()) &&
                        ReadWord(in, s.writeCode, kMaxCouplingWriteCode, msg());
        if (!ok)
            DirectReadError(msg(), "error reading external (write) Statfile name/entity/writecode",
                            objectName);
        externalStats.push_back(std::move(s));
    }
    if (count > 0) ReadRestOfLine(in, rest);

    ReadValue(in, "%s", &semaphoreOutFile, "semaphore file name for informing the external model ",
              rest, kMaxCouplingText);
    ReadValue(in, "%s", &semaphoreContent, "semaphore Content for informing the external model ",
              rest, kMaxCouplingText);
}

// Only mode 1 counts as active; for another nonzero mode the settings are loaded but this returns
// false.
bool defaultini::IsCouplingActive() { return couplingMode == 1; }
std::string defaultini::GetSemaphoreFile() { return semaphoreFile; }
std::string defaultini::GetSemaphoreOutFile() { return semaphoreOutFile; }
std::string defaultini::GetSemaphoreContent() { return semaphoreContent; }
int64_t defaultini::GetWaitInterval() { return waitInterval; }
// Returns the exchange letter (I, H, D, M or Y), not the number held in couplingMode.
char defaultini::GetCouplingMode() { return exchangeMode; }
int defaultini::GetExternalTimeStep() { return externalTimeStep; }

// The entity must match exactly, including case. This works on the names as read and does not need
// ResolveExternalNames.
bool defaultini::IsGroundwaterTableExternal() {
    for (const ExternalReadGrid& g : externalReadGrids)
        if (g.entity == "GWTableExtern") return true;
    return false;
}

// Only the accumulators belong to the coupling entries; target, source and descriptor point to
// data held elsewhere and are just dropped. nrows and ncols must still have the values used for
// the allocation. A second call finds empty lists and frees nothing.
void defaultini::FreeCouplingSettings() {
    for (ExternalWriteGrid& g : externalWriteGrids) {
        if (g.accumulator != nullptr) free_matrix(g.accumulator, 1, nrows, 1, ncols);
        g.accumulator = nullptr;
    }
    externalReadGrids.clear();
    externalWriteGrids.clear();
    externalStats.clear();
    semaphoreFile.clear();
    semaphoreOutFile.clear();
    semaphoreContent.clear();
    couplingDescriptors = nullptr;
    couplingDescriptorCount = 0;
    exchangeStepCount = 0;
}

// --- the exchange with the external model ---

namespace {

// Writes a grid for the external model: WriteGrid under a temporary name
// beside the final one, then renamed into place, so that the external model
// never sees a half-written grid.
void WriteCouplingGrid(defaultini& d, std::ostream& out, const std::string& fileName,
                       float** grid) {
    // Two forms of the name are in use: the one with the output directory for creating, removing
    // and renaming, and the bare one for WriteGrid. The rename relies on WriteGrid turning
    // fileName + suffix into the same path as name + suffix.
    std::string name = fileName;
    d.PrefixDirectory(name, d.defaultOutputDirectory);
    const std::string suffix = CreateTempBeside(out, name);
    try {
        d.WriteGrid(fileName + suffix, grid, d.writeAsciiGrids);
    } catch (...) {
        // A failed write would otherwise leave the temporary file behind. The exception goes on
        // unchanged, so its error code reaches the caller.
        std::remove((name + suffix).c_str());
        throw;
    }
    MoveIntoPlace(out, name + suffix, name);
}

[[noreturn]] void GridNotFound(std::ostream& out, const char* what, const std::string& fileName,
                               const char* separator, const std::string& entity) {
    out << "\n-----------------error------------\n"
        << what << fileName << separator << "\"" << entity
        << "\"\npossible reason: internal name of the grid is wrong (case sensitive!)\n";
    RaiseError(1004);
}

// The zone grid, whose cells other than nodata are the basin of the exchange.
float** ZoneData(const defaultini& d, std::ostream& out) {
    // Entry 1 of the grid table is the zone grid, the same entry from which set-up step 6 takes
    // zoneGrid.
    float** zone = d.gridinfo != nullptr ? d.gridinfo[1].data : nullptr;
    if (zone == nullptr) {
        out << "external coupling: no zone grid in the grid table\n";
        RaiseError(33);
    }
    return zone;
}

// Raised when an entry still has a null source or descriptor, before the null pointer would be
// used.
[[noreturn]] void NotResolved(std::ostream& out, const std::string& fileName) {
    out << "external coupling: " << fileName
        << " has no internal grid or statistic (ResolveExternalNames first)\n";
    RaiseError(1004);
}

}  // namespace

// Binds the names read from the control file to data in memory. It must run after
// ReadExternalCoupling and before grids are read, accumulated or written. The data pointers are
// copied, so it has to run again if a grid is reallocated, and the descriptor array must stay
// alive as long as the exchange uses it.
void defaultini::ResolveExternalNames(StatisticDescriptor* descriptors, int descriptorCount) {
    couplingDescriptors = descriptors;
    couplingDescriptorCount = descriptorCount;
    std::ostream& out = msg();
    for (ExternalReadGrid& g : externalReadGrids) {
        const int p = FindGrid(g.entity);
        // FindGrid reports an unknown name as 0, so entry 0 of the table cannot be the target of
        // an entry.
        if (p == 0)
            GridNotFound(out, "error looking for internal grid to read from ", g.fileName,
                         ", with internal name ", g.entity);
        g.target = gridinfo[p].data;
    }
    for (ExternalWriteGrid& g : externalWriteGrids) {
        const int p = FindGrid(g.entity);
        if (p == 0)
            GridNotFound(out, "error looking for internal grid to write to ", g.fileName,
                         " with internal name ", g.entity);
        g.source = gridinfo[p].data;
    }
    for (ExternalStatEntry& s : externalStats) {
        s.descriptor = nullptr;
        // A description matches if it contains the entity once its blanks are replaced by
        // underscores: "ground water level" is searched as "ground_water_level", which contains
        // "water_level". The first match wins, so an entity that occurs in several descriptions
        // takes the earliest table.
        for (int k = 0; k < descriptorCount && descriptors != nullptr; ++k) {
            const std::string* text = descriptors[k].descriptionText;
            if (text == nullptr) continue;
            std::string name = *text;
            for (char& c : name)
                if (c == ' ') c = '_';
            if (name.find(s.entity) != std::string::npos) {
                s.descriptor = &descriptors[k];
                break;
            }
        }
        if (s.descriptor == nullptr) {
            out << "\n-----------------error------------\nerror looking for zozanl statistic "
                   "with internal name \""
                << s.entity
                << "\"\npossible reason: name of the statistic entity is wrong (case "
                   "sensitive!)\n";
            RaiseError(1004);
        }
        // One value per zone position, never past the columns of the table.
        const int64_t columns = s.descriptor->columnCount;
        // With 12 zones but 10 columns only 10 values are used. A negative result becomes 0 before
        // the conversion to an unsigned size, which would otherwise make it huge.
        const int64_t zones = zoneCount < columns ? zoneCount : columns;
        s.valueCount = static_cast<std::size_t>(zones > 0 ? zones : 0);
        // Values sit at positions 1..valueCount as in the table itself, so the vector is one
        // longer and element 0 is unused.
        s.sums.assign(s.valueCount + 1, 0.0);
    }
}

// Reads each grid into its bound target, then renames, removes or keeps its file. Targets must
// have been set by ResolveExternalNames. The date arguments serve only to build the new name of a
// renamed file.
void defaultini::ReadExternalGrids(int64_t year, int64_t month, int64_t day, int64_t hour) {
    std::ostream& out = msg();
    for (ExternalReadGrid& g : externalReadGrids) {
        std::string name = g.fileName;
        PrefixDirectory(name, initialStateDirectory);
        if (IsSymbolicLink(name)) {
            out << "Fehler beim Einlesen von externem Grid " << name
                << " (a symbolic link is not followed)\n";
            RaiseError(1001);
        }
        try {
            ReadGrid(g.fileName, g.target, g.fillCode, false, true);
        } catch (const ErrorCode&) {
            // An ErrorCode keeps its own, more precise code; only other exceptions are turned into
            // 1001.
            throw;
        } catch (...) {
            out << "Fehler beim Einlesen von externem Grid " << name << "\n";
            RaiseError(1001);
        }
        if (g.renameCode == 1) {
            // For "gw.grd" on 5 July 2003, hour 12, the name becomes "gw.grd_2003_07_05_12_"
            // followed by the processor time used so far. That last part helps to keep files read
            // in the same hour apart.
            const std::string renamed =
                Format("%s_%.4ld_%.2ld_%.2ld_%.2ld_%ld", name.c_str(), static_cast<long>(year),
                       static_cast<long>(month), static_cast<long>(day), static_cast<long>(hour),
                       static_cast<long>(std::clock()));
            if (std::rename(name.c_str(), renamed.c_str()) != 0) {
                out << "Fehler beim Umbenennen von externem Grid " << name << " nach " << renamed
                    << "\n";
                RaiseError(1002);
            }
        } else if (g.renameCode == 0) {
            if (std::remove(name.c_str()) != 0) {
                out << "Fehler beim Loeschen von externem Grid " << name << "\n";
                RaiseError(1002);
            }
        }
    }
    std::string semaphore = semaphoreFile;
    PrefixDirectory(semaphore, initialStateDirectory);
    // The semaphore goes last, after all grids have been read and their files dealt with. An error
    // on the way leaves it in place, and a semaphore that cannot be removed is itself an error.
    if (std::remove(semaphore.c_str()) != 0) {
        out << "Fehler beim Loeschen der Semaphordatei " << semaphore << "\n";
        RaiseError(1001);
    }
}

// Adds the current values of one model step to the sums that WriteExternalOutput later writes. It
// should run once per step, because the counter at its end is the divisor for every mean.
void defaultini::AccumulateExternalOutput() {
    std::ostream& out = msg();
    float** zone = nullptr;
    for (ExternalWriteGrid& g : externalWriteGrids) {
        if (g.accumulator == nullptr) continue;
        if (g.source == nullptr) NotResolved(out, g.fileName);
        // The zone grid is fetched only when the first accumulator turns up, so a coupling without
        // sums does not require one.
        if (zone == nullptr) zone = ZoneData(*this, out);
        for (int r = 1; r <= nrows; ++r)
            for (int c = 1; c <= ncols; ++c)
                g.accumulator[r][c] = zone[r][c] != nodata_value
                                          ? g.accumulator[r][c] + g.source[r][c]
                                          : nodata_value;
    }
    for (ExternalStatEntry& s : externalStats) {
        // For statistics only "Sum" and "Mean" are accumulated. A "SumTotal" code has no effect
        // here, and such an entry is written with its latest row values.
        if (s.writeCode != "Sum" && s.writeCode != "Mean") continue;
        if (s.descriptor == nullptr) NotResolved(out, s.fileName);
        for (std::size_t k = 1; k <= s.valueCount; ++k) s.sums[k] += s.descriptor->rowValues[k];
    }
    ++exchangeStepCount;
}

// Writes grids first, then statistics, then the semaphore, and starts a new accumulation period on
// the way. The end flags matter only for "SumTotal" grids, which get additional dated copies.
void defaultini::WriteExternalOutput(int64_t day, int64_t month, int64_t year, bool endOfDay,
                                     bool endOfMonth, bool endOfYear) {
    std::ostream& out = msg();
    float** zone = nullptr;
    // One entry with an accumulator is enough to fetch the zone grid, so zone is not null wherever
    // the loops below use it.
    for (const ExternalWriteGrid& g : externalWriteGrids)
        if (g.accumulator != nullptr) zone = ZoneData(*this, out);
    const int steps = exchangeStepCount;
    for (ExternalWriteGrid& g : externalWriteGrids) {
        if (g.source == nullptr) NotResolved(out, g.fileName);
        if (g.accumulator == nullptr) {
            WriteCouplingGrid(*this, out, g.fileName, g.source);
            continue;
        }
        // The mean replaces the sum in place, which is possible because the accumulator is reset
        // further down: a sum of 12 over 24 steps becomes 0.5.
        if (g.writeCode == "Mean") {
            // Without an accumulated step there is no mean to give.
            for (int r = 1; r <= nrows; ++r)
                for (int c = 1; c <= ncols; ++c)
                    g.accumulator[r][c] = zone[r][c] != nodata_value && steps > 0
                                              ? g.accumulator[r][c] / static_cast<float>(steps)
                                              : nodata_value;
        }
        WriteCouplingGrid(*this, out, g.fileName, g.accumulator);
        if (IsSumTotalCode(g.writeCode)) {
            // 8 is the length of "SumTotal", so "SumTotalDM" leaves "DM" and asks for copies at
            // the end of the day and of the month. Plain "SumTotal" leaves an empty string and no
            // dated copies.
            const std::string suffix = g.writeCode.substr(8);
            std::string directory, rest;
            SplitDirectory(g.fileName, directory, rest);
            const int y = static_cast<int>(year), m = static_cast<int>(month),
                      d = static_cast<int>(day);
            // The prefix goes between directory and file name: "out/qges.grd" on 5 July 2003
            // becomes "out/SumTotal_EndOf_Day_2003_07_05_qges.grd". The copy holds the running
            // total, not the sum of that day alone.
            if (endOfDay && suffix.find('D') != std::string::npos)
                WriteCouplingGrid(*this, out,
                                  Format("%sSumTotal_EndOf_Day_%.04d_%.02d_%.02d_%s",
                                         directory.c_str(), y, m, d, rest.c_str()),
                                  g.accumulator);
            if (endOfMonth && suffix.find('M') != std::string::npos)
                WriteCouplingGrid(*this, out,
                                  Format("%sSumTotal_EndOf_Month_%.04d_%.02d_%s", directory.c_str(),
                                         y, m, rest.c_str()),
                                  g.accumulator);
            if (endOfYear && suffix.find('Y') != std::string::npos)
                WriteCouplingGrid(
                    *this, out,
                    Format("%sSumTotal_EndOf_Year_%.04d_%s", directory.c_str(), y, rest.c_str()),
                    g.accumulator);
        }
    }
    for (ExternalWriteGrid& g : externalWriteGrids) {
        // "SumTotal" grids are left out, so their totals keep growing across exchanges.
        if (g.writeCode != "Sum" && g.writeCode != "Mean") continue;
        for (int r = 1; r <= nrows; ++r)
            for (int c = 1; c <= ncols; ++c)
                g.accumulator[r][c] = zone[r][c] == nodata_value ? nodata_value : 0.0f;
    }

    for (ExternalStatEntry& s : externalStats) {
        if (s.descriptor == nullptr) NotResolved(out, s.fileName);
        const StatisticDescriptor& d = *s.descriptor;
        const std::string description = d.descriptionText != nullptr ? *d.descriptionText : "";
        std::string text;
        if (description.size() > 100)
            text =
                description.substr(0, 100) + "...; " + std::to_string(s.valueCount) + " Gebiete\n";
        else
            text = description + "; " + std::to_string(s.valueCount) + " zones\n";
        for (std::size_t k = 1; k <= s.valueCount; ++k) {
            // The latest row value is the default for codes other than "Sum" and "Mean". A mean
            // without an accumulated step is written as -9999.
            double value = d.rowValues[k];
            if (s.writeCode == "Sum") {
                value = s.sums[k];
            } else if (s.writeCode == "Mean") {
                value = steps > 0 ? s.sums[k] / steps : -9999.0;
            }
            // Each line holds zone code, tab and value with six significant digits, so 0.1234567
            // is written as 0.123457.
            text += Format("%lld\t%.6g\n", static_cast<long long>(d.zoneCodes[k]), value);
        }
        std::string name = s.fileName;
        PrefixDirectory(name, defaultOutputDirectory);
        WriteTextFile(out, name, text);
        if (s.writeCode == "Sum" || s.writeCode == "Mean") s.sums.assign(s.sums.size(), 0.0);
    }
    // All sums share this counter, so it may be reset only after the last mean has been formed and
    // the sums cleared.
    exchangeStepCount = 0;

    // Last, once every output is complete: the announcement to the external model.
    std::string semaphore = semaphoreOutFile;
    PrefixDirectory(semaphore, defaultOutputDirectory);
    WriteTextFile(out, semaphore, semaphoreContent + "\n");
}
