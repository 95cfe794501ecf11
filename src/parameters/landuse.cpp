/*
 * Turns the text of one land use into a filled LanduseTableEntry, either from a block of keys in
 * braces (ParseLanduseEntry) or from a plain line of words (ReadOldLanduseEntry). For a block, the
 * method number decides which keys are read, and a BlockReader looks them up in the body while the
 * shared record fills up step by step. The order matters: method first, then code and name for the
 * messages, then the sample days, whose count fixes the length of the series read later. Sample
 * days and series use positions 1..n, and position 0 repeats the last sample, with its day moved
 * back by 366. A failed read inside a block is thrown as EntryFailure and ends in one general
 * message and error 29.
 */
#include "parameters/landuse.h"

#include "framework/errorcode.h"
#include "framework/keyedtext.h"

using namespace keyedtext;

namespace {

// Delimiters of a day list: white space (line ends included), ';' and ','.
constexpr const char* kDayListDelimiters = " \t\r\n\v\f;,";

// Raised inside an entry reader to reach the entry's general message.
struct EntryFailure {};

// DynamicPhenology_N becomes N + 2, so "DynamicPhenology_3" is method 5; the tests on
// record.method below use these numbers. 1 is missing here because ReadOldLanduseEntry sets it for
// line entries, and 0 means the word is unknown.
int MethodFromWord(const std::string& word) {
    if (word == "VariableDayCount") return 2;
    if (word == "DynamicPhenology_1") return 3;
    if (word == "DynamicPhenology_2") return 4;
    if (word == "DynamicPhenology_3") return 5;
    if (word == "DynamicPhenology_4") return 6;
    return 0;
}

// Key reading of one block body by the value-text rule.
class BlockReader {
public:
    // Keeps references, not copies: the record, the stream and the body must outlive the reader.
    // Because the record is looked at on each call, a code or sample count stored after
    // construction is seen by later reads and messages.
    BlockReader(LanduseTableEntry& record, std::ostream& out, const std::string& body)
        : record_(record), out_(out), body_(body) {}

    // Leaves the entry through the catch in ParseLanduseEntry, which prints the general message. A
    // reader with something more specific to say must write it before calling this.
    [[noreturn]] static void Fail() { throw EntryFailure{}; }

    bool Has(const char* key) const { return HasKey(body_, key); }

    // The absent value stands in for a missing value text, not for an unreadable one: a key whose
    // text starts with no number yields 0. For "SR_K_ST" that means 10 without the key, but 0 with
    // a text such as "abc".
    double Number(const char* key, double absent) const {
        std::string value;
        if (!KeyValueText(body_, key, value)) return absent;
        double v = 0;
        return LeadingDouble(value, v) ? v : 0.0;
    }

    // Follows the same rule as Number: absent without a value text, 0 when the text holds no
    // leading integer.
    int32_t Integer(const char* key, int32_t absent) const {
        std::string value;
        if (!KeyValueText(body_, key, value)) return absent;
        long v = 0;
        return LeadingInteger(value, v) ? static_cast<int32_t>(v) : 0;
    }

    // Tests that the key is present, not that its text is a number. It fails without naming the
    // key, so the general message is the only one for it.
    float RequiredNumber(const char* key) const {
        if (!Has(key)) Fail();
        return static_cast<float>(Number(key, 0));
    }

    // Only writes the line and returns; the callers follow it with Fail.
    void ReportMissing(const char* key) const {
        out_ << "parameter \"" << key << "\" not found for land use " << record_.code << "\n";
    }

    float NumberWithMessage(const char* key) const {
        if (!Has(key)) {
            ReportMissing(key);
            Fail();
        }
        return static_cast<float>(Number(key, 0));
    }

