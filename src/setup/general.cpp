// General sections of the control file and the model time.
#include <cstdio>
#include <cstdlib>
#include <sstream>

#include "setup/defltuzr.h"

namespace {

// Reads one line without its line end. -1 at the end of the file with
// nothing read, 0 for a last line without a line end, 1 otherwise.
int ReadLine(std::FILE* f, std::string& line) {
    // The line is emptied first because the return value depends on it: text left from an earlier
    // call would turn the -1 at the end of the file into a 0 and keep the caller's loop running.
    line.clear();
    // An int, not a char, so that EOF stays distinct from every byte the file can hold.
    int c;
    while ((c = std::getc(f)) != EOF) {
        if (c == '\n') return 1;
        line.push_back(static_cast<char>(c));
    }
    return line.empty() ? -1 : 0;
}

// The text of an option line after its "=", or after the keyword when the
// line has none.
std::string OptionValue(const std::string& line, std::size_t keywordAt,
                        const std::string& keyword) {
    // Both "WriteAsciiGrids = 1" and "WriteAsciiGrids 1" give " 1". The leading blank stays in the
    // result, since both strtol and FirstWord skip it.
    const std::size_t eq = line.find('=');
    if (eq != std::string::npos) return line.substr(eq + 1);
    return line.substr(keywordAt + keyword.size());
}

// Cuts surrounding blanks and whatever follows the first word, such as a remark behind a directory
// name. Text with nothing but blanks gives an empty string, and a directory containing a blank
// ends at that blank.
std::string FirstWord(const std::string& text) {
    std::istringstream in(text);
    std::string word;
    in >> word;
    return word;
}

// "[output_interval]": the interval, the verbose flag, the unit and
// min_to_int_end, one per line.
void ReadOutputInterval(defaultini& ini, std::ostream& out, std::FILE* f, int& interval,
                        int& verboseFlag, int& unit, float& minToIntEnd) {
    std::string rest;
    ini.FindSection("[output_interval]", 1);
    // The interval is the one value here that has to be readable; the three after it fall back to
    // 0. Each read is followed by ReadRestOfLine, which drops remarks behind the number and also
    // text that fscanf refused and left in the stream, so the next read starts on its own line.
    if (std::fscanf(f, "%d", &interval) != 1) ini.ControlFileError("output control", "");
    ReadRestOfLine(f, rest);
    // Every progress line tests the hour against the interval.
    if (interval <= 0) {
        out << "error in control file, [output_interval]: the output interval must be at "
               "least 1 hour, read "
            << interval << "\n";
        RaiseError(17);
    }
    int value = 0;
    if (std::fscanf(f, "%d", &value) != 1) value = 0;
    ReadRestOfLine(f, rest);
    // Any non-zero number switches the flag on, whereas the unit below becomes 1 for exactly 1 and
    // is 0 for every other number.
    verboseFlag = (value == 0) ? 0 : 1;
    value = 0;
    if (std::fscanf(f, "%d", &value) != 1) value = 0;
    ReadRestOfLine(f, rest);
    unit = (value == 1) ? 1 : 0;
    float minutes = 0;
    if (std::fscanf(f, "%f", &minutes) != 1) minutes = 0;
    ReadRestOfLine(f, rest);
    // A negative number of minutes counts as 0.
    minToIntEnd = minutes < 0 ? 0.0f : minutes;
}

// The option lines behind the interval, up to the first empty line (or the
// end of the file): the ASCII switch and the two directories.
void ReadOutputOptions(defaultini& ini, std::ostream& out, std::FILE* f) {
    std::string line;
    int got;
    while ((got = ReadLine(f, line)) >= 0) {
        // Only a line that was ended and holds nothing closes the options. A last line without a
        // line end is still evaluated, and the test at the bottom of the loop then stops.
        if (got == 1 && line.empty()) break;
        std::size_t at;
        // Options may come in any order, and lines without a known keyword are skipped. A line
        // containing this keyword is not searched for the directory keywords.
        if ((at = line.find("WriteAsciiGrids")) != std::string::npos) {
            const std::string text = OptionValue(line, at, "WriteAsciiGrids");
            char* end = nullptr;
            const long v = std::strtol(text.c_str(), &end, 10);
            // An unmoved end pointer means that no digits were found, which strtol would otherwise
            // report as 0 and so switch the grids off. Numbers other than 0 and 1 leave the switch
            // as it was.
            if (end != text.c_str()) {
                if (v == 1) ini.writeAsciiGrids = true;
                if (v == 0) ini.writeAsciiGrids = false;
            }
        } else {
            // The first keyword found takes the line. Its first letter selects the member to fill,
            // so a further keyword would need a selection of its own.
            for (const char* keyword : {"InitialStateDirectory", "DefaultOutputDirectory"}) {
                if ((at = line.find(keyword)) == std::string::npos) continue;
                const std::string dir = FirstWord(OptionValue(line, at, keyword));
                // The length is tested before the assignment, so an overlong name never reaches
                // the object.
                if (dir.size() > kMaxFileName) {
                    out << "error in control file, [output_interval]: " << keyword
                        << " longer than " << kMaxFileName << " characters\n";
                    RaiseError(17);
                }
                (keyword[0] == 'I' ? ini.initialStateDirectory : ini.defaultOutputDirectory) = dir;
                break;
            }
        }
        if (got == 0) break;
    }
}

// "[output_list]": the count, then one strictly ascending code per line.
void ReadOutputList(defaultini& ini, std::ostream& out, std::FILE* f, int& outputListCount,
                    std::vector<int>& outputList) {
    std::string rest;
    ini.FindSection("[output_list]", 1);
    if (std::fscanf(f, "%d", &outputListCount) != 1)
        ini.ControlFileError("number of subbasins in output list", "");
    ReadRestOfLine(f, rest);
    // Both limits have to be checked before the list is sized: a negative count cast to size_t
    // would become an enormous length.
    if (outputListCount < 0) {
        out << "error in control file, [output_list]: negative number of subbasins "
            << outputListCount << "\n";
        RaiseError(17);
    }
    CheckCountLimit(
        out, outputListCount, kMaxZones, "[output_list]", "the number of subbasins",
        "every listed code names a subbasin, and a basin has at most " + std::to_string(kMaxZones));
    // Position 0 holds the count; an empty list is still a list.
    outputList.assign(static_cast<std::size_t>(outputListCount) + 1, 0);
    outputList[0] = outputListCount;
    for (int i = 1; i <= outputListCount; ++i) {
        if (std::fscanf(f, "%d", &outputList[static_cast<std::size_t>(i)]) != 1)
            ini.ControlFileError("codes in output-list", "");
        ReadRestOfLine(f, rest);
    }
    // Starts at the second code, because position 0 holds the count and must not take part in the
    // comparison. Equal neighbours are refused as well: 3, 5, 5 fails at i = 3, while lists of no
    // or one code pass.
    for (int i = 2; i <= outputListCount; ++i) {
        if (outputList[static_cast<std::size_t>(i)] > outputList[static_cast<std::size_t>(i) - 1])
            continue;
        out << "\nError in control file: order of subbasin codes in output_list!\nif output "
               "should be written for a specified set of subbasins,\n(specified by a "
               "statcode of 5 for averaging in time or 6 for summing in time)\nthan the "
               "codes has to be arranged in ascendend order\n.look in [output_list]\n";
        RaiseError(97);
    }
}

// "[coordinates]": latitude, longitude, reference meridian and time shift.
void ReadCoordinates(defaultini& ini, std::FILE* f, float& latitude, float& longitude,
                     float& referenceMeridian, float& timeShift) {
    std::string rest;
    ini.FindSection("[coordinates]", 1);
    // The order of this table is the order of the lines in the section; each text names the item
    // in the message when its number cannot be read.
    const struct {
        float* target;
        const char* item;
    } coordinates[] = {{&latitude, "geographic latitude"},
                       {&longitude, "geographic longitude"},
                       {&referenceMeridian, "reference meridian"},
                       {&timeShift, "time shift of data time to lokal time"}};
    for (const auto& c : coordinates) {
        if (std::fscanf(f, "%f", c.target) != 1) ini.ControlFileError(c.item, "");
        ReadRestOfLine(f, rest);
    }
}

// "[meteo_data_count]" and "[meteo_names]"; an unreadable name stays empty.
void ReadMeteoNames(defaultini& ini, std::ostream& out, std::FILE* f, int& meteoCount,
                    std::vector<std::string>& meteoNames) {
    std::string rest;
    ini.FindSection("[meteo_data_count]", 1);
    if (std::fscanf(f, "%d", &meteoCount) != 1)
        ini.ControlFileError("number of meteorological variables", "");
    ReadRestOfLine(f, rest);
    // As with the output list, the count is checked before it sizes the vector of names.
    if (meteoCount < 0) {
        out << "error in control file, [meteo_data_count]: negative number of "
               "meteorological variables "
            << meteoCount << "\n";
        RaiseError(17);
    }
    CheckCountLimit(out, meteoCount, kMaxMeteoVariables, "[meteo_data_count]",
                    "the number of meteorological variables",
                    "each variable takes a position of the grid table, which holds " +
                        std::to_string(kMaxMeteoVariables) +
                        " besides the zone grid and the elevation model");
    ini.FindSection("[meteo_names]", 1);
    // Names are counted from 1, so the vector has one more element than there are variables, and
    // position 0 stays empty.
    meteoNames.assign(static_cast<std::size_t>(meteoCount) + 1, std::string());
    for (int i = 1; i <= meteoCount; ++i) {
        ReadWord(f, meteoNames[static_cast<std::size_t>(i)], kMaxMeteoName, out);
        ReadRestOfLine(f, rest);
    }
}

}  // namespace

