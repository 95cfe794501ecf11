#include "setup/defltuzr.h"

defaultini::defaultini(int& status, std::ostream& stream, const std::string& controlFileName,
                       int variant, GridTableEntry* table)
    : modelobject(stream, controlFileName, false, std::string(), std::string()) {
    status = 0;
    try {
        stream << "file defltuzr, compiled at " << __DATE__ << ", " << __TIME__ << "\n";
        SetObjectName("defaults");
        modelVariant = variant;
        gridinfo = table;
        setupStep = 0;
    } catch (const ErrorCode& e) {
        status = e.code;
    } catch (...) {
        status = 103;
    }
}

int defaultini::InitStep(bool& complete) {
    switch (setupStep) {
        case 0: {
            // The control file must exist and be readable before anything
            // else is set up.
            std::FILE* f = std::fopen(controlFile.c_str(), "r");
            if (f == nullptr) {
                msg() << "error opening " << controlFile << "\n";
                RaiseError(28);
            }
            std::fclose(f);
            compiledName = controlFile;
            break;
        }
        default:
            outputInterval = 1;
            complete = true;
            return 0;
    }
    ++setupStep;
    if (setupStep > 0) setupStep = 23;
    return 0;
}

void defaultini::GetInitResults(ModelSettings& out) {
    out = settings;
    out.controlFile = compiledName;
    if (out.outputList.empty()) out.outputList.push_back(0);
    if (out.meteoNames.empty()) out.meteoNames.emplace_back();
    startDate = settings.startDate;
    compiledName.clear();
}

void defaultini::UpdateLanduseParameters(int64_t, int64_t, int64_t, int64_t, int, float**,
                                         float**, float**, float**) {}

void defaultini::UpdatePeriodicGrids(int64_t, int64_t, int64_t, int64_t) {}

void defaultini::WriteVariableGrids(int64_t hour, int64_t day, int64_t month, int64_t year) {
    currentDate = ModelDate{hour, day, month, year};
}

float defaultini::GetMaxElevation() { return maxElevation; }

void defaultini::FreeMemory() { modelobject::FreeMemory(); }
