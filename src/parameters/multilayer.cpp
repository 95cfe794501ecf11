/*
 * Turns the text of one multilayer land-use entry into a record: code and name from the words
 * before the brace, then the layer codes and two optional coefficients found by key. Inside the
 * parser a failed step throws a local marker type, and one handler prints the entry text and
 * raises 110. A missing layer key is reported before that block and raises the same code directly.
 */
#include "parameters/multilayer.h"

#include <cerrno>
#include <climits>
#include <cstdlib>

#include "framework/errorcode.h"
#include "framework/keyedtext.h"
#include "framework/strhelp.h"
#include "parameters/landuse.h"

using namespace keyedtext;

namespace {

struct EntryFailure {};

bool AllWhite(const char* p) {
    for (; *p != '\0'; ++p)
        if (std::string(kWhiteSpace).find(*p) == std::string::npos) return false;
    return true;
}

}  // namespace

bool ReadKeyIntList(const MultilayerLanduseEntry& record, std::ostream& out,
                    const std::string& text, const std::string& key, std::vector<int32_t>& list,
                    int32_t& count) {
    // Position 0 is reserved for the count, so "3, 7;12" ends as 3, 3, 7, 12 with count 3. An
    // absent key is no error here: the result is true with count 0, and the caller decides.
    list.assign(1, 0);
    count = 0;
    std::string value;
    if (!KeyValueText(text, key, value)) return true;
    std::vector<std::string> parts;
    SplitString(value, ",;", parts, false);
    for (const std::string& part : parts) {
        const char* start = part.c_str();
        char* end = nullptr;
        // strtol sets errno on overflow but does not clear it, so an older ERANGE would make a
        // good code look out of range.
        errno = 0;
        long v = std::strtol(start, &end, 10);
        // A part that does not begin with a number is no layer.
        if (end == start) continue;
        // Anything but white space after the number refuses the whole list: "3 4" stops at the
        // blank before 4. The limits matter where long is wider than int.
        if (!AllWhite(end) || errno == ERANGE || v > INT_MAX || v < INT_MIN) {
            std::string shown = part;
            const std::size_t first = shown.find_first_not_of(kWhiteSpace);
            const std::size_t last = shown.find_last_not_of(kWhiteSpace);
            shown = shown.substr(first, last - first + 1);
            out << "multilayer_landuse_table code " << record.code << ": \"" << shown << "\" in "
                << key
                << " is not one land use code; the layer codes have to be separated by \",\"\n";
            return false;
        }
        list.push_back(static_cast<int32_t>(v));
    }
    count = static_cast<int32_t>(list.size()) - 1;
    list[0] = count;
    return true;
}

void ParseMultilayerLanduseEntry(MultilayerLanduseEntry& record, std::ostream& out,
                                 const std::string& text) {
    if (!HasKey(text, "Landuse_Layers")) {
        out << "multiple landuse table: parameter Landuse_Layers not found " << text << "\n";
        RaiseError(110);
    }
    try {
        const std::size_t brace = text.find('{');
        const std::vector<std::string> words =
            Words(brace == std::string::npos ? text : text.substr(0, brace));
        // Code and name come first because the later messages identify the entry by record.code.
        if (!ReadCodeAndName(words, record.code, record.name)) throw EntryFailure{};

        int32_t count = 0;
        if (!ReadKeyIntList(record, out, text, "Landuse_Layers", record.Landuse_Layers, count))
            throw EntryFailure{};
        // A value without any number passes ReadKeyIntList as true, so it is caught here.
        if (count < 1) {
            out << "multilayer_landuse_table code " << record.code
                << ": no land use code found in Landuse_Layers\n";
            throw EntryFailure{};
        }
        record.layerCount = count;
        record.layerCodes = record.Landuse_Layers;

        std::string value;
        double v = 0;
        // The default stands only when the key is absent; a value LeadingDouble cannot read gives
        // 0.
        record.k_extinct = 0.3;
        if (KeyValueText(text, "k_extinct", value))
            record.k_extinct = LeadingDouble(value, v) ? v : 0;
        record.LAI_scale = 10.0;
        if (KeyValueText(text, "LAI_scale", value))
            record.LAI_scale = LeadingDouble(value, v) ? v : 0;
    } catch (const EntryFailure&) {
        out << "multilayer_landuse_table code " << record.code
            << ": some parameters couldn't be read\n"
            << text << "\n";
        RaiseError(110);
    }
}
