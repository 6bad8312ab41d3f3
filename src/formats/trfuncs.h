#pragma once
// The text module format (.zk2): reader, writer and the shared text forms of
// one pattern line, one sample tick and one ornament.
#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/module.h"

namespace brisko {

// Result codes of the text reader.
enum TextReadCode : int {
    TextOk = 0,
    TextModuleNotFound = 1,
    TextSyntaxError = 2,
    TextOutOfRange = 3,
    TextUnexpectedEnd = 4,
    TextBadSample = 5,
    TextBadPattern = 6,
    TextNoPatterns = -1,
    TextNoSamples = -2,
    TextNoOrnaments = -3,
};

inline constexpr std::string_view TextLoaderErrorTitle = "Text module loader error";

struct TTextReadResult {
    int Code = TextOk;
    int Line = 0;                    // last physical line read (codes 1..6)
    std::string ConversionError;     // "'x' is not a valid integer value" when non-empty
    std::optional<TModule> Second;   // the second module of a TurboSound pair

    bool ok() const { return Code == TextOk && ConversionError.empty(); }
    // The message box title and text for a failed read.
    std::string Title() const;
    std::string Message() const;
};

// Fills `m` (created by NewModule) from the text of a whole file. ChipFreq and
// IntFreq start from the settings' defaults.
TTextReadResult ReadTextModule(std::string_view text, TModule& m, const TCoreSettings& settings);

// The text of one module (CR LF line ends). `secondOfPair` leaves out
// ShowInfo and the info block, as the second module of a pair is written.
std::string WriteTextModule(const TModule& m, bool secondOfPair = false);

// Both modules of a file: the first, then the second appended when present.
std::string WriteTextModuleFile(const TModule& first, const TModule* second);

// --- the shared line forms ---------------------------------------------

struct TPatternLineFormat {
    bool DecimalNoise = false;     // noise column in decimal
    bool EnvelopeAsNote = false;   // add the envelope period as a note name
    int NoteTable = 2;             // for EnvelopeAsNote
    int LineNumber = -1;           // >= 0: put the line number in front
    // The screen form of the pattern view: three decimal digits for the line
    // number, the note name in place of the envelope period (".C-4", only
    // for notes up to C-6) instead of after the line, the separator
    // character, and the module channel of each block from the left.
    bool DecimalLineNumber = false;
    bool EnvelopeNoteInPlace = false;
    char Separator = '|';
    std::array<int, 3> ChannelOrder{0, 1, 2};
};

// 49 characters in the file form (default format).
std::string FormatPatternLine(const TPatternLine& line, const TPatternLineFormat& fmt = {});
// Parses a trimmed 49- or 48-character line; false when it is bad.
bool ParsePatternLine(std::string_view line, TPatternLine& out, int noteTable, bool decimalNoise);

std::string FormatSampleTick(const TSampleTick& tick, bool loopTick);
// Lenient reading of up to 64 sample lines into `out` (length, loop, ticks).
void ParseSampleLines(const std::vector<std::string_view>& lines, TSample& out, bool decimalNoise);

std::string FormatOrnament(const TOrnament& orn);
// False when the line holds no value or a sign without digits.
bool ParseOrnamentLine(std::string_view line, TOrnament& out);

}  // namespace brisko
