/*
 * Turns one joined description text into numbers, words and raw entry texts by searching for
 * keywords and reading forward from each one found. Parsing counts the elements first, reads the
 * TG entry, then makes a separate pass from the start of the text for each kind of entry. A pass
 * finds its keyword, bounds a Reader by the next keyword of any kind and takes the values in the
 * order they stand. The first missing value ends the parse with a reason, and the output then
 * holds what was stored up to that point.
 */
#include "routing/descriptiontext.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace routing {

namespace {

// Each word here both ends the entry before it and marks a line as part of the list, so adding or
// dropping one moves the entry bounds for every reader below.
constexpr std::string_view kKeywords[] = {"TG", "OL", "SUMTRIB", "ZL", "AL", "SP"};

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Letters, digits and the characters of a file name.
bool IsNameChar(char c) {
    // The cast is needed because isalnum is undefined for negative values, which a plain char can
    // hold for bytes above 127.
    return std::isalnum(static_cast<unsigned char>(c)) || std::strchr("_.-/\\~", c) != nullptr;
}

bool IsWhite(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

// Looks at the characters on both sides of a match that must lie inside the text. For "SP1.dat"
// the digit is skipped, the '.' is a name character and the match is refused; for "OL3 =" the
// blank after the digit accepts it.
bool IsWordAt(std::string_view text, std::size_t at, std::size_t length) {
    if (at > 0 && IsNameChar(text[at - 1])) return false;
    std::size_t after = at + length;
    // A code written right after the keyword ("OL3") belongs to it.
    while (after < text.size() && IsDigit(text[after])) ++after;
    return after >= text.size() || !IsNameChar(text[after]);
}

// Offset of the first whole keyword of any kind at or after `from`.
std::size_t NextKeyword(std::string_view text, std::size_t from) {
    // npos is the largest offset, so a keyword that is not found loses the comparison below
    // without a test of its own.
    std::size_t next = std::string_view::npos;
    for (std::string_view k : kKeywords) {
        const std::size_t at = FindKeyword(text, k, from);
        if (at < next) next = at;
    }
    return next;
}

// A cursor over the text of one entry, [position, end).
struct Reader {
    // The whole text, not a cut of it: the offsets stay valid for the callers, which go on
    // searching from them.
    std::string_view text;
    std::size_t position = 0;
    std::size_t end = 0;

    void SkipWhite() {
        while (position < end && IsWhite(text[position])) ++position;
    }
    // The text from the cursor to the end, for the C conversions.
    std::string Rest() const { return std::string(text.substr(position, end - position)); }

    bool Integer(long& value) {
        SkipWhite();
        // strtol needs a terminated string, which a string_view does not promise. The copy also
        // stops at the end of the entry, so a number cannot run into the next one.
        const std::string rest = Rest();
        if (rest.empty()) return false;
        char* stop = nullptr;
        // strtol leaves errno alone on success, so an old ERANGE would otherwise look like an
        // overflow of this number.
        errno = 0;
        const long v = std::strtol(rest.c_str(), &stop, 10);
        if (stop == rest.c_str() || errno == ERANGE) return false;
        // The cursor stops right behind the digits; text glued to the number stays for the next
        // read.
        position += static_cast<std::size_t>(stop - rest.c_str());
        value = v;
        return true;
    }
    bool Int(int& value) {
        long v = 0;
        // A value outside int fails after Integer has already moved the cursor, so a caller must
        // give up rather than read on.
        if (!Integer(v) || v < INT_MIN || v > INT_MAX) return false;
        value = static_cast<int>(v);
        return true;
    }
    bool Float(float& value) {
        SkipWhite();
        const std::string rest = Rest();
        if (rest.empty()) return false;
        char* stop = nullptr;
        const float v = std::strtof(rest.c_str(), &stop);
        if (stop == rest.c_str()) return false;
        position += static_cast<std::size_t>(stop - rest.c_str());
        value = v;
        return true;
    }
    bool Word(std::string& word) {
        SkipWhite();
        const std::size_t start = position;
        while (position < end && !IsWhite(text[position])) ++position;
        word = std::string(text.substr(start, position - start));
        return !word.empty();
    }
    // Moves the cursor past the next "=" of the entry.
    bool PastEquals() {
        // The search covers the whole text, so a '=' of a later entry can turn up; the test
        // against end refuses it and leaves the cursor where it was.
        const std::size_t at = text.find('=', position);
        if (at == std::string_view::npos || at >= end) return false;
        position = at + 1;
        return true;
    }
    // The number after the next "=".
    bool ValueAfterEquals(float& value) { return PastEquals() && Float(value); }
};

// Offset just after the keyword found at `at` and the end of its entry:
// the next keyword of the text after it, or the end of the text.
Reader EntryAt(std::string_view text, std::size_t at, std::string_view keyword) {
    // The cursor starts on the character after the keyword. For "OL 3 = 1 ZL 4" the entry of OL is
    // [2, 9), with 9 being the offset of "ZL".
    Reader r{text, at + keyword.size(), text.size()};
    const std::size_t next = NextKeyword(text, at + keyword.size());
    if (next != std::string_view::npos) r.end = next;
    return r;
}

std::string EntryName(std::string_view keyword, int code) {
    return std::string(keyword) + " " + std::to_string(code);
}

// The ten channel values in the order of the description text.
bool ReadChannelValues(Reader& r, channel::ChannelParameters& p, const std::string& entry,
                       std::string& error) {
    // The position in this array alone decides which field a number goes to. Names written before
    // the '=' are not compared, so a changed order here would silently swap values.
    float* const slots[10] = {&p.kMain,         &p.kFlood,      &p.mainWidth,    &p.floodWidth,
                              &p.bankfullDepth, &p.mainManning, &p.floodManning, &p.slope,
                              &p.length,        &p.area};
    for (int i = 0; i < 10; ++i) {
        // When the '=' is missing, i is the number of values already read: with seven in the entry
        // the message says 7. The message for a bad number counts from 1 instead.
        if (!r.PastEquals()) {
            error = "entry " + entry + " holds " + std::to_string(i) +
                    " of its ten channel values (each after an '=' before the next entry)";
            return false;
        }
        if (!r.Float(*slots[i])) {
            error = "value " + std::to_string(i + 1) + " of the ten channel values of entry " +
                    entry + " is no number";
            return false;
        }
    }
    return true;
}

// Serves both channel kinds; count is an upper limit on the entries read. Entries finished before
// a failure stay in the vector.
bool ReadTributaries(std::string_view text, std::string_view keyword, int count,
                     std::vector<TributaryEntry>& entries, std::string& error) {
    std::size_t from = 0;
    for (int n = 0; n < count; ++n) {
        const std::size_t at = FindKeyword(text, keyword, from);
        if (at == std::string_view::npos) break;
        Reader r = EntryAt(text, at, keyword);
        TributaryEntry e;
        if (!r.Int(e.code)) {
            error = "no subbasin code after " + std::string(keyword);
            return false;
        }
        const std::string name = EntryName(keyword, e.code);
        if (keyword == "SUMTRIB") {
            // The further subbasins: a code after every "&" up to the first "(".
            std::size_t stop = text.find('(', r.position);
            // Without a "(" in this entry the codes may stand anywhere up to its end; a "(" of a
            // later entry must not widen the range.
            if (stop == std::string_view::npos || stop > r.end) stop = r.end;
            // A missing '&' gives npos, which is not below stop and so ends the loop. "SUMTRIB 3 &
            // 5 & 7 (" yields code 3 and the members 5 and 7.
            for (std::size_t amp = text.find('&', r.position); amp < stop;
                 amp = text.find('&', r.position)) {
                r.position = amp + 1;
                const std::size_t keep = r.end;
                // Narrowed for this one read so that a code cannot be taken from behind the "(".
                // The old end must come back afterwards, as the channel values lie beyond it.
                r.end = stop;
                int member = 0;
                const bool ok = r.Int(member);
                r.end = keep;
                if (!ok) {
                    error = "no subbasin code after an '&' of entry " + name;
                    return false;
                }
                e.members.push_back(member);
            }
        }
        if (!ReadChannelValues(r, e.values, name, error)) return false;
        entries.push_back(std::move(e));
        // The cursor is still inside this entry and behind its keyword, so the next search cannot
        // find the same entry again.
        from = r.position;
    }
    return true;
}

bool ReadInflows(std::string_view text, int count, std::vector<InflowEntry>& entries,
                 std::string& error) {
    std::size_t from = 0;
    for (int n = 0; n < count; ++n) {
        const std::size_t at = FindKeyword(text, "ZL", from);
        if (at == std::string_view::npos) break;
        Reader r = EntryAt(text, at, "ZL");
        InflowEntry e;
        if (!r.Int(e.number)) {
            error = "no inflow number after ZL";
            return false;
        }
        const std::string name = EntryName("ZL", e.number);
        // The mode takes up the first '=' of the entry, so the channel values start at the second
        // one. The arguments of a mode follow its word directly, without a '='.
        if (!r.PastEquals() || !r.Word(e.modeWord)) {
            error = "entry " + name + " has no mode (constant, intern or extern) after an '='";
            return false;
        }
        if (e.modeWord == "constant") {
            if (!r.Float(e.constant)) {
                error = "entry " + name + " has no inflow value after \"constant\"";
                return false;
            }
        } else if (e.modeWord == "extern") {
            // Integer takes a long by reference, and int64_t is another type on some platforms, so
            // the value goes through a local.
            long startRow = 0;
            if (!r.Word(e.fileName) || !r.Integer(startRow) || !r.Int(e.startColumn)) {
                error = "entry " + name +
                        " needs a file name, a start row and a start column after \"extern\"";
                return false;
            }
            e.startRow = startRow;
        } else if (e.modeWord != "intern") {
            // An unknown mode: the caller refuses the entry by its word.
            entries.push_back(std::move(e));
            from = r.position;
            continue;
        }
        if (!ReadChannelValues(r, e.values, name, error)) return false;
        entries.push_back(std::move(e));
        from = r.position;
    }
    return true;
}

bool ReadElements(std::string_view text, std::string_view keyword, int count,
                  std::vector<ElementEntry>& entries, std::string& error) {
    std::size_t from = 0;
    for (int n = 0; n < count; ++n) {
        const std::size_t at = FindKeyword(text, keyword, from);
        if (at == std::string_view::npos) break;
        Reader r = EntryAt(text, at, keyword);
        ElementEntry e;
        if (!r.Int(e.number)) {
            error = "no number after " + std::string(keyword);
            return false;
        }
        // Kept unparsed, starting right behind the number: "AL 2 = intern 1" gives " = intern 1".
        e.text = r.Rest();
        entries.push_back(std::move(e));
        // The next keyword starts exactly at this offset, and FindKeyword includes its start.
        from = r.end;
    }
    return true;
}

}  // namespace

// Tries each plain match in turn and moves on by one character after a refused one. An empty
// keyword would match at every offset, hence the early return.
std::size_t FindKeyword(std::string_view text, std::string_view keyword, std::size_t from) {
    if (keyword.empty()) return std::string_view::npos;
    for (std::size_t at = text.find(keyword, from); at != std::string_view::npos;
         at = text.find(keyword, at + 1))
        if (IsWordAt(text, at, keyword.size())) return at;
    return std::string_view::npos;
}

int CountKeyword(std::string_view text, std::string_view keyword) {
    int n = 0;
    for (std::size_t at = FindKeyword(text, keyword); at != std::string_view::npos;
         at = FindKeyword(text, keyword, at + keyword.size()))
        ++n;
    return n;
}

bool HasKeyword(std::string_view text, std::string_view keyword) {
    return FindKeyword(text, keyword) != std::string_view::npos;
}

// A '&' alone does not make a line part of the list.
bool IsDescriptionLine(std::string_view line) {
    for (std::string_view k : kKeywords)
        if (HasKeyword(line, k)) return true;
    return false;
}

// Stepping by one character instead of the pattern's length is what counts overlaps: "aa" is found
// twice in "aaa".
int CountOccurrences(std::string_view text, std::string_view pattern) {
    if (pattern.empty()) return 0;
    int n = 0;
    for (std::size_t at = text.find(pattern); at != std::string_view::npos;
         at = text.find(pattern, at + 1))
        ++n;
    return n;
}

ElementCounts CountElements(std::string_view text) {
    ElementCounts c;
    c.ol = CountKeyword(text, "OL");
    c.sumtrib = CountKeyword(text, "SUMTRIB");
    // Counted over the whole text, also behind a "(" and in other entries, so this can exceed the
    // number of members read later.
    c.members = CountOccurrences(text, "&");
    c.zl = CountKeyword(text, "ZL");
    c.al = CountKeyword(text, "AL");
    c.sp = CountKeyword(text, "SP");
    return c;
}

bool ParseDescriptionText(std::string_view text, DescriptionText& d, std::string& error) {
    d = DescriptionText{};
    error.clear();
    // The passes below find entries by the same word rule as these counts, so the counts are what
    // bounds them.
    d.counts = CountElements(text);
    const std::size_t at = FindKeyword(text, "TG");
    if (at == std::string_view::npos) {
        error = "no TG entry";
        return false;
    }
    // Further TG entries are not read, but they still end the entry before them.
    Reader r = EntryAt(text, at, "TG");
    if (!r.Int(d.subbasinCode)) {
        error = "no subbasin code after TG";
        return false;
    }
    if (!r.ValueAfterEquals(d.area) || !r.ValueAfterEquals(d.areaFactor)) {
        error = "entry " + EntryName("TG", d.subbasinCode) +
                " needs the catchment area and the area factor, each after an '='";
        return false;
    }
    // The && chain keeps the order and stops at the first failure, so error holds the reason of
    // that pass. An inflow with an unknown mode word does not fail here.
    return ReadTributaries(text, "OL", d.counts.ol, d.tributaries, error) &&
           ReadTributaries(text, "SUMTRIB", d.counts.sumtrib, d.summed, error) &&
           ReadInflows(text, d.counts.zl, d.inflows, error) &&
           ReadElements(text, "AL", d.counts.al, d.abstractions, error) &&
           ReadElements(text, "SP", d.counts.sp, d.reservoirs, error);
}

}  // namespace routing
