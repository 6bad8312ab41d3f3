// Insert, delete and clear, transposition, channel swaps, slides, resizing.
#include <gtest/gtest.h>

#include "editortest.h"
#include "model/notetables.h"

namespace brisko {
namespace {

using test::LineOf;
using test::ParseLine;
using test::Song;
using test::TEditor;

// Lines 0..3 with something in every column, told apart by line.
TModule Filled() {
    TModule m = Song({64});
    const char* lines[] = {
        "...1|.1|C-4 1... ....|C-5 2... ....|C-6 3... ....",
        "...2|.2|D-4 1... ....|D-5 2... ....|D-6 3... ....",
        "...3|.3|E-4 1... ....|E-5 2... ....|E-6 3... ....",
        "...4|.4|F-4 1... ....|F-5 2... ....|F-6 3... ....",
    };
    for (int i = 0; i < 4; ++i) m.Patterns[0]->Items[static_cast<std::size_t>(i)] = ParseLine(lines[i]);
    m.Patterns[0]->Items[255] = ParseLine("...F|.F|B-1 .... ....|B-2 .... ....|B-3 .... ....");
    return m;
}

TEST(InsertDelete, OneChannelOnly) {
    TEditor e(Filled());
    e.Keys("Down Tab");  // line 1, channel B's note
    ASSERT_EQ(e.Stop(), 22);
    e.Keys("Insert");
    EXPECT_EQ(e.Text(0), "...1|.1|C-4 1... ....|C-5 2... ....|C-6 3... ....");
    EXPECT_EQ(e.Text(1), "...2|.2|D-4 1... ....|--- .... ....|D-6 3... ....");
    EXPECT_EQ(e.Text(2), "...3|.3|E-4 1... ....|D-5 2... ....|E-6 3... ....");
    EXPECT_EQ(e.Text(4), LineOf(test::EmptyBlock, "F-5 2... ...."));
    EXPECT_EQ(e.Text(255), "...F|.F|B-1 .... ....|--- .... ....|B-3 .... ....");  // pushed out
    e.Keys("Backspace Backspace");
    EXPECT_EQ(e.Text(1), "...2|.2|D-4 1... ....|E-5 2... ....|D-6 3... ....");
    EXPECT_EQ(e.Text(3), LineOf("F-4 1... ....", test::EmptyBlock, "F-6 3... ....", "...4|.4"));
    EXPECT_EQ(e.CurrentLine(), 1);
}

TEST(InsertDelete, EnvelopeNoiseAndWholeLines) {
    TEditor e(Filled());
    e.Keys("Home Insert");  // the envelope column alone
    EXPECT_EQ(e.Text(0), "....|.1|C-4 1... ....|C-5 2... ....|C-6 3... ....");
    EXPECT_EQ(e.Text(1), "...1|.2|D-4 1... ....|D-5 2... ....|D-6 3... ....");
    e.Keys("Right Right Right Right Backspace");  // the noise column
    EXPECT_EQ(e.Text(0), "....|.2|C-4 1... ....|C-5 2... ....|C-6 3... ....");
    e.Keys("Down Ctrl+I");
    EXPECT_EQ(e.Text(1), LineOf());
    EXPECT_EQ(e.Text(2), "...1|.3|D-4 1... ....|D-5 2... ....|D-6 3... ....");
    e.Keys("Ctrl+Y");
    EXPECT_EQ(e.Text(1), "...1|.3|D-4 1... ....|D-5 2... ....|D-6 3... ....");
    e.Keys("Ctrl+Backspace");
    EXPECT_EQ(e.Text(1), "...2|.4|E-4 1... ....|E-5 2... ....|E-6 3... ....");
    EXPECT_EQ(e.Text(255), LineOf());
}

TEST(Clear, ItemsLinesAndBlocks) {
    TEditor e(Filled());
    e.W.AutoStep = true;
    e.W.StepValue = 1;
    e.Keys("Tab Delete");  // the note of channel B, then a step
    EXPECT_EQ(e.Text(0), "...1|.1|C-4 1... ....|--- 2... ....|C-6 3... ....");
    EXPECT_EQ(e.CurrentLine(), 1);
    e.Keys("Alt+Delete");  // channel B's whole cell
    EXPECT_EQ(e.Text(1), "...2|.2|D-4 1... ....|--- .... ....|D-6 3... ....");
    e.Keys("Ctrl+Delete");
    EXPECT_EQ(e.Text(2), LineOf());
    EXPECT_EQ(e.CurrentLine(), 3);
    // On an envelope digit the whole period goes.
    e.Line(3).Envelope = 0x1234;
    e.Keys("Home Right Right Delete");
    EXPECT_EQ(e.Line(3).Envelope, 0);
    // A block: noise digits cleared as hexadecimal nibbles whatever the display.
    e.Settings.DecBaseNoise = true;
    e.Line(5).Noise = 0x1F;
    e.Line(6).Noise = 0x1F;
    e.View().ShownFrom = 5;
    e.View().CursorX = 5;
    e.View().DropSelection();
    e.Keys("Shift+Down Shift+Right Shift+Right Shift+Right");
    EXPECT_EQ(e.Stop(), 12);
    e.Line(6).Channel[0] = ParseLine("....|..|C-1 5F1F 1111|--- .... ....|--- .... ....").Channel[0];
    e.Keys("Delete");
    EXPECT_EQ(e.Line(5).Noise, 0);
    EXPECT_EQ(e.Text(6), LineOf("--- .F1F 1111"));
}

TEST(Transpose, NotesEnvelopesVolumesAndNoise) {
    TEditor e(Song({64}));
    e.Cell(0, 0).Note = 90;
    e.Keys("Ctrl+Num +");  // +12 would leave the table
    EXPECT_EQ(e.Cell(0, 0).Note, 90);
    e.Keys("Num + Shift+Num + Ctrl+Shift+Num -");
    EXPECT_EQ(e.Cell(0, 0).Note, 90 + 1 + 3 - 5);
    // "=" and "-" transpose only a selection; without one they are note keys.
    e.Keys("Down =");
    EXPECT_EQ(e.Cell(1, 0).Note, 30 + 24);
    e.Keys("Shift+Up Shift+Ctrl+=");
    EXPECT_EQ(e.Cell(0, 0).Note, 94);
    EXPECT_EQ(e.Cell(1, 0).Note, 59);

    // The envelope column by note: C-4's period +12 is C-5's.
    TEditor env(Song({64}));
    env.Line(0).Envelope = NoteEnvelopePeriod(2, 36);
    env.Line(1).Envelope = 60000;  // nearest note C-1: scaled by 2^(-s/12)
    env.Keys("Home Shift+Down Ctrl+Num +");
    EXPECT_EQ(env.Line(0).Envelope, NoteEnvelopePeriod(2, 48));
    EXPECT_EQ(env.Line(1).Envelope, 30000);
    env.Keys("Num +");
    EXPECT_EQ(env.Line(1).Envelope, 28316);

    // A volume column: by 1, or every second volume by one step for 12.
    TEditor vol(Song({64}));
    const int volumes[] = {1, 15, 5, 0, 7};
    for (int i = 0; i < 5; ++i) vol.Cell(i, 0).Volume = static_cast<uint8_t>(volumes[i]);
    vol.View().CursorX = 15;
    vol.View().DropSelection();
    vol.Keys("Shift+Down Shift+Down Shift+Down Shift+Down Num +");
    std::vector<int> got;
    for (int i = 0; i < 5; ++i) got.push_back(vol.Cell(i, 0).Volume);
    EXPECT_EQ(got, (std::vector<int>{2, 15, 6, 0, 8}));
    vol.Keys("Ctrl+Num -");
    got.clear();
    for (int i = 0; i < 5; ++i) got.push_back(vol.Cell(i, 0).Volume);
    EXPECT_EQ(got, (std::vector<int>{2, 14, 6, 0, 7}));

    // Noise: one step whatever the count.
    TEditor noise(Song({64}));
    noise.Line(0).Noise = 31;
    noise.Line(1).Noise = 1;
    noise.Line(2).Noise = 9;
    noise.View().CursorX = 6;
    noise.View().DropSelection();
    noise.Keys("Shift+Down Shift+Down Ctrl+Num +");
    EXPECT_EQ(noise.Line(0).Noise, 31);
    EXPECT_EQ(noise.Line(1).Noise, 2);
    EXPECT_EQ(noise.Line(2).Noise, 10);
    noise.Keys("Num - Num -");
    EXPECT_EQ(noise.Line(1).Noise, 1);
    EXPECT_EQ(noise.Line(2).Noise, 8);
}

TEST(Transpose, AnAbsentPatternIsNotCreated) {
    TEditor e(Song({64}));
    e.W.TransposeColumns(7, true, 1, 255, 0, {true, true, true}, true);
    EXPECT_FALSE(e.W.Module.Patterns.find(7));
    EXPECT_FALSE(e.W.Undo.CanUndo());
}

struct TSwapCase {
    const char* Keys;  // from channel A's note on line 0
    bool Right;
    const char* Line0;
    int Stop;
};

TEST(SwapChannels, CellsAndTheCursor) {
    const TSwapCase cases[] = {
        // One block without a selection: the cursor goes with its cells.
        {"", false, "....|..|C-6 3... ....|C-5 2... ....|C-4 1... ....", 36},
        {"", true, "....|..|C-5 2... ....|C-4 1... ....|C-6 3... ....", 22},
        {"Tab Tab", true, "....|..|C-6 3... ....|C-5 2... ....|C-4 1... ....", 8},
        // All three: rotated, the selection stays.
        {"Home Shift+End", true, "....|..|C-6 3... ....|C-4 1... ....|C-5 2... ....", 48},
        {"Home Shift+End", false, "....|..|C-5 2... ....|C-6 3... ....|C-4 1... ....", 48},
    };
    for (const TSwapCase& c : cases) {
        TEditor e(Filled());
        e.Line(0).Envelope = 0;
        e.Line(0).Noise = 0;
        e.Keys(c.Keys);
        e.Keys(c.Right ? "Ctrl+Alt+Right" : "Ctrl+Alt+Left");
        EXPECT_EQ(e.Text(0), c.Line0) << c.Keys << " " << c.Right;
        EXPECT_EQ(e.Stop(), c.Stop) << c.Keys << " " << c.Right;
        EXPECT_EQ(e.Text(1), "...2|.2|D-4 1... ....|D-5 2... ....|D-6 3... ....");
    }
    // A selection inside one block follows the cells.
    TEditor e(Filled());
    e.Keys("Tab Shift+Down Shift+Right Shift+Right Ctrl+Alt+Right");
    EXPECT_EQ(e.Text(1), "...2|.2|D-4 1... ....|D-6 3... ....|D-5 2... ....");
    EXPECT_EQ(e.View().SelX, 36);
    EXPECT_EQ(e.Stop(), 48);
    EXPECT_EQ(e.View().SelLine, 0);
    // The swap goes through the channel allocation to module channels.
    TEditor bca(Filled());
    bca.Settings.ChanAllocIndex = 4;  // blocks show B, C, A
    bca.Keys("Ctrl+Alt+Right");       // display blocks 0 and 1: channels B and C
    EXPECT_EQ(bca.Text(0), "...1|.1|C-4 1... ....|C-6 3... ....|C-5 2... ....");
}

TEST(ToneSlide, ToTheNextNote) {
    TEditor e(Song({64}));
    e.Cell(0, 0).Note = 36;  // C-4, 418
    e.Cell(4, 0).Note = 40;  // E-4, 332
    e.Keys("Ctrl+Shift+\\");
    // Up by 86 over 4 lines at speed 3.
    EXPECT_EQ(e.Text(0), LineOf("C-4 .... 21.7"));
    e.Keys("Down Ctrl+Shift+\\");  // no note on line 1
    EXPECT_EQ(e.Text(1), LineOf());
    e.Keys("Ctrl+Z");
    EXPECT_EQ(e.Text(0), LineOf("C-4 .... ...."));
    e.Cell(4, 0).Note = 94;   // A#8, 14
    e.Cell(63, 0).Note = 95;  // B-8, 13: far below, the step rounds down to 0 and becomes 1
    e.View().ShownFrom = 4;
    e.Keys("Ctrl+Shift+\\");
    EXPECT_EQ(e.Text(4), LineOf("A#8 .... 21.1"));
}

TEST(Resize, ExpandAndCompress) {
    TEditor e(Filled());
    e.Keys("Ctrl+Shift+/");
    EXPECT_EQ(e.W.ShownPattern()->Length, 128);
    EXPECT_EQ(e.Text(2), "...2|.2|D-4 1... ....|D-5 2... ....|D-6 3... ....");
    EXPECT_EQ(e.Text(3), LineOf());
    e.Keys("Ctrl+Shift+/");
    EXPECT_EQ(e.W.ShownPattern()->Length, 256);
    e.Keys("Ctrl+Shift+/");
    EXPECT_EQ(e.Host.Messages.back(), "To expand pattern twice the original size it must be 128 lines or less.");
    e.W.CompressPattern();
    e.W.CompressPattern();
    EXPECT_EQ(e.W.ShownPattern()->Length, 64);
    EXPECT_EQ(e.Text(1), "...2|.2|D-4 1... ....|D-5 2... ....|D-6 3... ....");
    e.W.ChangePatternLength(1);
    e.W.CompressPattern();
    EXPECT_EQ(e.Host.Messages.back(), "To shrink pattern by half it must be 2 lines or more.");
}

TEST(Solo, KeysByCursorColumn) {
    TEditor e(Song({64}));
    e.Keys("Tab Caps Lock");  // solo B
    EXPECT_TRUE(e.W.ChannelMuted(0));
    EXPECT_FALSE(e.W.ChannelMuted(1));
    EXPECT_TRUE(e.View().ChannelMuted[2]);
    e.Keys("Num *");  // another channel is muted: all back on
    EXPECT_FALSE(e.W.ChannelMuted(0) || e.W.ChannelMuted(2));
    e.Keys("Home Right Right Right Right Num *");  // on the noise: noise off on all three
    EXPECT_EQ(e.W.Module.ChannelState[0].AllowNoise, 0);
    EXPECT_EQ(e.W.Module.ChannelState[2].AllowNoise, 0);
    EXPECT_EQ(e.W.Module.ChannelState[2].AllowTone, 1);
    e.Keys("Caps Lock");
    EXPECT_EQ(e.W.Module.ChannelState[1].AllowNoise, 1);
}

}  // namespace
}  // namespace brisko
