// The view model: highlight step, selection rectangle, screen rows and hints.
#include "editor/patternview.h"

#include <gtest/gtest.h>

#include "editor/patternrows.h"
#include "editortest.h"
#include "model/notetables.h"

namespace brisko {
namespace {

using test::Song;
using test::TEditor;

// A length divisible by 5 gives 5 even when 3 and 4 divide it too (60), 3 wins over 4 (48), and
// the rest fall back to 4 even when 4 does not divide them (7 and 1).
TEST(HighlightStep, FiveBeforeThreeElseFour) {
    const std::pair<int, int> cases[] = {{60, 5}, {48, 3}, {64, 4}, {15, 5}, {30, 5}, {9, 3}, {7, 4}, {256, 4}, {1, 4}};
    for (const auto& [length, step] : cases) EXPECT_EQ(CalcHLStep(length), step) << length;
}

TEST(HighlightStep, FollowsThePatternWhileAuto) {
    TEditor e(Song({60, 48, 64}));
    EXPECT_EQ(e.View().HLStep, 5);
    e.Keys("Num +");  // the transpose command takes the key; the pattern stays
    EXPECT_EQ(e.W.PatNum, 0);
    e.W.ChangePattern(1);
    EXPECT_EQ(e.View().HLStep, 3);
    // The length change alone must recompute the step, without a change of pattern: 48 lines gave
    // 3, 50 lines give 5.
    e.W.ChangePatternLength(50);
    EXPECT_EQ(e.View().HLStep, 5);
    e.W.SetHLStepByHand(0);  // 0 typed by hand: no highlight, and "Auto" goes off
    EXPECT_EQ(e.View().HLStep, NoHighlight);
    EXPECT_FALSE(e.W.HLAuto);
    // Pattern 2 has 64 lines and would give 4 under Auto, so a step still at NoHighlight shows
    // that the value set by hand survives a change of pattern.
    e.W.ChangePattern(2);
    EXPECT_EQ(e.View().HLStep, NoHighlight);
    // Turning Auto on recomputes at once from the pattern on view, without waiting for the next
    // change of pattern or length.
    e.W.SetHLAuto(true);
    EXPECT_EQ(e.View().HLStep, 4);
}

TEST(Selection, RectangleCoversTheWholeNote) {
    TEditor e(Song({64}));
    TTracks& t = e.View();
    t.CursorX = 36;
    // DropSelection puts the fixed corner at stop 36, so moving to 22 and extending selects
    // leftwards; the rectangle must still come out with its smaller column first.
    t.DropSelection();
    t.CursorX = 22;
    t.ExtendSelection();
    TTracks::TSelectionRect r;
    ASSERT_TRUE(t.SelectionRect(r));
    EXPECT_EQ(r.FirstColumn, 22);
    // EndColumn is exclusive. The note at stop 36 is three characters wide, so the rectangle ends
    // at 36 + 3 = 39, not just after the stop's own column.
    EXPECT_EQ(r.EndColumn, 39);
    EXPECT_EQ(r.FirstRow, 10);
    EXPECT_EQ(r.LastRow, 10);
    EXPECT_EQ(t.HintText(), "");
    // While the window plays, the selection is kept but not drawn.
    e.Audition.PlayingModule = true;
    t.ExtendSelection();
    EXPECT_FALSE(t.SelectionRect(r));
    EXPECT_TRUE(t.HasSelection());
}

TEST(Selection, SelectAllAndJumps) {
    TEditor e(Song({32}));
    e.Keys("Ctrl+A");
    const TBlock b = e.View().Block();
    EXPECT_EQ(b.Left, 0);
    // Right holds the last cursor stop and Bottom the last line itself, so both are inclusive,
    // unlike EndColumn of the screen rectangle.
    EXPECT_EQ(b.Right, 48);
    EXPECT_EQ(b.Top, 0);
    EXPECT_EQ(b.Bottom, 31);
    e.Keys("Down End");
    EXPECT_FALSE(e.View().HasSelection());
    EXPECT_EQ(e.Stop(), 48);
    e.Keys("Shift+Home Shift+Ctrl+End");
    EXPECT_EQ(e.View().Block().Left, 0);
    EXPECT_EQ(e.View().Block().Top, 1);
    EXPECT_EQ(e.View().Block().Bottom, 31);
    e.Keys("Ctrl+Home");
    EXPECT_EQ(e.CurrentLine(), 0);
    EXPECT_FALSE(e.View().HasSelection());
}

TEST(ScreenRows, TextWithTheOnScreenOptions) {
    TEditor e(Song({128}));
    // A reference into the module itself: each later change through it shows up in the next
    // PatternScreenRow call without reloading anything.
    TPatternLine& l = e.Line(100);
    l = test::ParseLine("..1A|1F|C-4 1F2F B1.1|R-- .... ....|B-8 V... ....");
    e.View().ShownFrom = 100;
    EXPECT_EQ(PatternScreenRow(e.W, 10).Text, "64 ..1A 1F C-4 1F2F B1.1 R-- .... .... B-8 V... ....");
    e.Settings.DecBaseLines = true;
    e.Settings.DecBaseNoise = true;
    e.Settings.ChanAllocIndex = 4;  // BCA
    EXPECT_EQ(e.View().PrefixWidth(), 4);
    EXPECT_EQ(PatternScreenRow(e.W, 10).Text, "100 ..1A 31 R-- .... .... B-8 V... .... C-4 1F2F B1.1");
    // An envelope period shown as the note of that period, up to C-6.
    e.Settings.EnvelopeAsNote = true;
    // Note 36 is C-4, at twelve notes an octave from C-1 = 0. Its three characters are padded with
    // a dot to the four of the envelope field.
    l.Envelope = NoteEnvelopePeriod(2, 36);
    EXPECT_EQ(PatternScreenRow(e.W, 10).Text.substr(0, 9), "100 .C-4 ");
    l.Envelope = 3;  // nearest note far above C-6
    EXPECT_EQ(PatternScreenRow(e.W, 10).Text.substr(0, 9), "100 ...3 ");
}

TEST(ScreenRows, ColourRolesOfTheCentreRow) {
    TEditor e(Song({64}));
    e.Line(0) = test::ParseLine("..1A|..|C-4 1... ....|--- .... ....|--- .... ...2");
    const TScreenRow r = PatternScreenRow(e.W, 10);
    ASSERT_TRUE(r.Centre);
    // Turns a track column into an index of the row's text by skipping the prefix, which is two
    // hex digits and a blank here.
    auto fore = [&](int col) { return r.Fore[static_cast<std::size_t>(3 + col)]; };
    EXPECT_EQ(r.Fore[0], TColorRole::SelLineNum);
    EXPECT_EQ(fore(0), TColorRole::SelLineText);  // a dot
    // Roles go by character, not by field: the envelope ..1A has plain text colour on its dots and
    // the envelope colour from column 2, where its digits begin.
    EXPECT_EQ(fore(2), TColorRole::SelEnvelope);
    EXPECT_EQ(fore(8), TColorRole::SelNote);
    EXPECT_EQ(fore(10), TColorRole::SelNote);
    EXPECT_EQ(fore(12), TColorRole::SelNoteParams);
    EXPECT_EQ(fore(22), TColorRole::SelLineText);  // "---"
    EXPECT_EQ(fore(48), TColorRole::SelNoteCommands);
    EXPECT_EQ(r.Back[20], TColorRole::SelLineBackground);
    // Line 4 is a highlight line (step 4), line 5 an ordinary one.
    EXPECT_EQ(PatternScreenRow(e.W, 14).Back[0], TColorRole::HighlBackground);
    EXPECT_EQ(PatternScreenRow(e.W, 15).Back[0], TColorRole::Background);
    EXPECT_EQ(PatternScreenRow(e.W, 14).Fore[0], TColorRole::HighlLineNum);
}

TEST(ScreenRows, MutedChannelsAreGreyed) {
    TEditor e(Song({64}));
    e.W.MuteChannel(1, false);
    const TScreenRow r = PatternScreenRow(e.W, 11);
    // Block B (columns 22..34), with the blanks on both sides.
    EXPECT_EQ(r.Back[3 + 20], TColorRole::Background);
    EXPECT_EQ(r.Back[3 + 21], TColorRole::OutBackground);
    EXPECT_EQ(r.Fore[3 + 22], TColorRole::OutText);
    EXPECT_EQ(r.Back[3 + 35], TColorRole::OutBackground);
    EXPECT_EQ(r.Back[3 + 36], TColorRole::Background);
    e.W.MuteChannel(0, false);
    e.W.MuteChannel(2, false);
    const TScreenRow all = PatternScreenRow(e.W, 11);
    // With all three channels muted the greying reaches column 0, yet the line number keeps its
    // ordinary role.
    EXPECT_EQ(all.Back[3], TColorRole::OutBackground);  // the envelope too
    EXPECT_EQ(all.Fore[0], TColorRole::LineNum);
}

TEST(ScreenRows, NeighbourPatterns) {
    TModule m = Song({64, 6, 32});
    m.Patterns[1]->Items[5] = test::ParseLine("....|..|C-4 .... ....|--- .... ....|--- .... ....");
    TEditor e(std::move(m));
    // Position 0: no tail above line 0, and a rule marks the top.
    EXPECT_EQ(PatternScreenRow(e.W, 9).Kind, TRowKind::Empty);
    EXPECT_TRUE(PatternScreenRow(e.W, 10).RuleAbove);
    // Position 2 (pattern 2): the tail of pattern 1 (6 lines), blanks above it.
    e.W.SelectPosition2(2);
    ASSERT_EQ(e.W.PatNum, 2);
    const TScreenRow last = PatternScreenRow(e.W, 9);
    EXPECT_EQ(last.Kind, TRowKind::PreviousPattern);
    EXPECT_EQ(last.Line, 5);
    EXPECT_EQ(last.Text, "05 .... .. C-4 .... .... --- .... .... --- .... ....");
    EXPECT_EQ(last.Fore[8], TColorRole::OutText);
    EXPECT_EQ(PatternScreenRow(e.W, 4).Line, 0);
    EXPECT_TRUE(PatternScreenRow(e.W, 4).RuleAbove);
    // The view goes no further than the one neighbour: above a short tail the rows have Line -1
    // instead of the end of pattern 0.
    EXPECT_EQ(PatternScreenRow(e.W, 3).Line, -1);
    EXPECT_EQ(PatternScreenRow(e.W, 3).Back[0], TColorRole::OutBackground);
    // Highlights of the tail count from the boundary: 4 rows above line 0.
    EXPECT_EQ(PatternScreenRow(e.W, 6).Back[0], TColorRole::OutHlBackground);
    EXPECT_EQ(PatternScreenRow(e.W, 7).Back[0], TColorRole::OutBackground);
    // Pattern 0 at position 0 shows the head of pattern 1 below its end.
    e.W.SelectPosition2(0);
    // The last of 64 lines is now in the centre, so pattern 1 takes rows 11 to 16 and row 17 is
    // blank. The rule comes at the end of that head, not under row 10.
    e.View().ShownFrom = 63;
    EXPECT_EQ(PatternScreenRow(e.W, 11).Kind, TRowKind::NextPattern);
    EXPECT_EQ(PatternScreenRow(e.W, 11).Line, 0);
    EXPECT_FALSE(PatternScreenRow(e.W, 10).RuleBelow);
    EXPECT_TRUE(PatternScreenRow(e.W, 16).RuleBelow);
    EXPECT_EQ(PatternScreenRow(e.W, 17).Line, -1);
}

TEST(ScreenRows, SeparatorPositions) {
    // At 10 pixels a character, 25 and 75 are the middles of the blanks at text columns 2 and 7;
    // 104, 244 and 384 lie one pixel left of the middles of columns 10, 24 and 38.
    EXPECT_EQ(SeparatorX(10, false), (std::array<int, 5>{25, 75, 104, 244, 384}));
    // One more prefix character moves all five by 10 pixels.
    EXPECT_EQ(SeparatorX(10, true), (std::array<int, 5>{35, 85, 114, 254, 394}));
}

TEST(Hints, FollowTheCursorStop) {
    TEditor e(Song({64}));
    EXPECT_EQ(e.View().HintText().substr(0, 22), "Note from C-1 to B-8.\r");
    e.Keys("Right");
    EXPECT_EQ(e.View().HintText().substr(0, 19), "Sample (1-9, A-V).\r");
    // A selection wider than one stop blanks the hint, since no single field is meant.
    e.Keys("Shift+Right");
    EXPECT_EQ(e.View().HintText(), "");
}

TEST(ChannelAllocation, CursorKeepsItsChannel) {
    TEditor e(Song({64}));
    e.View().CursorX = 12;  // sample of channel A under ABC
    // Must be read before the index changes: ChannelAllocationChanged needs the old order to tell
    // which channel the cursor was in.
    const auto old = e.Settings.ChannelOrder();
    e.Settings.ChanAllocIndex = 4;  // BCA
    e.W.ChannelAllocationChanged(old);
    // Channel A moves from the first block to the third, two blocks of 14 columns further right:
    // 12 + 28 = 40.
    EXPECT_EQ(e.Stop(), 40);
    EXPECT_EQ(e.View().CurrentChannel(), 0);
}

}  // namespace
}  // namespace brisko