    // The key's number; absent: `fallback`, with a message.
    float NumberOrDefault(const char* key, double fallback) const {
        // A key that is present wins over the fallback even when its text reads as 0, and then no
        // message is written.
        if (Has(key)) return static_cast<float>(Number(key, 0));
        out_ << "parameter \"" << key << "\" not found for land use " << record_.code
             << "; Using default of " << fallback << "\n";
        return static_cast<float>(fallback);
    }

    int32_t IntegerWithMessage(const char* key) const {
        if (!Has(key)) {
            ReportMissing(key);
            Fail();
        }
        return Integer(key, 0);
    }

    // A series of JulDaysCount values; absent: required fails, otherwise
    // every position holds `absent`.
    void Series(const char* key, std::vector<float>& series, bool required, float absent) const {
        // Needs JulDaysCount, so ReadJulDays must have run for this record; ReadCommonKeys sees to
        // that before any series is read.
        const int n = record_.JulDaysCount;
        int result = ReadKeySeries(body_, key, series, n);
        if (result == 1) return;
        if (result == 0) {
            if (required) Fail();
            // One element more than there are sample days, so that a defaulted series has the same
            // positions 0..n as one that was read.
            series.assign(static_cast<std::size_t>(n) + 1, absent);
            return;
        }
        // Reached when the key is there but its values don't fit. This fails for an optional
        // series too: the default covers a missing key, not a malformed one.
        out_ << "parameter \"" << key << "\" of land use " << record_.code << ": " << n
             << " values separated by white space expected\n";
        Fail();
    }

    // Three coefficients into positions 1..3, position 0 a copy of 3.
    void Coefficients(const char* key, std::vector<float>& c) const {
        std::string value;
        if (!KeyValueText(body_, key, value)) {
            // The getters hand out positions 1 to 3, so without the key the coefficients are
            // 0.0198, 0.712 and 0.142.
            c = {0.0f, 0.0198f, 0.712f, 0.142f};
            return;
        }
        std::vector<double> v;
        if (!ReadDoubles(value, 3, v)) {
            out_ << "parameter \"" << key << "\" of land use " << record_.code
                 << ": 3 values separated by white space expected\n";
            Fail();
        }
        // The values "a b c" are stored as {c, a, b, c}, which puts the first coefficient at
        // position 1.
        c = {static_cast<float>(v[2]), static_cast<float>(v[0]), static_cast<float>(v[1]),
             static_cast<float>(v[2])};
    }

    int32_t Cultivation() const {
        std::string value;
        if (!KeyValueText(body_, "SR_cultivation", value)) return 3;
        if (value.find("other") != std::string::npos) return 3;
        // Must be tested before "conserving", which is contained in "nonconserving"; in the other
        // order a nonconserving land use would get 1 instead of 2. A missing key counts as 3, like
        // "other".
        if (value.find("nonconserving") != std::string::npos) return 2;
        if (value.find("conserving") != std::string::npos) return 1;
        out_ << "no valid value for parameter \"SR_cultivation\" for land use " << record_.code
             << "\n";
        Fail();
    }

private:
    LanduseTableEntry& record_;
    std::ostream& out_;
    const std::string& body_;
};

std::vector<float> Filled(std::size_t size, float value) { return std::vector<float>(size, value); }

}  // namespace

// Accepts 0..JulDaysCount, position 0 being the last sample day one year back. The size test
// covers a record whose days aren't filled yet. A result of -1 can also be a stored day: a last
// sample day of 365 puts 365 - 366 = -1 at position 0.
int32_t LanduseTableEntry::GetJulDay(int i) const noexcept {
    if (i < 0 || i > JulDaysCount || static_cast<std::size_t>(i) >= JulDays.size()) return -1;
    return JulDays[static_cast<std::size_t>(i)];
}

float LanduseTableEntry::GetAltDep(int i) const noexcept {
    if (i < 0 || i > JulDaysCount || static_cast<std::size_t>(i) >= AltDep.size()) return 0;
    return AltDep[static_cast<std::size_t>(i)];
}

