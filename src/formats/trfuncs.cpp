// Reading and writing whole text modules.
#include "formats/trfuncs.h"

#include <algorithm>

#include "formats/textlines.h"

namespace brisko {

using text::Trim;

namespace {

constexpr std::string_view CrLf = "\r\n";
// Written for a sample number the module does not have, in the layout of FormatSampleTick with the
// loop mark on its single tick.
constexpr std::string_view EmptySampleLine = "... +000_ +00_ 0_ L";

// Physical lines of the file; CR LF, LF and a lone CR all end a line.
class TLineReader {
public:
    // Only a view is kept, and the lines handed out point into it too, so the text must outlive
    // the reader and those lines.
    explicit TLineReader(std::string_view text) : text_(text) {}

    // Next physical line, trimmed; false at the end of the file.
    bool Next(std::string_view& line) {
        if (pos_ >= text_.size()) return false;
        std::size_t end = text_.find_first_of("\r\n", pos_);
        if (end == std::string_view::npos) end = text_.size();
        line = Trim(text_.substr(pos_, end - pos_));
        // CR LF is passed as one line end; taken as two it would add an empty line and put the
        // line numbers of errors out of step.
        if (end == text_.size()) pos_ = end;
        else if (text_[end] == '\r' && end + 1 < text_.size() && text_[end + 1] == '\n') pos_ = end + 2;
        else pos_ = end + 1;
        ++count_;
        return true;
    }

    // Does not look at a pushed-back line; code that may follow ReadBlock or ReadPattern has to
    // use NextNonEmptyOrPushed.
    bool NextNonEmpty(std::string_view& line) {
        while (Next(line))
            if (!line.empty()) return true;
        return false;
    }

    // The next non-empty line is read again by the following call.
    void PushBack(std::string_view line) { pushed_ = line; }
    bool NextNonEmptyOrPushed(std::string_view& line) {
        if (pushed_) {
            line = *pushed_;
            pushed_.reset();
            return true;
        }
        return NextNonEmpty(line);
    }

    // Counts physical lines, blank ones included, for the error messages. PushBack does not lower
    // it.
    int Count() const { return count_; }

private:
    std::string_view text_;
    std::size_t pos_ = 0;
    int count_ = 0;
    std::optional<std::string_view> pushed_;
};

// Reads one module from the shared line reader into m. Read takes the header lines up to the first
// section and ReadSections then acts on each section head. A step that fails fills result and
// returns false, which its callers pass up.
struct TModuleReader {
    TLineReader& lines;
    TModule& m;
    // The text of the whole file, searched for the info block independently of the line reader.
    std::string_view info;
    TTextReadResult result;
    bool decimalNoise = false;
    // Note table used for envelope periods given as note names. Read takes it over from the
    // module, and a NoteTable header line replaces it.
    int envelopeTable = 2;
    bool endedAtModule = false;

    // Returns false so that a failing step can be written as a single return statement.
    bool Fail(int code) {
        result.Code = code;
        result.Line = lines.Count();
        return false;
    }
    bool FailConversion(std::string_view value) {
        result.ConversionError = "'" + std::string(value) + "' is not a valid integer value";
        result.Line = lines.Count();
        return false;
    }

