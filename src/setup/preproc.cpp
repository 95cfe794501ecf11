// Control-file preprocessing: "$set" symbols, comments and "//" joins.
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <sstream>

#include "framework/cfile.h"
#include "setup/defltuzr.h"

namespace {

const char kDashes[] = "\n-----------------------------------------------------------\n";

// Steps through the lines of a control file, each read whole, counting
// them from 1.
class ControlLineReader {
public:
    explicit ControlLineReader(std::FILE* f) : file_(f) {}

    // False at the end of the file. `lineEnd` is false only for a last line
    // that has no line end.
    bool Next(std::string& text, bool& lineEnd) {
        text.clear();
        lineEnd = false;
        int c;
        while ((c = std::getc(file_)) != EOF) {
            if (c == '\n') {
                lineEnd = true;
                break;
            }
            text.push_back(static_cast<char>(c));
        }
        if (!lineEnd && text.empty()) return false;
        ++lineNumber_;
        return true;
    }
    long LineNumber() const { return lineNumber_; }

private:
    std::FILE* file_;
    long lineNumber_ = 0;
};

// A value reads completely as a floating-point number.
bool IsNumber(const std::string& value) {
    if (value.empty()) return false;
    const char* start = value.c_str();
    char* end = nullptr;
    std::strtod(start, &end);
    return end != start && *end == '\0';
}

bool NamesInfinityOrNan(const std::string& value) {
    for (const char* s : {"inf", "nan", "INF", "NAN", "Inf", "Nan"})
        if (value.find(s) != std::string::npos) return true;
    return false;
}

}  // namespace

std::string& defaultini::SubstituteSymbols(std::string& text, long lineNumber,
                                           const std::vector<std::string>& symbolNames,
                                           const std::vector<std::string>& symbolValues,
                                           int symbolCount) {
    // A comment starts at its "#"; everything before it stays.
    const std::size_t hash = text.find('#', 1);
    if (hash != std::string::npos) text.erase(hash);

    // The finished line, without the blank in front of it, holds at most
    // kMaxCompiledLine characters.
    auto refuseOverlong = [&] {
        if (text.size() <= kMaxCompiledLine + 1) return;
        msg() << kDashes << "\nerror in control file!\n\n"
              << "line " << lineNumber << " is longer than " << kMaxCompiledLine
              << " characters after the substitution of symbols:\n"
              << text.substr(0, 200) << "...\n"
              << kDashes;
        RaiseError(17);
    };

    if (text.find("$set") != std::string::npos) {
        refuseOverlong();
        return text;
    }

    const int count = std::min<int>(
        symbolCount, static_cast<int>(std::min(symbolNames.size(), symbolValues.size())));
    int substitutions = 0;
    std::size_t at;
    while ((at = text.find('$')) != std::string::npos) {
        std::size_t end = at;
        while (end < text.size() && !std::isspace(static_cast<unsigned char>(text[end]))) ++end;
        std::string word = text.substr(at, end - at);
        const std::size_t join = word.find("//");
        if (join != std::string::npos) word.erase(join);
        const std::size_t semicolon = word.find(';');
        if (semicolon != std::string::npos) word.erase(semicolon);

        int found = -1;
        for (int i = 0; i < count; ++i) {
            if (symbolNames[static_cast<std::size_t>(i)] == word) {
                found = i;
                break;
            }
        }
        if (found < 0) {
            msg() << kDashes << "\npossible error in control file!\n\n"
                  << "undefied symbol at line " << lineNumber << ":\n"
                  << text << "\n"
                  << kDashes;
            RaiseError(17);
        }
        if (++substitutions > kMaxSubstitutionsPerLine) {
            msg() << kDashes << "\nerror in control file!\n\n"
                  << "the substitution of symbols does not end at line " << lineNumber
                  << " (a symbol defined by itself?):\n"
                  << text << "\n"
                  << kDashes;
            RaiseError(17);
        }
        // The count of substitutions bounds the growth; the joins below may
        // still shorten the line, so its length is judged at the end.
        text.replace(at, word.size(), symbolValues[static_cast<std::size_t>(found)]);
    }

    std::size_t join;
    while ((join = text.find("//")) != std::string::npos) text.erase(join, 2);
    refuseOverlong();
    return text;
}

