/*
 * Supplies tone periods per note table, derives envelope periods from them and looks up frequency
 * presets. NoteTableOf clamps the table number, and NoteToPeriod, NoteEnvelopePeriod and
 * EnvelopePeriodToNote build on it in turn. ConvertEnvelopesForTable uses that chain in both
 * directions: old period to note, then note to new period. The tables are constant after start-up;
 * the conversion changes only the module's patterns, not its NoteTable field.
 */
#include "model/notetables.h"

#include <cmath>
#include <cstdlib>

#include "model/module.h"

namespace brisko {
namespace {

// Twelve notes to a row, so one row down is an octave up at about half the period: note 0 is 3106
// and note 12 is 1553.
constexpr TNoteTable Table0 = {
    3106, 2931, 2767, 2611, 2465, 2327, 2196, 2073, 1956, 1847, 1743, 1645,
    1553, 1466, 1383, 1306, 1232, 1163, 1098, 1036, 978,  923,  871,  823,
    776,  733,  692,  653,  616,  582,  549,  518,  489,  462,  436,  411,
    388,  366,  346,  326,  308,  291,  274,  259,  245,  231,  218,  206,
    194,  183,  173,  163,  154,  145,  137,  130,  122,  115,  109,  103,
    97,   92,   86,   82,   77,   73,   69,   65,   61,   58,   54,   51,
    49,   46,   43,   41,   39,   36,   34,   32,   31,   29,   27,   26,
    24,   23,   22,   20,   19,   18,   17,   16,   15,   14,   13,   12};

constexpr TNoteTable Table1 = {
    3832, 3600, 3424, 3200, 3032, 2856, 2696, 2544, 2400, 2272, 2136, 2016,
    1916, 1800, 1712, 1600, 1516, 1428, 1348, 1272, 1200, 1136, 1068, 1021,
    958,  900,  856,  800,  758,  714,  674,  636,  600,  568,  534,  504,
    479,  450,  428,  400,  379,  357,  337,  318,  300,  284,  266,  252,
    239,  225,  214,  200,  189,  178,  168,  159,  150,  142,  133,  126,
    119,  112,  107,  100,  94,   89,   84,   79,   75,   71,   66,   63,
    59,   56,   53,   50,   47,   44,   42,   39,   37,   35,   33,   31,
    29,   28,   26,   25,   23,   22,   21,   19,   18,   17,   16,   15};

constexpr TNoteTable Table2 = {
    3344, 3157, 2980, 2812, 2655, 2506, 2365, 2232, 2107, 1989, 1877, 1772,
    1672, 1578, 1490, 1406, 1327, 1253, 1182, 1116, 1053, 994,  939,  886,
    836,  789,  745,  703,  664,  626,  591,  558,  527,  497,  469,  443,
    418,  395,  372,  352,  332,  313,  296,  279,  263,  249,  235,  221,
    209,  197,  186,  176,  166,  157,  148,  140,  132,  124,  117,  111,
    105,  99,   93,   88,   83,   78,   74,   70,   66,   62,   59,   55,
    52,   49,   47,   44,   41,   39,   37,   35,   33,   31,   29,   28,
    26,   25,   23,   22,   21,   20,   18,   17,   16,   15,   14,   13};

// Table 0 moved up by one note with a new lowest entry: note 1 takes Table0's 3106, and its last
// value, 12, drops out.
constexpr TNoteTable MakeTable3() {
    TNoteTable t{};
    t[0] = 3290;
    for (std::size_t n = 1; n < t.size(); ++n) t[n] = Table0[n - 1];
    return t;
}

// Just intonation from 2880: ratios as numerator/denominator, halves up.
TNoteTable MakeTable4() {
    static constexpr int num[12] = {1, 16, 9, 6, 5, 4, 64, 3, 8, 5, 16, 15};
    static constexpr int den[12] = {1, 15, 8, 5, 4, 3, 45, 2, 5, 3, 9, 8};
    TNoteTable t{};
    for (int n = 0; n < 96; ++n) {
        // floor(2880 * den / num / 2^oct + 0.5), exactly in integers
        int64_t a = 2880LL * den[n % 12] * 2;
        // The shift doubles the divisor once per octave. The numerator already holds a factor of
        // two, so adding 1 and halving rounds to nearest: note 18 gives 259200 / 128 = 2025, then
        // 2026 / 2 = 1013 for an exact 1012.5.
        int64_t b = static_cast<int64_t>(num[n % 12]) << (n / 12);
        t[static_cast<std::size_t>(n)] = static_cast<uint16_t>((a / b + 1) / 2);
    }
    return t;
}

const TNoteTable Table3 = MakeTable3();
const TNoteTable Table4 = MakeTable4();

// Indexed by table number, so the order must match the pointer list in NoteTableOf.
constexpr std::string_view TableNames[NoteTableCount] = {
    "ProTracker 3.3", "Sound Tracker", "ASM or PSC (1.75 MHz)", "RealSound",
    "Verlam NATURAL Cmaj/Am"};

}  // namespace

const TNoteTable& NoteTableOf(int table) {
    static const TNoteTable* const tables[NoteTableCount] = {&Table0, &Table1, &Table2,
                                                             &Table3, &Table4};
    if (table < 0) table = 0;
    if (table > 4) table = 4;
    return *tables[table];
}

std::string_view NoteTableName(int table) { return TableNames[table < 0 ? 0 : table > 4 ? 4 : table]; }

// Only the table number is clamped on this path. A negative note would become a huge index in the
// cast, and the array access has no bounds check.
uint16_t NoteToPeriod(int table, int note) {
    return NoteTableOf(table)[static_cast<std::size_t>(note)];
}

int64_t RoundHalfEvenDiv(int64_t num, int64_t den) {
    int64_t q = num / den;
    int64_t r = num % den;
    // Doubling the remainder compares it with half the divisor without fractions. On an exact tie
    // an odd quotient goes up and an even one stays: 3832 / 16 = 239.5 gives 240, while 2856 / 16
    // = 178.5 gives 178.
    if (2 * r > den || (2 * r == den && (q & 1))) ++q;
    return q;
}

uint16_t NoteEnvelopePeriod(int table, int note) {
    return static_cast<uint16_t>(RoundHalfEvenDiv(NoteToPeriod(table, note), 16));
}

// An exact match wins, and the lowest such note is taken, since high notes share periods: in table
// 2, notes 86 to 95 all have envelope period 1, so 1 returns 86.
int EnvelopePeriodToNote(int table, int period) {
    for (int n = 0; n < NoteCount; ++n)
        if (NoteEnvelopePeriod(table, n) == period) return n;
    int best = 0;
    int bestDiff = -1;
    for (int n = 0; n < NoteCount; ++n) {
        int diff = std::abs(period - NoteEnvelopePeriod(table, n));
        // The strict comparison keeps the lower note on a tie. In table 2, period 203 is 6 away
        // from both note 0 (209) and note 1 (197), so the result is 0. Periods longer than note
        // 0's also end up at 0.
        if (bestDiff < 0 || diff < bestDiff) {
            best = n;
            bestDiff = diff;
        }
    }
    return best;
}

void ConvertEnvelopesForTable(TModule& m, int oldTable, int newTable) {
    // Without this return, a period that lies between notes would be changed even when the table
    // stays the same: 200 in table 2 is nearest to note 1 and would become 197.
    if (oldTable == newTable) return;
    for (int p = decltype(m.Patterns)::first; p <= decltype(m.Patterns)::last; ++p) {
        TPattern* pat = m.Patterns.find(p);
        if (!pat) continue;
        for (int i = 0; i < pat->Length && i < MaxPatternLength; ++i) {
            uint16_t& env = pat->Items[static_cast<std::size_t>(i)].Envelope;
            // Zero must be skipped, because the nearest-note search would match it to a high note
            // and write a non-zero period.
            if (env == 0) continue;
            int n = EnvelopePeriodToNote(oldTable, env);
            // Note 0 also stands for periods far below the lowest note, so these are scaled by the
            // ratio of the two lowest tone periods instead of collapsing to one value. From table
            // 2 to table 1, 400 becomes 400 * 3832 / 3344, rounded to 458.
            int64_t v = n != 0 ? NoteEnvelopePeriod(newTable, n)
                               : RoundHalfEvenDiv(int64_t{env} * NoteToPeriod(newTable, 0),
                                                  NoteToPeriod(oldTable, 0));
            // Scaling can exceed 16 bits, and the cast alone would wrap: 60000 from table 2 to
            // table 1 gives 68756, stored as 65535.
            env = static_cast<uint16_t>(v > 65535 ? 65535 : v);
        }
    }
}

const std::array<TFreqPreset, 21>& ChipFreqPresets() {
    // Values are whole hertz, so the 0.8313035 MHz entry holds 831303. ChipFreqPresetIndex returns
    // positions in this list, so inserting or reordering entries changes the indexes callers get.
    static const std::array<TFreqPreset, 21> presets = {{
        {894887, "0.894887 MHz (NES NTSC)"},
        {831303, "0.8313035 MHz (NES PAL)"},
        {1773400, "1.7734 MHz (ZX Spectrum)"},
        {1750000, "1.75 MHz (Pentagon 128K)"},
        {1000000, "1 MHz (Amstrad CPC)"},
        {1500000, "1.5 MHz (Vectrex console)"},
        {2000000, "2 MHz (Atari ST)"},
        {3500000, "3.5 MHz"},
        {1520640, "1520640 Hz (Natural C/Am for 4th table)"},
        {1611062, "1611062 Hz (Natural C#/A#m for 4th table)"},
        {1706861, "1706861 Hz (Natural D/Bm for 4th table)"},
        {1808356, "1808356 Hz (Natural D#/Cm for 4th table)"},
        {1915886, "1915886 Hz (Natural E/C#m for 4th table)"},
        {2029811, "2029811 Hz (Natural F/Dm for 4th table)"},
        {2150510, "2150510 Hz (Natural F#/D#m for 4th table)"},
        {2278386, "2278386 Hz (Natural G/Em for 4th table)"},
        {2413866, "2413866 Hz (Natural G#/Fm for 4th table)"},
        {2557401, "2557401 Hz (Natural A/F#m for 4th table)"},
        {2709472, "2709472 Hz (Natural A#/Gm for 4th table)"},
        {2870586, "2870586 Hz (Natural B/G#m for 4th table)"},
        {3041280, "3041280 Hz (Natural C/Am for 4th table)"},
    }};
    return presets;
}

const std::array<TFreqPreset, 6>& IntFreqPresets() {
    static const std::array<TFreqPreset, 6> presets = {{
        {48828, "48.828 Hz (Pentagon 128K)"},
        {50000, "50 Hz (ZX Spectrum / PAL)"},
        {60000, "60 Hz (Atari ST / NTSC)"},
        {100000, "100 Hz (Twice per INT)"},
        {200000, "200 Hz (Atari ST)"},
        {48000, "48 Hz (Non-fractional BPM)"},
    }};
    return presets;
}

template <std::size_t N>
static int PresetIndex(const std::array<TFreqPreset, N>& presets, int32_t v) {
    // Only an exact value matches; a rate one unit off a preset yields N, the manual entry.
    for (std::size_t i = 0; i < N; ++i)
        if (presets[i].Value == v) return static_cast<int>(i);
    return static_cast<int>(N);
}

int ChipFreqPresetIndex(int32_t hz) { return PresetIndex(ChipFreqPresets(), hz); }
int IntFreqPresetIndex(int32_t mhz) { return PresetIndex(IntFreqPresets(), mhz); }

}  // namespace brisko