    bool ReadHeaderLine(std::string_view line) {
        // A header line needs a key in front of the "=". Keys not listed below are accepted and
        // ignored.
        const std::size_t eq = line.find('=');
        if (eq == std::string_view::npos || eq == 0) return Fail(TextSyntaxError);
        std::string_view key = line.substr(0, eq);
        while (!key.empty() && key.back() == ' ') key.remove_suffix(1);
        std::string_view value = line.substr(eq + 1);
        while (!value.empty() && value.front() == ' ') value.remove_prefix(1);
        const std::string k = text::Upper(key);

        if (k == "BRISKOTRACKERII") {
            if (value.empty()) return Fail(TextSyntaxError);
            m.NativeHeader = value != "0";
        } else if (k == "VERSION") {
            if (value.empty()) return Fail(TextSyntaxError);
            // Levels 0, 1 and 2 match the versions 3.5, 3.6 and 3.7 that WriteTextModule writes;
            // any other text gives level 1.
            m.FeaturesLevel = value == "3.5" ? 0 : value == "3.7" ? 2 : 1;
        } else if (k == "TITLE") {
            m.Title = std::string(value.substr(0, 32));
        } else if (k == "AUTHOR") {
            m.Author = std::string(value.substr(0, 32));
        } else if (k == "SHOWINFO") {
            m.ShowInfo = value == "1";
        } else if (k == "NOTETABLE") {
            std::optional<int32_t> v = text::ParseInt(value);
            if (!v) return Fail(TextSyntaxError);
            if (*v < 0 || *v > 4) return Fail(TextOutOfRange);
            m.NoteTable = static_cast<uint8_t>(*v);
            envelopeTable = *v;
        } else if (k == "CHIPFREQ" || k == "INTFREQ") {
            // Ten characters are enough for 2147483647. A longer value is cut before it is parsed,
            // so its tail has no effect.
            std::string_view cut = value.substr(0, 10);
            std::optional<int32_t> v = text::ParseInt(cut);
            if (!v) return FailConversion(cut);
            (k == "CHIPFREQ" ? m.ChipFreq : m.IntFreq) = *v;
        } else if (k == "NOISE") {
            // Any value other than DEC means hexadecimal. The sample and pattern lines read later
            // depend on this flag.
            decimalNoise = text::EqualsNoCase(value, "DEC");
        } else if (k == "SPEED") {
            std::optional<int32_t> v = text::ParseInt(value);
            if (!v) return Fail(TextSyntaxError);
            if (*v < 1 || *v > 255) return Fail(TextOutOfRange);
            m.Speed = static_cast<uint8_t>(*v);
        } else if (k == "PLAYORDER") {
            // An empty value leaves the positions of the module as they are.
            return value.empty() || ReadPlayOrder(value);
        } else if (k == "COLORS") {
            return value.empty() || ReadColors(value);
        }
        return true;
    }

    bool ReadPlayOrder(std::string_view value) {
        // The list replaces the one in the module. "0,1,L2,3" stores four positions and sets the
        // loop to 2.
        m.Positions.Length = 0;
        m.Positions.Loop = 0;
        while (true) {
            const std::size_t comma = value.find(',');
            std::string_view item = text::TrimBlanks(value.substr(0, comma));
            const bool last = comma == std::string_view::npos;
            if (item.empty()) {
                // A trailing "," is tolerated; an empty item elsewhere is not.
                if (last && m.Positions.Length > 0) break;
                return Fail(TextSyntaxError);
            }
            std::optional<int32_t> v = text::ParseInt(item);
            bool loop = false;
            if (!v && (item[0] == 'L' || item[0] == 'l')) {
                v = text::ParseInt(item.substr(1));
                loop = true;
            }
            if (!v) return Fail(TextSyntaxError);
            if (*v < 0 || *v > MaxPatternNumber || m.Positions.Length >= MaxPositions) return Fail(TextOutOfRange);
            // Taken before the length grows, so it is the index of the item being stored. A later
            // mark replaces an earlier one.
            if (loop) m.Positions.Loop = m.Positions.Length;
            m.Positions.Value[static_cast<std::size_t>(m.Positions.Length++)] = *v;
            if (last) break;
            value.remove_prefix(comma + 1);
        }
        return true;
    }

    bool ReadColors(std::string_view value) {
        std::size_t index = 0;
        while (true) {
            const std::size_t comma = value.find(',');
            const bool last = comma == std::string_view::npos;
            std::string_view item = text::TrimBlanks(value.substr(0, comma));
            // An empty item is passed over only at the end of the list; elsewhere it fails as a
            // bad number.
            if (!(last && item.empty())) {
                std::optional<int32_t> v = text::ParseInt(item);
                if (!v) return FailConversion(item);
                // The module holds 256 colours; further items are ignored.
                if (index < m.Positions.Colors.size()) m.Positions.Colors[index] = *v;
                ++index;
            }
            if (last) break;
            value.remove_prefix(comma + 1);
        }
        return true;
    }

