/*
 * Gives model objects their access to the control file, their error reports and a set of weighted
 * running statistics. A section search rewinds the control stream and stops behind the heading
 * line; the value readers then each use up the rest of the line they read from, so they must be
 * called in the order in which the values stand in the file. A missing section or an unreadable
 * value is reported on the message stream and ends in RaiseError, which does not come back to the
 * caller. The statistics share a few sums that have to be reset before values are added and
 * results fetched.
 */
#include "framework/modelobject.h"

#include <cctype>
#include <cmath>
#include <ctime>
#include <fstream>

modelobject::modelobject(std::ostream& stream, const std::string& controlFileName, bool writeAscii,
                         const std::string& initialDir, const std::string& outputDir)
    : controlFile(controlFileName),
      writeAsciiGrids(writeAscii),
      defaultOutputDirectory(outputDir),
      initialStateDirectory(initialDir) {
    // Only the address is kept, so the stream must outlive the object.
    messageStream = &stream;
    ready = 0;
    if (controlFileName.size() > kMaxFileName) {
        stream << "control file name longer than " << kMaxFileName
               << " characters: " << controlFileName << "\n";
        RaiseError(28);
    }
}

modelobject::~modelobject() = default;

void modelobject::WriteLogFile(int, const std::string& message) {
    CFile log = CFile::Open("modell.log", "a");
    // A log that cannot be opened is passed over, and the run goes on without it.
    if (!log) return;
    std::time_t now = std::time(nullptr);
    std::fprintf(log, "%s: %s\n", std::ctime(&now), message.c_str());
}

// Takes the year first, while ModelDate holds the hour first. The key is what the output step
// compares with the current date: 31 December 2001, hour 24, gives 2001*8928 + 12*744 + 31*24 + 24
// = 17874624, the same key as 1 January 2002, hour 0.
void modelobject::SetEndDate(int64_t year, int64_t month, int64_t day, int64_t hour) {
    endDate = ModelDate{hour, day, month, year};
    endKey = KeyOf(year, month, day, hour);
}

void modelobject::SetOutputInterval(int hours) { outputInterval = hours; }
int modelobject::GetOutputInterval() { return outputInterval; }
float modelobject::GetHourShift() { return hourShift; }

// `where` is "(EOF)" from a section search and the object's name from a value reader.
void modelobject::ControlFileError(const std::string& what, const std::string& where) {
    msg() << "error in control file, " << what << where << "not found!\n";
    RaiseError(17);
}

void modelobject::WriteError(const std::string& fileName, int code) {
    msg() << "write error " << fileName << " ! (" << code << ")\n";
    RaiseError(code);
}

void modelobject::ReadError(const std::string& fileName, int code) {
    msg() << "read error " << fileName << " ! (" << code << ")\n";
    RaiseError(code);
}

bool ReadWord(std::FILE* stream, std::string& word, std::size_t maxLength, std::ostream& out) {
    word.clear();
    int c;
    do {
        c = std::getc(stream);
    } while (c != EOF && std::isspace(static_cast<unsigned char>(c)));
    if (c == EOF) return false;
    while (c != EOF && !std::isspace(static_cast<unsigned char>(c))) {
        // The test comes before the character is added, so a word of exactly maxLength characters
        // is still accepted.
        if (word.size() == maxLength) {
            out << "word longer than " << maxLength << " characters in control file: " << word
                << "...\n";
            RaiseError(17);
        }
        word.push_back(static_cast<char>(c));
        c = std::getc(stream);
    }
    // The delimiter goes back to the stream. If it was the line end, ReadRestOfLine must still
    // find it there, or it would swallow the whole next line.
    if (c != EOF) std::ungetc(c, stream);
    return true;
}

void ReadRestOfLine(std::FILE* stream, std::string& rest) {
    rest.clear();
    int c;
    while ((c = std::getc(stream)) != EOF && c != '\n') rest.push_back(static_cast<char>(c));
}

// A count equal to the limit passes.
void CheckCountLimit(std::ostream& out, long count, long limit, const std::string& section,
                     const std::string& item, const std::string& why) {
    if (count <= limit) return;
    out << "error in control file, " << section << ": " << item << " " << count << " is more than "
        << limit << " (" << why << ")\n";
    RaiseError(17);
}

// Compares the first word of each line with `section` and drops the rest of the line, so text
// behind a heading does no harm and blank lines are skipped as white space. The rest of the
// heading line is read too, which leaves the stream at the line below it.
int modelobject::FindSection(const std::string& section, int report) {
    if (!controlStream) OpenControlFile();
    // Each search starts at the top, so sections may be asked for in any order. Rewinding also
    // clears the end-of-file mark of an earlier search, which the tests below depend on.
    std::rewind(controlStream);
    std::string word;
    std::string rest;
    while (true) {
        // The length limit applies to the first word of every line passed on the way, not just to
        // the heading.
        bool got = ReadWord(controlStream, word, 1199, msg());
        if (got) ReadRestOfLine(controlStream, rest);
        if (!got || word == section || std::feof(controlStream)) break;
    }
    if (std::feof(controlStream)) {
        if (report != 0) ControlFileError(section, "(EOF)");
        return 0;
    }
    return 1;
}

