#pragma once
// Where each field of a pattern line stands on screen: the cursor stops
// (text columns 0..48 of the line text), the sections of whole-section
// moves, the digit limits and the help text of each stop.
#include <string>

namespace brisko {

inline constexpr int LastStop = 48;
inline constexpr int BlockWidth = 14;
inline constexpr int FirstBlockStop = 8;

enum class TStopKind {
    Gap,  // not a stop (gaps and the inner note columns)
    Envelope,
    Noise,
    Note,
    Sample,
    EnvelopeType,
    Ornament,
    Volume,
    Command,
    CommandDelay,
    CommandParam,
};

struct TStopInfo {
    TStopKind Kind = TStopKind::Gap;
    int Block = -1;  // display block 0..2, -1 for envelope and noise
    int Digit = 0;   // multi-digit fields: 0 = the most significant
};

TStopInfo StopInfo(int x);
inline bool IsStop(int x) { return StopInfo(x).Kind != TStopKind::Gap; }
inline int NoteStop(int block) { return FirstBlockStop + BlockWidth * block; }
// Display block of a stop, -1 on stops 0..7.
inline int DisplayBlock(int x) { return x >= FirstBlockStop ? (x - FirstBlockStop) / BlockWidth : -1; }
// The inner columns of a note (9, 10, 23, 24, 37, 38).
bool IsInnerNoteColumn(int x);
// A gap column between fields (4, 7, 11, 16, 21, 25, 30, 35, 39, 44).
bool IsGapColumn(int x);
inline bool IsEnvelopeStop(int x) { return x >= 0 && x <= 3; }
inline bool IsNoiseStop(int x) { return x == 5 || x == 6; }
inline bool IsNoteStop(int x) { return StopInfo(x).Kind == TStopKind::Note; }

// Right and Left: the next or previous stop; x itself at either end.
int NextStop(int x);
int PrevStop(int x);

// Section starts 0, 5, 8, 12, 17, ... 45 and ends 3, 6, 8, 15, 20, ... 48.
// Each returns -1 when there is none in that direction.
int NextSectionStart(int x);      // the first start after x
int PrevSectionStart(int x);      // the start of the section before x's section
int NextSectionEnd(int x);        // the first end after x
int PrevSectionEnd(int x);        // the last end before x
int PrevSectionStartBefore(int x);  // the last start before x

// Largest value a digit takes on the stop (31, 15, 9, 3 or 1).
int StopDigitLimit(int x, bool decimalNoise);

// Status and hint text of the stop, its lines joined with CR.
std::string StopHint(int x, bool decimalNoise);

}  // namespace brisko