// The thresholds belong to method 5 alone; with another method, or outside the samples, the result
// is -1.
float LanduseTableEntry::GetForcingThreshold(int i) const noexcept {
    if (method != 5 || i < 0 || i > JulDaysCount ||
        static_cast<std::size_t>(i) >= ForcingThreshold.size())
        return -1;
    return ForcingThreshold[static_cast<std::size_t>(i)];
}

// Hands out a pointer to the record's own list, which stays valid only as long as the record does.
// The days are at positions 1..count; with count 0 the list still has one element, -9999, that is
// no day.
void LanduseTableEntry::GetSoilTillage(int32_t& count, const std::vector<int32_t>*& days) const {
    count = SoilTillageCount;
    days = &SoilTillage;
}

// Gives zeros until the coefficients have been read, since a filled list has four elements.
void LanduseTableEntry::GetSR_rough_coeff1(float& c1, float& c2, float& c3) const noexcept {
    c1 = SR_rough_coeff1.size() > 3 ? SR_rough_coeff1[1] : 0;
    c2 = SR_rough_coeff1.size() > 3 ? SR_rough_coeff1[2] : 0;
    c3 = SR_rough_coeff1.size() > 3 ? SR_rough_coeff1[3] : 0;
}

void LanduseTableEntry::GetSR_rough_coeff2(float& c1, float& c2, float& c3) const noexcept {
    c1 = SR_rough_coeff2.size() > 3 ? SR_rough_coeff2[1] : 0;
    c2 = SR_rough_coeff2.size() > 3 ? SR_rough_coeff2[2] : 0;
    c3 = SR_rough_coeff2.size() > 3 ? SR_rough_coeff2[3] : 0;
}

float LanduseTableEntry::InterpolateLinear(double x1, double y1, double x2, double y2,
                                           double x) noexcept {
    // Two samples on the same day would divide by zero, so the first value is taken. Otherwise the
    // nearer sample weighs more: from (100, 1) to (200, 3), x = 150 gives 3 * 50/100 + 1 * 50/100
    // = 2. An x outside the two points is extrapolated, not clamped.
    if (x2 - x1 == 0) return static_cast<float>(y1);
    return static_cast<float>(y2 * (x - x1) / (x2 - x1) + y1 * (x2 - x) / (x2 - x1));
}

// Returns 1 when the series was read, 0 when the key has no value text and -1 when the count is
// below 1 or the values can't be read. The series is changed only on 1. With count 4, "1 2 3 4"
// becomes {4, 1, 2, 3, 4}.
int ReadKeySeries(const std::string& body, const std::string& key, std::vector<float>& series,
                  int count) {
    std::string value;
    if (!KeyValueText(body, key, value)) return 0;
    std::vector<double> v;
    if (count < 1 || !ReadDoubles(value, count, v)) return -1;
    series.assign(static_cast<std::size_t>(count) + 1, 0.0f);
    for (int i = 1; i <= count; ++i) series[i] = static_cast<float>(v[i - 1]);
    series[0] = series[count];
    return 1;
}

