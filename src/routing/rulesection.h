#pragma once
// The rule sections of the control file that reservoirs and abstractions
// read: "[abstraction_rule_reservoir_%d]" and
// "[abstraction_rule_abstraction_%d]". The line after the section line holds
// the row count N and the period ends, then N lines hold the key and one
// value per period.
#include <cstdio>
#include <string>

#include "routing/ruletable.h"

namespace routing {

// Finds the section by the first word of a line (the file rewound first)
// and reads the table with its slopes. With `nextLine` the line after the
// table is kept there (empty at the end of the file). Code 0, 34 (no such
// section, "section ... not found in control file"), or 39 (a line that is
// too long, holds no numbers where the table needs them, or ends early),
// with the message in `message`.
int ReadRuleSection(std::FILE* controlFile, const std::string& section, RuleTable& table,
                    std::string* nextLine, std::string& message);

}  // namespace routing
