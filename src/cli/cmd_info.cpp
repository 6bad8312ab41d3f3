/*
 * Prints the properties of a module file as readable text or, with --json, as one line of JSON.
 * CmdInfo loads the file, collects one or two module pointers and passes each to WriteText or
 * WriteJson. Both writers compute the song length afresh and walk the sparse pattern, sample and
 * ornament tables, where a null from find means that the number is unused. Only the JSON form
 * escapes the module's texts.
 */
#include <ostream>
#include <sstream>

#include "cli/cli.h"
#include "engine/timing.h"
#include "model/notetables.h"

namespace brisko::cli {
namespace {

constexpr std::string_view FeaturesLevelNames[3] = {"Pro Tracker 3.5", "Brisko Tracker II (PT 3.6)",
                                                    "Pro Tracker 3.7"};

std::string JsonString(std::string_view s) {
    std::string out = "\"";
    // Reading the bytes as unsigned char matters: with a signed char, values from 0x80 up would be
    // negative and the shifts below would index outside the digit table.
    for (unsigned char c : s) {
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default:
                if (c < 0x20 || c >= 0x80) {
                    // Module texts are 8-bit; keep the byte as its code point.
                    static const char* hex = "0123456789abcdef";
                    out += "\\u00";
                    out += hex[c >> 4];
                    out += hex[c & 15];
                } else {
                    out += static_cast<char>(c);
                }
        }
    }
    return out + "\"";
}

// Turns thousandths of a hertz into hertz without trailing zeros: 50000 gives "50" and 48828 gives
// "48.828".
std::string IntFreqText(int32_t mhz) {
    std::string s = std::to_string(mhz / 1000);
    if (int frac = mhz % 1000; frac != 0) {
        // Adding 1000 and dropping the first digit keeps leading zeros: 80 becomes "1080", then
        // "080", then "08", so 50080 reads "50.08". As frac is not 0, a nonzero digit stops the
        // trimming before the string is empty.
        std::string f = std::to_string(1000 + frac).substr(1);
        while (f.back() == '0') f.pop_back();
        s += "." + f;
    }
    return s;
}

// Writes the numbers from first to last, both included, for which present returns true.
template <class F>
void JoinExisting(std::ostream& o, int first, int last, F&& present, std::string_view sep) {
    bool any = false;
    for (int i = first; i <= last; ++i) {
        if (!present(i)) continue;
        if (any) o << sep;
        o << i;
        any = true;
    }
    // The separator also tells the two forms apart: text uses a single space and gets "none" for
    // an empty list, while JSON must leave the array empty.
    if (!any && sep == " ") o << "none";
}

// Writes a single object without a line break; the caller supplies the commas between modules and
// the enclosing array.
void WriteJson(std::ostream& o, const TModule& m) {
    const int64_t ticks = SongLength(m);
    // The int{...} conversions make the stream print a number even where a field is of a
    // character-sized type. The frequencies are raw here, so intFreq is in thousandths of a hertz,
    // unlike in the text form.
    o << "{\"title\": " << JsonString(m.Title) << ", \"author\": " << JsonString(m.Author)
      << ", \"featuresLevel\": " << m.FeaturesLevel << ", \"nativeHeader\": " << (m.NativeHeader ? "true" : "false")
      << ", \"noteTable\": " << int{m.NoteTable} << ", \"chipFreq\": " << m.ChipFreq << ", \"intFreq\": " << m.IntFreq
      << ", \"speed\": " << int{m.Speed} << ", \"positions\": [";
    for (int i = 0; i < m.Positions.Length; ++i) o << (i ? ", " : "") << m.Positions.Value[static_cast<std::size_t>(i)];
    o << "], \"loop\": " << m.Positions.Loop << ", \"patterns\": [";
    bool first = true;
    for (int p = 0; p <= MaxPatternNumber; ++p) {
        if (const TPattern* pat = m.Patterns.find(p)) {
            // The separator depends on a flag rather than on p, because the first existing pattern
            // need not be number 0.
            o << (first ? "" : ", ") << "{\"number\": " << p << ", \"length\": " << pat->Length << "}";
            first = false;
        }
    }
    o << "], \"samples\": [";
    JoinExisting(o, 1, MaxSampleNumber, [&](int i) { return m.Samples.find(i) != nullptr; }, ", ");
    o << "], \"ornaments\": [";
    JoinExisting(o, 1, MaxOrnamentNumber, [&](int i) { return m.Ornaments.find(i) != nullptr; }, ", ");
    o << "], \"ticks\": " << ticks << ", \"time\": " << JsonString(TotalTimeText(ticks, m.IntFreq)) << "}";
}

void WriteText(std::ostream& o, const TModule& m) {
    const int64_t ticks = SongLength(m);
    // Keeps the index inside the three names. A level outside 0 to 2 borrows the name of level 1,
    // but its own number is still printed beside it.
    const int level = m.FeaturesLevel >= 0 && m.FeaturesLevel <= 2 ? m.FeaturesLevel : 1;
    o << "  Title:           " << m.Title << "\n"
      << "  Author:          " << m.Author << "\n"
      << "  Features level:  " << m.FeaturesLevel << " (" << FeaturesLevelNames[level] << ")\n"
      << "  Header:          " << (m.NativeHeader ? "native (Brisko Tracker II)" : "ProTracker 3.x compilation")
      << "\n"
      << "  Note table:      " << int{m.NoteTable} << " (" << NoteTableName(m.NoteTable) << ")\n"
      << "  Chip frequency:  " << m.ChipFreq << " Hz\n"
      << "  Interrupt freq.: " << IntFreqText(m.IntFreq) << " Hz\n"
      << "  Speed:           " << int{m.Speed} << "\n"
      << "  Positions:       " << m.Positions.Length << " (loop at " << m.Positions.Loop << "):";
    for (int i = 0; i < m.Positions.Length; ++i)
        o << (i == m.Positions.Loop ? " L" : " ") << m.Positions.Value[static_cast<std::size_t>(i)];
    o << "\n  Patterns:       ";
    bool any = false;
    for (int p = 0; p <= MaxPatternNumber; ++p)
        if (const TPattern* pat = m.Patterns.find(p)) {
            o << ' ' << p << " (" << pat->Length << ")";
            any = true;
        }
    if (!any) o << " none";
    o << "\n  Samples:         ";
    JoinExisting(o, 1, MaxSampleNumber, [&](int i) { return m.Samples.find(i) != nullptr; }, " ");
    o << "\n  Ornaments:       ";
    JoinExisting(o, 1, MaxOrnamentNumber, [&](int i) { return m.Ornaments.find(i) != nullptr; }, " ");
    o << "\n  Length:          " << ticks << " ticks, " << TotalTimeText(ticks, m.IntFreq) << "\n";
}

}  // namespace

