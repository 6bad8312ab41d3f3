/*
 * Describes the columns of a pattern line and answers where the cursor may go and what may be
 * typed there. Columns 0 to 3 hold the envelope, 5 and 6 the noise, and from 8 on come three
 * channel blocks of 14 columns. StopInfo is the base for the stop, digit and hint functions, while
 * the section functions search two sorted tables. Blocks are counted by place on screen, so a
 * caller must turn them into channel numbers. Nothing here keeps state.
 */
#include "editor/patternlayout.h"

#include <array>
#include <string_view>

namespace brisko {
namespace {

// The envelope and the noise are a section each, and a block has three, starting at offsets 0, 4
// and 9 and ending at 0, 7 and 12. Both tables must stay ascending, since the searches below stop
// at, or keep, the nearest match by order.
constexpr std::array<int, 11> SectionStarts = {0, 5, 8, 12, 17, 22, 26, 31, 36, 40, 45};
constexpr std::array<int, 11> SectionEnds = {3, 6, 8, 15, 20, 22, 29, 34, 36, 43, 48};

// Stop kinds by offset within a channel block (0..13).
constexpr std::array<TStopKind, BlockWidth> BlockKinds = {
    TStopKind::Note,     TStopKind::Gap,          TStopKind::Gap,          TStopKind::Gap,
    TStopKind::Sample,   TStopKind::EnvelopeType, TStopKind::Ornament,     TStopKind::Volume,
    TStopKind::Gap,      TStopKind::Command,      TStopKind::CommandDelay, TStopKind::CommandParam,
    TStopKind::CommandParam, TStopKind::Gap,
};

std::string Join(std::initializer_list<std::string_view> lines) {
    std::string s;
    bool first = true;
    for (std::string_view l : lines) {
        if (!first) s += '\r';
        s += l;
        first = false;
    }
    return s;
}

}  // namespace

// Envelope and noise stops report block -1, and Digit counts from the left. For x = 34, 34 - 8 =
// 26 lies in block 1 at offset 26 % 14 = 12, which is the second parameter digit, so Digit is 12 -
// 11 = 1.
TStopInfo StopInfo(int x) {
    if (x < 0 || x > LastStop) return {};
    if (x <= 3) return {TStopKind::Envelope, -1, x};
    if (x == 5 || x == 6) return {TStopKind::Noise, -1, x - 5};
    if (x < FirstBlockStop) return {};
    const int block = DisplayBlock(x);
    const int offset = (x - FirstBlockStop) % BlockWidth;
    const TStopKind kind = BlockKinds[static_cast<std::size_t>(offset)];
    if (kind == TStopKind::Gap) return {};
    return {kind, block, kind == TStopKind::CommandParam ? offset - 11 : 0};
}

// The two columns after a note stop belong to the note's text, though the cursor does not stop
// there. StopInfo reports them as gaps, so IsGapColumn needs this test to tell them from real
// ones.
bool IsInnerNoteColumn(int x) {
    if (x < FirstBlockStop || x > LastStop) return false;
    const int offset = (x - FirstBlockStop) % BlockWidth;
    return offset == 1 || offset == 2;
}

bool IsGapColumn(int x) { return x >= 0 && x <= LastStop && !IsStop(x) && !IsInnerNoteColumn(x); }

int NextStop(int x) {
    // Jumps over the rest of the note and the gap straight to the sample, at offset 4.
    if (IsNoteStop(x)) return x + 4;
    for (int c = x + 1; c <= LastStop; ++c)
        if (IsStop(c)) return c;
    // At the last stop the cursor stays where it is.
    return x;
}

int PrevStop(int x) {
    if (StopInfo(x).Kind == TStopKind::Sample) return x - 4;
    for (int c = x - 1; c >= 0; --c)
        if (IsStop(c)) return c;
    return x;
}

int NextSectionStart(int x) {
    for (int s : SectionStarts)
        if (s > x) return s;
    return -1;
}

// Gives the start of the section before the one x is in, whereas PrevSectionStartBefore gives the
// nearest start left of x. For x = 14, in the section starting at 12, they return 8 and 12.
int PrevSectionStart(int x) {
    int own = -1;
    for (std::size_t i = 0; i < SectionStarts.size(); ++i)
        if (SectionStarts[i] <= x) own = static_cast<int>(i);
    return own > 0 ? SectionStarts[static_cast<std::size_t>(own - 1)] : -1;
}

int PrevSectionStartBefore(int x) {
    int r = -1;
    for (int s : SectionStarts)
        if (s < x) r = s;
    return r;
}

// An end at x itself does not count, so repeated calls move on: 10 gives 15, and 15 gives 20.
int NextSectionEnd(int x) {
    for (int e : SectionEnds)
        if (e > x) return e;
    return -1;
}

int PrevSectionEnd(int x) {
    int r = -1;
    for (int e : SectionEnds)
        if (e < x) r = e;
    return r;
}

// Judges one digit by itself, not the number it becomes part of. A sample is a single character up
// to V, hence 31.
int StopDigitLimit(int x, bool decimalNoise) {
    const TStopInfo s = StopInfo(x);
    switch (s.Kind) {
        case TStopKind::Sample: return 31;
        case TStopKind::Noise:
            if (s.Digit == 0) return decimalNoise ? 3 : 1;
            return decimalNoise ? 9 : 15;
        case TStopKind::Gap: return -1;
        default: return 15;
    }
}

std::string StopHint(int x, bool decimalNoise) {
    const TStopInfo s = StopInfo(x);
    std::string h;
    switch (s.Kind) {
        case TStopKind::Gap: return {};
        case TStopKind::Envelope:
            h = Join({"Envelope generator period (hex range 0-FFFF).", "Set envelope type to 1-E."});
            break;
        case TStopKind::Noise:
            h = decimalNoise ? "Noise generator base period (decimal range 0-31)."
                             : "Noise generator base period (hex range 0-1F).";
            break;
        case TStopKind::Note:
            h = Join({"Note from C-1 to B-8.", "Numpad 1-8 to octave.", "A to R-- (release)."});
            break;
        case TStopKind::Sample:
            h = Join({"Sample (1-9, A-V).", "Used with note or R--.", "", "Ctrl+Enter, Ctrl+Click -- edit sample."});
            break;
        case TStopKind::EnvelopeType:
            h = Join({"Envelope type (hex 1-E) or envelope off (F).", "0th ornament can be set only with 1-F."});
            break;
        case TStopKind::Ornament:
            h = Join({"Ornament (hex 0-F). 0th ornament can be set", "only with envelope type or off (1-F).", "",
                      "Ctrl+Enter, Ctrl+Click -- edit ornament."});
            break;
        case TStopKind::Volume: h = Join({"Volume (hex 1-F).", "Use R-- instead of volume 0."}); break;
        case TStopKind::Command:
            h = Join({"Special command:", "1 - Tone slide Down", "2 - Tone slide Up", "3 - Tone portamento",
                      "4 - Sample offset", "5 - Ornament offset", "6 - Vibrato", "9 - Envelope slide Down",
                      "A - Envelope slide Up", "B - Set Speed"});
            break;
        case TStopKind::CommandDelay: h = "Delay for commands 1-3, 9-A (1-F for change period, 0 for stop)."; break;
        case TStopKind::CommandParam:
            // Parameter stops return here, without the autostep and autoenvelope lines that the
            // other hints get below.
            if (s.Digit == 0)
                return Join({"Hi digit for commands 1-5, 9-B. Hex: 0-F.", "OR 1st parameter for command 6 (Vibrato)",
                             "(1-F to sound on period, 0 to stop)."});
            return Join({"Lo digit for commands 1-5, 9-B. Hex: 0-F", "OR second parameter for command 6 (Vibrato)",
                         "(1-F to sound off period, 0 to stop after sound on period)."});
    }
    h += '\r';
    h += Join({"", "Ctrl + Space to Autostep On/Off", "Ctrl + 0..9 - Step for Autostep.", "Numpad 0 to Autoenvelope."});
    return h;
}

}  // namespace brisko