// Opens the given file as the object's control stream, reads the general sections through the
// helpers above and closes it again. Most results go to the reference parameters; the ASCII switch
// and the directories go straight into the object.
void defaultini::ReadBasicParameters(const std::string& controlFileName, int& interval,
                                     int& verboseFlag, int& unit, float& minToIntEnd,
                                     int& meteoCount, float& latitude, float& longitude,
                                     float& referenceMeridian, float& timeShift,
                                     std::vector<std::string>& meteoNames, int& outputListCount,
                                     std::vector<int>& outputList) {
    std::ostream& out = msg();
    controlStream = CFile::Open(controlFileName, "r");
    if (!controlStream) {
        out << "Fehler beim Oeffnen " << controlFileName << "\n";
        RaiseError(28);
    }
    // The helpers read through f while FindSection works as a method of the object; both have to
    // use this one stream, so that a read continues where the section search stopped.
    std::FILE* f = controlStream;
    try {
        verboseFlag = 0;
        ReadOutputInterval(*this, out, f, interval, verboseFlag, unit, minToIntEnd);
        // Has to follow ReadOutputInterval directly: it looks for no section of its own but
        // continues at the line behind min_to_int_end.
        ReadOutputOptions(*this, out, f);
        ReadOutputList(*this, out, f, outputListCount, outputList);
        ReadCoordinates(*this, f, latitude, longitude, referenceMeridian, timeShift);
        ReadMeteoNames(*this, out, f, meteoCount, meteoNames);
    } catch (...) {
        // Releases the stream before passing the failure on, so that a failed read leaves no open
        // control file in the object.
        controlStream.Reset();
        throw;
    }

    // Closed explicitly on the normal path so that a failing close is reported with code 11.
    if (!controlStream.Close()) {
        out << "error closing " << controlFileName << "\n";
        RaiseError(11);
    }
}