// Expects record.method to be set, because method 5 has extra rules for the days. On false the
// record may already hold the new days; ReadCommonKeys then gives up the entry.
bool ReadJulDays(LanduseTableEntry& record, std::ostream& out, const std::string& body) {
    std::string value;
    if (!KeyValueText(body, "JulDays", value)) return false;
    // The number of words decides how many samples the entry has, and so how many values its
    // series must supply.
    const int n = CountWords(value, kDayListDelimiters);
    if (n < 1) return false;
    std::vector<long> days;
    if (!ReadIntegers(value, n, days)) {
        out << "parameter \"JulDays\" of land use " << record.code << ": " << n
            << " whole days separated by white space expected\n";
        return false;
    }
    record.JulDaysCount = n;
    record.JulDays.assign(static_cast<std::size_t>(n) + 1, 0);
    for (int i = 1; i <= n; ++i) record.JulDays[i] = static_cast<int32_t>(days[i - 1]);
    // Places the last sample before the first one, so that days early in the year lie between two
    // samples: for 10, 100, 200, 300 position 0 becomes 300 - 366 = -66.
    record.JulDays[0] = record.JulDays[n] - 366;
    record.fixpointDays = record.JulDays;
    // Method 5 must cover the whole year with its samples. With a last day of 366, position 0
    // becomes 0, directly before the required first day 1.
    if (record.method == 5) {
        if (record.JulDays[1] != 1) {
            out << "Error in Landuse Table (Code: " << record.code
                << "): for Method DynamicPhenology_3 the first sample day (JulDay) must be 1 "
                   "and not "
                << record.JulDays[1] << "\n";
            return false;
        }
        if (record.JulDays[n] != 366) {
            out << "Error in Landuse Table (Code: " << record.code
                << "): for Method DynamicPhenology_3 the last sample day (JulDay) must be 366 "
                   "and not "
                << record.JulDays[n] << "\n";
            return false;
        }
    }
    return true;
}

bool ReadSoilTillage(LanduseTableEntry& record, const std::string& body) {
    std::string value;
    const int m =
        KeyValueText(body, "SoilTillage", value) ? CountWords(value, kDayListDelimiters) : 0;
    // A missing key and an empty list both mean no tillage, which is no error. The list keeps one
    // element so that position 0 exists.
    if (m == 0) {
        record.SoilTillageCount = 0;
        record.SoilTillage.assign(1, -9999);
        return true;
    }
    std::vector<long> days;
    // Returns before the record is touched; ReadSoilSurfaceKeys writes the message.
    if (!ReadIntegers(value, m, days)) return false;
    record.SoilTillageCount = m;
    record.SoilTillage.assign(static_cast<std::size_t>(m) + 1, 0);
    for (int i = 1; i <= m; ++i) record.SoilTillage[i] = static_cast<int32_t>(days[i - 1]);
    // Same wrap as for the sample days: 90 and 280 are stored as {-86, 90, 280}.
    record.SoilTillage[0] = record.SoilTillage[m] - 366;
    return true;
}

