/*
 * Reads the text of a single reservoir or abstraction entry, and the lines of rule sections, into
 * plain values. Entry parsers reset their output, look up a key, take the word or number after its
 * '=' and return 0 or a fault code with a finished message. Reservoir keys may stand in any order,
 * while an abstraction is read forward from its mode word, which decides what else is needed. The
 * rule line functions report failure by a bool and leave the message to the caller.
 */
#include "routing/elemententries.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "framework/keyedtext.h"
#include "routing/abstraction.h"

namespace routing {

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

std::size_t SkipBlanks(const std::string& text, std::size_t at) {
    while (at < text.size() && IsBlank(text[at])) ++at;
    return at;
}

// The word at `at` (after blanks), cut before a ')'; the offset after it.
std::string WordAt(const std::string& text, std::size_t& at) {
    // The offset is moved for the caller, so successive calls walk through the words. It ends
    // behind the uncut word: "a.txt)b" returns "a.txt" but skips the "b" as well.
    at = SkipBlanks(text, at);
    const std::size_t start = at;
    while (at < text.size() && !IsBlank(text[at])) ++at;
    std::string word = text.substr(start, at - start);
    const std::size_t paren = word.find(')');
    if (paren != std::string::npos) word.resize(paren);
    return word;
}

// Offset just after the first '=' that follows the key's first whole
// occurrence; npos when the key or the '=' is missing.
std::size_t AfterKeyEquals(const std::string& text, const std::string& key, std::size_t from = 0) {
    // FindKey works on the cut text, so its result counts from `from`, which is added back below.
    // `from` must not exceed the text size, or substr throws.
    const std::size_t at = keyedtext::FindKey(text.substr(from), key);
    if (at == std::string::npos) return std::string::npos;
    const std::size_t eq = text.find('=', from + at + key.size());
    return eq == std::string::npos ? eq : eq + 1;
}

// Leaves value untouched when no number starts at the offset. Leading blanks are skipped and text
// behind the number is ignored, so " 5 m" gives 5.
bool LeadingNumber(const std::string& text, std::size_t at, double& value) {
    const char* begin = text.c_str() + at;
    char* stop = nullptr;
    const double v = std::strtod(begin, &stop);
    if (stop == begin) return false;
    value = v;
    return true;
}

std::string Missing(const char* what, int number, const char* key) {
    return std::string("for ") + what + " " + std::to_string(number) + ": no \"" + key +
           " =\" found!\n";
}

std::string TooLong(const char* what, int number, const std::string& name) {
    return "file name of " + std::string(what) + " " + std::to_string(number) +
           " is too long (max. " + std::to_string(kMaxEntryFileName) + " chars): " + name + "\n";
}

}  // namespace

int ParseReservoirEntry(int number, const std::string& text, ReservoirEntry& e,
                        std::string& message) {
    e = ReservoirEntry{};
    message.clear();
    std::size_t at = AfterKeyEquals(text, "file");
    if (at != std::string::npos) e.outputFile = WordAt(text, at);
    // One test covers both a missing key and a key without a word after its '='.
    if (e.outputFile.empty()) {
        message = Missing("reservoir", number, "file");
        return 35;
    }
    if (e.outputFile.size() > kMaxEntryFileName) {
        message = TooLong("reservoir", number, e.outputFile);
        return 40;
    }
    // Each key is searched from the start of the text again, which is why their order in the entry
    // is free.
    at = AfterKeyEquals(text, "V0");
    if (at == std::string::npos || !LeadingNumber(text, at, e.initialVolume)) {
        message = Missing("reservoir", number, "V0");
        return 35;
    }
    at = AfterKeyEquals(text, "C0");
    if (at == std::string::npos) {
        message = Missing("reservoir", number, "C0");
        return 35;
    }
    // Stops at nine values or at the first thing that is no number: "C0 = 1.5 2 dTmin = 30" gives
    // 1.5 and 2, as strtod takes nothing from "dTmin".
    for (int k = 0; k < 9; ++k) {
        const char* begin = text.c_str() + at;
        char* stop = nullptr;
        const double c = std::strtod(begin, &stop);
        if (stop == begin) break;
        e.concentrations.push_back(c);
        // Back to an offset in the whole text, since begin is formed anew from it in the next
        // round.
        at = static_cast<std::size_t>(stop - text.c_str());
    }
    at = AfterKeyEquals(text, "dTmin");
    double dTmin = 0;
    // An absent or unreadable dTmin is no fault; the default set by the reset above stays.
    if (at != std::string::npos && LeadingNumber(text, at, dTmin)) e.dTmin = dTmin;
    return 0;
}