int CmdInfo(const std::vector<std::string>& argv, TCommandContext& ctx) {
    TArgs args;
    std::string error;
    if (!args.Parse(argv, LoadValuedOptions, {"json"}, error)) return UsageError(ctx, "info", error);
    if (args.Positional().size() != 1) return UsageError(ctx, "info", "expected one FILE");
    const std::string& path = args.Positional()[0];
    std::optional<TLoadResult> r = LoadForCommand(path, args, ctx);
    if (!r) return ExitFileError;
    std::vector<const TModule*> modules = {&r->Module};
    // The second module is listed whether or not it passed its check; SecondPassedCheck is not
    // consulted here.
    if (r->Second) modules.push_back(&*r->Second);
    // FindFormat may return null, so the name is read only after that test.
    const std::string format(FindFormat(r->Format) ? FindFormat(r->Format)->Name : "unknown");
    if (args.Flag("json")) {
        // The modules are always an array, even when there is one, so a reader of the JSON needs
        // no special case for pairs.
        ctx.Out << "{\"format\": " << JsonString(format) << ", \"modules\": [";
        for (std::size_t i = 0; i < modules.size(); ++i) {
            if (i) ctx.Out << ", ";
            WriteJson(ctx.Out, *modules[i]);
        }
        ctx.Out << "]}\n";
        return ExitOk;
    }
    ctx.Out << path << ": " << format << (modules.size() > 1 ? ", TurboSound pair" : "") << "\n";
    for (std::size_t i = 0; i < modules.size(); ++i) {
        ctx.Out << "Module " << i + 1 << "\n";
        WriteText(ctx.Out, *modules[i]);
    }
    return ExitOk;
}

}  // namespace brisko::cli