namespace {

// The keys of every block entry up to its sample days.
void ReadCommonKeys(LanduseTableEntry& record, const BlockReader& key, std::ostream& out,
                    const std::string& body) {
    record.RootDist = key.RequiredNumber("RootDist");
    record.TReduWet = key.RequiredNumber("TReduWet");
    record.LimitReduWet = static_cast<float>(key.Number("LimitReduWet", 0));
    record.HReduDry = key.RequiredNumber("HReduDry");
    record.StartVegetationPeriodForBalance = key.Integer("StartVegetationPeriodForBalance", 0);
    record.StopVegetationPeriodForBalance = key.Integer("StopVegetationPeriodForBalance", 0);
    // These two days default to -1, whereas the start and stop days above default to 0.
    record.JDVegetationResetForBalance = key.Integer("JDVegetationResetForBalance", -1);
    record.JDVegetationWriteForBalance = key.Integer("JDVegetationWriteForBalance", -1);
    record.IntercepCap = static_cast<float>(key.Number("IntercepCap", -1));
    record.StressFactorDynPhen = static_cast<float>(key.Number("StressFactorDynPhen", 0));
    // Comes after record.method is set and before the dynamic keys and the series, which both need
    // the sample days.
    if (!ReadJulDays(record, out, body)) BlockReader::Fail();
}

// The threshold and first-season keys of the dynamic methods and the sample
// of the dynamic start.
void ReadDynamicStartKeys(LanduseTableEntry& record, const BlockReader& key, std::ostream& out,
                          const std::string& methodWord) {
    const int method = record.method;
    // Method 5 is left out because it takes a ForcingThreshold per sample day in place of the
    // single "F*".
    const bool fStarMethod = method == 3 || method == 4 || method == 6;
    if (fStarMethod) record.FStar = key.NumberWithMessage("F*");
    if (method >= 3) {
        record.DP1_t1_dorm = key.IntegerWithMessage("DP1_t1_dorm");
        record.DP1_T_Bf = key.NumberWithMessage("DP1_T_Bf");
        record.JDReset_TStart = key.IntegerWithMessage("JDReset_TStart");
        record.maxStartJDforDP1 = key.IntegerWithMessage("maxStartJDforDP1");
    }
    if (!fStarMethod) return;
    record.tStart = -1;
    record.tStartIndex = -1;
    // Starts at 1 because position 0 is usually negative from the shift by 366, and stops before
    // the last sample. For the days 100, -1, 250, 300 the index becomes 2. The first negative day
    // wins if there are several.
    for (int i = 1; i < record.JulDaysCount; ++i) {
        if (record.JulDays[i] < 0) {
            record.tStartIndex = i;
            break;
        }
    }
    // The start-time searches of these methods stop at the sample of the
    // dynamic start; without one they would run past the samples.
    if (record.tStartIndex < 0 && (method == 4 || method == 6)) {
        out << "Error in Landuse Table (Code: " << record.code << "): for Method " << methodWord
            << " one sample day (JulDay) before the last must be negative: it marks the start "
               "of vegetation found by the dynamic phenology\n";
        BlockReader::Fail();
    }
}

// "DynamicPhenology_2": dormancy and chilling.
void ReadDynamicPhenology2Keys(LanduseTableEntry& record, const BlockReader& key) {
    record.DP2_t0_dorm = key.IntegerWithMessage("DP2_t0_dorm");
    record.DP2_t1_dorm = key.IntegerWithMessage("DP2_t1_dorm");
    record.DP2_T_Bf = key.NumberWithMessage("DP2_T_Bf");
    record.DP2_T_Bc = key.NumberWithMessage("DP2_T_Bc");
    record.DP2_Par_a = key.NumberWithMessage("DP2_Par_a");
    record.DP2_Par_b = key.NumberWithMessage("DP2_Par_b");
    // Unlike the keys above, the two offsets may be missing; the default used is then written to
    // the output.
    record.DP2_Offset_1 = key.NumberOrDefault("DP2_Offset_1", -3.4);
    record.DP2_Offset_2 = key.NumberOrDefault("DP2_Offset_2", 12);
}

// "DynamicPhenology_4": dormancy, xylem stop and leaf fall.
void ReadDynamicPhenology4Keys(LanduseTableEntry& record, const BlockReader& key) {
    // None of these keys has a default. The first missing one is reported and ends the entry, so
    // further missing keys don't show up in the same run.
    record.DP4_t0_dorm = key.IntegerWithMessage("DP4_t0_dorm");
    record.DP4_t1_dorm = key.IntegerWithMessage("DP4_t1_dorm");
    record.DP4_T0 = key.NumberWithMessage("DP4_T0");
    record.DP4_T1 = key.NumberWithMessage("DP4_T1");
    record.DP4_Par_a = key.NumberWithMessage("DP4_Par_a");
    record.DP4_Par_b = key.NumberWithMessage("DP4_Par_b");
    record.DP4_T_xylstop = key.NumberWithMessage("DP4_T_xylstop");
    record.DP4_t_xs1 = key.IntegerWithMessage("DP4_t_xs1");
    record.DP4_SPSLF = key.IntegerWithMessage("DP4_SPSLF");
}

// The series of one value per sample day.
void ReadSampleSeries(LanduseTableEntry& record, const BlockReader& key) {
    // Other methods leave the thresholds alone, and GetForcingThreshold answers -1 for them.
    if (record.method == 5) key.Series("ForcingThreshold", record.ForcingThreshold, true, 0);
    key.Series("Albedo", record.Albedo, true, 0);
    key.Series("rsc", record.rsc, true, 0);
    key.Series("LAI", record.LAI, true, 0);
    key.Series("Z0", record.Z0, true, 0);
    key.Series("VCF", record.VCF, true, 0);
    key.Series("RootDepth", record.RootDepth, true, 0);
    key.Series("AltDep", record.AltDep, true, 0);
    // The two resistances are optional and take one constant for all sample days, while the series
    // above end the entry when missing.
    key.Series("rs_interception", record.rs_interception, false, 20.0f);
    key.Series("rs_evaporation", record.rs_evaporation, false, 200.0f);
}

// Soil tillage and the surface roughness of the soil.
void ReadSoilSurfaceKeys(LanduseTableEntry& record, const BlockReader& key, std::ostream& out,
                         const std::string& body) {
    if (!ReadSoilTillage(record, body)) {
        out << "parameter \"SoilTillage\" of land use " << record.code
            << ": whole days separated by white space expected\n";
        BlockReader::Fail();
    }
    record.SR_cultivation = key.Cultivation();
    record.SR_CropDistX = static_cast<float>(key.Number("SR_CropDistX", 0.3));
    record.SR_CropDistY = static_cast<float>(key.Number("SR_CropDistY", 0.3));
    record.SR_K_ST = static_cast<float>(key.Number("SR_K_ST", 10));
    record.SR_C_WR = static_cast<float>(key.Number("SR_C_WR", 1.5));
    key.Coefficients("SR_rough_coeff1", record.SR_rough_coeff1);
    key.Coefficients("SR_rough_coeff2", record.SR_rough_coeff2);
    key.Series("SR_StemDiameter", record.SR_StemDiameter, false, 0.01f);
    key.Series("SR_ResidCovrg", record.SR_ResidCovrg, false, 0.01f);
}

}  // namespace