int ParseAbstractionEntry(int number, const std::string& text, AbstractionEntry& e,
                          std::string& message) {
    e = AbstractionEntry{};
    message.clear();
    const std::size_t eq = text.find('=');
    // The mode word follows the first '=', or opens the text when there is none. WordAt then
    // leaves the offset behind it, where the file name or the numbers are read.
    std::size_t at = eq == std::string::npos ? 0 : eq + 1;
    e.modeWord = WordAt(text, at);
    struct Mode {
        const char* word;
        int mode;
    };
    const Mode modes[] = {{"intern", kAbstractionIntern},
                          {"extern", kAbstractionExtern},
                          {"from_file", kAbstractionFromFile},
                          {"intern_with_rule", kAbstractionInternWithRule},
                          {"extern_with_rule", kAbstractionExternWithRule}};
    for (const Mode& m : modes)
        if (e.modeWord == m.word) e.mode = m.mode;
    // 0 means that no word matched, so the mode constants must all differ from 0.
    if (e.mode == 0) {
        message = "the modus \"" + e.modeWord + "\" is not supported for abstraction " +
                  std::to_string(number) + "\n";
        return 44;
    }
    // Returns the fault code and fills message as a side effect, so callers only have to pass the
    // 40 on.
    auto checkName = [&](const std::string& name) {
        if (name.size() <= kMaxEntryFileName) return 0;
        message = TooLong("abstraction", number, name);
        return 40;
    };
    // The name comes before the numbers, so this step must run first: it moves the offset past the
    // name for the plain "extern" mode below.
    if (e.mode == kAbstractionExtern || e.mode == kAbstractionExternWithRule) {
        e.outputFile = WordAt(text, at);
        if (e.outputFile.empty()) {
            message = "for abstraction " + std::to_string(number) +
                      ": no output file name after \"" + e.modeWord + "\" found!\n";
            return 35;
        }
        if (checkName(e.outputFile) != 0) return 40;
    }
    if (e.mode == kAbstractionIntern || e.mode == kAbstractionExtern) {
        // Residual flow, fraction and maximum, then the unit word.
        std::string rest = text.substr(at);
        // strtof stops at a comma and would find no number starting there. Replacing it in a copy
        // keeps the lengths equal: "0.1,0.5,2 m3/s" gives 0.1, 0.5, 2 and the unit "m3/s".
        for (char& c : rest)
            if (c == ',') c = ' ';
        float* const slots[3] = {&e.residualFlow, &e.fraction, &e.maxAbstraction};
        std::size_t p = 0;
        for (float* slot : slots) {
            const char* begin = rest.c_str() + p;
            char* stop = nullptr;
            const float v = std::strtof(begin, &stop);
            if (stop == begin) {
                message = "for abstraction " + std::to_string(number) + " (\"" + e.modeWord +
                          "\"): residual flow, fraction and maximum are needed\n";
                return 44;
            }
            *slot = v;
            p = static_cast<std::size_t>(stop - rest.c_str());
        }
        // May be empty: a missing unit word is not reported here.
        e.unitWord = WordAt(rest, p);
    }
    if (e.mode == kAbstractionFromFile) {
        // Moves behind each value found, so the three keys must stand in the order input_file,
        // column, output_file. A key placed earlier than its predecessor counts as missing.
        std::size_t from = 0;
        auto keyWord = [&](const char* key, std::string& word) {
            const std::size_t v = AfterKeyEquals(text, key, from);
            if (v == std::string::npos) return false;
            from = v;
            word = WordAt(text, from);
            return !word.empty();
        };
        std::string column;
        long value = 0;
        if (!keyWord("input_file", e.inputFile)) {
            message = Missing("abstraction", number, "input_file");
            return 35;
        }
        // The range is tested on the long, before the cast to int. A bad number gets the same
        // message as a missing key.
        if (!keyWord("column", column) || !keyedtext::LeadingInteger(column, value) || value < 0 ||
            value > 1000000) {
            message = Missing("abstraction", number, "column");
            return 35;
        }
        e.column = static_cast<int>(value);
        if (!keyWord("output_file", e.outputFile)) {
            message = Missing("abstraction", number, "output_file");
            return 35;
        }
        if (checkName(e.inputFile) != 0 || checkName(e.outputFile) != 0) return 40;
    }
    return 0;
}

// An empty line gives true with no numbers. After a failure the numbers before the bad word remain
// in the vector.
bool RuleLineNumbers(const std::string& line, std::vector<double>& numbers) {
    numbers.clear();
    for (const std::string& word : keyedtext::Words(line)) {
        // Keeps out words such as "inf", "nan" or "0x10", which contain other letters but which C
        // number conversions accept.
        if (word.find_first_not_of("0123456789.eE+-") != std::string::npos) return false;
        double v = 0;
        if (!keyedtext::ParseWholeDouble(word, v)) return false;
        numbers.push_back(v);
    }
    return true;
}

bool ParseRuleHeader(const std::string& line, RuleHeader& header) {
    header = RuleHeader{};
    std::vector<double> n;
    if (!RuleLineNumbers(line, n) || n.empty()) return false;
    // Tested before the cast, because converting a double outside the range of int is undefined.
    if (!(n[0] >= 1 && n[0] <= 1000000 && n[0] == std::floor(n[0]))) return false;
    header.rows = static_cast<int>(n[0]);
    // A single number after the row count is dropped without a check: "12 200" gives 12 rows and
    // one period ending on day 365, while "12 100 365" gives the ends 100 and 365.
    if (n.size() <= 2) {
        header.periodEnds = {365};
        return true;
    }
    for (std::size_t i = 1; i < n.size(); ++i) {
        if (!(n[i] >= 0 && n[i] <= 100000 && n[i] == std::floor(n[i]))) return false;
        header.periodEnds.push_back(static_cast<int>(n[i]));
    }
    return true;
}

bool ParseTargetCaps(const std::string& line, int periods, std::vector<float>& caps) {
    // Indexed by period from 1; element 0 is not filled from the line. -1 marks a period without a
    // number: three periods and "TargetCap = 5 7" give -1, 5, 7, -1.
    caps.assign(static_cast<std::size_t>(periods) + 1, -1.0f);
    const std::size_t at = line.find("TargetCap");
    if (at == std::string::npos) return false;
    const std::size_t eq = line.find('=', at);
    // The word without a '=' still counts as a cap line, with each cap left at -1.
    if (eq == std::string::npos) return true;
    const char* p = line.c_str() + eq + 1;
    for (int k = 1; k <= periods; ++k) {
        char* stop = nullptr;
        const float v = std::strtof(p, &stop);
        if (stop == p) break;
        caps[static_cast<std::size_t>(k)] = v;
        p = stop;
    }
    return true;
}

}  // namespace routing
