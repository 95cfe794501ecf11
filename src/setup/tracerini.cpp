#include "setup/tracerini.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>

#include "framework/teilmod.h"

namespace {

constexpr std::size_t npos = std::string::npos;

bool IsBlank(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

// A number at text[from] (blanks skipped, as "%lf" does); `end` is the
// position after it.
bool ParseNumber(const std::string& text, std::size_t from, double& value, std::size_t& end) {
    if (from >= text.size()) return false;
    const char* start = text.c_str() + from;
    char* stop = nullptr;
    const double v = std::strtod(start, &stop);
    if (stop == start) return false;
    value = v;
    end = from + static_cast<std::size_t>(stop - start);
    return true;
}

// An integer at text[from] (blanks skipped, as "%d" does); one that does
// not fit a 32-bit integer counts as unreadable.
bool ParseInteger(const std::string& text, std::size_t from, int& value) {
    if (from >= text.size()) return false;
    const char* start = text.c_str() + from;
    char* stop = nullptr;
    errno = 0;
    const long v = std::strtol(start, &stop, 10);
    if (stop == start || errno == ERANGE || v < INT_MIN || v > INT_MAX) return false;
    value = static_cast<int>(v);
    return true;
}

// The next blank-delimited word from text[from]; empty when there is none.
std::string NextWord(const std::string& text, std::size_t from, std::size_t* end = nullptr) {
    std::size_t a = from;
    while (a < text.size() && IsBlank(text[a])) ++a;
    std::size_t b = a;
    while (b < text.size() && !IsBlank(text[b])) ++b;
    if (end != nullptr) *end = b;
    return a < text.size() ? text.substr(a, b - a) : std::string();
}

// Name of a tracer: the first at most three characters of the line's first
// word in lower case, filled up with "_".
std::string TracerName(const std::string& line) {
    std::string name = NextWord(line, 0).substr(0, 3);
    for (char& c : name)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    name.resize(3, '_');
    return name;
}

[[noreturn]] void Refuse() { RaiseError(56); }

// The keyed values of the parameter line of tracer `tracer`, one reader per
// kind of value; a value that is missing or cannot be read is reported
// with the tracer's number and refused (code 56).
class TracerLine {
public:
    TracerLine(std::ostream& out, const std::string& line, int tracer, int tracerCount)
        : out_(out), line_(line), i_(tracer), n_(tracerCount) {}

    // A flag: the "non_" form wins when the line holds both.
    int Flag(const char* yes, const char* no) const {
        if (line_.find(no) != npos) return 0;
        if (line_.find(yes) != npos) return 1;
        out_ << "\nerror reading parameters for tracer " << i_ << ":\n need a key word \"" << yes
             << "\" or \"" << no << "\"\n(may be, the number of tracers (" << n_ << ") is wrong?\n";
        Refuse();
    }

    // "half_time = number d", above 0.
    double HalfTime() const {
        const std::string key = "half_time";
        const std::size_t at = NumberStart(key, " = xxxx d\" sequence");
        double v = 0;
        std::size_t end = 0;
        const bool number = ParseNumber(line_, at, v, end);
        const std::string unit = number ? NextWord(line_, end) : std::string();
        if (!number || unit.empty()) {
            out_ << "\nerror reading " << key << " for tracer " << i_ << "\n";
            Refuse();
        }
        if (unit != "d") {
            out_ << "\nerror reading " << key << " for tracer " << i_
                 << ": no \"d\" for measure found!\n";
            Refuse();
        }
        if (!(v > 0)) {
            out_ << "\n error in " << key << " for tracer " << i_ << ": must be greater than 0!\n";
            Refuse();
        }
        return v;
    }

    // "key = number" of min_conc, soilini and gwini.
    double Concentration(const std::string& key, const char* lastTail) const {
        const std::size_t at = NumberStart(key);
        double v = 0;
        std::size_t end = 0;
        if (!ParseNumber(line_, at, v, end)) {
            out_ << "\nerror reading " << key << " for tracer " << i_ << lastTail;
            Refuse();
        }
        return v;
    }

    // "max_conc = number [unit]": an unreadable value leaves `target` as it
    // is and no unit to check.
    void MaxConcentration(double& target) const {
        const std::size_t at = NumberStart("max_conc");
        double v = 0;
        std::size_t end = 0;
        if (!ParseNumber(line_, at, v, end)) return;
        target = v;
        const std::string unit = NextWord(line_, end);
        if (!unit.empty() && unit != "mg/l" && unit != "g/l" && unit != "kg/kg" &&
            unit != "Kg/Kg") {
            out_ << "\nerror reading max_conc for tracer " << i_
                 << ":\nwrong measure (only mg/l, g/l or kg/kg resp. no measure are "
                    "allowed!)\nread here: "
                 << unit << "\n";
            Refuse();
        }
    }

    // "key = integer" of statcode and gridcode, the key written exactly so.
    int Code(const std::string& key) const {
        const std::size_t at = KeyedValueStart(key);
        int v = 0;
        if (!ParseInteger(line_, at, v)) {
            out_ << "\nerror reading " << key << " for tracer " << i_ << "!\n";
            Refuse();
        }
        return v;
    }

    // "key = word" of path, statext and gridext, the key written exactly so.
    std::string Text(const std::string& key) const {
        std::string word = NextWord(line_, KeyedValueStart(key));
        if (word.empty()) {
            out_ << "\nerror reading " << key << " for tracer " << i_ << "!\n";
            Refuse();
        }
        if (word.size() > tracer_ini_class::kMaxTracerText) {
            out_ << "\nerror reading " << key << " for tracer " << i_ << ": longer than "
                 << tracer_ini_class::kMaxTracerText << " characters!\n";
            Refuse();
        }
        return word;
    }

private:
    // Position after the first "=" behind the key of a number. A missing key
    // is refused with the message of a missing key word, or, given `form`,
    // with the message that asks for "key" followed by that form; a missing
    // "=" with its own message.
    std::size_t NumberStart(const std::string& key, const char* form = nullptr) const {
        const std::size_t keyAt = line_.find(key);
        if (keyAt == npos) {
            if (form != nullptr)
                out_ << "\n error in tracer_info_table tracer " << i_ << ": need a \"" << key
                     << form << "!\n";
            else
                out_ << "\nerror reading parameters for tracer " << i_ << ":\nneed a key word \""
                     << key << " = xxxx\"\n";
            Refuse();
        }
        const std::size_t eq = line_.find('=', keyAt + key.size());
        if (eq == npos) {
            out_ << "\nerror reading " << key << " for tracer " << i_ << ": no \"" << key
                 << " =\" found!\n";
            Refuse();
        }
        return eq + 1;
    }

    // Position after "key =" written exactly so; refused when it is missing.
    std::size_t KeyedValueStart(const std::string& key) const {
        const std::string keyed = key + " =";
        const std::size_t at = line_.find(keyed);
        if (at == npos) {
            out_ << "\nerror reading " << key << " for tracer " << i_ << ":\nneed a key word \""
                 << key << " = xxxx\"\n";
            Refuse();
        }
        return at + keyed.size();
    }

    std::ostream& out_;
    const std::string& line_;
    int i_;
    int n_;
};

}  // namespace

tracer_ini_class::tracer_ini_class(int& status, std::ostream& stream, const std::string& file,
                                   int& countOut, TracerRecord*& tableOut, bool ascii,
                                   const std::string& initialDir, const std::string& outputDir)
    : modelobject(stream, file, ascii, initialDir, outputDir) {
    GuardConstructor(status, [&] {
        tracerCount = 0;
        tracerTable.clear();
        SetObjectName("tracer_ini");
        try {
            controlStream = CFile::Open(controlFile, "r");
            if (!controlStream) {
                msg() << "error opening " << controlFile << "\n";
                RaiseError(28);
            }
            FindSection("[substance_transport]", 1);
            std::string rest;
            int count = 0;
            ReadValue(controlStream, "%i", &count, " number of tracers in ", rest);
            if (count > kMaxTracers) {
                msg() << "not more than 9 tracer species are allowed at one time (they need a "
                         "very lot of memory!)\n";
                RaiseError(58);
            }
            if (count < 0) {
                // Nothing could take a negative count as a number of tracers.
                msg() << "error in control file, the number of tracers (" << count
                      << ") must not be negative in [substance_transport]\n";
                RaiseError(17);
            }
            tracerCount = count;
            if (count >= 1) tracerTable.assign(static_cast<std::size_t>(count) + 1, TracerRecord{});
            std::string line;
            for (int i = 1; i <= count; ++i) {
                msg() << "reading parameters for tracer " << i << " ...";
                ReadRestOfLine(controlStream, line);
                if (line.size() > kMaxTracerLine) {
                    msg() << "\nerror reading parameters for tracer " << i << ": line longer than "
                          << kMaxTracerLine << " characters\n";
                    Refuse();
                }
                TracerRecord& t = tracerTable[static_cast<std::size_t>(i)];
                t.name = TracerName(line);
                for (int k = 1; k < i; ++k) {
                    const TracerRecord& earlier = tracerTable[static_cast<std::size_t>(k)];
                    if (earlier.name == t.name) {
                        msg() << "\n\n----------- ERROR in substance_transport ---------\n\n"
                                 "substance #"
                              << i << " and substance #" << k
                              << " have the same\nfirst 3 chars (lowercase) in its name (" << t.name
                              << " <-> " << earlier.name
                              << ")\n\n--------------------------------------------------\n";
                        RaiseError(59);
                    }
                }
                ReadTracerLine(i, line, t);
                msg() << "done.\n";
            }
            if (!controlStream.Close()) {
                msg() << "error closing " << controlFile << "\n";
                RaiseError(11);
            }
        } catch (...) {
            controlStream.Reset();
            throw;
        }
        countOut = tracerCount;
        tableOut = tracerTable.empty() ? nullptr : tracerTable.data();
    });
}

void tracer_ini_class::ReadTracerLine(int i, const std::string& line, TracerRecord& t) {
    const TracerLine keys(msg(), line, i, tracerCount);
    t.radioactive = keys.Flag("radioactive", "non_radioactive");
    t.half_time = t.radioactive == 1 ? keys.HalfTime() : -9999;
    t.evaporating = keys.Flag("evaporating", "non_evaporating");
    t.min_conc = keys.Concentration("min_conc", "\n");
    keys.MaxConcentration(t.max_conc);
    t.soilini = keys.Concentration("soilini", "!\n");
    t.gwini = keys.Concentration("gwini", "!\n");
    t.statcode = keys.Code("statcode");
    t.gridcode = keys.Code("gridcode");
    t.path = keys.Text("path");
    t.statext = keys.Text("statext");
    t.gridext = keys.Text("gridext");
}

void tracer_ini_class::FreeMemory() {
    for (TracerRecord& t : tracerTable) {
        t.name.clear();
        t.path.clear();
        t.statext.clear();
        t.gridext.clear();
    }
    tracerTable.clear();
    tracerTable.shrink_to_fit();
    modelobject::FreeMemory();
}