// With one value converted, only the rest of the line is left to fetch. Otherwise the format, the
// first character left on the line and the next word of the file are printed to show where reading
// stopped, and ControlFileError raises 17, so callers only ever see a return of 1.
int modelobject::FinishRead(std::FILE* stream, int converted, const char* format,
                            const void* target, const std::string& item, std::string& line) {
    if (converted == 1) {
        ReadRestOfLine(stream, line);
        return converted;
    }
    ReadRestOfLine(stream, line);
    std::ostream& out = msg();
    out << "--> In ."
        << "\n";
    out << " Status of read statement: " << converted << "\n";
    out << "     Format of input read: " << format << "\n";
    out << "                   string: " << (line.empty() ? '\0' : line[0]) << "\n";
    out << "                     &val: " << static_cast<const void*>(&target)
        << " or direct as var: " << target << "\n";
    out << "\n";
    out << "  Next line in Zelbo control file: ";
    std::string next;
    ReadWord(stream, next, 1023, out);
    out << next << "\n\n\n";
    ControlFileError(item, objectName);
    return converted;
}

namespace {
// The format is known only at run time, so the compiler cannot match it with T: the caller must
// pair "%f" with float and "%lf" with double.
template <typename T>
int ScanOne(std::FILE* stream, const char* format, T* target) {
    if (stream == nullptr) return EOF;
    return std::fscanf(stream, format, target);
}
}  // namespace

int modelobject::ReadValue(std::FILE* stream, const char* format, int* target,
                           const std::string& item, std::string& line) {
    return FinishRead(stream, ScanOne(stream, format, target), format, target, item, line);
}
int modelobject::ReadValue(std::FILE* stream, const char* format, long* target,
                           const std::string& item, std::string& line) {
    return FinishRead(stream, ScanOne(stream, format, target), format, target, item, line);
}
int modelobject::ReadValue(std::FILE* stream, const char* format, float* target,
                           const std::string& item, std::string& line) {
    return FinishRead(stream, ScanOne(stream, format, target), format, target, item, line);
}
int modelobject::ReadValue(std::FILE* stream, const char* format, double* target,
                           const std::string& item, std::string& line) {
    return FinishRead(stream, ScanOne(stream, format, target), format, target, item, line);
}
int modelobject::ReadValue(std::FILE* stream, const char* format, std::string* target,
                           const std::string& item, std::string& line, std::size_t maxLength) {
    // The word is read by ReadWord, which enforces the length limit; `format` serves the
    // diagnostics only.
    int converted = 0;
    if (stream != nullptr && ReadWord(stream, *target, maxLength, msg())) converted = 1;
    return FinishRead(stream, converted, format, target, item, line);
}

namespace {
template <typename T>
int ScanTwo(std::FILE* stream, const char* format, T* a, T* b) {
    if (stream == nullptr) return EOF;
    return std::fscanf(stream, format, a, b);
}
}  // namespace

int modelobject::ReadTwoValues(std::FILE* stream, const char* format, float* first, float* second,
                               const std::string& item, std::string& line) {
    int n = ScanTwo(stream, format, first, second);
    // The error leaves the method, so the rest of the line is read and n returned only when both
    // values were converted.
    if (n != 2) ControlFileError(item, objectName);
    ReadRestOfLine(stream, line);
    return n;
}
int modelobject::ReadTwoValues(std::FILE* stream, const char* format, int* first, int* second,
                               const std::string& item, std::string& line) {
    int n = ScanTwo(stream, format, first, second);
    if (n != 2) ControlFileError(item, objectName);
    ReadRestOfLine(stream, line);
    return n;
}
int modelobject::ReadTwoValues(std::FILE* stream, const char* format, double* first, double* second,
                               const std::string& item, std::string& line) {
    int n = ScanTwo(stream, format, first, second);
    if (n != 2) ControlFileError(item, objectName);
    ReadRestOfLine(stream, line);
    return n;
}
int modelobject::ReadTwoValues(std::FILE* stream, const char*, std::string* first, int* second,
                               const std::string& item, std::string& line, std::size_t maxLength) {
    // n counts the parts read: 0 without a word, 1 when no integer follows it, 2 when both are
    // there.
    int n = 0;
    if (stream != nullptr && ReadWord(stream, *first, maxLength, msg())) {
        n = 1;
        if (std::fscanf(stream, "%d", second) == 1) n = 2;
    }
    if (n != 2) ControlFileError(item, objectName);
    ReadRestOfLine(stream, line);
    return n;
}