namespace {

// The symbols of a control file in the order of their definition.
struct Symbols {
    std::vector<std::string> names;
    std::vector<std::string> values;
};

// A warning for every earlier symbol whose value equals the new one's (a
// number or an infinity may well repeat).
void WarnOfEqualValues(std::ostream& out, const Symbols& symbols) {
    const std::string& name = symbols.names.back();
    const std::string& value = symbols.values.back();
    if (NamesInfinityOrNan(value) || IsNumber(value)) return;
    for (std::size_t i = 0; i + 1 < symbols.names.size(); ++i) {
        if (symbols.values[i] != value) continue;
        out << "\n------------------------ WARNING --------------------------\n"
            << "\npossible error in control file!\n\n"
            << "content of symbol " << symbols.names[i] << " is the same as symbol " << name
            << ", \n (what is: " << value << ").\n"
            << "this may leed to collusions!\n"
            << kDashes;
    }
}

// Pass 1: the "$set" lines, each value substituted with the symbols
// defined before it.
void ReadSymbolDefinitions(defaultini& ini, std::ostream& out, std::FILE* in, Symbols& symbols) {
    ControlLineReader reader(in);
    std::string line;
    bool lineEnd = false;
    while (reader.Next(line, lineEnd)) {
        if (!line.empty() && line[0] == '#') continue;
        if (line.find("$set") == std::string::npos) continue;
        const long lineNumber = reader.LineNumber();
        if (static_cast<int>(symbols.names.size()) >= kMaxSymbols) {
            out << kDashes << "\nerror in control file!\n\n"
                << "more than " << kMaxSymbols << " symbols defined, at line " << lineNumber
                << ":\n"
                << line << "\n"
                << kDashes;
            RaiseError(17);
        }
        // "$set", name, "=", value; words that are missing stay empty.
        std::istringstream words(line);
        std::string first, name, third, value;
        words >> first >> name >> third >> value;
        if (name.size() > kMaxSymbolText || value.size() > kMaxSymbolText) {
            out << kDashes << "\nerror in control file!\n\n"
                << "name or value of a symbol longer than " << kMaxSymbolText
                << " characters at line " << lineNumber << ":\n"
                << line << "\n"
                << kDashes;
            RaiseError(17);
        }
        symbols.names.push_back(name);
        symbols.values.push_back(value);
        std::string substituted = value;
        ini.SubstituteSymbols(substituted, lineNumber, symbols.names, symbols.values,
                              static_cast<int>(symbols.names.size()));
        if (substituted.size() > kMaxSymbolText) {
            out << kDashes << "\nerror in control file!\n\n"
                << "value of symbol " << name << " longer than " << kMaxSymbolText
                << " characters after substitution at line " << lineNumber << "\n"
                << kDashes;
            RaiseError(17);
        }
        symbols.values.back() = substituted;
        WarnOfEqualValues(out, symbols);
    }
}

// The compiled file, new under a temporary name beside its own (code 28
// when it cannot be made).
CFile CreateCompiledFile(std::ostream& out, const std::string& compiled, std::string& tempName) {
    const int fd = CreateFileBeside(compiled, tempName);
    if (fd < 0) {
        out << "error opening " << compiled << "\n";
        RaiseError(28);
    }
    CFile file(::fdopen(fd, "w"));
    if (!file) {
        ::close(fd);
        ::unlink(tempName.c_str());
        out << "error opening " << compiled << "\n";
        RaiseError(28);
    }
    return file;
}

// Pass 2: every line with its symbols substituted, without comment lines
// and lines that begin with "$".
void WriteCompiledLines(defaultini& ini, std::FILE* in, std::FILE* outFile,
                        const Symbols& symbols) {
    ControlLineReader reader(in);
    std::string line;
    bool lineEnd = false;
    while (reader.Next(line, lineEnd)) {
        // A comment line vanishes; it never acts as an empty line.
        if (!line.empty() && line[0] == '#') continue;
        std::string text = " " + line;
        const bool hadComment = text.find('#', 1) != std::string::npos;
        ini.SubstituteSymbols(text, reader.LineNumber(), symbols.names, symbols.values,
                              static_cast<int>(symbols.names.size()));
        const std::string result = text.substr(1);
        if (!result.empty() && result[0] == '$') continue;
        std::fputs(result.c_str(), outFile);
        if (lineEnd || hadComment) std::fputc('\n', outFile);
    }
}

}  // namespace

void defaultini::CompileSymbols(const std::string& controlFileName, std::string& compiledFileName) {
    std::ostream& out = msg();
    out << "compiling symbols in control file " << controlFileName << "\n";
    const std::string compiled = controlFileName + ".$$$";
    if (compiled.size() > kMaxFileName) {
        out << "error opening " << compiled << "\n";
        RaiseError(28);
    }

    CFile in = CFile::Open(controlFileName, "r");
    if (!in) {
        out << "error opening " << controlFileName << "\n";
        RaiseError(28);
    }
    Symbols symbols;
    ReadSymbolDefinitions(*this, out, in, symbols);
    if (std::fseek(in.get(), 0L, SEEK_SET) != 0) {
        out << "error rewinding " << controlFileName << "\n";
        RaiseError(28);
    }
    std::clearerr(in.get());

    // The compiled file is written under a temporary name in its directory
    // and renamed when complete: no run ever reads a half-written file, and
    // a link standing at the name is replaced, not written through.
    std::string tempName;
    CFile outFile = CreateCompiledFile(out, compiled, tempName);
    try {
        WriteCompiledLines(*this, in, outFile, symbols);
    } catch (...) {
        outFile.Reset();
        ::unlink(tempName.c_str());
        throw;
    }

    if (!in.Close()) {
        outFile.Reset();
        ::unlink(tempName.c_str());
        out << "error closing " << controlFileName << "\n";
        RaiseError(11);
    }
    const bool writeFailed = std::ferror(outFile.get()) != 0;
    const bool closed = outFile.Close();
    if (writeFailed || !closed) {
        ::unlink(tempName.c_str());
        out << "error closing " << compiled << "\n";
        RaiseError(11);
    }
    if (std::rename(tempName.c_str(), compiled.c_str()) != 0) {
        ::unlink(tempName.c_str());
        out << "error opening " << compiled << "\n";
        RaiseError(28);
    }
    compiledFileName = compiled;
}