// Fills the record in stages that build on each other; on a failure the stages already done leave
// their values in the record.
void ParseLanduseEntry(LanduseTableEntry& record, std::ostream& out, const std::string& text,
                       const std::string& methodWord) {
    const int method = MethodFromWord(methodWord);
    if (method == 0) {
        out << "landuse table method unknown " << text << "\n";
        RaiseError(29);
    }
    record.method = method;
    record.phenologyActive = 0;
    record.tStart = -1;

    // The head before the brace holds code and name, the body from the brace on holds the keys.
    // Without a brace the body is empty, and the entry fails at the first required key.
    const std::size_t brace = text.find('{');
    const std::string body = brace == std::string::npos ? std::string() : text.substr(brace);
    const std::string head = brace == std::string::npos ? text : text.substr(0, brace);
    BlockReader key(record, out, body);
    try {
        // Read first so that the messages of the later steps can name the land use by its code.
        if (!ReadCodeAndName(Words(head), record.code, record.name)) BlockReader::Fail();
        ReadCommonKeys(record, key, out, body);
        ReadDynamicStartKeys(record, key, out, methodWord);
        if (method == 4) ReadDynamicPhenology2Keys(record, key);
        if (method == 6) ReadDynamicPhenology4Keys(record, key);
        ReadSampleSeries(record, key);
        ReadSoilSurfaceKeys(record, key, out, body);
    } catch (const EntryFailure&) {
        // Follows any message already written for a single key, and prints the body so that the
        // entry can be found in the input.
        out << "landuse table code " << record.code << ": some values couldn't be read\n"
            << body << "\n";
        RaiseError(29);
    }
}

