// External-coupling settings of the set-up object: the optional section
// "[ExternalCoupling]", its accessors and the file exchange with an
// external model.
#include "setup/coupling.h"

#include <cstdio>

#include "setup/defltuzr.h"

bool IsSumTotalCode(const std::string& code) { return code.rfind("SumTotal", 0) == 0; }

bool HasCouplingAccumulator(const std::string& code) {
    return code == "Mean" || code == "Sum" || IsSumTotalCode(code);
}

namespace {

[[noreturn]] void DirectReadError(std::ostream& out, const char* what,
                                  const std::string& objectName) {
    out << "\n-----------------error------------\n"
        << what << objectName
        << "\npossible reason: parameter missing or a linefeed \nbefore the end of the parameter "
           "block\n";
    RaiseError(10);
}

}  // namespace

void defaultini::ReadExternalCoupling() {
    couplingMode = 0;
    if (controlStream != nullptr) {
        std::fclose(controlStream);
        controlStream = nullptr;
    }
    controlStream = std::fopen(controlFile.c_str(), "r");
    if (controlStream == nullptr) {
        msg() << "error opening " << controlFile << "\n";
        RaiseError(21);
    }
    // Left open: the last set-up step closes it.
    if (FindSection("[ExternalCoupling]", 0) == 0) return;
    std::string rest;
    ReadValue(controlStream, "%d", &couplingMode, "Coupling mode ", rest);
    if (couplingMode == 0) return;

    std::FILE* in = controlStream;
    ReadValue(in, "%s", &semaphoreFile, "name of the semaphore file ", rest, kMaxCouplingText);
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
    for (int k = 0; k < count; ++k) {
        ExternalReadGrid g;
        const bool ok = ReadWord(in, g.fileName, kMaxCouplingText, msg()) &&
                        ReadWord(in, g.entity, kMaxCouplingText, msg()) &&
                        std::fscanf(in, "%d%d", &g.fillCode, &g.renameCode) == 2;
        if (!ok)
            DirectReadError(msg(),
                            "error reading external (read) grid name/entity/fill code/rename code ",
                            objectName);
        externalReadGrids.push_back(std::move(g));
    }
    if (count > 0) ReadRestOfLine(in, rest);

    ReadValue(in, "%d", &count, "number external grids (to write)", rest);
    externalWriteGrids.clear();
    for (int k = 0; k < count; ++k) {
        ExternalWriteGrid g;
        const bool ok = ReadWord(in, g.fileName, kMaxCouplingText, msg()) &&
                        ReadWord(in, g.entity, kMaxCouplingText, msg()) &&
                        ReadWord(in, g.writeCode, kMaxCouplingWriteCode, msg());
        if (!ok)
            DirectReadError(msg(), "error reading external (write) grid name/entity/Writecode",
                            objectName);
        if (HasCouplingAccumulator(g.writeCode)) g.accumulator = matrix(1, nrows, 1, ncols);
        externalWriteGrids.push_back(std::move(g));
    }
    if (count > 0) ReadRestOfLine(in, rest);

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

bool defaultini::IsCouplingActive() { return couplingMode == 1; }
std::string defaultini::GetSemaphoreFile() { return semaphoreFile; }
std::string defaultini::GetSemaphoreOutFile() { return semaphoreOutFile; }
std::string defaultini::GetSemaphoreContent() { return semaphoreContent; }
int64_t defaultini::GetWaitInterval() { return waitInterval; }
char defaultini::GetCouplingMode() { return exchangeMode; }
int defaultini::GetExternalTimeStep() { return externalTimeStep; }

bool defaultini::IsGroundwaterTableExternal() {
    for (const ExternalReadGrid& g : externalReadGrids)
        if (g.entity == "GWTableExtern") return true;
    return false;
}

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