    // The number of a section head "[PREFIXn]"; false (with the error set)
    // when it is not a number in first..last.
    bool SectionNumber(std::string_view line, std::size_t prefixLen, int first, int last, int& n) {
        // The callers have checked that the line is longer than the prefix, so the length passed
        // to substr cannot wrap. For "[Ornament12]" it is 12 - 9 - 1 = 2, which leaves "12".
        if (line.back() != ']') return Fail(TextSyntaxError);
        std::optional<int32_t> v = text::ParseInt(text::TrimBlanks(line.substr(prefixLen, line.size() - prefixLen - 1)));
        if (!v) return Fail(TextSyntaxError);
        if (*v < first || *v > last) return Fail(TextOutOfRange);
        n = *v;
        return true;
    }

    // Collects up to `max` non-empty lines before the next section head.
    std::vector<std::string_view> ReadBlock(std::size_t max) {
        std::vector<std::string_view> block;
        std::string_view line;
        while (lines.NextNonEmpty(line)) {
            if (line[0] == '[') {
                lines.PushBack(line);
                break;
            }
            // Lines beyond the limit are read and dropped, so that the caller goes on at the next
            // section head.
            if (block.size() < max) block.push_back(line);
        }
        return block;
    }

    // The head is the line at which Read stopped, so the loop handles it before it fetches
    // another. Lines that match no known head, such as the text of an info block, are passed over.
    bool ReadSections(std::string_view head, bool& sawOrnament, bool& sawSample, bool& sawPattern) {
        std::string_view line = head;
        do {
            // Upper keeps the length, so the prefix lengths also fit the original line.
            const std::string up = text::Upper(line);
            int n = 0;
            if (up.rfind("[ORNAMENT", 0) == 0 && up.size() > 9) {
                if (!SectionNumber(line, 9, 1, MaxOrnamentNumber, n)) return false;
                std::string_view body;
                // An ornament takes one line. Further lines before the next head match nothing in
                // the loop and are skipped.
                if (!lines.NextNonEmpty(body)) return Fail(TextUnexpectedEnd);
                TOrnament orn;
                if (!ParseOrnamentLine(body, orn)) return Fail(TextSyntaxError);
                m.Ornaments[n].emplace(orn);
                sawOrnament = true;
            } else if (up.rfind("[SAMPLE", 0) == 0 && up.size() > 7) {
                if (!SectionNumber(line, 7, 1, MaxSampleNumber, n)) return false;
                std::vector<std::string_view> block = ReadBlock(MaxSampleLength);
                if (block.empty()) return Fail(TextBadSample);
                TSample smp;
                ParseSampleLines(block, smp, decimalNoise);
                m.Samples[n].emplace(smp);
                sawSample = true;
            } else if (up.rfind("[PATTERN", 0) == 0 && up.size() > 8) {
                if (!SectionNumber(line, 8, 0, MaxPatternNumber, n)) return false;
                if (!ReadPattern(n)) return false;
                sawPattern = true;
            } else if (up == "[MODULE]") {
                // The head of the next module has been consumed at this point, so a second reader
                // on the same lines starts with its header.
                endedAtModule = true;
                return true;
            }
        } while (lines.NextNonEmptyOrPushed(line));
        return true;
    }

    bool ReadPattern(int n) {
        TPattern pat;
        int count = 0;
        std::string_view line;
        while (lines.NextNonEmpty(line)) {
            if (line[0] == '[') {
                lines.PushBack(line);
                break;
            }
            // Surplus lines are skipped before they are parsed and so cannot cause an error.
            if (count >= MaxPatternLength) continue;
            if (!ParsePatternLine(line, pat.Items[static_cast<std::size_t>(count)], envelopeTable, decimalNoise))
                return Fail(TextBadPattern);
            ++count;
        }
        if (count == 0) return Fail(TextBadPattern);
        pat.Length = count;
        // Stored only when complete; after a bad line the module keeps what it had under this
        // number.
        m.Patterns[n].emplace(pat);
        return true;
    }