// Clearing statSeeded matters as much as the zeros: without it the old 0 would take part as a
// minimum or maximum.
void modelobject::ResetStatistics(double nodata) {
    statNodata = nodata;
    statWeightSum = statMinimum = statMaximum = statSum = statSumSquares = 0;
    statSeeded = false;
}

void modelobject::AddToStatistics(double value, float weight) {
    // A value counts only when it lies more than 1 above nodata: with -9999, the value -9998 is
    // left out and -9997.5 is counted. Written as a negation, the test also drops NaN.
    if (!(value > statNodata + 1)) return;
    statWeightSum += weight;
    statSum += value * weight;
    statSumSquares += value * value * weight;
    // The first counted value seeds both extremes, whatever its weight.
    if (!statSeeded) {
        statMinimum = statMaximum = value;
        statSeeded = true;
    } else if (value < statMinimum) {
        statMinimum = value;
    } else if (value > statMaximum) {
        statMaximum = value;
    }
}

// The count is the sum of the weights, not the number of values. With nothing added, count,
// extremes and sum are 0 and the mean is -9999.
void modelobject::GetStatistics(float* count, float* minimum, float* maximum, float* sum,
                                float* mean, float* deviation) {
    *count = static_cast<float>(statWeightSum);
    *minimum = static_cast<float>(statMinimum);
    *maximum = static_cast<float>(statMaximum);
    *sum = static_cast<float>(statSum);
    *mean = statWeightSum > 0 ? static_cast<float>(statSum / statWeightSum) : -9999.0f;
    // The deviation needs a total weight above 2, else it is -9999. Example: 1, 2 and 3 with
    // weight 1 give sum 6 and squares 14, so the variance is (14 - 36/3) / 2 = 1 and the deviation
    // 1.
    if (statWeightSum > 2) {
        double variance =
            (statSumSquares - statSum * statSum / statWeightSum) / (statWeightSum - 1);
        // Rounding can leave a tiny negative variance for equal values.
        *deviation = variance > 0 ? static_cast<float>(std::sqrt(variance)) : 0.0f;
    } else {
        *deviation = -9999.0f;
    }
}

double modelobject::InterpolateLinear(double x1, double y1, double x2, double y2, double x) {
    // Equal x values would divide by zero. Otherwise an x outside x1..x2 extrapolates along the
    // same line; between (0, 10) and (10, 20), x = 2.5 gives 7.5 + 5 = 12.5.
    if (x1 == x2) return y1;
    return y1 * (x2 - x) / (x2 - x1) + y2 * (x - x1) / (x2 - x1);
}

void modelobject::SetReady(int flag) { ready = flag; }

void modelobject::OpenControlFile() {
    controlStream = CFile::Open(controlFile, "r");
    if (!controlStream) {
        msg() << "Fehler beim Oeffnen " << controlFile << "\n";
        RaiseError(28);
    }
}

void modelobject::CloseControlFile() {
    if (!controlStream.Close()) {
        msg() << "Fehler beim schliessen " << controlFile << "\n";
        RaiseError(11);
    }
}

void modelobject::FreeMemory() {
    // The control-file stream is closed here so that no run leaks it.
    controlStream.Reset();
    workName1.clear();
    workName2.clear();
}

bool LakeGridPresent(modelobject& object) {
    // FindGrid returns position 0 for an absent grid.
    if (object.FindGrid("lake_codes") != 0) return true;
    std::ostream& out = *object.messageStream;
    out << "WARNING --> no LAKE-grid was found in " << object.objectName << "\n";
    out << "Lake modelling is switched off for " << object.objectName << ".\n";
    return false;
}

int OpenLakeSection(modelobject& object, const std::string& section, std::string& rest) {
    object.controlStream = CFile::Open(object.controlFile, "r");
    if (!object.controlStream) {
        *object.messageStream << "error opening " << object.controlFile << "\n";
        RaiseError(28);
    }
    // With report 1 a missing section raises 17, so the switch below is read from the line after
    // the heading.
    object.FindSection(section, 1);
    int lakeSwitch = 0;
    object.ReadValue(object.controlStream, "%d", &lakeSwitch, "flow control parameter for ", rest);
    return lakeSwitch;
}

// Belongs to OpenLakeSection: call it once the section's last value has been read.
void CloseLakeSection(modelobject& object, const std::string& section) {
    if (object.controlStream.Close()) return;
    *object.messageStream << "error closing " << object.controlFile
                          << "after reading initialization method for " << section << "\n";
    RaiseError(11);
}
