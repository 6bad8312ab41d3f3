// The text forms of one pattern line, one sample tick and one ornament,
// shared by the text module, the pattern view, the clipboard and the
// instrument files.
#include <algorithm>
#include <cstdlib>

#include "formats/textlines.h"
#include "formats/trfuncs.h"
#include "model/notetables.h"

namespace brisko {

using text::DigitChar;
using text::DottedHex;
using text::PatternDigit;

namespace {

constexpr std::size_t PatternLineWidth = 49;
// A line has 4 envelope characters, a separator, 2 noise characters and three blocks of 13, each
// behind a separator: 4 + 1 + 2 + 3 * 14 = 49.
constexpr std::size_t ChannelBlockStart[3] = {8, 22, 36};

// Reads `width` pattern digits as base 16; nullopt when a character is not
// a digit or the value exceeds `max`.
bool ReadField(std::string_view s, std::size_t at, std::size_t width, int max, int& out) {
    // PatternDigit also accepts G to V, so one digit can exceed 15: "V" passes as 31, while "1V"
    // is 16 + 31 = 47 and fails a limit of 31.
    int v = 0;
    for (std::size_t i = 0; i < width; ++i) {
        int d = PatternDigit(s[at + i]);
        if (d < 0) return false;
        v = v * 16 + d;
    }
    if (v > max) return false;
    out = v;
    return true;
}

// Here ".5" gives 5, and anything above 31 is refused, the same limit the hexadecimal form has.
bool ReadDecimalNoise(std::string_view s, std::size_t at, int& out) {
    int v = 0;
    for (std::size_t i = 0; i < 2; ++i) {
        char c = s[at + i];
        if (c == '.') c = '0';
        if (c < '0' || c > '9') return false;
        v = v * 10 + (c - '0');
    }
    if (v > 31) return false;
    out = v;
    return true;
}

// Note name "C-4", "C#4", "R--", "---" (any case); false when it is none.
bool ReadNote(std::string_view s, int8_t& out) {
    const std::string n = text::Upper(s.substr(0, 3));
    if (n == "R--") {
        out = NoteRelease;
        return true;
    }
    if (n == "---") {
        out = NoNote;
        return true;
    }
    static constexpr int base[7] = {9, 11, 0, 2, 4, 5, 7};  // A..G
    if (n[0] < 'A' || n[0] > 'G' || (n[1] != '-' && n[1] != '#') || n[2] < '1' || n[2] > '8') return false;
    // Octaves begin at C, so "A-4" is 9 + 12 * 3 = 45. "E#" and "B#" are accepted and give the
    // next semitone, which is why the result is checked against NoteCount.
    const int note = base[n[0] - 'A'] + (n[1] == '#' ? 1 : 0) + 12 * (n[2] - '1');
    if (note >= NoteCount) return false;
    out = static_cast<int8_t>(note);
    return true;
}

// The note is at offset 0, the four one-digit fields at 4 to 7, command and delay at 9 and 10 and
// the parameter at 11; the characters at 3 and 8 are not checked. Values go into locals first, so
// a bad block leaves c unchanged.
bool ReadChannelBlock(std::string_view s, std::size_t at, TChannelLine& c) {
    int8_t note = NoNote;
    if (!ReadNote(s.substr(at, 3), note)) return false;
    int sample = 0, envType = 0, orn = 0, vol = 0, cmd = 0, delay = 0, param = 0;
    if (!ReadField(s, at + 4, 1, 31, sample) || !ReadField(s, at + 5, 1, 15, envType) ||
        !ReadField(s, at + 6, 1, 15, orn) || !ReadField(s, at + 7, 1, 15, vol) ||
        !ReadField(s, at + 9, 1, 15, cmd) || !ReadField(s, at + 10, 1, 15, delay) ||
        !ReadField(s, at + 11, 2, 255, param))
        return false;
    c.Note = note;
    c.Sample = static_cast<uint8_t>(sample);
    c.EnvelopeType = static_cast<uint8_t>(envType);
    c.Ornament = static_cast<uint8_t>(orn);
    c.Volume = static_cast<uint8_t>(vol);
    c.Command = static_cast<uint8_t>(cmd);
    c.CommandDelay = static_cast<uint8_t>(delay);
    c.CommandParam = static_cast<uint8_t>(param);
    return true;
}

// Mirrors the layout of ReadChannelBlock. The masks hold each field to its one character, because
// a wider one would shift the columns behind it.
std::string FormatChannelBlock(const TChannelLine& c) {
    std::string out = NoteName(c.Note);
    out += ' ';
    out += c.Sample ? DigitChar(c.Sample & 31) : '.';
    out += DottedHex(c.EnvelopeType & 15u, 1);
    out += DottedHex(c.Ornament & 15u, 1);
    out += DottedHex(c.Volume & 15u, 1);
    out += ' ';
    out += DottedHex(c.Command & 15u, 1);
    out += DottedHex(c.CommandDelay & 15u, 1);
    out += DottedHex(c.CommandParam, 2);
    return out;
}

std::string HexDigits(unsigned v, int minDigits) {
    std::string out;
    // The test comes last so that 0 still gives one digit.
    do {
        out.insert(out.begin(), DigitChar(static_cast<int>(v & 15)));
        v >>= 4;
    } while (v != 0);
    while (static_cast<int>(out.size()) < minDigits) out.insert(out.begin(), '0');
    return out;
}

// The sign stands in front of the padding: -5 with three digits gives "-005".
std::string SignedHex(int v, int minDigits) {
    return (v < 0 ? "-" : "+") + HexDigits(static_cast<unsigned>(std::abs(v)), minDigits);
}

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// Cursor over one lenient sample line.
struct TSampleLineCursor {
    std::string_view s;
    // Index of the next unread character. Reads only move it forward, so the fields must be asked
    // for in line order.
    std::size_t i = 0;