    bool Read() {
        envelopeTable = m.NoteTable;
        if (std::size_t open = text::FindNoCase(info, "[Info]"); open != std::string_view::npos) {
            // Six is the length of "[Info]". Without a closing tag m.Info stays unchanged.
            const std::size_t from = open + 6;
            if (std::size_t close = text::FindNoCase(info, "[/Info]", from); close != std::string_view::npos)
                m.Info = std::string(Trim(info.substr(from, close - from)));
        }
        std::string_view line;
        bool any = false;
        // Header lines end at the first line that starts with a bracket; that line is handed on to
        // ReadSections.
        while (lines.NextNonEmptyOrPushed(line)) {
            if (line[0] == '[') {
                any = true;
                break;
            }
            if (!ReadHeaderLine(line)) return false;
        }
        bool sawOrnament = false, sawSample = false, sawPattern = false;
        if (any && !ReadSections(line, sawOrnament, sawSample, sawPattern)) return false;
        // At least one section of each kind is required. WriteTextModule meets this for ornaments
        // and samples by writing every number, present in the module or not.
        if (!sawOrnament) return Fail(TextNoOrnaments);
        if (!sawSample) return Fail(TextNoSamples);
        if (!sawPattern) return Fail(TextNoPatterns);
        // Every pattern the order list names exists.
        for (int i = 0; i < m.Positions.Length; ++i) EnsurePattern(m, m.Positions.Value[static_cast<std::size_t>(i)]);
        return true;
    }
};

void AppendLine(std::string& out, std::string_view line) {
    out += line;
    out += CrLf;
}

// Titles and authors are written as they read back: no control characters
// (a line break would split the header line) and no surrounding blanks.
std::string HeaderText(const std::string& s) {
    std::string out = s;
    for (char& c : out)
        if (static_cast<unsigned char>(c) < 32) c = ' ';
    // Trimmed a second time because the cut at 32 characters can leave blanks at the end.
    return std::string(text::TrimBlanks(text::TrimBlanks(out).substr(0, 32)));
}

}  // namespace

// A failed number conversion takes precedence over Code, here and in Message.
std::string TTextReadResult::Title() const {
    return ConversionError.empty() ? std::string(TextLoaderErrorTitle) : std::string("Brisko Tracker");
}

std::string TTextReadResult::Message() const {
    if (!ConversionError.empty()) return ConversionError;
    struct TCodeText {
        int Code;
        const char* Text;
    };
    static constexpr TCodeText texts[] = {
        {TextModuleNotFound, "Module not found"},    {TextSyntaxError, "Syntax error"},
        {TextOutOfRange, "Parameter out of range"},  {TextUnexpectedEnd, "Unexpected end of file"},
        {TextBadSample, "Bad sample structure"},     {TextBadPattern, "Bad pattern structure"},
        {TextNoPatterns, "Patterns not found"},      {TextNoSamples, "Samples not found"},
        {TextNoOrnaments, "Ornaments not found"},
    };
    // Only codes above 0 get the line number appended, and a code that is not in the table gives
    // an empty text.
    for (const TCodeText& t : texts)
        if (t.Code == Code) return Code > 0 ? std::string(t.Text) + " (line: " + std::to_string(Line) + ")" : t.Text;
    return {};
}

TTextReadResult ReadTextModule(std::string_view text, TModule& m, const TCoreSettings& settings) {
    TLineReader lines(text);
    TTextReadResult result;
    std::string_view first;
    // The module head must be the first line that is not blank; nothing may stand in front of it.
    if (!lines.NextNonEmpty(first) || text::Upper(first) != "[MODULE]") {
        result.Code = TextModuleNotFound;
        result.Line = lines.Count();
        return result;
    }
    // Set before reading, so that a file without frequency lines gets the defaults and one with
    // them replaces these values.
    m.ChipFreq = settings.DefaultChipFreq;
    m.IntFreq = settings.DefaultIntFreq;
    TModuleReader one{lines, m, text, {}};
    if (!one.Read()) return one.result;
    // The second module continues on the same line reader. Another [Module] line would end that
    // module too, and the text behind it is not read.
    if (one.endedAtModule) {
        TModule second = NewModule(settings);
        TModuleReader two{lines, second, text, {}};
        // An error in the second module fails the whole call, although m already holds the first
        // one.
        if (!two.Read()) return two.result;
        // The writer leaves both fields out of a second module, so they are taken over from the
        // first.
        second.ShowInfo = m.ShowInfo;
        second.Info = m.Info;
        result.Second = std::move(second);
    }
    return result;
}

std::string WriteTextModule(const TModule& m, bool secondOfPair) {
    std::string out;
    out.reserve(1 << 16);
    AppendLine(out, "[Module]");
    AppendLine(out, m.NativeHeader ? "BriskoTrackerII=1" : "BriskoTrackerII=0");
    // Level 2 gives 5 + 2 and thus "Version=3.7"; the clamp keeps the text to the versions that
    // ReadHeaderLine maps back.
    AppendLine(out, "Version=3." + std::to_string(5 + std::clamp(m.FeaturesLevel, 0, 2)));
    AppendLine(out, "Title=" + HeaderText(m.Title));
    AppendLine(out, "Author=" + HeaderText(m.Author));
    if (!secondOfPair) AppendLine(out, m.ShowInfo ? "ShowInfo=1" : "ShowInfo=0");
    AppendLine(out, "NoteTable=" + std::to_string(m.NoteTable));
    AppendLine(out, "ChipFreq=" + std::to_string(m.ChipFreq));
    AppendLine(out, "IntFreq=" + std::to_string(m.IntFreq));
    AppendLine(out, "Speed=" + std::to_string(m.Speed));
    AppendLine(out, "Noise=HEX");
    const int length = std::clamp(m.Positions.Length, 0, MaxPositions);
    std::string order = "PlayOrder=";
    for (int i = 0; i < length; ++i) {
        if (i) order += ',';
        // The mark goes in front of the number: positions 0, 1, 2 with loop 1 give "0,L1,2".
        if (i == m.Positions.Loop) order += 'L';
        order += std::to_string(m.Positions.Value[static_cast<std::size_t>(i)]);
    }
    AppendLine(out, order);
    bool anyColor = false;
    for (int32_t c : m.Positions.Colors) anyColor = anyColor || c > 0;
    // The line is left out when no colour is above 0. Otherwise it has one entry per position, not
    // the full colour table.
    if (anyColor) {
        std::string colors = "Colors=";
        for (int i = 0; i < length; ++i) {
            if (i) colors += ',';
            colors += std::to_string(m.Positions.Colors[static_cast<std::size_t>(i)]);
        }
        AppendLine(out, colors);
    }
    out += CrLf;
    out += CrLf;
    for (int n = 1; n <= MaxOrnamentNumber; ++n) {
        AppendLine(out, "[Ornament" + std::to_string(n) + "]");
        const TOrnament* orn = m.Ornaments.find(n);
        AppendLine(out, orn ? FormatOrnament(*orn) : "L0");
        out += CrLf;
    }
    for (int n = 1; n <= MaxSampleNumber; ++n) {
        AppendLine(out, "[Sample" + std::to_string(n) + "]");
        if (const TSample* s = m.Samples.find(n)) {
            const int len = std::clamp<int>(s->Length, 1, MaxSampleLength);
            for (int t = 0; t < len; ++t)
                AppendLine(out, FormatSampleTick(s->Items[static_cast<std::size_t>(t)], t == s->Loop));
        } else {
            AppendLine(out, EmptySampleLine);
        }
        out += CrLf;
    }
    for (int n = 0; n <= MaxPatternNumber; ++n) {
        const TPattern* p = m.Patterns.find(n);
        // Unlike ornaments and samples, absent patterns are left out. The reader calls
        // EnsurePattern for the numbers in the order list, so a gap there does no harm.
        if (!p) continue;
        AppendLine(out, "[Pattern" + std::to_string(n) + "]");
        const int len = std::clamp(p->Length, 1, MaxPatternLength);
        for (int i = 0; i < len; ++i) AppendLine(out, FormatPatternLine(p->Items[static_cast<std::size_t>(i)]));
        out += CrLf;
    }
    // Blank text is not written, and a second module never carries the block, since ReadTextModule
    // copies it from the first.
    if (!secondOfPair && !Trim(m.Info).empty()) {
        AppendLine(out, "[Info]");
        AppendLine(out, m.Info);
        AppendLine(out, "[/Info]");
        out += CrLf;
        out += CrLf;
    }
    return out;
}

// The texts are simply joined: the [Module] line that opens the second one is what ends the first
// for the reader.
std::string WriteTextModuleFile(const TModule& first, const TModule* second) {
    std::string out = WriteTextModule(first, false);
    if (second) out += WriteTextModule(*second, true);
    return out;
}

}  // namespace brisko