// The words are, by index: 2 the albedo, 3 to 14 twelve monthly resistances, 15 to 18 four sample
// days, 19 to 34 four series of four values, and for model variant 2 also 35 and 36. Further words
// are ignored.
void ReadOldLanduseEntry(LanduseTableEntry& record, std::ostream& out, const std::string& line,
                         int modelVariant) {
    const std::vector<std::string> words = Words(line);
    // The code after each call relies on RaiseError not returning, since it goes on to index words
    // that a short line doesn't have.
    auto fail = [&]() {
        out << "landuse table code " << record.code << ": some values couldn't be read\n"
            << line << "\n";
        RaiseError(29);
    };
    double albedo = 0;
    if (!ReadCodeAndName(words, record.code, record.name) || words.size() < 3 ||
        !ParseWholeDouble(words[2], albedo))
        fail();

    // Every value after the albedo must be there too: a short line would
    // otherwise leave monthly resistances or sample values unset.
    const std::size_t needed = 3 + 12 + 4 + 16 + (modelVariant == 2 ? 2 : 0);
    // 35 words are needed, or 37 for model variant 2. This check makes the indexing of words, and
    // later of v, stay in range.
    if (words.size() < needed) fail();
    std::vector<double> v;
    // Includes the four days, although they are read again below, so that v[k] is simply word k +
    // 3.
    for (std::size_t i = 3; i < needed; ++i) {
        double x = 0;
        if (!ParseWholeDouble(words[i], x)) fail();
        v.push_back(x);
    }
    std::vector<long> days;
    // Read a second time as integers, because a sample day must be whole: a day such as 120.5
    // passes the loop above and fails here.
    for (std::size_t i = 15; i < 19; ++i) {
        long d = 0;
        if (!ParseWholeInteger(words[i], d)) fail();
        days.push_back(d);
    }

    record.method = 1;
    record.JulDaysCount = 4;
    // Days 90, 150, 240, 300 are stored as {-66, 90, 150, 240, 300}, the same layout ReadJulDays
    // produces.
    record.JulDays = {static_cast<int32_t>(days[3] - 366), static_cast<int32_t>(days[0]),
                      static_cast<int32_t>(days[1]), static_cast<int32_t>(days[2]),
                      static_cast<int32_t>(days[3])};
    record.fixpointDays = record.JulDays;
    // One albedo for the whole year, repeated for the four sample days and position 0.
    record.Albedo = Filled(5, static_cast<float>(albedo));

    // Here the resistances go by month, not by sample day as in a block entry. Position 0 repeats
    // December and 13 repeats January, so each month has a neighbour on both sides.
    record.rsc.assign(14, 0.0f);
    for (int month = 1; month <= 12; ++month) record.rsc[month] = static_cast<float>(v[month - 1]);
    record.rsc[0] = record.rsc[12];
    record.rsc[13] = record.rsc[1];
    // The line holds no evaporation and interception resistances; both take
    // the values a block entry takes without its key.
    record.rs_evaporation = Filled(14, 200.0f);
    record.rs_interception = Filled(14, 20.0f);

    // Copies v[first] to v[first + 3] into positions 1 to 4 and repeats the last at position 0, as
    // ReadKeySeries does.
    auto four = [&](std::size_t first, std::vector<float>& series) {
        series.assign(5, 0.0f);
        for (int i = 1; i <= 4; ++i) series[i] = static_cast<float>(v[first + i - 1]);
        series[0] = series[4];
    };
    // v holds the values after the albedo: 12 resistances, 4 days, then the
    // four series of four values.
    four(16, record.LAI);
    four(20, record.Z0);
    four(24, record.VCF);
    four(28, record.RootDepth);
    // The line has no words for these values, so they are fixed; position 0 again equals position
    // 4.
    record.AltDep = {-0.025f, 0.025f, 0.025f, -0.025f, -0.025f};
    record.TReduWet = 0.95f;
    record.LimitReduWet = 0;
    // v[32] and v[33] exist only for variant 2, where the required word count includes two more
    // words; other variants get 0.
    if (modelVariant == 2) {
        record.RootDist = static_cast<float>(v[32]);
        record.HReduDry = static_cast<float>(v[33]);
    } else {
        record.RootDist = 0;
        record.HReduDry = 0;
    }
}
