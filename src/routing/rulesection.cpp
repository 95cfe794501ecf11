/*
 * Finds one rule section in the control file and turns its lines into a filled RuleTable. The
 * header line comes first because its row count and period ends fix the table's size; the row
 * lines then supply a key and one value per period, and the slopes are derived once the rows are
 * in. A failure returns at once with its code, the reason left in message.
 */
#include "routing/rulesection.h"

#include "framework/keyedtext.h"
#include "routing/elemententries.h"

namespace routing {

int ReadRuleSection(std::FILE* controlFile, const std::string& section, RuleTable& table,
                    std::string* nextLine, std::string& message) {
    message.clear();
    std::rewind(controlFile);
    std::string line;
    bool found = false;
    while (keyedtext::ReadLine(controlFile, line)) {
        const std::vector<std::string> words = keyedtext::Words(line);
        if (!words.empty() && words[0] == section) {
            found = true;
            break;
        }
    }
    if (!found) {
        message = "section " + section + " not found in control file\n";
        return 34;
    }
    auto readTableLine = [&](const char* what) {
        if (!keyedtext::ReadLine(controlFile, line)) {
            message = "section " + section + " ends before its " + what + "\n";
            return false;
        }
        if (keyedtext::LineLength(line) > keyedtext::kMaxLineLength) {
            message = "a line of section " + section + " is too long (max. " +
                      std::to_string(keyedtext::kMaxLineLength) + " chars)\n";
            return false;
        }
        return true;
    };
    if (!readTableLine("first line")) return 39;
    RuleHeader header;
    if (!ParseRuleHeader(line, header)) {
        message = "the first line of section " + section +
                  " needs the number of rows (1 or more) and whole period ends: " + line;
        return 39;
    }
    const int periods = static_cast<int>(header.periodEnds.size());
    // The product is taken in double because an int product could overflow before the comparison;
    // 2000000 rows of 6 periods make 12000000 and are refused before memory is taken for them.
    if (static_cast<double>(header.rows) * periods > 1e7) {
        message = "section " + section + ": " + std::to_string(header.rows) + " rows of " +
                  std::to_string(periods) + " periods are more than a rule table can hold\n";
        return 39;
    }
    // The caller's table is untouched up to here; a bad row further down leaves it partly filled,
    // with its slopes still 0.
    table = MakeRuleTable(header.rows, periods);
    for (int p = 1; p <= periods; ++p)
        table.periodEnds[static_cast<std::size_t>(p)] =
            header.periodEnds[static_cast<std::size_t>(p - 1)];
    std::vector<double> numbers;
    for (int r = 1; r <= header.rows; ++r) {
        const std::string what = "row " + std::to_string(r);
        if (!readTableLine(what.c_str())) return 39;
        // Numbers beyond periods + 1 are ignored. With 2 periods the numbers 10, 1.5, 2 give key
        // 10, value 1.5 for period 1 and 2 for period 2.
        if (!RuleLineNumbers(line, numbers) ||
            numbers.size() < static_cast<std::size_t>(periods) + 1) {
            message = "row " + std::to_string(r) + " of section " + section + " needs " +
                      std::to_string(periods + 1) + " numbers: " + line;
            return 39;
        }
        table.keys[static_cast<std::size_t>(r)] = static_cast<float>(numbers[0]);
        for (int p = 1; p <= periods; ++p)
            table.values[static_cast<std::size_t>(p)][static_cast<std::size_t>(r)] =
                static_cast<float>(numbers[static_cast<std::size_t>(p)]);
    }
    ComputeRuleSlopes(table);
    if (nextLine != nullptr && !keyedtext::ReadLine(controlFile, *nextLine)) nextLine->clear();
    return 0;
}

}  // namespace routing