// Reads eight numbers from the control stream, which must already be open: hour, day, month and
// year of the start, then the same four of the end. Values out of range are moved to the nearest
// valid one instead of ending the set-up.
void defaultini::ReadModelTime() {
    FindSection("[model_time]", 1);
    const char* labels[8] = {"starting hour in ", "starting day in ", "starting month in ",
                             "starting year in ", "end hour in ",     "and day in ",
                             "end month in ",     "end year in "};
    long values[8] = {0, 0, 0, 0, 0, 0, 0, 0};
    std::string rest;
    for (int i = 0; i < 8; ++i) ReadValue(controlStream, "%ld", &values[i], labels[i], rest);
    startDate = ModelDate{values[0], values[1], values[2], values[3]};
    endDate = ModelDate{values[4], values[5], values[6], values[7]};

    for (ModelDate* d : {&startDate, &endDate}) {
        // Years up to 999 count from 1900: 98 becomes 1998 and 105 becomes 2005. This comes before
        // the February length is derived from the end year.
        if (d->year <= 999) d->year += 1900;
        if (d->month < 1) d->month = 1;
        if (d->month > 12) d->month = 12;
    }
    // February follows the end year of the run only.
    monthDays[2] = (endDate.year % 4 == 0 && endDate.year % 100 != 0) ? 29 : 28;
    // Days are limited in a second pass, because the month has to lie in 1 to 12 before it can
    // index monthDays and February must have its length. A 31 April becomes 30 April.
    for (ModelDate* d : {&endDate, &startDate}) {
        if (d->day < 1) d->day = 1;
        const int length = monthDays[d->month];
        if (d->day > length) d->day = length;
    }
}
