// Note and digit entry from key scripts.
#include <gtest/gtest.h>

#include "editortest.h"
#include "model/notetables.h"

namespace brisko {
namespace {

using test::LineOf;
using test::Song;
using test::TEditor;

struct TNoteCase {
    int Octave;
    const char* Keys;
    int Note;  // in channel A of line 0; -1 when nothing is entered
};

TEST(NoteEntry, NoteKeyTableAtSeveralOctaves) {
    const TNoteCase cases[] = {
        {3, "Z", 24},           {3, "Shift+Z", 36},     {3, "Shift+Ctrl+Z", 12}, {3, "I", 48},
        {3, "S", 25},           {3, "M", 35},           {3, ",", 36},            {3, "/", 40},
        {3, "Q", 36},           {3, "7", 46},           {3, "]", 55},            {3, "Alt+B", 31},
        {1, "Z", 0},            {1, "Shift+Ctrl+Z", -1}, {1, "Shift+Ctrl+M", -1}, {8, "M", 95},
        {8, "Q", -1},           {8, "Shift+Z", -1},     {7, "]", -1},            {5, "Num 2 X", 14},
        {3, "Alt+7 ;", 87},     {3, "Num 8 Num 1 Z", 0}, {3, "A", NoteRelease},
    };
    for (const TNoteCase& c : cases) {
        TEditor e(Song({64}));
        e.W.SetOctave(c.Octave);
        e.Keys(c.Keys);
        EXPECT_EQ(e.Cell(0, 0).Note, c.Note) << c.Octave << " " << c.Keys;
    }
}

TEST(NoteEntry, ReleaseAndNoNoteKeys) {
    TEditor e(Song({64}));
    e.Settings.DupNoteParams = true;
    e.View().LastNoteParams[0] = {5, 3, 2, 12, 0};
    e.Keys("A Down K");
    // "A" takes no last-note parameters; "K" clears a note.
    EXPECT_EQ(e.Text(0), LineOf("R-- .... ...."));
    e.Cell(2, 0).Note = 30;
    e.Keys("Down K");
    EXPECT_EQ(e.Cell(2, 0).Note, NoNote);
    EXPECT_EQ(e.Audition.CurrentNote[0], 30);  // the old note is where a slide audition starts
}

TEST(NoteEntry, EntryAuditionsAndAHeldKeyActsOnce) {
    TEditor e(Song({64}));
    e.W.AutoStep = true;
    e.W.StepValue = 1;
    e.Press("Z");
    e.Press("Z", true);  // auto-repeat of the key still held
    EXPECT_EQ(e.Cell(0, 0).Note, 24);
    EXPECT_EQ(e.Cell(1, 0).Note, NoNote);
    EXPECT_EQ(e.CurrentLine(), 1);
    EXPECT_EQ(e.Audition.Calls, std::vector<std::string>{"note 0"});
    e.Release("Z");
    EXPECT_EQ(e.Audition.Calls.back(), "stop");
    e.Press("Z");
    EXPECT_EQ(e.Cell(1, 0).Note, 24);
}

struct TDigitCase {
    int Stop;
    bool DecimalNoise;
    const char* Keys;
    const char* Line;  // line 0 afterwards
};

TEST(DigitEntry, FieldLimits) {
    const TDigitCase cases[] = {
        {12, false, "G", "....|..|--- G... ....|--- .... ....|--- .... ...."},
        {12, false, "V", "....|..|--- V... ....|--- .... ....|--- .... ...."},
        {12, false, "W", "....|..|--- .... ....|--- .... ....|--- .... ...."},
        {12, false, "Num 5", "....|..|--- .... ....|--- .... ....|--- .... ...."},
        {15, false, "G", "....|..|--- .... ....|--- .... ....|--- .... ...."},
        {15, false, "F", "....|..|--- ...F ....|--- .... ....|--- .... ...."},
        {13, false, "E", "....|..|--- .E.. ....|--- .... ....|--- .... ...."},
        {14, false, "5", "....|..|--- ..5. ....|--- .... ....|--- .... ...."},
        {17, false, "B", "....|..|--- .... B...|--- .... ....|--- .... ...."},
        {18, false, "3", "....|..|--- .... .3..|--- .... ....|--- .... ...."},
        {19, false, "A Right 7", "....|..|--- .... ..A7|--- .... ....|--- .... ...."},
        {27, false, "9", "....|..|--- .... ....|--- .9.. ....|--- .... ...."},
        {0, false, "F Right A Right 1", "FA10|..|--- .... ....|--- .... ....|--- .... ...."},
        // Noise in hexadecimal: the high digit takes 0 or 1.
        {5, false, "2", "....|..|--- .... ....|--- .... ....|--- .... ...."},
        {5, false, "1 Right F", "....|1F|--- .... ....|--- .... ....|--- .... ...."},
        {6, false, "G", "....|..|--- .... ....|--- .... ....|--- .... ...."},
        // In decimal: tens 0..3, units 0..9, at most 31.
        {5, true, "3", "....|1E|--- .... ....|--- .... ....|--- .... ...."},
        {5, true, "3 Right 5", "....|1F|--- .... ....|--- .... ....|--- .... ...."},
        {5, true, "4", "....|..|--- .... ....|--- .... ....|--- .... ...."},
        {6, true, "A", "....|..|--- .... ....|--- .... ....|--- .... ...."},
        {6, true, "9 Left 2", "....|1D|--- .... ....|--- .... ....|--- .... ...."},
    };
    for (const TDigitCase& c : cases) {
        TEditor e(Song({64}));
        e.Settings.DecBaseNoise = c.DecimalNoise;
        e.View().CursorX = c.Stop;
        e.View().DropSelection();
        e.Keys(c.Keys);
        EXPECT_EQ(e.Text(0), c.Line) << c.Stop << " " << c.Keys;
    }
}

TEST(DigitEntry, SampleOfAnotherChannelBlock) {
    TEditor e(Song({64}));
    e.Settings.ChanAllocIndex = 4;  // BCA: the leftmost block shows channel B
    e.View().CursorX = 12;
    e.Keys("7");
    EXPECT_EQ(e.Cell(0, 1).Sample, 7);
    EXPECT_EQ(e.W.Tracks.LastNoteParams[1].Sample, 7);
}

TEST(AutoStep, StopsAtThePatternEnd) {
    TEditor e(Song({64}));
    e.Keys("Ctrl+4 Ctrl+R");  // step 4, auto step on
    EXPECT_TRUE(e.W.AutoStep);
    EXPECT_EQ(e.W.StepValue, 4);
    e.Keys("Z");
    EXPECT_EQ(e.CurrentLine(), 4);
    e.View().ShownFrom = 62;
    e.Keys("X");
    EXPECT_EQ(e.Cell(62, 0).Note, 26);
    EXPECT_EQ(e.CurrentLine(), 62);
    // A negative step goes up, and not past line 0.
    e.W.SetStepValue(-64);
    e.Keys("C");
    EXPECT_EQ(e.CurrentLine(), 62);
    e.W.SetStepValue(-60);
    e.Keys("C");
    EXPECT_EQ(e.CurrentLine(), 2);
    // Alt+Down steps even with auto step off; Shift+Backspace steps back with it on.
    e.Keys("Ctrl+R Ctrl+3 Alt+Down");
    EXPECT_EQ(e.CurrentLine(), 5);
    e.Keys("Shift+Backspace");
    EXPECT_EQ(e.CurrentLine(), 5);
    e.Keys("Ctrl+R Shift+Backspace");
    EXPECT_EQ(e.CurrentLine(), 2);
}

struct TAutoEnvCase {
    int EnvelopeType;
    int Tone, Env;
    int Period;
};

TEST(AutoEnvelope, ShapeFamiliesAndRatios) {
    // C-4 is 418 in table 2: 418 / 16 = 26.1, 418 / 32 = 13.1, 418 * 3 / (4 * 16) = 19.6.
    const TAutoEnvCase cases[] = {
        {8, 1, 1, 26},  {12, 1, 1, 26}, {10, 1, 1, 13}, {14, 1, 1, 13}, {9, 1, 1, 0},
        {15, 1, 1, 0},  {8, 3, 4, 20},  {10, 2, 1, 26}, {8, 1, 9, 3},
    };
    for (const TAutoEnvCase& c : cases) {
        TEditor e(Song({64}));
        e.W.AutoEnv = true;
        e.W.AutoEnvTone = c.Tone;
        e.W.AutoEnvEnv = c.Env;
        e.Cell(0, 0).EnvelopeType = static_cast<uint8_t>(c.EnvelopeType);
        e.Keys("Shift+Z");
        EXPECT_EQ(e.Line(0).Envelope, c.Period) << c.EnvelopeType << " " << c.Tone << ":" << c.Env;
    }
    // Typing the envelope type after the note sets the period too.
    TEditor e(Song({64}));
    e.Keys("Ctrl+E Shift+Z Right Right");
    EXPECT_EQ(e.Stop(), 13);
    e.Keys("E");
    EXPECT_EQ(e.Line(0).Envelope, 13);
    e.Keys("Ctrl+E 8");
    EXPECT_EQ(e.Line(0).Envelope, 13);
}

TEST(AutoEnvelope, StandardRatioCycle) {
    TEditor e(Song({64}));
    std::vector<std::pair<int, int>> seen;
    for (int i = 0; i < 9; ++i) {
        e.Keys("Ctrl+Alt+E");
        seen.emplace_back(e.W.AutoEnvTone, e.W.AutoEnvEnv);
    }
    const std::vector<std::pair<int, int>> expected = {{3, 4}, {1, 2}, {1, 4}, {3, 1}, {5, 2},
                                                       {2, 1}, {3, 2}, {1, 1}, {3, 4}};
    EXPECT_EQ(seen, expected);
    EXPECT_TRUE(e.W.AutoEnv);
    e.W.StepAutoEnvFactor(true);
    EXPECT_EQ(e.W.AutoEnvPreset, -1);
    EXPECT_EQ(e.W.AutoEnvTone, 4);
    e.W.AutoEnvTone = 9;
    e.W.StepAutoEnvFactor(true);
    EXPECT_EQ(e.W.AutoEnvTone, 1);
    e.W.ToggleStdAutoEnv();
    EXPECT_EQ(e.W.AutoEnvPreset, 0);
}

TEST(EnvelopeAsNote, NoteKeysOnTheEnvelopeStops) {
    TEditor e(Song({64}));
    e.View().CursorX = 2;
    e.Keys("Z");  // a digit entry without the option: Z is no digit
    EXPECT_EQ(e.Line(0).Envelope, 0);
    e.Keys("Shift+Z");  // C-4 with Shift: 418 / 16
    EXPECT_EQ(e.Line(0).Envelope, 26);
    e.Settings.EnvelopeAsNote = true;
    e.Keys("Down Z");  // C-3: 836 / 16 = 52.25
    EXPECT_EQ(e.Line(1).Envelope, 52);
    e.W.AutoEnvTone = 2;
    e.Keys("Down Num 4 Z A");  // octave 4 C at 2:1; the release key enters nothing
    EXPECT_EQ(e.W.Octave, 4);
    EXPECT_EQ(e.Line(2).Envelope, 52);
    e.Keys("Num /");  // the numpad key switches the option off
    EXPECT_FALSE(e.Settings.EnvelopeAsNote);
}

TEST(LastNoteParams, CopiedIntoAnEmptyCell) {
    TEditor e(Song({64}));
    e.Settings.DupNoteParams = true;
    e.Keys("Right 5 Right Right Right C");  // sample 5, volume 12 on line 0
    EXPECT_EQ(e.Text(0), LineOf("--- 5..C ...."));
    e.Keys("Down Home Tab");
    ASSERT_EQ(e.Stop(), 8);
    e.Keys("Z");
    EXPECT_EQ(e.Text(1), LineOf("C-3 5..C ...."));
    // A cell with its own parameters keeps them.
    e.Cell(2, 0).Ornament = 3;
    e.Keys("Down X");
    EXPECT_EQ(e.Text(2), LineOf("D-3 ..3. ...."));
    // Remembered values are reloaded from the cell of another line before a field is typed.
    e.Keys("Right 2");
    EXPECT_EQ(e.View().LastNoteParams[0].Ornament, 3);
    EXPECT_EQ(e.View().LastNoteParams[0].Sample, 2);
    EXPECT_EQ(e.View().LastNoteParams[0].Volume, 0);
}

TEST(MidiNotes, EnterNotesAndEnvelopes) {
    TEditor e(Song({64}));
    e.W.AutoStep = true;
    e.W.StepValue = 2;
    e.W.TracksMidiNoteOn(60);
    e.W.TracksMidiNoteOn(60);  // the note already held
    EXPECT_EQ(e.Cell(0, 0).Note, 60);
    EXPECT_EQ(e.CurrentLine(), 2);
    e.W.TracksMidiNoteOff(60);
    EXPECT_EQ(e.View().MidiNote, -1);
    e.View().CursorX = 1;
    e.W.TracksMidiNoteOn(36);
    EXPECT_EQ(e.Line(2).Envelope, 26);
    e.View().CursorX = 5;  // noise: no note there
    e.W.TracksMidiNoteOn(40);
    EXPECT_EQ(e.Text(4), LineOf());
    e.W.TracksMidiNoteOn(96);
    EXPECT_EQ(e.View().MidiNote, 36);
}

}  // namespace
}  // namespace brisko