    bool done() const { return i >= s.size(); }

    // Moves past the first of `chars`; returns it, or 0 when none is left.
    char FindFirstOf(std::string_view chars) {
        std::size_t p = s.find_first_of(chars, i);
        if (p == std::string_view::npos) {
            i = s.size();
            return 0;
        }
        i = p + 1;
        return s[p];
    }

    // Skips to a sign or hex digit, then reads [sign] hex digits.
    // False when the line ran out before a number started.
    bool ReadNumber(uint32_t& value, bool decimalAtColumn11 = false) {
        while (i < s.size() && s[i] != '+' && s[i] != '-' && HexValue(s[i]) < 0) ++i;
        if (i >= s.size()) return false;
        // Only a bare digit at index 10 starts a decimal number, of at most two digits; a signed
        // number there is read as hexadecimal. FormatSampleTick puts the sign of the noise shift
        // at this index.
        if (decimalAtColumn11 && i == 10 && s[i] >= '0' && s[i] <= '9') {
            uint32_t v = 0;
            for (std::size_t k = 0; k < 2 && i < s.size() && s[i] >= '0' && s[i] <= '9'; ++k, ++i)
                v = v * 10 + static_cast<uint32_t>(s[i] - '0');
            value = v;
            return true;
        }
        bool negative = false;
        if (s[i] == '+' || s[i] == '-') negative = s[i++] == '-';
        uint32_t v = 0;
        while (i < s.size() && HexValue(s[i]) >= 0) v = v * 16 + static_cast<uint32_t>(HexValue(s[i++]));
        // A negative number is kept as its 32-bit wrap: -5 becomes 0xFFFFFFFB, whose low 16 bits
        // read back as -5 in the tone shift.
        value = negative ? 0u - v : v;
        return true;
    }

