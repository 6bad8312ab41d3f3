// Cursor moves by keys, mouse and wheel, and across pattern ends.
#include <gtest/gtest.h>

#include "editortest.h"

namespace brisko {
namespace {

using test::Song;
using test::TEditor;

// Where the cursor is: position, pattern, line, stop.
struct TPlace {
    // The order of the fields matters, because the expected places are written as plain brace
    // lists. The defaulted comparison covers all four.
    int Position, Pattern, Line, Stop;
    friend bool operator==(const TPlace&, const TPlace&) = default;
};

// Position and pattern are both kept because the view can show a pattern that its position does
// not play: the numpad test ends at position 1 on pattern 1, though the order has pattern 0 there.
TPlace PlaceOf(const TEditor& e) { return {e.W.PositionNumber, e.W.PatNum, e.CurrentLine(), e.Stop()}; }

// GoogleTest prints failed comparisons through this operator. It is found by argument-dependent
// lookup, so it must stay in the namespace of TPlace; without it a failure would show raw bytes.
std::ostream& operator<<(std::ostream& o, const TPlace& p) {
    return o << "position " << p.Position << " pattern " << p.Pattern << " line " << p.Line << " stop " << p.Stop;
}

// MoveBetween goes into the MoveBetweenPatrns setting, so the same keys can be tried with and
// without crossing pattern ends.
struct TMoveCase {
    bool MoveBetween;
    const char* Keys;
    TPlace Place;
};

TEST(CursorMoves, KeyScripts) {
    // Positions 0, 1, 2 play patterns 2 (16 lines), 0 (64) and 1 (32); loop at 1.
    const TMoveCase cases[] = {
        {true, "Down Down", {0, 2, 2, 8}},
        {true, "Up", {2, 1, 31, 8}},
        {false, "Up", {0, 2, 15, 8}},
        {true, "Ctrl+End Down", {1, 0, 0, 8}},
        {false, "Ctrl+End Down", {0, 2, 0, 8}},
        {true, "Ctrl+End Shift+Down", {0, 2, 15, 8}},
        {true, "Up Ctrl+End Down", {1, 0, 0, 8}},  // after the last position: the loop
        {true, "PgDn", {0, 2, 15, 8}},
        {true, "PgDn PgDn", {1, 0, 0, 8}},
        {true, "Ctrl+PgDn", {0, 2, 8, 8}},
        {true, "Ctrl+PgDn Ctrl+PgDn", {1, 0, 0, 8}},
        {false, "Ctrl+PgDn Ctrl+PgDn", {0, 2, 15, 8}},
        {true, "Ctrl+End Down PgDn PgDn PgUp", {1, 0, 16, 8}},
        {true, "Ctrl+End Down PgUp", {0, 2, 15, 8}},
        {true, "Ctrl+End Down Down PgUp", {0, 2, 15, 8}},
        {false, "Ctrl+End Down Down PgUp", {0, 2, 0, 8}},
        {true, "Right Right Right", {0, 2, 0, 14}},
        {true, "Right Left Left Left", {0, 2, 0, 5}},
        {true, "Home Left", {0, 2, 0, 0}},
        {true, "End Right", {0, 2, 0, 48}},
        {true, "Ctrl+Right Ctrl+Right Ctrl+Right", {0, 2, 0, 22}},
        {true, "Home Ctrl+Right Ctrl+Right", {0, 2, 0, 8}},
        {true, "Right Right Ctrl+Left", {0, 2, 0, 8}},
        {true, "Tab Tab Tab", {0, 2, 0, 36}},
        {true, "Shift+Tab Shift+Tab", {0, 2, 0, 0}},
        {true, "End Shift+Tab", {0, 2, 0, 22}},
        {true, "Alt+Right Alt+Right", {0, 2, 0, 13}},
    };
    for (const TMoveCase& c : cases) {
        TEditor e(Song({64, 32, 16}, {2, 0, 1}));
        e.W.Module.Positions.Loop = 1;
        e.Settings.MoveBetweenPatrns = c.MoveBetween;
        e.Keys(c.Keys);
        EXPECT_EQ(PlaceOf(e), c.Place) << c.Keys << (c.MoveBetween ? " (between)" : "");
    }
}

TEST(CursorMoves, OffCentreRows) {
    TEditor e(Song({64}));
    TTracks& t = e.View();
    t.CursorRow = 3;  // above the centre, showing line -7: moves stay on the pattern
    e.W.ChangePattern(0);
    EXPECT_EQ(t.CursorRow, 10);
    t.ShownFrom = 20;
    t.CursorRow = 5;  // line 15
    e.Keys("Down");
    EXPECT_EQ(t.CursorRow, 6);
    EXPECT_EQ(e.CurrentLine(), 16);
    e.Keys("PgDn");  // off centre: to the row of the last visible line
    EXPECT_EQ(t.CursorRow, 20);
    EXPECT_EQ(e.CurrentLine(), 30);
    e.Keys("PgDn");  // on the bottom row: a page down
    EXPECT_EQ(t.ShownFrom, 36);
    EXPECT_EQ(e.CurrentLine(), 46);
    e.Keys("PgDn");
    EXPECT_EQ(e.CurrentLine(), 62);
    EXPECT_EQ(t.ShownFrom, 52);
    e.Keys("Up");  // off centre: the cursor moves on screen
    EXPECT_EQ(e.CurrentLine(), 61);
    EXPECT_EQ(t.CursorRow, 19);
    e.Keys("PgDn");
    EXPECT_EQ(t.CursorRow, 20);
    e.Keys("PgDn");  // a cursor row past the last line is pulled up onto it
    EXPECT_EQ(t.ShownFrom, 63);
    EXPECT_EQ(t.CursorRow, 10);
    EXPECT_EQ(e.CurrentLine(), 63);
}

TEST(CursorMoves, NumpadKeysOfTheViewWhenNoCommandTakesThem) {
    TEditor e(Song({64, 32, 16}, {2, 0, 1}));
    e.Cell(0, 0).Note = 30;
    // One semitone and then twelve: 30 + 1 + 12 = 43.
    e.Keys("Num + Ctrl+Num +");  // the transpose commands by default
    EXPECT_EQ(e.W.PatNum, 2);
    EXPECT_EQ(e.Cell(0, 0).Note, 43);
    // With their shortcuts emptied, the transpose commands no longer take the keys, and these
    // reach the view.
    for (int f = hkTransposeUp1; f <= hkTransposeDown12; ++f) e.Settings.HotKeys.SetKey(f, "");
    e.Keys("Ctrl+Num + Ctrl+Num +");
    EXPECT_EQ(PlaceOf(e), (TPlace{2, 1, 0, 8}));
    // The position stays at 2, the last one, then goes to 1, which shows pattern 0. Num - cannot
    // go below pattern 0, so the single Num + ends on pattern 1 with the position unchanged.
    e.Keys("Ctrl+Num + Ctrl+Num - Num - Num - Num +");  // within the list; patterns 0..84
    EXPECT_EQ(PlaceOf(e), (TPlace{1, 1, 0, 8}));
    e.Cell(0, 0).Note = 10;
    e.Keys("Shift+Num + Shift+Ctrl+Num +");
    EXPECT_EQ(e.Cell(0, 0).Note, 23);
}

TEST(CursorMoves, SelectionBySectionsAndLines) {
    TEditor e(Song({64}));
    e.Keys("Shift+Ctrl+Right Shift+Ctrl+Right");
    // The anchor stays at stop 8 while the cursor runs on to 20, the last stop of the first
    // channel.
    EXPECT_EQ(e.View().SelX, 8);
    EXPECT_EQ(e.Stop(), 20);
    e.Keys("Shift+Ctrl+Left");
    EXPECT_EQ(e.Stop(), 15);
    // Going on to the left takes the cursor past the anchor at 8, so the selection now extends to
    // its other side.
    e.Keys("Shift+Ctrl+Left Shift+Ctrl+Left");
    EXPECT_EQ(e.Stop(), 6);
    e.Keys("Shift+Ctrl+Left");
    EXPECT_EQ(e.Stop(), 5);
    e.Keys("Shift+Down Shift+Down");
    EXPECT_EQ(e.View().Block().Bottom, 2);
    EXPECT_TRUE(e.View().SelectionShown);
    // A move without Shift drops the selection.
    e.Keys("Down");
    EXPECT_FALSE(e.View().HasSelection());
}

TEST(CursorMoves, IntoTheTurboSoundPartner) {
    TEditorSettings settings;
    test::TRecordingHost host;
    TEditorWindow a(settings, nullptr, &host), b(settings, nullptr, &host);
    a.OpenModule(Song({64}));
    b.OpenModule(Song({8}));
    // The link is set in both windows because the cursor crosses once in each direction.
    a.Partner = &b;
    b.Partner = &a;
    a.Tracks.ShownFrom = 30;
    // The first two tabs reach the channels at stops 22 and 36; the third finds no further channel
    // and goes over to the partner's first stop.
    a.KeyDown({TKey::Tab});
    a.KeyDown({TKey::Tab});
    a.KeyDown({TKey::Tab});
    EXPECT_EQ(host.FocusedWindow, &b);
    EXPECT_EQ(b.Tracks.CursorX, 0);
    EXPECT_EQ(b.Tracks.CursorRow, 10);
    b.Tracks.ShownFrom = 0;
    b.Tracks.CursorRow = 14;
    b.Tracks.DropSelection();
    b.KeyDown({TKey::Left});
    EXPECT_EQ(host.FocusedWindow, &a);
    EXPECT_EQ(a.Tracks.CursorX, 48);
    EXPECT_EQ(a.Tracks.CursorRow, 14);
}

TEST(Mouse, ClicksAndDrags) {
    TEditor e(Song({64, 32}));
    TTracks& t = e.View();
    // Turns a text column and row into pixels. The three extra columns skip what is drawn left of
    // stop 0, and the small offsets put the point inside the character cell.
    auto at = [&](int col, int row) { return std::pair{(col + 3) * t.CharWidth + 1, row * t.CharHeight + 2}; };
    auto [x, y] = at(40, 12);
    e.W.TracksMouseDown(x, y, true, false, ssNone);
    EXPECT_EQ(e.Stop(), 40);
    EXPECT_EQ(e.CurrentLine(), 2);
    std::tie(x, y) = at(10, 13);  // the middle of a note
    e.W.TracksMouseDown(x, y, true, false, ssNone);
    EXPECT_EQ(e.Stop(), 8);
    std::tie(x, y) = at(16, 13);  // a gap: one column left
    e.W.TracksMouseDown(x, y, true, false, ssNone);
    EXPECT_EQ(e.Stop(), 15);
    EXPECT_FALSE(t.MouseSelect);  // no drag from a gap
    std::tie(x, y) = at(15, 13);
    e.W.TracksMouseDown(x, y, true, false, ssNone);
    EXPECT_TRUE(t.MouseSelect);
    std::tie(x, y) = at(30, 16);  // a drag extends; gap columns go towards the anchor
    e.W.TracksMouseMove(x, y, true, ssNone);
    EXPECT_EQ(e.Stop(), 29);
    EXPECT_EQ(t.Block().Bottom, 6);
    std::tie(x, y) = at(30, 40);  // beyond the bottom: the view scrolls
    e.W.TracksMouseMove(x, y, true, ssNone);
    EXPECT_EQ(t.CursorRow, 20);
    EXPECT_EQ(e.CurrentLine(), 30);
    // A right click inside the selection keeps it.
    std::tie(x, y) = at(20, 19);
    e.W.TracksMouseDown(x, y, false, true, ssNone);
    EXPECT_EQ(t.Block().Top, 3);
    // Ctrl+click on a sample opens it.
    e.Cell(17, 0).Sample = 9;
    std::tie(x, y) = at(12, 7);
    e.W.TracksMouseDown(x, y, true, false, ssCtrl);
    ASSERT_EQ(e.CurrentLine(), 17);
    EXPECT_EQ(e.Host.Opened.back(), (std::pair{true, 9}));
}

TEST(Mouse, ClickOnTheNextPatternsFirstLine) {
    TEditor e(Song({64, 32}));
    // The last line, 63, is at the centre, so row 11 already shows the first line of the next
    // pattern.
    e.View().ShownFrom = 63;
    auto x = (8 + 3) * e.View().CharWidth;
    e.W.TracksMouseDown(x, 11 * e.View().CharHeight, true, false, ssNone);
    EXPECT_EQ(PlaceOf(e), (TPlace{1, 1, 0, 8}));
    EXPECT_EQ(e.View().CursorRow, 10);
    e.Settings.MoveBetweenPatrns = false;
    // Row 2 lies above the first line here; with crossing switched off, the click changes nothing.
    e.W.TracksMouseDown(x, 2 * e.View().CharHeight, true, false, ssNone);
    EXPECT_EQ(PlaceOf(e), (TPlace{1, 1, 0, 8}));
}

TEST(Mouse, Wheel) {
    TEditor e(Song({64, 32}));
    e.W.TracksMouseWheel(true, ssNone);
    EXPECT_EQ(e.CurrentLine(), 1);
    e.W.TracksMouseWheel(false, ssNone);
    e.W.TracksMouseWheel(false, ssNone);
    EXPECT_EQ(PlaceOf(e), (TPlace{1, 1, 31, 8}));
    e.W.TracksMouseWheel(true, ssNone);
    EXPECT_EQ(PlaceOf(e), (TPlace{0, 0, 0, 8}));
    // While the module plays, the wheel leaves the cursor alone.
    e.Audition.PlayingModule = true;
    e.W.TracksMouseWheel(true, ssNone);
    EXPECT_EQ(e.CurrentLine(), 0);
}

TEST(Playback, EnterPlaysAndCtrlEnterReturns) {
    TEditor e(Song({64, 32}));
    e.Keys("Down Down");
    e.Press("Ctrl+Enter");
    // The repeated press stands for a held key. It must not start playback again, so the list of
    // calls still has one entry.
    e.Press("Ctrl+Enter", true);
    EXPECT_EQ(e.Audition.Calls, std::vector<std::string>{"play 2"});
    // Playback moves the view; the release puts it back.
    e.W.ShowPlayedLine(1, 5, 1);
    EXPECT_EQ(PlaceOf(e), (TPlace{1, 1, 5, 8}));
    // Releasing Enter is enough to stop, even though the key went down together with Ctrl.
    e.Release("Enter");
    EXPECT_EQ(e.Audition.Calls.back(), "stop");
    EXPECT_EQ(PlaceOf(e), (TPlace{0, 0, 2, 8}));
    // Ctrl+Enter on a sample number opens the sample instead.
    e.Cell(2, 0).Sample = 4;
    e.Keys("Right Ctrl+Enter");
    EXPECT_EQ(e.Host.Opened.back(), (std::pair{true, 4}));
}

}  // namespace
}  // namespace brisko