    // True when the character at the cursor is `c`; moves past it either way.
    bool NextIs(char c) {
        if (i >= s.size()) return false;
        return s[i++] == c;
    }
};

// Reads one sample line into `tick`; true when it carries the loop mark.
bool ParseSampleLine(std::string_view line, TSampleTick& tick, bool decimalNoise) {
    // Cleared first, so a line that runs out early leaves defaults in the fields it did not reach;
    // such a line never counts as the loop tick.
    tick = {};
    TSampleLineCursor c{line};
    char m = c.FindFirstOf(".Tt");
    if (!m) return false;
    // Only the capital letter switches the tone on; a dot or small letter leaves it off. Noise and
    // envelope follow the same rule.
    tick.MixerTone = m == 'T';
    if (!(m = c.FindFirstOf(".Nn"))) return false;
    tick.MixerNoise = m == 'N';
    if (!(m = c.FindFirstOf(".Ee"))) return false;
    tick.EnvelopeEnabled = m == 'E';
    uint32_t v = 0;
    if (!c.ReadNumber(v)) return false;
    tick.ToneShift = static_cast<int16_t>(static_cast<uint16_t>(v));
    tick.ToneAccumulation = c.NextIs('^');
    if (!c.ReadNumber(v, decimalNoise)) return false;
    // Five bits are kept and read as signed: -5 arrives as 27 and becomes 27 - 32 = -5.
    const int low5 = static_cast<int>(v & 31);
    tick.EnvNoiseShift = static_cast<int8_t>(low5 >= 16 ? low5 - 32 : low5);
    tick.EnvNoiseAccumulation = c.NextIs('^');
    if (!c.ReadNumber(v)) return false;
    tick.Amplitude = static_cast<uint8_t>(v & 15);
    m = c.FindFirstOf("+-_");
    if (!m) return false;
    tick.AmplitudeSliding = m != '_';
    tick.AmplitudeSlideUp = m == '+';
    return line.find_first_of("Ll", c.i) != std::string_view::npos;
}

}  // namespace

std::string FormatPatternLine(const TPatternLine& line, const TPatternLineFormat& fmt) {
    std::string out;
    out.reserve(64);
    if (fmt.LineNumber >= 0 && fmt.DecimalLineNumber) {
        // Three digits keep the column width fixed, so number 1005 shows as "005".
        const int n = fmt.LineNumber % 1000;
        out += static_cast<char>('0' + n / 100);
        out += static_cast<char>('0' + n / 10 % 10);
        out += static_cast<char>('0' + n % 10);
        out += ' ';
    } else if (fmt.LineNumber >= 0) {
        // DottedHex writes 5 as ".5"; the dots are then replaced to give "05".
        out += DottedHex(static_cast<unsigned>(fmt.LineNumber), 2);
        if (out[0] == '.') out[0] = '0';
        if (out[1] == '.') out[1] = '0';
        out += ' ';
    }
    const bool envAsNote = fmt.EnvelopeAsNote && line.Envelope != 0;
    const int envNote = envAsNote ? EnvelopePeriodToNote(fmt.NoteTable, line.Envelope) : -1;
    // The dot fills the fourth column, so a note takes as much room as a period. A note outside 0
    // to 60 falls back to the number.
    if (fmt.EnvelopeNoteInPlace && envNote >= 0 && envNote <= 60)
        out += "." + NoteName(envNote);
    else
        out += DottedHex(line.Envelope, 4);
    out += fmt.Separator;
    if (fmt.DecimalNoise) {
        const int n = line.Noise;
        // Two characters in each case: 0 gives "..", 5 gives ".5" and 10 gives "10".
        out += n >= 10 ? static_cast<char>('0' + n / 10) : '.';
        out += n ? static_cast<char>('0' + n % 10) : '.';
    } else {
        out += DottedHex(line.Noise, 2);
    }
    for (int k = 0; k < 3; ++k) {
        // An entry outside 0 to 2 falls back to the channel that normally has this place.
        const int ch = fmt.ChannelOrder[static_cast<std::size_t>(k)];
        out += fmt.Separator;
        out += FormatChannelBlock(line.Channel[static_cast<std::size_t>(ch >= 0 && ch < 3 ? ch : k)]);
    }
    if (envAsNote && !fmt.EnvelopeNoteInPlace) {
        out += ' ';
        out += envNote <= 60 ? NoteName(envNote) : "   ";
    }
    return out;
}

bool ParsePatternLine(std::string_view s, TPatternLine& out, int noteTable, bool decimalNoise) {
    if (s.size() != PatternLineWidth && s.size() != PatternLineWidth - 1) return false;
    TPatternLine line;
    int env = 0;
    // Declared at function level because s is made to point into it and is read until the end.
    std::string padded;
    if (s.size() == PatternLineWidth && ReadField(s, 0, 4, 65535, env)) {
        line.Envelope = static_cast<uint16_t>(env);
    } else if (s.size() == PatternLineWidth - 1) {
        // The envelope period given as a note name; "---" stands for none.
        int8_t note = NoNote;
        if (!ReadNote(s, note) || note == NoteRelease) return false;
        line.Envelope = note == NoNote ? 0 : NoteEnvelopePeriod(noteTable, note);
        // The note form is one character shorter. A blank in front moves the noise and channel
        // columns to the offsets used below.
        padded = " ";
        padded += s;
        s = padded;
    } else {
        return false;
    }
    int noise = 0;
    if (!(decimalNoise ? ReadDecimalNoise(s, 5, noise) : ReadField(s, 5, 2, 31, noise))) return false;
    line.Noise = static_cast<uint8_t>(noise);
    for (int ch = 0; ch < 3; ++ch)
        if (!ReadChannelBlock(s, ChannelBlockStart[ch], line.Channel[static_cast<std::size_t>(ch)])) return false;
    // Copied only after each field was read, so a rejected line leaves out untouched.
    out = line;
    return true;
}

// Writes the form "TNE +000_ +00_ F_", with the fields in the order in which ParseSampleLine
// searches for them.
std::string FormatSampleTick(const TSampleTick& t, bool loopTick) {
    std::string out;
    out.reserve(20);
    out += t.MixerTone ? 'T' : '.';
    out += t.MixerNoise ? 'N' : '.';
    out += t.EnvelopeEnabled ? 'E' : '.';
    out += ' ';
    out += SignedHex(t.ToneShift, 3);
    out += t.ToneAccumulation ? '^' : '_';
    out += ' ';
    out += SignedHex(t.EnvNoiseShift, 2);
    out += t.EnvNoiseAccumulation ? '^' : '_';
    out += ' ';
    out += DigitChar(t.Amplitude & 15);
    out += !t.AmplitudeSliding ? '_' : t.AmplitudeSlideUp ? '+' : '-';
    if (loopTick) out += " L";
    return out;
}

void ParseSampleLines(const std::vector<std::string_view>& lines, TSample& out, bool decimalNoise) {
    out = TSample{};
    const std::size_t n = std::min<std::size_t>(lines.size(), MaxSampleLength);
    // The length is never 0; without lines the sample is one default tick.
    out.Length = static_cast<uint8_t>(n == 0 ? 1 : n);
    out.Loop = 0;
    // With several loop marks the last one wins, and without one the loop stays at 0.
    for (std::size_t i = 0; i < n; ++i)
        if (ParseSampleLine(lines[i], out.Items[i], decimalNoise)) out.Loop = static_cast<uint8_t>(i);
    out.Enabled = true;
}

std::string FormatOrnament(const TOrnament& orn) {
    std::string out;
    const int len = std::clamp(orn.Length, 1, MaxOrnamentLength);
    for (int i = 0; i < len; ++i) {
        if (i) out += ',';
        // Items 0, 3, 7 with loop 1 give "0,L3,7". A loop outside the length writes no mark and so
        // reads back as 0.
        if (i == orn.Loop) out += 'L';
        out += std::to_string(orn.Items[static_cast<std::size_t>(i)]);
    }
    return out;
}

bool ParseOrnamentLine(std::string_view s, TOrnament& out) {
    TOrnament orn;
    int count = 0;
    int loop = 0;
    bool loopNext = false;
    std::size_t i = 0;
    while (i < s.size() && count < MaxOrnamentLength) {
        const char c = s[i];
        if (c == 'L') {
            // The mark belongs to the number that follows, so it is held until that number has
            // been read.
            loopNext = true;
            ++i;
            continue;
        }
        const bool sign = c == '+' || c == '-';
        if (!sign && (c < '0' || c > '9')) {
            ++i;
            continue;
        }
        ++i;
        unsigned v = sign ? 0u : static_cast<unsigned>(c - '0');
        bool digits = !sign;
        while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
            // Masking after each digit keeps long numbers from overflowing. The result is the
            // value modulo 256, so "200" is stored as -56.
            v = (v * 10 + static_cast<unsigned>(s[i++] - '0')) & 255u;
            digits = true;
        }
        // A sign without a digit rejects the line, whereas other stray characters just separate
        // numbers.
        if (!digits) return false;
        if (c == '-') v = (0u - v) & 255u;
        if (loopNext) {
            loop = count;
            loopNext = false;
        }
        orn.Items[static_cast<std::size_t>(count++)] = static_cast<int8_t>(static_cast<uint8_t>(v));
    }
    if (count == 0) return false;
    orn.Length = count;
    orn.Loop = loop;
    out = orn;
    return true;
}

}  // namespace brisko
